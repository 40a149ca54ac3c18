/*
 * Holds the shown texts of a sheet's non-empty cells in a vector kept sorted row by row, so a
 * lookup is a binary search. It is built from the office's CSV export or from a list of cells.
 * ParseRangeList turns an address list such as "$Sheet1.$A$1:$B$2,$Sheet1.$D$4" with the sheet
 * name "Sheet1" into the blocks {1,1,2,2} and {4,4,4,4}.
 */
#include "host/libreoffice/SheetCells.h"

#include "host/SpreadsheetHost.h"

#include <algorithm>
#include <limits>

namespace quill::host {

namespace {

bool before(std::int32_t rowA, std::int32_t columnA, std::int32_t rowB, std::int32_t columnB)
{
    return rowA < rowB || (rowA == rowB && columnA < columnB);
}

} // namespace

// Counts rows and columns from 1 and keeps only non-empty fields. Since the text is read in order,
// the cells come out already sorted: "a,,b\nc" gives (1,1,"a"), (1,3,"b") and (2,1,"c").
SheetCells SheetCells::FromCsv(std::string_view csv)
{
    SheetCells cells;
    std::int32_t row = 1;
    std::int32_t column = 1;
    std::string field;
    std::size_t at = 0;
    const auto endField = [&] {
        if (!field.empty())
            cells.m_cells.push_back({row, column, std::move(field)});
        field.clear();
    };
    while (at < csv.size()) {
        const char c = csv[at];
        // A quote opens a quoted field only at the start of a field; elsewhere it is an ordinary
        // character.
        if (c == '"' && field.empty()) {
            // A quoted field: "" stands for one quote; separators and line ends inside belong to the text.
            std::size_t end = at + 1;
            for (;;) {
                const std::size_t quote = csv.find('"', end);
                if (quote == std::string_view::npos)
                    throw HostError("LibreOffice's export of a sheet ends inside a quoted cell text.");
                // For "x""y", "x" is taken up to the doubled quote, one quote is added, then "y":
                // the text is x"y.
                field.append(csv.substr(end, quote - end));
                if (quote + 1 < csv.size() && csv[quote + 1] == '"') {
                    field.push_back('"');
                    end = quote + 2;
                    continue;
                }
                at = quote + 1;
                break;
            }
            continue;
        }
        if (c == ',') {
            endField();
            ++column;
        } else if (c == '\n' || c == '\r') {
            endField();
            // CR LF counts as one line end, and a lone CR also ends a line.
            if (c == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n')
                ++at;
            ++row;
            column = 1;
        } else {
            field.push_back(c);
        }
        ++at;
    }
    // The last field may lack a closing line end.
    endField();
    return cells;
}

SheetCells SheetCells::FromCells(std::vector<Shown> cells)
{
    // Empty texts are dropped and the rest sorted, giving the same shape FromCsv produces.
    std::erase_if(cells, [](const Shown& cell) { return cell.text.empty(); });
    std::sort(cells.begin(), cells.end(),
              [](const Shown& a, const Shown& b) { return before(a.row, a.column, b.row, b.column); });
    SheetCells sheet;
    sheet.m_cells = std::move(cells);
    return sheet;
}

namespace {

// Reads the sheet's name as LibreOffice writes it before a cell: "$Name." or "$'Na''me'.".
bool readSheetName(std::string_view text, std::size_t& at, std::string_view sheetName)
{
    if (at < text.size() && text[at] == '$')
        ++at;
    std::string name;
    if (at < text.size() && text[at] == '\'') {
        for (++at;; ++at) {
            if (at >= text.size())
                return false;
            if (text[at] == '\'') {
                if (at + 1 < text.size() && text[at + 1] == '\'') {
                    name += '\'';
                    ++at;
                    continue;
                }
                ++at;
                break;
            }
            name += text[at];
        }
    } else {
        // Unquoted, the name is the sheet's own: a bare name holds no dot nor comma.
        name = text.substr(at, sheetName.size());
        at += name.size();
    }
    // The dot before the cell is required; any other name fails.
    if (name != sheetName || at >= text.size() || text[at] != '.')
        return false;
    ++at;
    return true;
}

// Reads "$A$1" (each '$' optional) as a row and a column from 1.
bool readCell(std::string_view text, std::size_t& at, std::int32_t& row, std::int32_t& column)
{
    constexpr std::int32_t kMaxRows = 1048576;
    constexpr std::int32_t kMaxColumns = 16384;
    if (at < text.size() && text[at] == '$')
        ++at;
    column = 0;
    const std::size_t letters = at;
    // Letters are read as base 26 with no zero digit, at most three of them: "AB" is 1×26+2 = 28,
    // and "XFD" is 24×676+6×26+4 = 16384, the highest allowed column.
    for (; at < text.size() && text[at] >= 'A' && text[at] <= 'Z' && at - letters < 3; ++at)
        column = column * 26 + (text[at] - 'A' + 1);
    if (at == letters || column > kMaxColumns)
        return false;
    if (at < text.size() && text[at] == '$')
        ++at;
    row = 0;
    const std::size_t digits = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && at - digits < 7; ++at)
        row = row * 10 + (text[at] - '0');
    // At most seven digits are read, and the row must lie in 1..1048576.
    return at != digits && row >= 1 && row <= kMaxRows;
}

} // namespace

// Any item that is not parseable, names another sheet, or has an end before its start makes the
// whole result nullopt. An empty text gives an empty list.
std::optional<std::vector<CellBlock>> ParseRangeList(std::string_view text, std::string_view sheetName)
{
    std::vector<CellBlock> blocks;
    std::size_t at = 0;
    while (at < text.size()) {
        CellBlock block;
        if (!readSheetName(text, at, sheetName) || !readCell(text, at, block.firstRow, block.firstColumn))
            return std::nullopt;
        block.lastRow = block.firstRow;
        block.lastColumn = block.firstColumn;
        if (at < text.size() && text[at] == ':') {
            ++at;
            // The end of a range may name its sheet again.
            if (const std::size_t end = at; !readCell(text, at, block.lastRow, block.lastColumn)) {
                at = end;
                if (!readSheetName(text, at, sheetName) || !readCell(text, at, block.lastRow, block.lastColumn))
                    return std::nullopt;
            }
            if (block.lastRow < block.firstRow || block.lastColumn < block.firstColumn)
                return std::nullopt;
        }
        blocks.push_back(block);
        if (at == text.size())
            break;
        // A comma must be followed by another item, so a trailing comma fails.
        if (text[at] != ',' || ++at == text.size())
            return std::nullopt;
    }
    return blocks;
}

std::optional<CellBlock> SheetCells::usedArea() const
{
    if (m_cells.empty())
        return std::nullopt;
    // The sorted order gives the rows from the first and last cells; the columns need a scan.
    CellBlock area{m_cells.front().row, std::numeric_limits<std::int32_t>::max(), m_cells.back().row, 0};
    for (const Cell& cell : m_cells) {
        area.firstColumn = std::min(area.firstColumn, cell.column);
        area.lastColumn = std::max(area.lastColumn, cell.column);
    }
    return area;
}

std::vector<SheetCells::Cell>::const_iterator SheetCells::find(std::int32_t row, std::int32_t column) const
{
    // Finds the first cell not before (row, column) in row-major order, which is where that cell
    // is or would go.
    return std::lower_bound(m_cells.begin(), m_cells.end(), std::make_pair(row, column),
                            [](const Cell& cell, const std::pair<std::int32_t, std::int32_t>& at) {
                                return before(cell.row, cell.column, at.first, at.second);
                            });
}

std::string SheetCells::text(std::int32_t row, std::int32_t column) const
{
    const auto found = find(row, column);
    return found != m_cells.end() && found->row == row && found->column == column ? found->text : std::string();
}

void SheetCells::setText(std::int32_t row, std::int32_t column, std::string text)
{
    // Turns the const iterator from find into a mutable one at the same position.
    const auto found = m_cells.begin() + (find(row, column) - m_cells.cbegin());
    const bool present = found != m_cells.end() && found->row == row && found->column == column;
    // Removing a cell on empty text and inserting at the found position keep the vector sorted and
    // free of empty texts.
    if (present && text.empty())
        m_cells.erase(found);
    else if (present)
        found->text = std::move(text);
    else if (!text.empty())
        m_cells.insert(found, {row, column, std::move(text)});
}

std::vector<std::pair<std::int32_t, std::int32_t>> SheetCells::cellsIn(const CellBlock& block) const
{
    std::vector<std::pair<std::int32_t, std::int32_t>> found;
    // Starts at the block's top-left corner and stops past its last row; cells outside the block's
    // columns in between are skipped.
    for (auto it = find(block.firstRow, block.firstColumn); it != m_cells.end() && it->row <= block.lastRow; ++it)
        if (it->column >= block.firstColumn && it->column <= block.lastColumn)
            found.emplace_back(it->row, it->column);
    return found;
}

} // namespace quill::host
