/*
 * Reads worksheet cells from the sheet's XML text by byte offset, shows their values through the
 * cell's number format, and records typed edits against them. A cell is parsed first by a
 * hand-written reader for the common `<c …><f>…</f><v>…</v></c>` shape. Anything else falls back
 * to the SheetScanner and CellContentReader. Either way the result lives in a CellCursor, whose
 * remembered offset lets a repeated parse of the same cell be skipped. showValue and showEdit turn
 * a stored cell or a pending edit into shown text. setCellValue checks that the cell may change,
 * classifies the typed text into an Edit, and stores it against an existing slot (m_editOf) or a
 * new position (m_added), counting edits that leave the cell as stored.
 */
#include "numfmt/TypedNumber.h"
#include "xlsx/internal/AsciiText.h"
#include "xlsx/internal/EscapedCharacters.h"
#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/WorkbookError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace xlsx {

namespace {

// Trims XML whitespace and one leading '+', then gives the value only if the whole text is a
// finite number; empty text gives nothing. Example: " -42 " trims to "-42", the digit loop builds
// 42, and the result is -42.0, while "1.5" or "1e3" stop the digit loop and go through from_chars.
std::optional<double> readStoredNumber(std::string_view text)
{
    while (!text.empty() && isXmlSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isXmlSpace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Style indexes and most stored values are short integers: up to 15 digits
    // convert exactly, and skipping the general conversion for them is a
    // measurable share of reading a large sheet.
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    // Fifteen digits stay below 10^15, under both the int64 range and 2^53, so the whole-number
    // loop can neither overflow nor round.
    if (!digits.empty() && digits.size() <= 15) {
        std::int64_t whole = 0;
        std::size_t i = 0;
        while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9')
            whole = whole * 10 + (digits[i++] - '0');
        // Reaching the end means every character was a digit; any other character, such as '.',
        // sends the text to the general conversion below.
        if (i == digits.size())
            return negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects partial reads such as "12abc" as well as infinities and NaN.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the last months of the previous year, so a leap day falls at
    // the end of the counted year.
    y -= m <= 2;
    // Rounds the era down for negative years as well, so that yoe below stays in 0..399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. For example, m = 1 gives (153 × 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Tracing 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080. Then 4 × 146097 + 135080
    // − 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// An ISO 8601 date/time ("2024-03-01T12:30:00") as a serial number.
std::optional<double> isoToSerial(std::string_view text, numfmt::DateSystem system)
{
    // Accepts "YYYY-MM-DD", optionally followed by 'T' and a time, or a time alone: "HH:MM",
    // optionally ":SS" with a fraction, and optionally 'Z'.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    std::size_t i = 0;
    auto number = [&](int& out, std::size_t width) {
        if (i + width > text.size())
            return false;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + width, out);
        if (error != std::errc() || end != text.data() + i + width)
            return false;
        i += width;
        return true;
    };
    bool hasDate = false;
    // Only text whose fifth character is '-' is read as a date; anything else must parse as a time
    // from its start.
    if (text.size() >= 10 && text[4] == '-') {
        if (!number(year, 4) || text[i++] != '-' || !number(month, 2) || text[i++] != '-' || !number(day, 2))
            return std::nullopt;
        hasDate = true;
        if (i < text.size() && text[i] == 'T')
            ++i;
    }
    if (i < text.size()) {
        // The bounds test keeps text[i++] from reading past the end when the text stops right
        // after the hour.
        if (!number(hour, 2) || i >= text.size() || text[i++] != ':' || !number(minute, 2))
            return std::nullopt;
        if (i < text.size() && text[i] == ':') {
            ++i;
            std::size_t end = i;
            // The seconds run over digits and dots, and from_chars must consume all of them:
            // "30.5" passes, "3.0.1" fails.
            while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.'))
                ++end;
            const auto [stop, error] = std::from_chars(text.data() + i, text.data() + end, second);
            if (error != std::errc() || stop != text.data() + end)
                return std::nullopt;
            i = end;
        }
        if (i < text.size() && text[i] == 'Z')
            ++i;
    }
    if (i != text.size() || month > 12 || day > 31 || hour > 23 || minute > 59)
        return std::nullopt;
    double serial = 0;
    if (hasDate) {
        // A date needs a month and day of at least 1; a time alone skips these checks and keeps
        // serial 0.
        if (month < 1 || day < 1)
            return std::nullopt;
        const std::int64_t days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
        if (system == numfmt::DateSystem::Date1904) {
            serial = static_cast<double>(days - daysFromCivil(1904, 1, 1));
        } else {
            // In the 1900 system, 1900-03-01 is 61 days after 1899-12-30 and stays 61. 1900-02-28
            // is 60 days after and drops to 59, as the sheet numbers it.
            serial = static_cast<double>(days - daysFromCivil(1899, 12, 30));
            // The 1900 system counts a 29 February 1900 that never was.
            if (serial < 61)
                serial -= 1;
        }
    }
    // Adds the time as a fraction of a day. Example: 12:30:00 adds 45000 / 86400 ≈ 0.5208.
    return serial + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// Reads the children of a cell element (its formula, value and inline string)
// into the parsed cell, keeping track of whose text the scanner is in.
class CellContentReader {
public:
    // Holds references only: the cell, the scanner and the string must outlive the reader. The
    // string is passed on to appendDecodedXml.
    CellContentReader(ParsedCell& cell, SheetScanner& scanner, const std::string& what)
        : m_cell(cell)
        , m_scanner(scanner)
        , m_what(what)
    {
    }

    // Reads up to the cell's end tag.
    void read()
    {
        // When the scanner can take the cell's content as a single plain value, that value alone
        // is stored and the event loop is skipped.
        std::string_view value;
        if (m_scanner.readPlainValue(value)) {
            m_cell.hasValue = true;
            m_cell.value.assign(value);
            m_cell.end = m_scanner.position();
            return;
        }
        for (;;) {
            const auto event = m_scanner.next();
            // Depth 1 is the cell itself, 2 its direct children (<f>, <v>, <is>), and 3 or more
            // the inline string's inner elements.
            const std::size_t depth = m_scanner.depth();
            switch (event) {
            case SheetScanner::Event::End:
                m_scanner.fail("unexpected end of the document");
            case SheetScanner::Event::EndTag:
                // An end tag at depth 1 is the cell's own </c>, which finishes the read.
                if (depth == 1) {
                    m_cell.end = m_scanner.position();
                    return;
                }
                close(depth);
                break;
            case SheetScanner::Event::StartTag:
            case SheetScanner::Event::EmptyTag:
                open(event == SheetScanner::Event::EmptyTag, depth);
                break;
            case SheetScanner::Event::Text:
            case SheetScanner::Event::CData:
                takeText(event == SheetScanner::Event::CData);
                break;
            }
        }
    }

private:
    enum class Into { Nothing, Formula, Value, InlineText };

    void open(bool empty, std::size_t depth)
    {
        // The scanner gives an empty tag one level less than a start tag, so one is added to put
        // both at the element's own nesting level.
        const std::size_t at = empty ? depth + 1 : depth;
        const auto name = m_scanner.localName();
        if (at == 2 && name == "f") {
            m_cell.hasFormula = true;
            // The formula span runs from the <f> token's start to the end of its start tag;
            // close() moves the end past </f> when the element has content.
            m_cell.formulaBegin = m_scanner.tokenBegin();
            m_cell.formulaEnd = m_scanner.position();
            appendDecodedXml(m_cell.formulaType, m_scanner.attribute("t"), m_what, true);
            appendDecodedXml(m_cell.formulaRef, m_scanner.attribute("ref"), m_what, true);
            appendDecodedXml(m_cell.formulaSi, m_scanner.attribute("si"), m_what, true);
            if (!empty)
                into(Into::Formula, at);
        } else if (at == 2 && name == "v") {
            m_cell.hasValue = true;
            if (!empty)
                into(Into::Value, at);
        } else if (at == 2 && name == "is") {
            m_cell.hasInline = true;
        } else if (m_cell.hasInline && name == "rPh" && !empty && m_phoneticDepth == 0) {
            m_phoneticDepth = at;
        } else if (m_cell.hasInline && name == "t" && !empty && m_phoneticDepth == 0 && at >= 3) {
            into(Into::InlineText, at);
        }
    }

    void close(std::size_t depth)
    {
        if (depth == 2 && m_scanner.localName() == "f")
            m_cell.formulaEnd = m_scanner.position();
        // Text capture stops only when the element that started it closes, so text in deeper
        // children still goes to the same target.
        if (depth == m_intoDepth)
            m_into = Into::Nothing;
        if (depth == m_phoneticDepth)
            m_phoneticDepth = 0;
    }

    void into(Into target, std::size_t depth)
    {
        m_into = target;
        m_intoDepth = depth;
    }

    void takeText(bool cdata)
    {
        // Text outside <f>, <v> or an inline <t> finds no target and is dropped.
        std::string* target = m_into == Into::Formula ? &m_cell.formula
            : m_into == Into::Value                   ? &m_cell.value
            : m_into == Into::InlineText              ? &m_cell.inlineText
                                                      : nullptr;
        if (!target)
            return;
        // CDATA text is taken as it stands; other text has its XML character references decoded.
        if (cdata)
            target->append(m_scanner.text());
        else
            appendDecodedXml(*target, m_scanner.text(), m_what);
    }

    ParsedCell& m_cell;
    SheetScanner& m_scanner;
    const std::string& m_what;
    Into m_into = Into::Nothing;
    std::size_t m_intoDepth = 0;
    std::size_t m_phoneticDepth = 0; // inside <rPh>, whose text is not shown
};

// A style index of a few plain digits, as nearly every one is, read without a
// conversion of its own; nothing for any other form.
std::optional<std::uint32_t> plainStyleIndex(std::string_view raw)
{
    // At most nine digits keeps the value below 10^9, so the uint32 arithmetic cannot overflow.
    if (raw.empty() || raw.size() > 9
        || !std::all_of(raw.begin(), raw.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t index = 0;
    for (const char c : raw)
        index = index * 10 + static_cast<std::uint32_t>(c - '0');
    return index;
}

// The style index and the type of the cell whose start tag was just read.
void readCellAttributes(ParsedCell& cell, const SheetScanner& scanner, const std::string& what)
{
    for (const auto& attribute : scanner.attributes()) {
        const auto name = attribute.localName();
        // A non-empty style that is not plain digits is decoded if it holds '&' and then read as a
        // number. For example, " 7 " or "7.0" is accepted as style 7.
        if (name == "s") {
            if (attribute.value.empty())
                continue; // written by some producers for the default style
            std::string_view raw = attribute.value;
            if (const std::optional<std::uint32_t> index = plainStyleIndex(raw)) {
                cell.style = *index;
                continue;
            }
            std::string decoded;
            if (raw.find('&') != std::string_view::npos) {
                appendDecodedXml(decoded, raw, what, true);
                raw = decoded;
            }
            const auto value = readStoredNumber(raw);
            // 4e9 stays below 2^32, so the cast on the next line fits in uint32; negative and
            // fractional values are refused.
            if (!value || *value < 0 || *value > 4e9 || *value != std::floor(*value))
                scanner.fail("an unreadable style index");
            cell.style = static_cast<std::uint32_t>(*value);
        } else if (name == "t") {
            appendDecodedXml(cell.type, attribute.value, what, true);
        }
    }
}

// Whether the cell's start tag, just read from `begin` to `end`, is "<c" with each
// attribute after a single space and then ">", none of them the value's type or
// metadata: what a number written into the cell keeps of it is then the tag as it
// stands, but its ">".
bool isPlainTag(std::string_view xml, const SheetScanner& scanner, std::size_t begin, std::size_t end)
{
    // A prefixed element name, such as "<x:c", never counts as plain.
    if (!scanner.prefix().empty())
        return false;
    std::size_t at = begin + 2; // past "<c"
    for (const RawAttribute& attribute : scanner.attributes()) {
        // Each attribute must start exactly one character after a single space that follows the
        // previous attribute, or follows "<c" for the first. Any type or metadata attribute
        // disqualifies the tag.
        if (attribute.begin != at + 1 || xml[at] != ' ' || attribute.name == "t" || attribute.name == "cm"
            || attribute.name == "vm")
            return false;
        at = attribute.end;
    }
    // The tag's ">" must come right after the last attribute, so whitespace before ">"
    // disqualifies it.
    return at + 1 == end;
}

// A text, a truth value or an error as the cell shows it: no number behind it.
numfmt::ShownValue shownText(std::string text) { return {std::move(text), std::nullopt, {}, {}}; }

// A number as its format shows it, with what the shown number stands for.
numfmt::ShownValue shownNumber(const numfmt::NumberFormat& format, double value, const numfmt::FormatOptions& options)
{
    return format.show(value, options);
}

} // namespace

// Resets everything parsed from a cell's content. The position fields (begin, end, startTagEnd,
// qname, prefix) are left for each reader to set.
void ParsedCell::clearContent()
{
    emptyTag = false;
    plainTag = false;
    style = 0;
    type.clear();
    hasFormula = false;
    formulaBegin = formulaEnd = 0;
    formulaType.clear();
    formulaRef.clear();
    formulaSi.clear();
    formula.clear();
    hasValue = false;
    value.clear();
    number.reset();
    hasInline = false;
    inlineText.clear();
}

// Restarts the cursor's scanner at offset and requires the first token to be a "c" element.
// Returns whether that element is self-closing.
bool WorksheetImpl::readCellStartTag(CellCursor& cursor, std::size_t offset) const
{
    SheetScanner& scanner = cursor.scanner;
    scanner.reset(m_xml.view(), offset);
    const auto first = scanner.next();
    if ((first != SheetScanner::Event::StartTag && first != SheetScanner::Event::EmptyTag)
        || scanner.localName() != "c")
        scanner.fail("a cell element was expected");
    return first == SheetScanner::Event::EmptyTag;
}

// Returns false for any shape it does not handle, and then scanCell re-reads the cell. Fields
// already written here are cleared again by scanCell before it reads.
bool WorksheetImpl::readPlainCell(ParsedCell& cell, std::size_t offset) const
{
    // The index read this start tag with the scanner when it found the cell: the XML
    // is known to be well formed up to the tag's end, and only what the scanner's
    // reading would give is worked out here.
    const std::string_view xml = m_xml.view();
    std::size_t i = offset + 2;
    // "<c/>" is the shortest cell, hence the four characters. The character after "<c" must end
    // the name, so an element such as "<col" is not taken.
    if (xml.size() < offset + 4 || xml.compare(offset, 2, "<c") != 0
        || !(isXmlSpace(xml[i]) || xml[i] == '>' || xml[i] == '/'))
        return false;
    bool plain = true;
    for (;;) {
        // Records where the whitespace run started, so the check below can tell a single ' ' from
        // other whitespace.
        const std::size_t before = i;
        while (i < xml.size() && isXmlSpace(xml[i]))
            ++i;
        if (i >= xml.size())
            return false;
        if (xml[i] == '>') {
            ++i;
            break;
        }
        if (xml[i] == '/') {
            if (i + 1 >= xml.size() || xml[i + 1] != '>')
                return false;
            cell.emptyTag = true;
            i += 2;
            break;
        }
        const std::size_t nameBegin = i;
        while (i < xml.size() && xml[i] != '=' && !isXmlSpace(xml[i]))
            ++i;
        const std::string_view name = xml.substr(nameBegin, i - nameBegin);
        while (i < xml.size() && isXmlSpace(xml[i]))
            ++i;
        if (i >= xml.size() || xml[i] != '=')
            return false;
        ++i;
        while (i < xml.size() && isXmlSpace(xml[i]))
            ++i;
        if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
            return false;
        // The value runs to the next occurrence of the same quote character.
        const std::size_t close = xml.find(xml[i], i + 1);
        if (close == std::string_view::npos)
            return false;
        const std::string_view value = xml.substr(i + 1, close - i - 1);
        i = close + 1;
        plain = plain && nameBegin == before + 1 && xml[before] == ' ';
        if (name.find(':') != std::string_view::npos)
            return false; // a prefixed name: the scanner's reading decides what it is
        // A style that is not plain digits, such as one with entities or spaces, is left to the
        // scanner.
        if (name == "s") {
            if (value.empty())
                continue;
            const std::optional<std::uint32_t> index = plainStyleIndex(value);
            if (!index)
                return false;
            cell.style = *index;
        } else if (name == "t") {
            // A type with characters to decode is left to the scanner, which decodes it.
            if (needsDecodingXml(value, true))
                return false;
            cell.type.assign(value);
            plain = false;
        } else if (name == "cm" || name == "vm") {
            plain = false;
        }
    }
    cell.begin = offset;
    cell.startTagEnd = i;
    // The name is "c" with no prefix, since the check above required "<c" followed by whitespace,
    // '>' or '/'.
    cell.qname = xml.substr(offset + 1, 1);
    cell.prefix = {};
    if (cell.emptyTag) {
        cell.end = i;
        return true;
    }
    // xml[i - 2] is the character just before '>'. Whitespace there breaks the plain form that
    // isPlainTag checks on the scanner path.
    cell.plainTag = plain && !isXmlSpace(xml[i - 2]);
    // Nothing but a value of plain text, after a formula of plain text without
    // attributes, if any: "<f>text</f><v>text</v></c>". An element `open`, text with
    // nothing to decode, then `close`, from `at`: its text, and `at` moved past it.
    const auto plainElement
        = [&xml](std::size_t& at, std::string_view open, std::string_view close) -> std::optional<std::string_view> {
        // Example: at "<v>42</v></c>" with open "<v>" and close "</v></c>", this returns "42" and
        // moves at past "</c>". Text with an entity or any other markup returns nothing.
        if (xml.compare(at, open.size(), open) != 0)
            return std::nullopt;
        const std::size_t text = at + open.size();
        const std::size_t end = xml.find('<', text);
        if (end == std::string_view::npos || xml.compare(end, close.size(), close) != 0
            || needsDecodingXml(xml.substr(text, end - text)))
            return std::nullopt;
        at = end + close.size();
        return xml.substr(text, end - text);
    };
    const std::size_t formulaBegin = i;
    // Only an <f> without attributes matches. An <f t="shared" …> fails here, and then the "<v>"
    // test fails too, so such cells go to the scanner.
    if (const std::optional<std::string_view> formula = plainElement(i, "<f>", "</f>")) {
        cell.hasFormula = true;
        cell.formulaBegin = formulaBegin;
        cell.formulaEnd = i;
        cell.formula.assign(*formula);
    }
    // The value must close the cell at once. Cells with no <v>, an inline string, or whitespace
    // between elements go to the scanner.
    const std::optional<std::string_view> value = plainElement(i, "<v>", "</v></c>");
    if (!value)
        return false;
    cell.hasValue = true;
    cell.value.assign(*value);
    cell.end = i;
    if (cell.type.empty() || cell.type == "n")
        cell.number = readStoredNumber(cell.value);
    return true;
}

const ParsedCell& WorksheetImpl::parseCell(CellCursor& cursor, std::size_t offset) const
{
    ParsedCell& cell = cursor.cell;
    // A walk reads a cell's text and then sets it: the second read is free.
    if (offset == cursor.offset)
        return cell;
    // The cached offset is invalidated before parsing, so a parse that throws cannot leave a
    // half-filled cell marked as current.
    cursor.offset = static_cast<std::size_t>(-1);
    cell.clearContent();
    if (readPlainCell(cell, offset)) {
        cursor.offset = offset;
        return cell;
    }
    return scanCell(cursor, offset);
}

const ParsedCell& WorksheetImpl::scanCell(CellCursor& cursor, std::size_t offset) const
{
    ParsedCell& cell = cursor.cell;
    // Called directly as well as from parseCell, so it invalidates the cache and clears the
    // content itself.
    cursor.offset = static_cast<std::size_t>(-1);
    cell.clearContent();
    const bool emptyTag = readCellStartTag(cursor, offset);
    const SheetScanner& scanner = cursor.scanner;
    cell.begin = offset;
    cell.startTagEnd = scanner.position();
    cell.qname = scanner.qname();
    cell.prefix = scanner.prefix();
    readCellAttributes(cell, scanner, partWhat());
    // An empty-element cell never counts as plain.
    cell.plainTag = !emptyTag && isPlainTag(m_xml.view(), scanner, offset, cell.startTagEnd);
    if (emptyTag) {
        cell.emptyTag = true;
        cell.end = scanner.position();
    } else {
        // Reads from the scanner position left just after the start tag, up to and including </c>.
        CellContentReader(cell, cursor.scanner, partWhat()).read();
        // Read once here: showing the cell and noting it both need it.
        if (cell.hasValue && (cell.type.empty() || cell.type == "n"))
            cell.number = readStoredNumber(cell.value);
    }
    cursor.offset = offset;
    return cell;
}

// Offsets come in the order of m_slots.
std::vector<std::size_t> WorksheetImpl::cellOffsets() const
{
    ensureLoaded();
    std::vector<std::size_t> offsets;
    offsets.reserve(m_slots.size());
    for (const CellSlot& slot : m_slots)
        offsets.push_back(slot.offset);
    return offsets;
}

ParsedCell WorksheetImpl::readCell(std::size_t offset) const
{
    // A fresh cursor per call, so the returned copy does not depend on m_cursor.
    CellCursor cursor(m_what);
    return parseCell(cursor, offset);
}

ParsedCell WorksheetImpl::scanCell(std::size_t offset) const
{
    CellCursor cursor(m_what);
    return scanCell(cursor, offset);
}

numfmt::ShownValue WorksheetImpl::showValue(const ParsedCell& cell, std::int32_t row, std::int32_t column) const
{
    try {
        const numfmt::NumberFormat& format = m_context.styleFormat(cell.style);
        const auto& options = m_context.formatOptions;
        // Inline strings are checked before hasValue because they carry their text in <is>, not in
        // <v>.
        if (cell.type == "inlineStr")
            return shownText(format.formatText(decodeEscapedCharacters(cell.inlineText), options));
        if (!cell.hasValue)
            return {};
        if (cell.type == "s") {
            if (cell.value.empty())
                return {}; // "<v/>": no string
            const auto index = readStoredNumber(cell.value);
            // The index must be a whole number within the shared string table. For example, "3"
            // with two shared strings throws.
            if (!index || *index < 0 || *index >= static_cast<double>(m_context.sharedStrings.size())
                || *index != std::floor(*index))
                throw WorkbookError("Cannot read " + where(row, column)
                                    + ": it refers to a shared string that does not exist");
            return shownText(format.formatText(m_context.sharedStrings[static_cast<std::size_t>(*index)], options));
        }
        if (cell.type == "str")
            return shownText(format.formatText(decodeEscapedCharacters(cell.value), options));
        if (cell.type == "b") {
            const auto value = readStoredNumber(cell.value);
            if (!value)
                throw WorkbookError("Cannot read " + where(row, column) + ": an unreadable truth value");
            // Any non-zero stored number shows as TRUE.
            return shownText(*value != 0 ? "TRUE" : "FALSE");
        }
        if (cell.type == "e")
            return shownText(cell.value);
        if (cell.type == "d") {
            // A "d" cell holds ISO text; it is turned into a serial in the workbook's date system
            // and then formatted like a number.
            const auto serial = isoToSerial(cell.value, options.dateSystem);
            if (!serial)
                throw WorkbookError("Cannot read " + where(row, column) + ": an unreadable date " + cell.value);
            return shownNumber(format, *serial, options);
        }
        if (!cell.type.empty() && cell.type != "n")
            throw WorkbookError("Cannot read " + where(row, column) + ": an unknown cell type " + cell.type);
        // Uses the number both readers already converted for an untyped or "n" cell.
        const std::optional<double>& value = cell.number;
        if (!value) {
            // A formula cell may cache an empty value.
            if (cell.value.empty())
                return {};
            throw WorkbookError("Cannot read " + where(row, column) + ": an unreadable number " + cell.value);
        }
        return shownNumber(format, *value, options);
    } catch (const numfmt::FormatError& error) {
        // The code is looked up only for the message: a lookup per cell shows in a walk.
        throw WorkbookError("Cannot read " + where(row, column) + ": its number format "
                            + std::string(m_context.formatCode(cell.style)) + " cannot be read (" + error.what() + ")");
    }
}

numfmt::ShownValue WorksheetImpl::showEdit(const Edit& edit, std::uint32_t style) const
{
    // A format that cannot be read is reported with the sheet name rather than a cell position.
    const numfmt::NumberFormat* found = nullptr;
    try {
        found = &m_context.styleFormat(style);
    } catch (const numfmt::FormatError& error) {
        throw WorkbookError(m_what + ": the number format " + std::string(m_context.formatCode(style))
                            + " cannot be read (" + error.what() + ")");
    }
    const numfmt::NumberFormat& format = *found;
    switch (edit.kind) {
    case EditKind::Number:
        return shownNumber(format, edit.number, m_context.formatOptions);
    case EditKind::Text:
        // edit.text indexes m_editTexts, which makeEdit filled.
        return shownText(format.formatText(m_editTexts[edit.text], m_context.formatOptions));
    case EditKind::Boolean:
        return shownText(edit.number != 0 ? "TRUE" : "FALSE");
    case EditKind::Clear:
        return {};
    }
    return {};
}

numfmt::ShownValue WorksheetImpl::cellShown(std::int32_t row, std::int32_t column) const
{
    ensureLoaded();
    return cellShown(m_cursor, row, column);
}

numfmt::ShownValue WorksheetImpl::cellShown(CellCursor& cursor, std::int32_t row, std::int32_t column) const
{
    // A cell absent from the file may still have a pending edit in m_added, shown with style 0;
    // otherwise it shows as empty text.
    const long slot = findSlot(cursor, row, column);
    if (slot < 0) {
        const auto added = m_added.find(key(row, column));
        return added == m_added.end() ? shownText({}) : showEdit(m_edits[added->second], 0);
    }
    const ParsedCell& cell = parseCell(cursor, m_slots[static_cast<std::size_t>(slot)].offset);
    // A pending edit is shown in place of the stored value, keeping the stored cell's style.
    if (!m_editOf.empty() && m_editOf[static_cast<std::size_t>(slot)] != kNoEdit)
        return showEdit(m_edits[m_editOf[static_cast<std::size_t>(slot)]], cell.style);
    return showValue(cell, row, column);
}

std::string WorksheetImpl::cellText(std::int32_t row, std::int32_t column) const
{
    // The ShownValue is a temporary, so its text can be moved out.
    return std::move(cellShown(row, column).text);
}

void WorksheetImpl::checkWritableParsed(std::int32_t row, std::int32_t column, const ParsedCell* cell) const
{
    checkWritableStyle(row, column, cell ? cell->style : 0);
}

void WorksheetImpl::checkWritableStyle(std::int32_t row, std::int32_t column, std::uint32_t style) const
{
    // Protection is checked first: on a protected sheet, a cell whose style is locked refuses
    // every change. After that, any array or data table covering the cell refuses it.
    if (m_protected && m_context.style(style).locked)
        throw WorkbookError("Cannot change " + where(row, column)
                            + ": the cell is on a protected sheet (the cell or chart you're trying to change is on a "
                              "protected sheet)");
    for (const auto& range : m_arrays)
        if (range.contains(row, column))
            throw WorkbookError("Cannot change " + where(row, column) + ": you can't change part of an array");
    for (const auto& range : m_dataTables)
        if (range.contains(row, column))
            throw WorkbookError("Cannot change " + where(row, column) + ": cannot change part of a data table");
}

void WorksheetImpl::checkWritable(std::int32_t row, std::int32_t column) const
{
    // Rows and columns are 1-based and bounded by kMaxRows and kMaxColumns.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        throw WorkbookError("Cannot change " + m_context.path + ", sheet '" + m_name + "': row " + std::to_string(row)
                            + ", column " + std::to_string(column) + " is outside the sheet");
    ensureLoaded();
    const long slot = findSlot(row, column);
    // A cell absent from the file is checked with style 0.
    checkWritableParsed(row, column, slot >= 0 ? &parseCell(m_slots[static_cast<std::size_t>(slot)].offset) : nullptr);
}

WorksheetImpl::Edit WorksheetImpl::typedEdit(std::string_view typed, std::uint32_t style) const
{
    Edit edit;
    // Empty typed text clears the cell.
    if (typed.empty()) {
        edit.kind = EditKind::Clear;
        return edit;
    }
    // Under a text format, everything typed stays text. Otherwise a number is read with the typing
    // locale first, then TRUE or FALSE in any ASCII case. For example, "true" becomes Boolean 1.
    if (!m_context.isTextFormat(style)) {
        if (const auto number = numfmt::parseTypedNumber(typed, m_context.typingLocale)) {
            edit.kind = EditKind::Number;
            edit.number = *number;
            return edit;
        }
        const bool isTrue = equalIgnoringAsciiCase(typed, "TRUE");
        if (isTrue || equalIgnoringAsciiCase(typed, "FALSE")) {
            edit.kind = EditKind::Boolean;
            edit.number = isTrue ? 1 : 0;
            return edit;
        }
    }
    edit.kind = EditKind::Text;
    return edit;
}

WorksheetImpl::Edit WorksheetImpl::makeEdit(std::string_view typed, std::uint32_t style)
{
    // typedEdit does not store text; only a Text edit appends its string to m_editTexts and
    // records the index.
    Edit edit = typedEdit(typed, style);
    if (edit.kind == EditKind::Text) {
        edit.text = static_cast<std::uint32_t>(m_editTexts.size());
        m_editTexts.emplace_back(typed);
    }
    return edit;
}

// Whether an edit leaves the cell as the file holds it: same type, same value, no formula
// (a formula replaced by its cached value is a change).
bool WorksheetImpl::keepsStoredCell(const Edit& edit, const ParsedCell* cell) const
{
    // Non-text edits pass an empty text, which the overload does not read for them.
    return keepsStoredCell(edit, cell, edit.kind == EditKind::Text ? std::string_view(m_editTexts[edit.text]) : "");
}

bool WorksheetImpl::keepsStoredCell(const Edit& edit, const ParsedCell* cell, std::string_view text) const
{
    if (!cell)
        return edit.kind == EditKind::Clear;
    // A cell with a formula is never kept, even when its cached value matches.
    if (cell->hasFormula)
        return false;
    switch (edit.kind) {
    case EditKind::Clear:
        return !cell->hasValue && !cell->hasInline;
    case EditKind::Number:
    case EditKind::Boolean: {
        // A number edit matches only an untyped or "n" cell, and a truth value only a "b" cell;
        // the stored number must then be exactly equal.
        const bool typeMatches
            = edit.kind == EditKind::Boolean ? cell->type == "b" : (cell->type.empty() || cell->type == "n");
        const auto stored = cell->hasValue ? readStoredNumber(cell->value) : std::nullopt;
        return typeMatches && stored && *stored == edit.number;
    }
    case EditKind::Text:
        if (cell->type == "inlineStr")
            return cell->hasInline && cell->inlineText == text;
        if (cell->type == "str")
            return cell->hasValue && cell->value == text;
        // Typed "abc" keeps an "s" cell whose value "0" points at the shared string "abc".
        if (cell->type == "s" && cell->hasValue) {
            const auto index = readStoredNumber(cell->value);
            return index && *index >= 0 && *index < static_cast<double>(m_context.sharedStrings.size())
                && m_context.sharedStrings[static_cast<std::size_t>(*index)] == text;
        }
        return false;
    }
    return false;
}

// Replaces a pending edit, keeping count of the edits that change nothing.
void WorksheetImpl::replaceEdit(std::uint32_t index, const Edit& edit)
{
    // m_sameEdits counts pending edits whose keepsCell is set, so the old edit's share is removed
    // before the new one's is added.
    m_sameEdits -= m_edits[index].keepsCell ? 1 : 0;
    m_sameEdits += edit.keepsCell ? 1 : 0;
    m_edits[index] = edit;
}

void WorksheetImpl::setCellValue(std::int32_t row, std::int32_t column, std::string_view typed)
{
    // Delegates to checkWritable only for its out-of-range error.
    if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
        checkWritable(row, column); // throws the message for a cell outside the sheet
    ensureLoaded();
    const long slot = findSlot(row, column);
    const ParsedCell* cell = slot >= 0 ? &parseCell(m_slots[static_cast<std::size_t>(slot)].offset) : nullptr;
    checkWritableParsed(row, column, cell);
    // The edit is classified under the existing cell's style, or style 0 for a new cell.
    Edit edit = makeEdit(typed, cell ? cell->style : 0);
    edit.keepsCell = keepsStoredCell(edit, cell);
    if (slot < 0) {
        if (m_unordered)
            throw WorkbookError("Cannot change " + where(row, column)
                                + ": the sheet's cells are stored out of order, so no cell can be added to it");
        if (!m_hasSheetData)
            throw WorkbookError("Cannot change " + where(row, column)
                                + ": the sheet has no cell table to add a cell to");
        const auto it = m_added.find(key(row, column));
        // An earlier edit at this new position is replaced even when the new edit changes nothing,
        // so it stays in m_added. A first edit that changes nothing is not recorded.
        if (it != m_added.end()) {
            replaceEdit(it->second, edit);
        } else if (!edit.keepsCell) {
            m_added.emplace(key(row, column), static_cast<std::uint32_t>(m_edits.size()));
            m_edits.push_back(edit);
            ++m_editCount;
        }
        return;
    }
    editSlot(row, column, static_cast<std::size_t>(slot), edit, *cell);
}

std::optional<WorksheetImpl::SharedMaster> WorksheetImpl::headedSharedRange(std::int32_t row, std::int32_t column,
                                                                            const ParsedCell& cell) const
{
    // A cell heads a shared formula only when its <f> is of type "shared" with a readable ref
    // range.
    if (cell.hasFormula && cell.formulaType == "shared" && !cell.formulaRef.empty()) {
        if (const auto ref = parseRangeName(cell.formulaRef))
            return SharedMaster{row, column, cell.formulaSi, *ref, cell.formula};
    }
    return std::nullopt;
}

void WorksheetImpl::editSlot(std::int32_t row, std::int32_t column, std::size_t index, const Edit& edit,
                             const ParsedCell& cell)
{
    // The shared range is looked at only for a new edit: a replaced one has taken it already.
    std::optional<SharedMaster> master;
    // The master is captured only when the slot gets its first edit and that edit changes
    // something.
    if ((m_editOf.empty() || m_editOf[index] == kNoEdit) && !edit.keepsCell)
        master = headedSharedRange(row, column, cell);
    editSlot(index, edit, cell.hasFormula, master ? &*master : nullptr);
}

void WorksheetImpl::editSlot(std::size_t index, const Edit& edit, bool formula, SharedMaster* master)
{
    // m_editOf is allocated on the first edit, with kNoEdit for every slot; readers test empty()
    // before indexing it.
    if (m_editOf.empty())
        m_editOf.assign(m_slots.size(), kNoEdit);
    // A slot that already has an edit is replaced in place, even by one that changes nothing. Its
    // formula and master were recorded with the first edit.
    if (m_editOf[index] != kNoEdit) {
        replaceEdit(m_editOf[index], edit);
        return;
    }
    // A first edit that leaves the cell as stored is not recorded at all.
    if (edit.keepsCell)
        return;
    if (formula)
        m_formulaReplaced = true;
    if (master)
        m_replacedMasters.push_back(std::move(*master));
    if (m_edits.empty())
        m_edits.reserve(m_slots.size()); // untouched capacity costs no memory; regrowth would copy
    m_editOf[index] = static_cast<std::uint32_t>(m_edits.size());
    m_edits.push_back(edit);
    ++m_editCount;
}

} // namespace xlsx
