/*
 * Maps part names to content types from the package's type list, where an override for one part
 * wins over the default for its extension. Keys are stored lowered, so both lookups ignore ASCII
 * case.
 */
#include "xlsx/internal/ContentTypesPart.h"

#include "xlsx/internal/AsciiText.h"
#include "xlsx/internal/PartName.h"
#include "xlsx/internal/XmlEdits.h"
#include "xlsx/package/XmlReader.h"

namespace xlsx {

std::string ContentTypes::typeOf(const std::string& partName) const
{
    if (const auto it = overrides.find(asciiLower(partName)); it != overrides.end())
        return it->second;
    const auto dot = partName.rfind('.');
    // "/xl/sheet1.XML" gives "XML", which is looked up lowered; the last dot counts even when it
    // sits in a folder name.
    const auto extension = partName.substr(dot == std::string::npos ? partName.size() : dot + 1);
    if (const auto it = defaults.find(asciiLower(extension)); it != defaults.end())
        return it->second;
    // An empty result means no type is known.
    return {};
}

ContentTypes readContentTypesPart(std::string_view xml, const std::string& what)
{
    ContentTypes types;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth != 2)
            return;
        // A repeated extension or part keeps the last entry read, because assignment replaces the
        // earlier one.
        if (element.name == "Default")
            types.defaults[asciiLower(element.attribute("Extension"))] = std::string(element.attribute("ContentType"));
        else if (element.name == "Override")
            types.overrides[asciiLower(resolvePartName("", element.attribute("PartName")))]
                = std::string(element.attribute("ContentType"));
    };
    reader.parse(xml, what);
    return types;
}

std::string contentTypesWithoutOverride(const std::string& xml, const std::string& what, const std::string& partName)
{
    return withoutElements(xml, what, [&](const XmlElement& element) {
        // The part name is matched exactly, without the case folding that typeOf applies.
        return element.name == "Override" && resolvePartName("", element.attribute("PartName")) == partName;
    });
}

} // namespace xlsx
