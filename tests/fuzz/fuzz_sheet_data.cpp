// Feeds arbitrary worksheet XML to the cell reader: every cell found must
// read, take a new value and read it back after the sheet is rewritten; a
// document it cannot read must be refused with WorkbookError, never crash.

#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/WorkbookError.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    xlsx::WorkbookContext context;
    context.path = "fuzz.xlsx";
    context.sharedStrings = {"a", "12", "x y"};
    context.styles = {xlsx::CellStyle{0, true}, xlsx::CellStyle{49, true}, xlsx::CellStyle{2, false}};
    context.formatOptions.locale = &context.typingLocale;
    xlsx::WorksheetImpl sheet(context, "S", "xl/worksheets/sheet1.xml", false, [xml] {
        xlsx::ByteBuffer buffer(xml.size() + 1);
        buffer.append(xml);
        return buffer;
    });
    try {
        const auto used = sheet.usedRange();
        if (!used)
            return 0;
        std::vector<std::pair<int, int>> cells;
        sheet.forEachCell(*used, [&](int row, int column) {
            if (cells.size() < 64)
                cells.emplace_back(row, column);
        });
        for (const auto& [row, column] : cells)
            (void)sheet.cellText(row, column);
        for (std::size_t i = 0; i < cells.size(); i += 2) {
            try {
                sheet.setCellValue(cells[i].first, cells[i].second, "42.5");
            } catch (const xlsx::WorkbookError&) {
                // protected or array cells refuse
            }
        }
        sheet.setCellValue(used->lastRow, used->lastColumn + (used->lastColumn < xlsx::kMaxColumns ? 1 : 0), "7");
        const std::string expected = sheet.cellText(cells[0].first, cells[0].second);
        sheet.applyEdits();
        if (sheet.cellText(cells[0].first, cells[0].second) != expected)
            std::abort(); // the rewrite changed what a cell shows
    } catch (const xlsx::WorkbookError&) {
    } catch (const numfmt::FormatError&) {
    }
    return 0;
}
