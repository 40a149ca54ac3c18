#include "xlsx/internal/FormulaShift.h"

#include "xlsx/CellAddress.h"

#include <cctype>
#include <optional>

namespace xlsx {

namespace {

bool isRunChar(char ch)
{
    const auto u = static_cast<unsigned char>(ch);
    return std::isalnum(u) || u == '_' || u == '.' || u == '$' || u == '\\' || u == '?' || u >= 0x80;
}

struct Part {
    bool absolute = false;
    std::int64_t value = 0;
};

// "$AB" -> column; nullopt when the text is not a column part.
std::optional<Part> readColumn(std::string_view text)
{
    Part part;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') {
        part.absolute = true;
        ++i;
    }
    if (text.size() - i < 1 || text.size() - i > 3)
        return std::nullopt;
    for (; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (!std::isalpha(u))
            return std::nullopt;
        part.value = part.value * 26 + (std::toupper(u) - 'A' + 1);
    }
    if (part.value > kMaxColumns)
        return std::nullopt;
    return part;
}

std::optional<Part> readRow(std::string_view text)
{
    Part part;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$') {
        part.absolute = true;
        ++i;
    }
    if (text.size() - i < 1 || text.size() - i > 7)
        return std::nullopt;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        part.value = part.value * 10 + (text[i] - '0');
    }
    if (part.value < 1 || part.value > kMaxRows)
        return std::nullopt;
    return part;
}

// Splits "$A$1" into its column and row parts.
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

bool shiftColumn(std::string& out, Part part, int by)
{
    std::int64_t value = part.value + (part.absolute ? 0 : by);
    if (value < 1 || value > kMaxColumns)
        return false;
    if (part.absolute)
        out.push_back('$');
    out += columnName(static_cast<std::int32_t>(value));
    return true;
}

bool shiftRow(std::string& out, Part part, int by)
{
    std::int64_t value = part.value + (part.absolute ? 0 : by);
    if (value < 1 || value > kMaxRows)
        return false;
    if (part.absolute)
        out.push_back('$');
    out += std::to_string(value);
    return true;
}

} // namespace

std::string shiftFormula(std::string_view formula, int rows, int columns)
{
    std::string out;
    out.reserve(formula.size() + 8);
    std::size_t i = 0;
    while (i < formula.size()) {
        const char ch = formula[i];
        if (ch == '"' || ch == '\'') {
            // A string or a quoted sheet name; a doubled quote stays inside.
            std::size_t j = i + 1;
            while (j < formula.size()) {
                if (formula[j] == ch) {
                    if (j + 1 < formula.size() && formula[j + 1] == ch) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            const std::size_t end = std::min(j + 1, formula.size());
            out.append(formula.substr(i, end - i));
            i = end;
            continue;
        }
        if (ch == '[') {
            int depth = 0;
            std::size_t j = i;
            for (; j < formula.size(); ++j) {
                if (formula[j] == '[')
                    ++depth;
                else if (formula[j] == ']' && --depth == 0)
                    break;
            }
            const std::size_t end = std::min(j + 1, formula.size());
            out.append(formula.substr(i, end - i));
            i = end;
            continue;
        }
        if (!isRunChar(ch)) {
            out.push_back(ch);
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < formula.size() && isRunChar(formula[j]))
            ++j;
        const std::string_view run = formula.substr(i, j - i);
        if (j < formula.size() && formula[j] == '(') {
            out.append(run);
            i = j;
            continue;
        }
        // A range of whole columns or rows: "A:C", "$1:3".
        if (j < formula.size() && formula[j] == ':') {
            std::size_t k = j + 1;
            while (k < formula.size() && isRunChar(formula[k]))
                ++k;
            const std::string_view second = formula.substr(j + 1, k - j - 1);
            const auto c1 = readColumn(run);
            const auto c2 = readColumn(second);
            const auto r1 = readRow(run);
            const auto r2 = readRow(second);
            if (c1 && c2) {
                std::string piece;
                if (shiftColumn(piece, *c1, columns) && (piece.push_back(':'), shiftColumn(piece, *c2, columns)))
                    out += piece;
                else
                    out += "#REF!";
                i = k;
                continue;
            }
            if (r1 && r2) {
                std::string piece;
                if (shiftRow(piece, *r1, rows) && (piece.push_back(':'), shiftRow(piece, *r2, rows)))
                    out += piece;
                else
                    out += "#REF!";
                i = k;
                continue;
            }
        }
        std::string_view columnPart, rowPart;
        if (splitCell(run, columnPart, rowPart)) {
            std::string piece;
            if (shiftColumn(piece, *readColumn(columnPart), columns) && shiftRow(piece, *readRow(rowPart), rows))
                out += piece;
            else
                out += "#REF!";
        } else {
            out.append(run);
        }
        i = j;
    }
    return out;
}

} // namespace xlsx
