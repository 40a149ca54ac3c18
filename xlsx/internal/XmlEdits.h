#pragma once

#include "xlsx/package/XmlReader.h"

#include <functional>
#include <string>

namespace xlsx {

// The small part without the children of its root that `drop` picks; every
// other byte stays as it was. Throws WorkbookError "<what>: …" on damaged XML.
std::string withoutElements(const std::string& xml, const std::string& what,
                            const std::function<bool(const XmlElement&)>& drop);

// The text with [begin, end) replaced by `insert`.
std::string spliced(const std::string& text, std::size_t begin, std::size_t end, std::string_view insert);

} // namespace xlsx
