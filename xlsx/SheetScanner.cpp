/*
 * A pull parser for worksheet XML that hands out views into the source text instead of copies.
 * next() returns one token at a time (start, empty and end tags, text, CDATA) and keeps open
 * element names on a stack to check nesting. The current tag's name parts, attributes and text
 * stay valid only until the following call. An end tag's pop is deferred to the next call, so the
 * closing element is still on the stack while the caller handles it. readPlainValue is a shortcut
 * for a cell's plain v element, and the free functions decode and escape text and attribute
 * values.
 */
#include "xlsx/internal/SheetScanner.h"

#include "xlsx/internal/AsciiText.h"
#include "xlsx/package/WorkbookError.h"

#include <cstring>

namespace xlsx {

namespace {

// Name characters looked up in a table: the scanner tests every byte of every
// tag name and attribute name of a sheet, and the chain of comparisons showed
// up in profiles of million-cell sheets.
struct NameTable {
    // Bytes that may begin a name are ASCII letters, '_', ':' and every byte from 0x80 up, so
    // UTF-8 names pass without being decoded.
    bool start[256] = {};
    // Bytes that may follow inside a name also include digits, '-' and '.'.
    bool rest[256] = {};
    constexpr NameTable()
    {
        for (int u = 0; u < 256; ++u) {
            const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
            start[u] = letter;
            rest[u] = letter || (u >= '0' && u <= '9') || u == '-' || u == '.';
        }
    }
};
// Filled at compile time by the constexpr constructor.
constexpr NameTable kNames;

bool isNameChar(char ch) { return kNames.rest[static_cast<unsigned char>(ch)]; }

bool isNameStart(char ch) { return kNames.start[static_cast<unsigned char>(ch)]; }

// Names are short: a loop beats a call to memchr or memcmp.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Returns the part after the first ':'; a name without a colon is its own local name. For example,
// "x:c" gives "c".
std::string_view localOf(std::string_view qname)
{
    for (std::size_t i = 0; i < qname.size(); ++i)
        if (qname[i] == ':')
            return qname.substr(i + 1);
    return qname;
}

// The bytes that need decoding in element text and in attribute values.
struct DecodingTable {
    // '&' starts a reference and '\r' needs line-end handling. Attribute values also turn '\n' and
    // '\t' into spaces.
    bool text[256] = {};
    bool attribute[256] = {};
    constexpr DecodingTable()
    {
        for (int c = 0; c < 256; ++c) {
            text[c] = c == '&' || c == '\r';
            attribute[c] = text[c] || c == '\n' || c == '\t';
        }
    }
};
constexpr DecodingTable kDecoding;

// The caller has already checked the code point. For example, 0xE9 takes the two-byte branch:
// 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned long code)
{
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

std::string_view RawAttribute::localName() const { return localOf(name); }

SheetScanner::SheetScanner(std::string_view xml, const std::string& what, std::size_t position)
    : m_xml(xml)
    , m_what(what)
    , m_pos(position)
{
}

// Starts over on a new buffer. The stack and the attributes point into the old buffer, so they are
// cleared.
void SheetScanner::reset(std::string_view xml, std::size_t position)
{
    m_xml = xml;
    m_pos = position;
    m_tokenBegin = position;
    m_stack.clear();
    m_attributes.clear();
    m_popPending = false;
}

// Moves within the same buffer and keeps the open-element stack. The pending pop is applied first,
// so it is not lost. The new position is taken as the start of a token.
void SheetScanner::seek(std::size_t position)
{
    if (m_popPending) {
        m_stack.pop_back();
        m_popPending = false;
    }
    m_pos = position;
    m_tokenBegin = position;
    m_attributes.clear();
}

void SheetScanner::fail(const std::string& problem) const
{
    // m_tokenBegin is where the token in progress starts, so the offset points at the tag being
    // read rather than wherever the scan stopped.
    throw WorkbookError(m_what + ": the XML is damaged (" + problem + " at byte " + std::to_string(m_tokenBegin) + ")");
}

// Matches by local name, so "r:id" answers to "id". A missing attribute gives an empty view, which
// looks the same as an empty value.
std::string_view SheetScanner::attribute(std::string_view localName) const
{
    for (const auto& a : m_attributes)
        if (sameName(a.localName(), localName))
            return a.value;
    return {};
}

SheetScanner::Event SheetScanner::next()
{
    // Applying the previous end tag's pop here keeps the stack depth during an EndTag event
    // counting the closing element.
    if (m_popPending) {
        m_stack.pop_back();
        m_popPending = false;
    }
    for (;;) {
        m_tokenBegin = m_pos;
        if (m_pos >= m_xml.size()) {
            // At the end of input every element must be closed; the message names the innermost
            // one still open.
            if (!m_stack.empty())
                fail("the document ends inside <" + std::string(m_stack.back()) + ">");
            return Event::End;
        }
        // Text runs to the next '<' or the end and is returned raw; decoding is left to
        // appendDecodedXml.
        if (m_xml[m_pos] != '<') {
            const void* lt = std::memchr(m_xml.data() + m_pos, '<', m_xml.size() - m_pos);
            const std::size_t end
                = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - m_xml.data()) : m_xml.size();
            m_text = m_xml.substr(m_pos, end - m_pos);
            m_pos = end;
            return Event::Text;
        }
        const std::string_view rest = m_xml.substr(m_pos);
        // Nearly every token is a start or end tag: test for the rarer forms once.
        const char second = rest.size() > 1 ? rest[1] : '\0';
        if (second == '!' || second == '?') {
            // The search for "-->" starts at 4, so "<!-->" is not taken as a closed comment.
            if (rest.starts_with("<!--")) {
                const auto close = rest.find("-->", 4);
                if (close == std::string_view::npos)
                    fail("unterminated comment");
                m_pos += close + 3;
                continue;
            }
            if (rest.starts_with("<![CDATA[")) {
                const auto close = rest.find("]]>", 9);
                if (close == std::string_view::npos)
                    fail("unterminated CDATA section");
                // CDATA content is returned as it stands, with no decoding.
                m_text = rest.substr(9, close - 9);
                m_pos += close + 3;
                return Event::CData;
            }
            if (rest.starts_with("<?")) {
                const auto close = rest.find("?>", 2);
                if (close == std::string_view::npos)
                    fail("unterminated processing instruction");
                m_pos += close + 2;
                continue;
            }
            // Any other "<!" form, such as a DOCTYPE, is refused, which keeps entity declarations
            // out of the document.
            if (rest.starts_with("<!"))
                fail("a document type or entity declaration, refused");
        }
        // An end tag allows whitespace before '>' but no attributes. Its name must equal the
        // innermost open name exactly, prefix included.
        if (second == '/') {
            std::size_t i = m_pos + 2;
            const std::size_t nameBegin = i;
            while (i < m_xml.size() && isNameChar(m_xml[i]))
                ++i;
            m_qname = m_xml.substr(nameBegin, i - nameBegin);
            while (i < m_xml.size() && isXmlSpace(m_xml[i]))
                ++i;
            if (i >= m_xml.size() || m_xml[i] != '>')
                fail("malformed end tag");
            if (m_stack.empty() || !sameName(m_stack.back(), m_qname))
                fail("unexpected end tag </" + std::string(m_qname) + ">");
            m_pos = i + 1;
            m_localName = localOf(m_qname);
            m_prefix = m_qname.size() > m_localName.size() ? m_qname.substr(0, m_qname.size() - m_localName.size() - 1)
                                                           : std::string_view{};
            m_attributes.clear();
            // The pop waits for the next call, so callers can still see the element's depth.
            m_popPending = true;
            return Event::EndTag;
        }
        readTag();
        // readTag leaves m_pos just past '>', so the byte two back is '/' only for "/>". An empty
        // tag is never pushed.
        if (m_xml[m_pos - 2] == '/')
            return Event::EmptyTag;
        // Nesting is capped at 256 open elements.
        if (m_stack.size() >= 256)
            fail("elements nested too deeply");
        m_stack.push_back(m_qname);
        return Event::StartTag;
    }
}

// Leaves m_pos just past '>' or "/>". Attributes must be separated by whitespace and quoted with '
// or ". Their values may not contain '<', and an attribute may not repeat, compared by qualified
// name.
void SheetScanner::readTag()
{
    std::size_t i = m_pos + 1;
    if (i >= m_xml.size() || !isNameStart(m_xml[i]))
        fail("malformed tag");
    const std::size_t nameBegin = i;
    while (i < m_xml.size() && isNameChar(m_xml[i]))
        ++i;
    m_qname = m_xml.substr(nameBegin, i - nameBegin);
    m_localName = localOf(m_qname);
    m_prefix = m_qname.size() > m_localName.size() ? m_qname.substr(0, m_qname.size() - m_localName.size() - 1)
                                                   : std::string_view{};
    m_attributes.clear();
    for (;;) {
        // Comparing against before requires whitespace ahead of each attribute, so "a='1'b='2'" is
        // refused.
        const std::size_t before = i;
        while (i < m_xml.size() && isXmlSpace(m_xml[i]))
            ++i;
        if (i >= m_xml.size())
            fail("unterminated tag");
        if (m_xml[i] == '>') {
            m_pos = i + 1;
            return;
        }
        if (m_xml[i] == '/') {
            if (i + 1 >= m_xml.size() || m_xml[i + 1] != '>')
                fail("malformed tag");
            m_pos = i + 2;
            return;
        }
        if (i == before || !isNameStart(m_xml[i]))
            fail("malformed attribute");
        RawAttribute attribute;
        // begin and end span the attribute from the first byte of its name to just past its
        // closing quote.
        attribute.begin = i;
        const std::size_t attrName = i;
        while (i < m_xml.size() && isNameChar(m_xml[i]))
            ++i;
        attribute.name = m_xml.substr(attrName, i - attrName);
        while (i < m_xml.size() && isXmlSpace(m_xml[i]))
            ++i;
        if (i >= m_xml.size() || m_xml[i] != '=')
            fail("attribute without value");
        ++i;
        while (i < m_xml.size() && isXmlSpace(m_xml[i]))
            ++i;
        if (i >= m_xml.size() || (m_xml[i] != '"' && m_xml[i] != '\''))
            fail("unquoted attribute value");
        const char quote = m_xml[i++];
        const std::size_t valueBegin = i;
        // Values are a few bytes: one loop finds the closing quote and checks for '<'.
        while (i < m_xml.size() && m_xml[i] != quote && m_xml[i] != '<')
            ++i;
        // A '<' inside a value is an error either way; the message says whether a closing quote
        // exists anywhere after it.
        if (i < m_xml.size() && m_xml[i] == '<') {
            if (!std::memchr(m_xml.data() + i, quote, m_xml.size() - i))
                fail("unterminated attribute value");
            fail("'<' in an attribute value");
        }
        if (i >= m_xml.size())
            fail("unterminated attribute value");
        attribute.value = m_xml.substr(valueBegin, i - valueBegin);
        ++i;
        attribute.end = i;
        // A linear check over the attributes read so far.
        for (const auto& other : m_attributes)
            if (sameName(other.name, attribute.name))
                fail("duplicate attribute " + std::string(attribute.name));
        m_attributes.push_back(attribute);
    }
}

// Meant right after a StartTag. depth counts the element itself. Because of the deferred pop, the
// element's own EndTag arrives with the stack at that same size, while a nested end tag arrives
// with a larger one.
void SheetScanner::skipElement()
{
    const std::size_t depth = m_stack.size();
    for (;;) {
        const Event event = next();
        if (event == Event::EndTag && m_stack.size() == depth)
            return;
        if (event == Event::End)
            fail("unexpected end of the document");
    }
}

// Fast path for a cell whose next bytes are exactly "<v>", plain text, "</v>" and the cell's end
// tag, with no spaces and with the cell's own prefix. For example, with "x:c" open,
// "<x:v>42</x:v></x:c>" yields "42". On success the scanner stands as if next() had just returned
// the cell's EndTag. On false nothing has moved, and the caller can use next().
bool SheetScanner::readPlainValue(std::string_view& value)
{
    // Declines while an end tag is pending or nothing is open. At the depth cap it also declines,
    // so next() reports the nesting error as usual.
    if (m_popPending || m_stack.empty() || m_stack.size() >= 256)
        return false;
    // "<v>", "</v>" and the end tag, each with the element's own prefix.
    const std::string_view element = m_stack.back();
    // prefixSize includes the colon: "x:c" gives 2 and the prefix "x:".
    const std::size_t prefixSize = element.size() - localOf(element).size();
    const std::string_view prefix = element.substr(0, prefixSize);
    // Returns the offset just past head+name+tail at `at`, or npos. Bounds are checked first, so
    // memcmp never reads past the buffer.
    const auto expect = [this](std::size_t at, std::string_view head, std::string_view name, std::string_view tail) {
        const std::size_t size = head.size() + name.size() + tail.size();
        if (at + size > m_xml.size())
            return std::string_view::npos;
        const char* p = m_xml.data() + at;
        if (std::memcmp(p, head.data(), head.size()) != 0 || std::memcmp(p + head.size(), name.data(), name.size()) != 0
            || std::memcmp(p + head.size() + name.size(), tail.data(), tail.size()) != 0)
            return std::string_view::npos;
        return at + size;
    };
    const std::size_t textBegin = expect(m_pos, "<", prefix, "v>");
    if (textBegin == std::string_view::npos)
        return false;
    const void* lt = std::memchr(m_xml.data() + textBegin, '<', m_xml.size() - textBegin);
    if (!lt)
        return false;
    const std::size_t textEnd = static_cast<std::size_t>(static_cast<const char*>(lt) - m_xml.data());
    const std::string_view text = m_xml.substr(textBegin, textEnd - textBegin);
    // Text with '&' or '\r' would need decoding, so the shortcut declines it.
    if (needsDecodingXml(text))
        return false;
    const std::size_t endTag = expect(textEnd, "</", prefix, "v>");
    if (endTag == std::string_view::npos)
        return false;
    const std::size_t end = expect(endTag, "</", element, ">");
    if (end == std::string_view::npos)
        return false;
    // Where next() would stand on the element's end tag.
    m_tokenBegin = endTag;
    m_pos = end;
    m_qname = element;
    m_localName = element.substr(prefixSize);
    m_prefix = prefixSize > 0 ? element.substr(0, prefixSize - 1) : std::string_view{};
    m_attributes.clear();
    m_text = text;
    m_popPending = true;
    value = text;
    return true;
}

// True when raw holds a byte that appendDecodedXml would change; otherwise the view can be used as
// is.
bool needsDecodingXml(std::string_view raw, bool attribute)
{
    const bool* special = attribute ? kDecoding.attribute : kDecoding.text;
    for (const char ch : raw)
        if (special[static_cast<unsigned char>(ch)])
            return true;
    return false;
}

// Resolves the five predefined entities and numeric references. In text, "\r\n" and a lone '\r'
// become '\n'; in attributes these, '\n' and '\t' become a space. For example, "a&amp;b&#x41;"
// appends "a&bA". Damaged input throws WorkbookError with `what` in the message.
void appendDecodedXml(std::string& out, std::string_view raw, const std::string& what, bool attribute)
{
    // Nearly every value has nothing to decode: find the first byte that
    // needs it with a table, then copy the rest in one go.
    const bool* special = attribute ? kDecoding.attribute : kDecoding.text;
    std::size_t plain = 0;
    while (plain < raw.size() && !special[static_cast<unsigned char>(raw[plain])])
        ++plain;
    out.append(raw.data(), plain);
    std::size_t i = plain;
    while (i < raw.size()) {
        const char ch = raw[i];
        if (ch == '&') {
            const auto semi = raw.find(';', i);
            // The ';' must come within 12 bytes of '&', so entity names longer than 11 bytes count
            // as a stray '&'.
            if (semi == std::string_view::npos || semi - i > 12)
                throw WorkbookError(what + ": the XML is damaged (a stray '&')");
            const std::string_view name = raw.substr(i + 1, semi - i - 1);
            if (name == "lt")
                out.push_back('<');
            else if (name == "gt")
                out.push_back('>');
            else if (name == "amp")
                out.push_back('&');
            else if (name == "quot")
                out.push_back('"');
            else if (name == "apos")
                out.push_back('\'');
            else if (name.size() >= 2 && name[0] == '#') {
                unsigned long code = 0;
                const bool hex = name[1] == 'x';
                const std::string_view digits = name.substr(hex ? 2 : 1);
                if (digits.empty())
                    throw WorkbookError(what + ": the XML is damaged (a malformed character reference)");
                for (char d : digits) {
                    int v;
                    if (d >= '0' && d <= '9')
                        v = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        v = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        v = d - 'A' + 10;
                    else
                        throw WorkbookError(what + ": the XML is damaged (a malformed character reference)");
                    // The value is built one digit at a time. For example, "#x41" gives 4*16+1 =
                    // 65.
                    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(v);
                    // Digits stop being added once the value passes 0x10FFFF, so a long run of
                    // digits cannot overflow; the check below then rejects it.
                    if (code > 0x10FFFF)
                        break;
                }
                // Rejects NUL, surrogates, values beyond 0x10FFFF and control characters other
                // than tab, LF and CR.
                if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)
                    || (code < 0x20 && code != 9 && code != 10 && code != 13))
                    throw WorkbookError(what + ": the XML is damaged (an invalid character reference)");
                appendUtf8(out, code);
            } else {
                throw WorkbookError(what + ": the XML refers to an undefined entity &" + std::string(name) + ";");
            }
            i = semi + 1;
        } else if (ch == '\r') {
            out.push_back(attribute ? ' ' : '\n');
            // "\r\n" is one line end, so it yields a single '\n' or space.
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
        } else if (attribute && (ch == '\n' || ch == '\t')) {
            out.push_back(' ');
            ++i;
        } else {
            out.push_back(ch);
            ++i;
        }
    }
}

// Escapes element text. CR is written as "&#13;" because appendDecodedXml would turn a literal
// '\r' into '\n'. Quotes are left as they are.
void appendEscapedXml(std::string& out, std::string_view text)
{
    for (char ch : text) {
        switch (ch) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out.push_back(ch);
        }
    }
}

} // namespace xlsx
