#pragma once

#include <map>
#include <string>
#include <string_view>

namespace xlsx {

struct Relationship {
    std::string type; // the type URI
    std::string target; // a part name, or as written when external
    bool external = false;
};

// The relationships of a part by Id, read from its relationships part;
// internal targets are resolved from the folder of `sourcePart`.
std::map<std::string, Relationship> readRelationshipsPart(std::string_view xml, const std::string& what,
                                                          const std::string& sourcePart);

// The part that the package's own relationships (_rels/.rels) name first as
// its main document; "" when they name none.
std::string readMainDocumentName(std::string_view xml, const std::string& what);

// The relationships part without the relationships whose type URI ends with
// `typeSuffix` ("/calcChain").
std::string relationshipsWithoutType(const std::string& xml, const std::string& what, std::string_view typeSuffix);

} // namespace xlsx
