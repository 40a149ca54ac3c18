#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// One attribute of a start tag as it stands in the document.
struct RawAttribute {
    std::string_view name; // qualified name
    std::string_view value; // undecoded
    std::size_t begin = 0; // span of name="value" in the document
    std::size_t end = 0;
    std::string_view localName() const;
};

// A pull tokenizer specialised for worksheet parts: a general XML parser
// costs ten times more than everything else in reading a large sheet, so the
// cells are read with this instead. It accepts every well-formed form the
// cells can take (namespace prefixes, character and predefined entity
// references, CDATA, comments, processing instructions, either quote,
// attributes in any order) and refuses the rest with WorkbookError: a
// document type declaration, an unknown entity, mismatched tags.
class SheetScanner {
public:
    enum class Event { StartTag, EmptyTag, EndTag, Text, CData, End };

    // `what` (the start of every error message) must outlive the scanner.
    SheetScanner(std::string_view xml, const std::string& what, std::size_t position = 0);

    Event next();
    // Starts again at `position` of `xml`, keeping the buffers (no allocation per cell).
    void reset(std::string_view xml, std::size_t position);
    // Goes on at `position` with the elements open as they are now (reading a
    // stretch of the document as if it had come there).
    void seek(std::size_t position);

    // Of the last tag.
    std::string_view qname() const { return m_qname; }
    std::string_view localName() const { return m_localName; }
    std::string_view prefix() const { return m_prefix; }
    const std::vector<RawAttribute>& attributes() const { return m_attributes; }
    std::string_view attribute(std::string_view localName) const; // undecoded
    // Span of the last token.
    std::size_t tokenBegin() const { return m_tokenBegin; }
    std::size_t position() const { return m_pos; }
    // Text or CDATA content of the last Text/CData event (undecoded for Text).
    std::string_view text() const { return m_text; }
    std::size_t depth() const { return m_stack.size(); }

    // Skips the content of the element whose start tag was just read.
    void skipElement();
    // Just after the start tag of an element, when all it holds is a value in the
    // same prefix with nothing to decode, as nearly every cell holds ("<v>12.5</v></c>"):
    // reads on to the element's end tag as next() would have, and gives the value's
    // text. False, with nothing read, for any other content.
    bool readPlainValue(std::string_view& value);
    [[noreturn]] void fail(const std::string& problem) const;

private:
    void readTag();
    std::string_view m_xml;
    const std::string& m_what;
    std::size_t m_pos = 0;
    std::size_t m_tokenBegin = 0;
    std::string_view m_qname, m_localName, m_prefix, m_text;
    std::vector<RawAttribute> m_attributes;
    std::vector<std::string_view> m_stack;
    bool m_popPending = false;
};

// Appends the decoded form of undecoded text or an attribute value (entity
// and character references, line ends). Throws WorkbookError "<what>: …".
void appendDecodedXml(std::string& out, std::string_view raw, const std::string& what, bool attribute = false);
// Whether appendDecodedXml would change anything in `raw` (a reference, a line end to
// normalise): when not, the raw text is the decoded one.
bool needsDecodingXml(std::string_view raw, bool attribute = false);
// Appends text escaped for element content.
void appendEscapedXml(std::string& out, std::string_view text);

} // namespace xlsx
