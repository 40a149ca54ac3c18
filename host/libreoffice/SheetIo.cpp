#include "host/libreoffice/SheetIo.h"

#include "host/libreoffice/OfficeFormatCode.h"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSheetOperation.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XTextRange.hpp>
#include <com/sun/star/util/CellProtection.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>
#include <com/sun/star/util/XProtectable.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace quill::host {

namespace css = uno::css;
using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

namespace {

// Comma, quote, UTF-8, (import fields), en-US, no forced quotes, (import),
// contents as shown, no formulas, (import), then the sheet's number.
const char* const kShownOptions = "44,34,76,1,,1033,false,false,true,false,false,";
// The same with the cells' formulas instead ("formulas as formulas").
const char* const kFormulaOptions = "44,34,76,1,,1033,false,false,false,true,false,";
// Up to this many cells from A1 to the last one, the export is the cheaper way.
constexpr std::int64_t kExportCells = std::int64_t{8} << 20;
// Beyond this many cells, one by one is slower than any export.
constexpr std::int64_t kCellByCellLimit = 20000;
// Cells read per bulk call: bounds what one call carries between the processes.
constexpr std::int64_t kStripeCells = std::int64_t{1} << 16;
// Beyond this many blocks of values, their bounding block is read instead, while it is small enough.
constexpr sal_Int32 kValueBlocks = 256;
constexpr sal_Int32 kContent = css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME
    | css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA;

CellBlock blockOf(const css::table::CellRangeAddress& address)
{
    return {address.StartRow + 1, address.StartColumn + 1, address.EndRow + 1, address.EndColumn + 1};
}

bool isTextFormat(OfficeDocument& document, sal_Int32 key)
{
    if (const auto found = document.textFormats.find(key); found != document.textFormats.end())
        return found->second;
    const Reference<css::util::XNumberFormatsSupplier> supplier(document.component, UNO_QUERY_THROW);
    const Reference<css::beans::XPropertySet> format = supplier->getNumberFormats()->getByKey(key);
    const bool text
        = format.is() && (format->getPropertyValue("Type").get<sal_Int16>() & css::util::NumberFormat::TEXT) != 0;
    document.textFormats[key] = text;
    return text;
}

void addBlocks(std::vector<CellBlock>& blocks, const Reference<css::uno::XInterface>& ranges)
{
    const Reference<css::sheet::XSheetCellRanges> list(ranges, UNO_QUERY_THROW);
    for (const css::table::CellRangeAddress& address : list->getRangeAddresses())
        blocks.push_back(blockOf(address));
}

// Appends the numbers of `block`, read a stripe of rows at a time.
void readNumbersIn(const SheetRef& sheet, const CellBlock& block, std::vector<SheetNumbers::Number>& numbers)
{
    const std::int32_t columns = block.lastColumn - block.firstColumn + 1;
    const auto stripe = static_cast<std::int32_t>(std::max<std::int64_t>(1, kStripeCells / columns));
    for (std::int32_t first = block.firstRow; first <= block.lastRow; first += stripe) {
        const std::int32_t last = std::min(block.lastRow, first + std::min(stripe, block.lastRow - first + 1) - 1);
        const Reference<css::sheet::XCellRangeData> range(
            sheet->getCellRangeByPosition(block.firstColumn - 1, first - 1, block.lastColumn - 1, last - 1),
            UNO_QUERY_THROW);
        // Numbers come as doubles (formula results too), texts as strings.
        const css::uno::Sequence<css::uno::Sequence<css::uno::Any>> rows = range->getDataArray();
        for (sal_Int32 r = 0; r < rows.getLength(); ++r)
            for (sal_Int32 c = 0; c < rows[r].getLength(); ++c)
                if (double value = 0; rows[r][c] >>= value)
                    numbers.push_back({first + r, block.firstColumn + c, value});
    }
}

std::string exportSheet(OfficeDocument& document, sal_Int32 index, const char* options)
{
    // A folder of its own: the work folder also holds the copies loaded for reading.
    const std::filesystem::path folder = std::filesystem::path(document.office->workFolder()) / "export";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    const Reference<css::frame::XStorable> storable(document.component, UNO_QUERY_THROW);
    storable->storeToURL(
        uno::FileUrl((folder / "sheet.csv").string()),
        uno::Properties(
            {uno::Property("FilterName", css::uno::Any(rtl::OUString("Text - txt - csv (StarCalc)"))),
             uno::Property("FilterOptions", css::uno::Any(uno::ToUno(options + std::to_string(index + 1))))}));
    // The filter names the file after the sheet; it is the only one in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::string csv{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove(entry.path(), error);
        return csv;
    }
    return {}; // an empty sheet
}

} // namespace

SheetRef SheetAt(const OfficeDocument& document, sal_Int32 index)
{
    const Reference<css::sheet::XSpreadsheetDocument> spreadsheet(document.component, UNO_QUERY_THROW);
    const Reference<css::container::XIndexAccess> sheets(spreadsheet->getSheets(), UNO_QUERY_THROW);
    return SheetRef(sheets->getByIndex(index), UNO_QUERY_THROW);
}

SheetCells ReadShownTexts(OfficeDocument& document, sal_Int32 index, const SheetRef& sheet)
{
    const Reference<css::sheet::XCellRangesQuery> query(sheet, UNO_QUERY_THROW);
    const css::uno::Sequence<css::table::CellRangeAddress> content
        = query->queryContentCells(kContent)->getRangeAddresses();
    std::int64_t lastRow = 0;
    std::int64_t lastColumn = 0;
    std::int64_t cells = 0;
    for (const css::table::CellRangeAddress& address : content) {
        lastRow = std::max<std::int64_t>(lastRow, address.EndRow + 1);
        lastColumn = std::max<std::int64_t>(lastColumn, address.EndColumn + 1);
        cells += std::int64_t{address.EndRow - address.StartRow + 1} * (address.EndColumn - address.StartColumn + 1);
    }
    if (cells == 0)
        return {};
    if (lastRow * lastColumn <= kExportCells || cells > kCellByCellLimit)
        return SheetCells::FromCsv(exportSheet(document, index, kShownOptions));
    std::vector<SheetCells::Shown> shown;
    for (const css::table::CellRangeAddress& address : content)
        for (sal_Int32 row = address.StartRow; row <= address.EndRow; ++row)
            for (sal_Int32 column = address.StartColumn; column <= address.EndColumn; ++column)
                shown.push_back({row + 1, column + 1, ShownText(sheet, row + 1, column + 1)});
    return SheetCells::FromCells(std::move(shown));
}

SheetNumbers ReadNumbers(const SheetRef& sheet)
{
    const Reference<css::sheet::XCellRangesQuery> query(sheet, UNO_QUERY_THROW);
    const css::uno::Sequence<css::table::CellRangeAddress> content
        = query
              ->queryContentCells(css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME
                                  | css::sheet::CellFlags::FORMULA)
              ->getRangeAddresses();
    if (content.getLength() == 0)
        return {};
    std::vector<CellBlock> blocks;
    CellBlock bounds = blockOf(content[0]);
    for (const css::table::CellRangeAddress& address : content) {
        const CellBlock block = blockOf(address);
        blocks.push_back(block);
        bounds = {std::min(bounds.firstRow, block.firstRow), std::min(bounds.firstColumn, block.firstColumn),
                  std::max(bounds.lastRow, block.lastRow), std::max(bounds.lastColumn, block.lastColumn)};
    }
    const std::int64_t boundsCells
        = std::int64_t{bounds.lastRow - bounds.firstRow + 1} * (bounds.lastColumn - bounds.firstColumn + 1);
    if (content.getLength() > kValueBlocks && boundsCells <= kExportCells)
        blocks = {bounds};
    std::vector<SheetNumbers::Number> cells;
    for (const CellBlock& block : blocks)
        readNumbersIn(sheet, block, cells);
    SheetNumbers numbers = SheetNumbers::FromCells(std::move(cells));
    if (numbers.size() == 0)
        return numbers;
    // One entry per distinct cell format of the sheet, with every block that has it.
    const Reference<css::container::XIndexAccess> formats(
        Reference<css::sheet::XUniqueCellFormatRangesSupplier>(sheet, UNO_QUERY_THROW)->getUniqueCellFormatRanges(),
        UNO_QUERY_THROW);
    const sal_Int32 count = formats->getCount();
    for (sal_Int32 i = 0; i < count; ++i) {
        const Reference<css::beans::XPropertySet> ranges(formats->getByIndex(i), UNO_QUERY_THROW);
        const auto key = ranges->getPropertyValue("NumberFormat").get<sal_Int32>();
        for (const css::table::CellRangeAddress& address :
             Reference<css::sheet::XSheetCellRanges>(ranges, UNO_QUERY_THROW)->getRangeAddresses())
            numbers.setFormat(blockOf(address), key);
    }
    return numbers;
}

std::optional<SheetNumbers::Number> NumberAt(const SheetRef& sheet, std::int32_t row, std::int32_t column)
{
    const Reference<css::table::XCellRange> cell
        = sheet->getCellRangeByPosition(column - 1, row - 1, column - 1, row - 1);
    double value = 0;
    if (!(Reference<css::sheet::XCellRangeData>(cell, UNO_QUERY_THROW)->getDataArray()[0][0] >>= value))
        return std::nullopt;
    const auto key
        = Reference<css::beans::XPropertySet>(cell, UNO_QUERY_THROW)->getPropertyValue("NumberFormat").get<sal_Int32>();
    return SheetNumbers::Number{row, column, value, key};
}

const numfmt::NumberFormat* NumberFormatOf(OfficeDocument& document, sal_Int32 key)
{
    auto found = document.numberFormats.find(key);
    if (found == document.numberFormats.end()) {
        const Reference<css::util::XNumberFormatsSupplier> supplier(document.component, UNO_QUERY_THROW);
        const Reference<css::beans::XPropertySet> format = supplier->getNumberFormats()->getByKey(key);
        std::optional<numfmt::NumberFormat> parsed;
        if (format.is()) {
            const auto locale = format->getPropertyValue("Locale").get<css::lang::Locale>();
            const std::string code = uno::ToUtf8(format->getPropertyValue("FormatString").get<rtl::OUString>());
            parsed = ParseOfficeFormat(code, uno::ToUtf8(locale.Language));
        }
        found = document.numberFormats.emplace(key, std::move(parsed)).first;
    }
    return found->second ? &*found->second : nullptr;
}

SheetWriteInfo ReadWriteInfo(OfficeDocument& document, sal_Int32 index, const SheetRef& sheet)
{
    SheetWriteInfo info;
    info.protectedSheet = Reference<css::util::XProtectable>(sheet, UNO_QUERY_THROW)->isProtected();
    // One entry per distinct cell format of the sheet, with every block that has it.
    const Reference<css::container::XIndexAccess> formats(
        Reference<css::sheet::XUniqueCellFormatRangesSupplier>(sheet, UNO_QUERY_THROW)->getUniqueCellFormatRanges(),
        UNO_QUERY_THROW);
    const sal_Int32 count = formats->getCount();
    for (sal_Int32 i = 0; i < count; ++i) {
        const Reference<css::beans::XPropertySet> ranges(formats->getByIndex(i), UNO_QUERY_THROW);
        const bool text = isTextFormat(document, ranges->getPropertyValue("NumberFormat").get<sal_Int32>());
        if (text)
            addBlocks(info.textCells, ranges);
        if (info.protectedSheet
            && !ranges->getPropertyValue("CellProtection").get<css::util::CellProtection>().IsLocked)
            addBlocks(info.unlockedCells, ranges);
    }
    const Reference<css::sheet::XCellRangesQuery> query(sheet, UNO_QUERY_THROW);
    // Cells of array formulas take no value of their own, though LibreOffice
    // takes one for a whole array at once; the export shows them in braces.
    if (query->queryContentCells(css::sheet::CellFlags::FORMULA)->getCount() > 0) {
        const SheetCells formulas = SheetCells::FromCsv(exportSheet(document, index, kFormulaOptions));
        for (const auto& [row, column] : formulas.cellsIn(
                 {1, 1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()}))
            if (formulas.text(row, column).starts_with("{="))
                info.arrayCells.emplace(row, column);
    }
    const Reference<css::sheet::XSheetCellRanges> notes = query->queryContentCells(css::sheet::CellFlags::ANNOTATION);
    for (const css::table::CellRangeAddress& address : notes->getRangeAddresses()) {
        const CellBlock block = blockOf(address);
        for (std::int32_t row = block.firstRow; row <= block.lastRow; ++row)
            for (std::int32_t column = block.firstColumn; column <= block.lastColumn; ++column)
                info.noteCells.emplace(row, column);
    }
    return info;
}

void WriteBlock(const SheetRef& sheet, const PendingWrites::Block& block)
{
    const CellBlock& cells = block.cells;
    const sal_Int32 columns = cells.lastColumn - cells.firstColumn + 1;
    css::uno::Sequence<css::uno::Sequence<css::uno::Any>> rows(cells.lastRow - cells.firstRow + 1);
    auto entry = block.entries.begin();
    for (css::uno::Sequence<css::uno::Any>& row : rows) {
        row.realloc(columns);
        for (css::uno::Any& value : row) {
            if (entry->kind == CellEntry::Kind::Number)
                value <<= entry->number;
            else // an empty text clears the cell
                value <<= uno::ToUno(entry->text);
            ++entry;
        }
    }
    const Reference<css::sheet::XCellRangeData> range(
        sheet->getCellRangeByPosition(cells.firstColumn - 1, cells.firstRow - 1, cells.lastColumn - 1,
                                      cells.lastRow - 1),
        UNO_QUERY_THROW);
    range->setDataArray(rows);
}

bool BlockChangesCells(const SheetRef& sheet, const PendingWrites::Block& block)
{
    const CellBlock& cells = block.cells;
    const Reference<css::table::XCellRange> range = sheet->getCellRangeByPosition(
        cells.firstColumn - 1, cells.firstRow - 1, cells.lastColumn - 1, cells.lastRow - 1);
    // A formula replaced by a value is a change, even by its own result.
    if (Reference<css::sheet::XCellRangesQuery>(range, UNO_QUERY_THROW)
            ->queryContentCells(css::sheet::CellFlags::FORMULA)
            ->getCount()
        > 0)
        return true;
    // Numbers come as doubles, texts as strings, empty cells as empty strings.
    const css::uno::Sequence<css::uno::Sequence<css::uno::Any>> rows
        = Reference<css::sheet::XCellRangeData>(range, UNO_QUERY_THROW)->getDataArray();
    auto entry = block.entries.begin();
    for (const css::uno::Sequence<css::uno::Any>& row : rows)
        for (const css::uno::Any& value : row) {
            double number = 0;
            rtl::OUString text;
            const bool isNumber = value >>= number;
            const bool isText = !isNumber && (value >>= text);
            switch (entry->kind) {
            case CellEntry::Kind::Number:
                if (!isNumber || number != entry->number)
                    return true;
                break;
            case CellEntry::Kind::Text:
                if (!isText || uno::ToUtf8(text) != entry->text)
                    return true;
                break;
            case CellEntry::Kind::Empty:
                if (isNumber || !text.isEmpty())
                    return true;
                break;
            }
            ++entry;
        }
    return false;
}

void WriteAlone(const SheetRef& sheet, const PendingWrites::Block& block)
{
    const CellEntry& entry = block.entries.front();
    const Reference<css::table::XCell> cell
        = sheet->getCellByPosition(block.cells.firstColumn - 1, block.cells.firstRow - 1);
    switch (entry.kind) {
    case CellEntry::Kind::Number:
        cell->setValue(entry.number);
        break;
    case CellEntry::Kind::Text:
        Reference<css::text::XTextRange>(cell, UNO_QUERY_THROW)->setString(uno::ToUno(entry.text));
        break;
    case CellEntry::Kind::Empty:
        Reference<css::sheet::XSheetOperation>(cell, UNO_QUERY_THROW)
            ->clearContents(css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME
                            | css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA);
        break;
    }
}

std::string ShownText(const SheetRef& sheet, std::int32_t row, std::int32_t column)
{
    const Reference<css::text::XTextRange> cell(sheet->getCellByPosition(column - 1, row - 1), UNO_QUERY_THROW);
    return uno::ToUtf8(cell->getString());
}

} // namespace quill::host
