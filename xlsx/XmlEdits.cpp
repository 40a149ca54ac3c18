/*
 * Drops chosen depth-2 elements from XML, and replaces one byte range of a text. withoutElements
 * parses once, collecting the spans to drop, then copies the text between them.
 */
#include "xlsx/internal/XmlEdits.h"

#include <utility>
#include <vector>

namespace xlsx {

std::string withoutElements(const std::string& xml, const std::string& what,
                            const std::function<bool(const XmlElement&)>& drop)
{
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // npos while nothing is being dropped; a dropped depth-2 start sets it and its depth-2 end
    // closes the span.
    std::size_t dropping = std::string::npos;
    XmlReader reader;
    reader.onStart = [&](const XmlElement& element) {
        if (element.depth == 2 && drop(element))
            dropping = element.begin;
    };
    reader.onEnd = [&](std::string_view, std::size_t depth, std::size_t end) {
        if (depth == 2 && dropping != std::string::npos) {
            spans.emplace_back(dropping, end);
            dropping = std::string::npos;
        }
    };
    reader.parse(xml, what);
    std::string out;
    std::size_t from = 0;
    // Spans arrive in document order without overlap, so copying the gaps between them in turn
    // keeps everything else.
    for (const auto& [begin, end] : spans) {
        out.append(xml, from, begin - from);
        from = end;
    }
    out.append(xml, from);
    return out;
}

std::string spliced(const std::string& text, std::size_t begin, std::size_t end, std::string_view insert)
{
    std::string out;
    out.reserve(text.size() + insert.size());
    out.append(text, 0, begin);
    out.append(insert);
    // An end beyond the text's size makes std::string::append throw std::out_of_range.
    out.append(text, end, std::string::npos);
    return out;
}

} // namespace xlsx
