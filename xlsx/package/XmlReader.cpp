/*
 * Runs expat over one whole in-memory document and turns its events into calls to the reader's
 * optional onStart, onEnd and onText callbacks. It passes names split into prefix and local name,
 * along with byte offsets into the document. A State shared by the handlers keeps the nesting
 * depth, a stack of start-tag end offsets and the first reason for refusing the document. parse
 * turns a refusal or an expat error into a WorkbookError that names the part.
 */
#include "xlsx/package/XmlReader.h"

#include "xlsx/package/WorkbookError.h"

#include <expat.h>

#include <climits>
#include <memory>

namespace xlsx {

std::string_view XmlElement::attribute(std::string_view localName) const
{
    // Matches the local name only, since prefixes were dropped, and returns the first match. A
    // missing attribute and an empty value both give an empty view.
    for (const auto& [attributeName, value] : attributes)
        if (attributeName == localName)
            return value;
    return {};
}

namespace {

struct ParserDeleter {
    void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

struct State {
    XmlReader* reader = nullptr;
    XML_Parser parser = nullptr;
    std::size_t depth = 0;
    std::string refusal;
    std::vector<std::size_t> startTagEnds;
};

// Splits at the first colon: "office:settings" gives ("office", "settings"), and a name without a
// colon gives an empty prefix.
std::pair<std::string_view, std::string_view> splitName(const char* qname)
{
    std::string_view name(qname);
    const auto colon = name.find(':');
    if (colon == std::string_view::npos)
        return {{}, name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

void refuse(State& state, std::string reason)
{
    if (state.refusal.empty())
        state.refusal = std::move(reason);
    XML_StopParser(state.parser, XML_FALSE);
}

void XMLCALL onStart(void* data, const XML_Char* qname, const XML_Char** attributes)
{
    auto& state = *static_cast<State*>(data);
    ++state.depth;
    if (state.depth > 256)
        return refuse(state, "elements are nested too deeply");
    // For "<a x='1'>" at offset 10, begin is 10 and the byte count 9, so startTagEnd is 19, just
    // past the '>'.
    const auto begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(state.parser));
    const std::size_t startTagEnd = begin + static_cast<std::size_t>(XML_GetCurrentByteCount(state.parser));
    state.startTagEnds.push_back(startTagEnd);
    if (!state.reader->onStart)
        return;
    XmlElement element;
    std::tie(element.prefix, element.name) = splitName(qname);
    for (const XML_Char** a = attributes; *a; a += 2) {
        // The views point into strings expat passes to this handler, and they hold only while
        // onStart runs.
        element.attributes.emplace_back(splitName(a[0]).second, std::string_view(a[1]));
    }
    element.depth = state.depth;
    element.begin = begin;
    element.startTagEnd = startTagEnd;
    state.reader->onStart(element);
}

void XMLCALL onEnd(void* data, const XML_Char* qname)
{
    auto& state = *static_cast<State*>(data);
    // end is the offset just past the closing tag. For "<b/>" at offset 10, the 14 that onStart
    // recorded is used instead.
    std::size_t end = static_cast<std::size_t>(XML_GetCurrentByteIndex(state.parser))
        + static_cast<std::size_t>(XML_GetCurrentByteCount(state.parser));
    // An empty-element tag reports its end with no bytes of its own.
    if (XML_GetCurrentByteCount(state.parser) == 0 && !state.startTagEnds.empty())
        end = state.startTagEnds.back();
    if (state.reader->onEnd)
        state.reader->onEnd(splitName(qname).second, state.depth, end);
    if (!state.startTagEnds.empty())
        state.startTagEnds.pop_back();
    --state.depth;
}

void XMLCALL onText(void* data, const XML_Char* text, int length)
{
    auto& state = *static_cast<State*>(data);
    // expat may deliver one run of text in several calls.
    if (state.reader->onText)
        state.reader->onText(std::string_view(text, static_cast<std::size_t>(length)));
}

void XMLCALL onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*)
{
    refuse(*static_cast<State*>(data), "it declares XML entities (refused: entity expansion)");
}

} // namespace

void XmlReader::parse(std::string_view document, const std::string& what)
{
    // XML_Parse takes the length as an int.
    if (document.size() > INT_MAX)
        throw WorkbookError(what + ": the part is too large");
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        throw std::bad_alloc();
    State state;
    state.reader = this;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), &xlsx::onStart, &xlsx::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &xlsx::onText);
    XML_SetEntityDeclHandler(parser.get(), &onEntityDecl);
    // Together with the entity-declaration handler, this keeps entities from being loaded or
    // expanded.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    const auto status = XML_Parse(parser.get(), document.data(), static_cast<int>(document.size()), XML_TRUE);
    // A refusal stops the parse with an error status, so it is checked first to report its own
    // reason.
    if (!state.refusal.empty())
        throw WorkbookError(what + ": " + state.refusal);
    if (status != XML_STATUS_OK)
        throw WorkbookError(what + ": the XML is damaged (" + XML_ErrorString(XML_GetErrorCode(parser.get()))
                            + " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")");
}

} // namespace xlsx
