// Feeds arbitrary worksheet XML to the cell reader: every cell found must
// read, take a new value and read it back after the sheet is rewritten; a
// document it cannot read must be refused with WorkbookError, never crash.

#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/WorkbookError.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The cell at `offset` read both ways: the same fields, or the same failure.
bool sameCell(const xlsx::WorksheetImpl& sheet, std::size_t offset)
{
    std::string failures[2];
    xlsx::ParsedCell cells[2];
    for (int way = 0; way < 2; ++way) {
        try {
            cells[way] = way == 0 ? sheet.readCell(offset) : sheet.scanCell(offset);
        } catch (const xlsx::WorkbookError& error) {
            failures[way] = error.what();
        }
    }
    const xlsx::ParsedCell& a = cells[0];
    const xlsx::ParsedCell& b = cells[1];
    return failures[0] == failures[1]
        && (!failures[0].empty()
            || (a.begin == b.begin && a.startTagEnd == b.startTagEnd && a.end == b.end && a.emptyTag == b.emptyTag
                && a.plainTag == b.plainTag && a.qname == b.qname && a.prefix == b.prefix && a.style == b.style
                && a.type == b.type && a.hasFormula == b.hasFormula && a.formula == b.formula
                && a.hasValue == b.hasValue && a.value == b.value && a.number == b.number && a.hasInline == b.hasInline
                && a.inlineText == b.inlineText));
}

} // namespace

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
        // The short way for common cells reads what the general scanner reads.
        const std::vector<std::size_t> offsets = sheet.cellOffsets();
        for (std::size_t i = 0; i < offsets.size() && i < 64; ++i)
            if (!sameCell(sheet, offsets[i]))
                std::abort();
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
