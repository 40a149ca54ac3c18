#pragma once

// The calls that move one sheet's cells between the office and us in bulk.
// Each runs inside a guarded office call of the caller.

#include "host/libreoffice/OfficeInstance.h"
#include "host/libreoffice/PendingWrites.h"
#include "host/libreoffice/SheetCells.h"
#include "host/libreoffice/SheetNumbers.h"
#include "numfmt/NumberFormat.h"

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quill::host {

// What decides how a typed value lands in a cell, read once per sheet.
struct SheetWriteInfo {
    bool protectedSheet = false;
    std::vector<CellBlock> textCells; // formatted as Text: a typed number stays a text
    std::vector<CellBlock> unlockedCells; // on a protected sheet, the cells that may change
    std::set<std::pair<std::int32_t, std::int32_t>> noteCells; // bulk writes would drop their notes
    std::set<std::pair<std::int32_t, std::int32_t>> arrayCells; // parts of array formulas: not to be changed
    std::vector<CellBlock> formulaCells; // a value written over a formula changes the cell, whatever it is
};

using SheetRef = uno::css::uno::Reference<uno::css::sheet::XSpreadsheet>;

// The cells of a sheet that share one cell format: its number format key, and
// whether they are locked.
struct FormatBlocks {
    sal_Int32 key = 0;
    bool locked = true;
    std::vector<CellBlock> blocks;
};

SheetRef SheetAt(OfficeDocument& document, sal_Int32 index);
// What the sheet's cells show. Through an export by LibreOffice's CSV filter
// ("save cell contents as shown"), whose size grows with the rectangle from A1
// to the last cell: of every sheet at once in a small workbook (the first
// sheet read pays for all), else of this sheet; a sheet with a few cells far
// apart is read cell by cell instead.
SheetCells ReadShownTexts(OfficeDocument& document, sal_Int32 index, const SheetRef& sheet);
// The numbers the sheet's cells hold: a few bulk reads of the blocks that hold
// contents (as found when the shown texts were read). Their format keys come
// from the format blocks.
SheetNumbers ReadNumbers(OfficeDocument& document, sal_Int32 index, const SheetRef& sheet);
// Every distinct cell format of the sheet, or of the block `within`, with the blocks that have it, in one pass.
std::vector<FormatBlocks> ReadFormatBlocks(const SheetRef& sheet, const std::string& sheetName,
                                           const std::optional<CellBlock>& within);
// The number one cell holds now, with its format key.
std::optional<SheetNumbers::Number> NumberAt(const SheetRef& sheet, std::int32_t row, std::int32_t column);
// The number format of a key, parsed once per document; none for a code that
// numfmt does not understand the way LibreOffice shows it.
const numfmt::NumberFormat* NumberFormatOf(OfficeDocument& document, sal_Int32 key);
SheetWriteInfo ReadWriteInfo(OfficeDocument& document, const SheetRef& sheet, const std::vector<FormatBlocks>& formats);
// One block of values in one call (it replaces contents and notes of the block).
void WriteBlock(const SheetRef& sheet, const PendingWrites::Block& block);
// Would writing the block change a cell's value or type, or replace a formula? One bulk read.
bool BlockChangesCells(const SheetRef& sheet, const PendingWrites::Block& block);
// One cell by itself, keeping its note.
void WriteAlone(const SheetRef& sheet, const PendingWrites::Block& block);
// What one cell shows now.
std::string ShownText(const SheetRef& sheet, std::int32_t row, std::int32_t column);

} // namespace quill::host
