#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// One start tag as the small-part reader reports it. Names have their
// namespace prefix removed; the byte span covers the whole element.
struct XmlElement {
    std::string_view name; // local name
    std::string_view prefix; // "" when none
    std::vector<std::pair<std::string_view, std::string_view>> attributes; // local name, value
    std::size_t depth = 0; // the root is 1
    std::size_t begin = 0; // offset of '<'
    std::size_t startTagEnd = 0; // offset just past the start tag

    std::string_view attribute(std::string_view localName) const;
};

// Reads a small package part (content types, relationships, workbook,
// styles, shared strings) with expat. Documents that declare entities are
// refused, so entity expansion cannot blow up; external entities are never
// loaded. Throws WorkbookError "<what>: …" when the part is not well formed.
class XmlReader {
public:
    using StartHandler = std::function<void(const XmlElement&)>;
    // End of an element: its local name, depth and the offset just past it.
    using EndHandler = std::function<void(std::string_view name, std::size_t depth, std::size_t end)>;
    using TextHandler = std::function<void(std::string_view text)>;

    StartHandler onStart;
    EndHandler onEnd;
    TextHandler onText;

    void parse(std::string_view document, const std::string& what);
};

} // namespace xlsx
