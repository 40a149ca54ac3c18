#include "rounding/CellReference.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace quill {

namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool onlyOf(std::string_view text, std::string_view characters)
{
    return !text.empty() && text.find_first_not_of(characters) == std::string_view::npos;
}

// One end of an area: a cell ("$B$2"), a whole column ("$B") or a whole row ("$2").
struct Corner {
    std::optional<std::int32_t> row;
    std::optional<std::int32_t> column;
};

// Read with the engine's cell names: a lone column or row is read as the cell
// of that column in row 1, or of that row in column A.
std::optional<Corner> readCorner(std::string_view text)
{
    if (const std::optional<xlsx::CellPosition> cell = xlsx::parseCellName(text))
        return Corner{cell->row, cell->column};
    std::string_view bare = text;
    if (!bare.empty() && bare.front() == '$')
        bare.remove_prefix(1);
    // Built piece by piece: GCC 12 warns falsely (-Wrestrict) on operator+ with a string here.
    std::string cellName;
    if (onlyOf(bare, kLetters)) {
        cellName.append(bare).append("1");
        if (const auto cell = xlsx::parseCellName(cellName))
            return Corner{std::nullopt, cell->column};
    } else if (onlyOf(bare, kDigits)) {
        cellName.append("A").append(bare);
        if (const auto cell = xlsx::parseCellName(cellName))
            return Corner{cell->row, std::nullopt};
    }
    return std::nullopt;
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
    const std::int32_t r1 = first->row.value_or(1), r2 = last->row.value_or(xlsx::kMaxRows);
    const std::int32_t c1 = first->column.value_or(1), c2 = last->column.value_or(xlsx::kMaxColumns);
    reference.area = {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
    return true;
}

// A sheet name can stand unquoted when it is a plain word that cannot be
// taken for a cell or a column.
bool needsQuotes(const std::string& name)
{
    static const std::string word = std::string(kLetters) + std::string(kDigits) + "_.";
    if (!onlyOf(name, word) || kDigits.find(name.front()) != std::string_view::npos)
        return true;
    CellReference probe;
    return readArea(name, probe) || readCorner(name).has_value();
}

std::string quotedSheet(const std::string& name)
{
    if (!needsQuotes(name))
        return name;
    std::string text = "'";
    for (char c : name) {
        text += c;
        if (c == '\'')
            text += '\'';
    }
    return text + '\'';
}

// "Sheet2" from "'Sheet2'!..." or "Sheet2!...", with the rest after the "!".
std::optional<std::string> readSheet(std::string_view text, std::string_view& area)
{
    area = text;
    if (!text.empty() && text.front() == '\'') {
        std::string name;
        std::size_t at = 1;
        for (;; ++at) {
            if (at >= text.size())
                throw std::invalid_argument("unclosed quote");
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
            throw std::invalid_argument("no sheet name");
        area = text.substr(at + 2);
        return name;
    }
    if (const std::size_t bang = text.rfind('!'); bang != std::string_view::npos) {
        if (bang == 0)
            throw std::invalid_argument("no sheet name");
        area = text.substr(bang + 1);
        return std::string(text.substr(0, bang));
    }
    return std::nullopt;
}

} // namespace

CellReference CellReference::parse(std::string_view input)
{
    const auto invalid = [&] {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a chain of operator+ here.
        std::string message = "\"";
        message.append(input);
        message.append("\" is not a reference to a block of cells");
        return std::invalid_argument(message);
    };
    CellReference reference;
    std::string_view area;
    try {
        reference.sheet = readSheet(trimmed(input), area);
    } catch (const std::invalid_argument&) {
        throw invalid();
    }
    if (!readArea(area, reference))
        throw invalid();
    return reference;
}

std::string CellReference::toString() const
{
    std::string text;
    if (sheet)
        text = quotedSheet(*sheet) + '!';
    const auto cell = [](std::int32_t row, std::int32_t column) {
        return '$' + xlsx::columnName(column) + '$' + std::to_string(row);
    };
    text += cell(area.firstRow, area.firstColumn);
    if (area.firstRow != area.lastRow || area.firstColumn != area.lastColumn)
        text += ':' + cell(area.lastRow, area.lastColumn);
    return text;
}

} // namespace quill
