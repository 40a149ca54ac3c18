#include "xlsx/internal/FormulaShift.h"

#include "xlsx/CellAddress.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace xlsx {

namespace {

bool isRunChar(char ch)
{
    const auto u = static_cast<unsigned char>(ch);
    return std::isalnum(u) || u == '_' || u == '.' || u == '$' || u == '\\' || u == '?' || u >= 0x80;
}

// One coordinate of a reference: its column or its row, and whether it is fixed ($).
struct Coordinate {
    bool absolute = false;
    std::int64_t value = 0;
};

// "$AB" -> column 28, absolute; nullopt when the text is no column.
std::optional<Coordinate> readColumn(std::string_view text)
{
    Coordinate coordinate;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') {
        coordinate.absolute = true;
        ++i;
    }
    if (text.size() - i < 1 || text.size() - i > 3)
        return std::nullopt;
    for (; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (!std::isalpha(u))
            return std::nullopt;
        coordinate.value = coordinate.value * 26 + (std::toupper(u) - 'A' + 1);
    }
    if (coordinate.value > kMaxColumns)
        return std::nullopt;
    return coordinate;
}

// "$12" -> row 12, absolute; nullopt when the text is no row inside the sheet.
std::optional<Coordinate> readRow(std::string_view text)
{
    Coordinate coordinate;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') {
        coordinate.absolute = true;
        ++i;
    }
    if (text.size() - i < 1 || text.size() - i > 7)
        return std::nullopt;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        coordinate.value = coordinate.value * 10 + (text[i] - '0');
    }
    if (coordinate.value < 1 || coordinate.value > kMaxRows)
        return std::nullopt;
    return coordinate;
}

// Splits "$A$1" into the texts of its column and its row.
bool splitCell(std::string_view text, std::string_view& column, std::string_view& row)
{
    std::size_t i = text.starts_with('$') ? 1 : 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
        ++i;
    if (i == 0 || i == text.size())
        return false;
    column = text.substr(0, i);
    row = text.substr(i);
    return readColumn(column) && readRow(row);
}

bool shiftColumn(std::string& out, Coordinate coordinate, int by)
{
    std::int64_t value = coordinate.value + (coordinate.absolute ? 0 : by);
    if (value < 1 || value > kMaxColumns)
        return false;
    if (coordinate.absolute)
        out.push_back('$');
    out += columnName(static_cast<std::int32_t>(value));
    return true;
}

bool shiftRow(std::string& out, Coordinate coordinate, int by)
{
    std::int64_t value = coordinate.value + (coordinate.absolute ? 0 : by);
    if (value < 1 || value > kMaxRows)
        return false;
    if (coordinate.absolute)
        out.push_back('$');
    out += std::to_string(value);
    return true;
}

// Where the quoted text at `begin` ends: a string or a quoted sheet name, in
// which a doubled quote stays inside.
std::size_t quotedEnd(std::string_view formula, std::size_t begin)
{
    const char quote = formula[begin];
    std::size_t j = begin + 1;
    while (j < formula.size()) {
        if (formula[j] == quote) {
            if (j + 1 < formula.size() && formula[j + 1] == quote) {
                j += 2;
                continue;
            }
            break;
        }
        ++j;
    }
    return std::min(j + 1, formula.size());
}

// Where the bracketed text at `begin` ends (a structured reference, brackets nested).
std::size_t bracketedEnd(std::string_view formula, std::size_t begin)
{
    int depth = 0;
    std::size_t j = begin;
    for (; j < formula.size(); ++j) {
        if (formula[j] == '[')
            ++depth;
        else if (formula[j] == ']' && --depth == 0)
            break;
    }
    return std::min(j + 1, formula.size());
}

// A range of whole columns or rows ("A:C", "$1:3") moved; false, appending
// nothing, when its two ends are not both columns or both rows.
bool appendShiftedLines(std::string& out, std::string_view first, std::string_view second, int rows, int columns)
{
    std::string piece;
    bool inside = false;
    const auto firstColumn = readColumn(first);
    const auto secondColumn = readColumn(second);
    const auto firstRow = readRow(first);
    const auto secondRow = readRow(second);
    if (firstColumn && secondColumn)
        inside = shiftColumn(piece, *firstColumn, columns)
            && (piece.push_back(':'), shiftColumn(piece, *secondColumn, columns));
    else if (firstRow && secondRow)
        inside = shiftRow(piece, *firstRow, rows) && (piece.push_back(':'), shiftRow(piece, *secondRow, rows));
    else
        return false;
    if (inside)
        out += piece;
    else
        out += "#REF!";
    return true;
}

// A run that reads as a cell reference moved; any other run as it is.
void appendShiftedCell(std::string& out, std::string_view run, int rows, int columns)
{
    std::string_view columnText, rowText;
    if (!splitCell(run, columnText, rowText)) {
        out.append(run);
        return;
    }
    std::string piece;
    if (shiftColumn(piece, *readColumn(columnText), columns) && shiftRow(piece, *readRow(rowText), rows))
        out += piece;
    else
        out += "#REF!";
}

// Appends the run of name characters at `begin`, moved when it is a reference;
// returns where the text it took ends.
std::size_t appendShiftedRun(std::string& out, std::string_view formula, std::size_t begin, int rows, int columns)
{
    std::size_t j = begin;
    while (j < formula.size() && isRunChar(formula[j]))
        ++j;
    const std::string_view run = formula.substr(begin, j - begin);
    if (j < formula.size() && formula[j] == '(') {
        out.append(run); // a function name
        return j;
    }
    if (j < formula.size() && formula[j] == ':') {
        std::size_t k = j + 1;
        while (k < formula.size() && isRunChar(formula[k]))
            ++k;
        if (appendShiftedLines(out, run, formula.substr(j + 1, k - j - 1), rows, columns))
            return k;
    }
    appendShiftedCell(out, run, rows, columns);
    return j;
}

} // namespace

std::string shiftFormula(std::string_view formula, int rows, int columns)
{
    std::string out;
    out.reserve(formula.size() + 8);
    std::size_t i = 0;
    while (i < formula.size()) {
        const char ch = formula[i];
        if (ch == '"' || ch == '\'' || ch == '[') {
            const std::size_t end = ch == '[' ? bracketedEnd(formula, i) : quotedEnd(formula, i);
            out.append(formula.substr(i, end - i));
            i = end;
        } else if (isRunChar(ch)) {
            i = appendShiftedRun(out, formula, i, rows, columns);
        } else {
            out.push_back(ch);
            ++i;
        }
    }
    return out;
}

} // namespace xlsx
