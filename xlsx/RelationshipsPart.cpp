/*
 * Reads relationships parts through XmlReader callbacks. One function maps each Relationship's Id
 * to its type, target and mode. Another finds the main document named by the package-level
 * relationships. A third returns a relationships part without the entries of a given type.
 */
#include "xlsx/internal/RelationshipsPart.h"

#include "xlsx/internal/PartName.h"
#include "xlsx/internal/XmlEdits.h"
#include "xlsx/package/XmlReader.h"

namespace xlsx {

// Only Relationship elements directly under the root (depth 2) count. Internal targets are
// resolved against sourcePart, while external targets keep their text verbatim. When an Id
// repeats, the last entry wins.
std::map<std::string, Relationship> readRelationshipsPart(std::string_view xml, const std::string& what,
                                                          const std::string& sourcePart)
{
    std::map<std::string, Relationship> relationships;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth != 2 || element.name != "Relationship")
            return;
        Relationship rel;
        rel.type = std::string(element.attribute("Type"));
        rel.external = element.attribute("TargetMode") == "External";
        rel.target = rel.external ? std::string(element.attribute("Target"))
                                  : resolvePartName(sourcePart, element.attribute("Target"));
        relationships[std::string(element.attribute("Id"))] = rel;
    };
    reader.parse(xml, what);
    return relationships;
}

// Resolving against an empty source makes a relative target count from the package root. The first
// officeDocument relationship wins, and an empty result means none was found.
std::string readMainDocumentName(std::string_view xml, const std::string& what)
{
    std::string mainPart;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && element.name == "Relationship" && mainPart.empty()
            && element.attribute("Type").ends_with("/officeDocument"))
            mainPart = resolvePartName("", element.attribute("Target"));
    };
    reader.parse(xml, what);
    return mainPart;
}

// The predicate matches any element whose Type attribute ends with typeSuffix, so one suffix
// covers every namespace variant of a relationship type.
std::string relationshipsWithoutType(const std::string& xml, const std::string& what, std::string_view typeSuffix)
{
    return withoutElements(xml, what,
                           [&](const XmlElement& element) { return element.attribute("Type").ends_with(typeSuffix); });
}

} // namespace xlsx
