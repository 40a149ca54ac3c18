#include "rounding/CellReference.h"

#include <algorithm>
#include <stdexcept>

namespace quill {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One end of an area: a cell ("$B$2"), a column ("$B") or a row ("$2").
struct Corner {
    std::optional<std::int64_t> row;
    std::optional<std::int64_t> column;
};

std::optional<Corner> readCorner(std::string_view text)
{
    Corner corner;
    std::size_t at = 0;
    if (at < text.size() && text[at] == '$')
        ++at;
    std::int64_t column = 0;
    std::size_t letters = 0;
    while (at < text.size() && isLetter(text[at])) {
        const char upper = static_cast<char>(text[at] & ~0x20);
        column = column * 26 + (upper - 'A' + 1);
        if (++letters > 3)
            return std::nullopt;
        ++at;
    }
    if (letters > 0) {
        if (column > CellReference::kMaxColumn)
            return std::nullopt;
        corner.column = column;
        if (at < text.size() && text[at] == '$')
            ++at;
    } else if (at > 0 && at == text.size()) {
        return std::nullopt; // a lone "$"
    }
    std::int64_t row = 0;
    std::size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) {
        row = row * 10 + (text[at] - '0');
        if (++digits > 7)
            return std::nullopt;
        ++at;
    }
    if (digits > 0) {
        if (row < 1 || row > CellReference::kMaxRow)
            return std::nullopt;
        corner.row = row;
    }
    if (at != text.size() || (letters == 0 && digits == 0))
        return std::nullopt;
    // "$B$" or "B$" without a row is no reference.
    if (digits == 0 && !text.empty() && text.back() == '$')
        return std::nullopt;
    return corner;
}

bool readArea(std::string_view text, CellReference& reference)
{
    const std::size_t colon = text.find(':');
    const auto first = readCorner(text.substr(0, colon));
    if (!first)
        return false;
    const auto last = colon == std::string_view::npos ? first : readCorner(text.substr(colon + 1));
    if (!last)
        return false;
    const bool cells = first->row && first->column && last->row && last->column;
    const bool columns = !first->row && !last->row && colon != std::string_view::npos;
    const bool rows = !first->column && !last->column && colon != std::string_view::npos;
    if (!cells && !columns && !rows)
        return false;
    const std::int64_t r1 = first->row.value_or(1), r2 = last->row.value_or(CellReference::kMaxRow);
    const std::int64_t c1 = first->column.value_or(1), c2 = last->column.value_or(CellReference::kMaxColumn);
    reference.firstRow = std::min(r1, r2);
    reference.lastRow = std::max(r1, r2);
    reference.firstColumn = std::min(c1, c2);
    reference.lastColumn = std::max(c1, c2);
    return true;
}

// A sheet name can stand unquoted when it is a plain word that cannot be
// taken for a cell or a column.
bool needsQuotes(const std::string& name)
{
    if (name.empty() || isDigit(name.front()))
        return true;
    for (char c : name)
        if (!isLetter(c) && !isDigit(c) && c != '_' && c != '.')
            return true;
    CellReference probe;
    return readArea(name, probe) || readCorner(name).has_value();
}

} // namespace

CellReference CellReference::parse(std::string_view input)
{
    const std::string_view text = trimmed(input);
    const auto invalid = [&] {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+ here.
        std::string message = "\"";
        message.append(input);
        message.append("\" is not a reference to a block of cells");
        return std::invalid_argument(message);
    };
    CellReference reference;
    std::string_view area = text;
    if (!text.empty() && text.front() == '\'') {
        std::string name;
        std::size_t at = 1;
        for (;; ++at) {
            if (at >= text.size())
                throw invalid();
            if (text[at] == '\'') {
                if (at + 1 < text.size() && text[at + 1] == '\'') {
                    name += '\'';
                    ++at;
                    continue;
                }
                break;
            }
            name += text[at];
        }
        if (at + 1 >= text.size() || text[at + 1] != '!' || name.empty())
            throw invalid();
        reference.sheet = name;
        area = text.substr(at + 2);
    } else if (const std::size_t bang = text.rfind('!'); bang != std::string_view::npos) {
        if (bang == 0)
            throw invalid();
        reference.sheet = std::string(text.substr(0, bang));
        area = text.substr(bang + 1);
    }
    if (!readArea(area, reference))
        throw invalid();
    return reference;
}

std::string CellReference::toString() const
{
    std::string text;
    if (sheet) {
        if (needsQuotes(*sheet)) {
            text += '\'';
            for (char c : *sheet) {
                text += c;
                if (c == '\'')
                    text += '\'';
            }
            text += '\'';
        } else {
            text += *sheet;
        }
        text += '!';
    }
    const auto cell
        = [](std::int64_t row, std::int64_t column) { return '$' + ColumnLetters(column) + '$' + std::to_string(row); };
    text += cell(firstRow, firstColumn);
    if (firstRow != lastRow || firstColumn != lastColumn)
        text += ':' + cell(lastRow, lastColumn);
    return text;
}

std::string ColumnLetters(std::int64_t column)
{
    std::string letters;
    while (column > 0) {
        const std::int64_t digit = (column - 1) % 26;
        letters.insert(letters.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    return letters;
}

} // namespace quill
