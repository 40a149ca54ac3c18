/*
 * Converts between 1-based row and column numbers and A1-style names, and parses cells and ranges
 * checked against the sheet's limits. Column names are base 26 with no zero digit, hence the minus
 * one at each step.
 */
#include "xlsx/CellAddress.h"

#include <algorithm>

namespace xlsx {

std::string columnName(std::int32_t column)
{
    std::string name;
    while (column > 0) {
        // Column 28: 27 % 26 = 1 gives B, and the column becomes 1, which gives A, so the name is
        // "AB".
        const int digit = (column - 1) % 26;
        name.insert(name.begin(), static_cast<char>('A' + digit));
        column = (column - 1) / 26;
    }
    // Zero or a negative column gives an empty name.
    return name;
}

std::string cellName(std::int32_t row, std::int32_t column) { return columnName(column) + std::to_string(row); }

std::optional<CellPosition> parseCellName(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$')
        ++i;
    std::int64_t column = 0;
    std::size_t letters = 0;
    for (; i < text.size(); ++i, ++letters) {
        char ch = text[i];
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z')
            break;
        // A fourth letter rejects the text; "ZZZ" is 18278, so the limit check below still
        // matters.
        if (letters >= 3)
            return std::nullopt;
        column = column * 26 + (ch - 'A' + 1);
    }
    if (letters == 0)
        return std::nullopt;
    if (i < text.size() && text[i] == '$')
        ++i;
    std::int64_t row = 0;
    std::size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        const char ch = text[i];
        // A stray character or a ninth digit rejects the whole text, so "B3x" fails.
        if (ch < '0' || ch > '9' || digits >= 8)
            return std::nullopt;
        row = row * 10 + (ch - '0');
    }
    if (digits == 0 || row < 1 || row > kMaxRows || column > kMaxColumns)
        return std::nullopt;
    return CellPosition{static_cast<std::int32_t>(row), static_cast<std::int32_t>(column)};
}

std::optional<CellRect> parseRangeName(std::string_view text)
{
    const auto colon = text.find(':');
    const auto first = parseCellName(text.substr(0, colon));
    if (!first)
        return std::nullopt;
    auto last = first;
    if (colon != std::string_view::npos) {
        last = parseCellName(text.substr(colon + 1));
        if (!last)
            return std::nullopt;
    }
    // Corners may come in any order: "D10:B2" gives rows 2 to 10 and columns 2 to 4, while "B2:"
    // fails.
    return CellRect{std::min(first->row, last->row), std::min(first->column, last->column),
                    std::max(first->row, last->row), std::max(first->column, last->column)};
}

} // namespace xlsx
