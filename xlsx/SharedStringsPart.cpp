/*
 * Appends the texts of a shared strings part to a vector, one entry per si element. The t runs of
 * rich text are joined, and t text inside phonetic rPh runs is skipped. Strings holding "_x" are
 * then passed through decodeEscapedCharacters.
 */
#include "xlsx/internal/SharedStringsPart.h"

#include "xlsx/internal/EscapedCharacters.h"
#include "xlsx/package/XmlReader.h"

namespace xlsx {

void readSharedStringsPart(std::string_view xml, const std::string& what, std::vector<std::string>& strings)
{
    XmlReader reader;
    // Depth of the open t element whose text is collected, or 0 when none is open; phoneticDepth
    // is likewise the depth of an open rPh.
    std::size_t textDepth = 0;
    std::size_t phoneticDepth = 0;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && element.name == "si")
            strings.emplace_back();
        else if (element.name == "rPh" && phoneticDepth == 0)
            phoneticDepth = element.depth;
        else if (element.name == "t" && element.depth >= 3 && phoneticDepth == 0 && !strings.empty())
            textDepth = element.depth;
    };
    reader.onEnd = [&](std::string_view, std::size_t depth, std::size_t) {
        if (depth == textDepth)
            textDepth = 0;
        if (depth == phoneticDepth)
            phoneticDepth = 0;
    };
    reader.onText = [&](std::string_view text) {
        if (textDepth != 0)
            strings.back().append(text);
    };
    // Only entries added by this call are decoded, so strings already in the vector are left
    // alone.
    const std::size_t first = strings.size();
    reader.parse(xml, what);
    for (std::size_t i = first; i < strings.size(); ++i)
        if (strings[i].find("_x") != std::string::npos)
            strings[i] = decodeEscapedCharacters(strings[i]);
}

} // namespace xlsx
