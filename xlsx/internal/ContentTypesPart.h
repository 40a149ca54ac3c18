#pragma once

#include <map>
#include <string>
#include <string_view>

namespace xlsx {

inline constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

// What [Content_Types].xml says: a content type by default for each
// extension, overridden for single parts; both looked up without case.
struct ContentTypes {
    std::map<std::string, std::string> defaults; // by lower-case extension
    std::map<std::string, std::string> overrides; // by lower-case part name

    // The content type of a part; "" when the package gives it none.
    std::string typeOf(const std::string& partName) const;
};

// Reads the part. Throws WorkbookError "<what>: …" when its XML is damaged.
ContentTypes readContentTypesPart(std::string_view xml, const std::string& what);

// The part without the override for `partName` (a part the save drops).
std::string contentTypesWithoutOverride(const std::string& xml, const std::string& what, const std::string& partName);

} // namespace xlsx
