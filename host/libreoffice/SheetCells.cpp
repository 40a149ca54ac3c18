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
        if (c == '"' && field.empty()) {
            // A quoted field: "" stands for one quote; separators and line ends inside belong to the text.
            std::size_t end = at + 1;
            for (;;) {
                const std::size_t quote = csv.find('"', end);
                if (quote == std::string_view::npos)
                    throw HostError("LibreOffice's export of a sheet ends inside a quoted cell text.");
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
            if (c == '\r' && at + 1 < csv.size() && csv[at + 1] == '\n')
                ++at;
            ++row;
            column = 1;
        } else {
            field.push_back(c);
        }
        ++at;
    }
    endField();
    return cells;
}

SheetCells SheetCells::FromCells(std::vector<Shown> cells)
{
    std::erase_if(cells, [](const Shown& cell) { return cell.text.empty(); });
    std::sort(cells.begin(), cells.end(),
              [](const Shown& a, const Shown& b) { return before(a.row, a.column, b.row, b.column); });
    SheetCells sheet;
    sheet.m_cells = std::move(cells);
    return sheet;
}

std::optional<CellBlock> SheetCells::usedArea() const
{
    if (m_cells.empty())
        return std::nullopt;
    CellBlock area{m_cells.front().row, std::numeric_limits<std::int32_t>::max(), m_cells.back().row, 0};
    for (const Cell& cell : m_cells) {
        area.firstColumn = std::min(area.firstColumn, cell.column);
        area.lastColumn = std::max(area.lastColumn, cell.column);
    }
    return area;
}

std::vector<SheetCells::Cell>::const_iterator SheetCells::find(std::int32_t row, std::int32_t column) const
{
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
    const auto found = m_cells.begin() + (find(row, column) - m_cells.cbegin());
    const bool present = found != m_cells.end() && found->row == row && found->column == column;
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
    for (auto it = find(block.firstRow, block.firstColumn); it != m_cells.end() && it->row <= block.lastRow; ++it)
        if (it->column >= block.firstColumn && it->column <= block.lastColumn)
            found.emplace_back(it->row, it->column);
    return found;
}

} // namespace quill::host
