#include "host/libreoffice/SheetIo.h"

#include "host/libreoffice/OfficeFormatCode.h"

#include <com/sun/star/beans/UnknownPropertyException.hpp>
#include <com/sun/star/beans/XMultiPropertySet.hpp>
#include <com/sun/star/beans/XPropertyAccess.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangeFormula.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRangeContainer.hpp>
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

namespace quill::host {

namespace css = uno::css;
using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

namespace {

// Comma, quote, UTF-8, (import fields), en-US, no forced quotes, (import),
// contents as shown, no formulas, (import), then the sheet's number.
const char* const kShownOptions = "44,34,76,1,,1033,false,false,true,false,false,";
// Up to this many cells from A1 to the last one, the export is the cheaper way.
constexpr std::int64_t kExportCells = std::int64_t{8} << 20;
// Up to this many such cells over all sheets, one export of every sheet costs
// about what one of a single sheet does, and less than one per sheet.
constexpr std::int64_t kWorkbookExportCells = std::int64_t{1} << 16;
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

// Reads what we need of a number format key in one call: is it the Text
// format, and its code as numfmt reads it.
void readFormatKey(OfficeDocument& document, sal_Int32 key)
{
    if (!document.formats.is())
        document.formats
            = Reference<css::util::XNumberFormatsSupplier>(document.component, UNO_QUERY_THROW)->getNumberFormats();
    const Reference<css::beans::XPropertySet> format = document.formats->getByKey(key);
    sal_Int16 type = 0;
    css::lang::Locale locale;
    rtl::OUString code;
    if (format.is()) {
        if (const Reference<css::beans::XPropertyAccess> all(format, css::uno::UNO_QUERY); all.is()) {
            for (const css::beans::PropertyValue& property : all->getPropertyValues())
                if (property.Name == "Type")
                    property.Value >>= type;
                else if (property.Name == "Locale")
                    property.Value >>= locale;
                else if (property.Name == "FormatString")
                    property.Value >>= code;
        } else {
            format->getPropertyValue("Type") >>= type;
            format->getPropertyValue("Locale") >>= locale;
            format->getPropertyValue("FormatString") >>= code;
        }
    }
    document.textFormats[key] = (type & css::util::NumberFormat::TEXT) != 0;
    document.numberFormats[key]
        = format.is() ? ParseOfficeFormat(uno::ToUtf8(code), uno::ToUtf8(locale.Language)) : std::nullopt;
}

bool isTextFormat(OfficeDocument& document, sal_Int32 key)
{
    if (document.textFormats.count(key) == 0)
        readFormatKey(document, key);
    return document.textFormats.at(key);
}

// The blocks to read of these ranges: the ranges, or beyond a few of them
// their bounding block while it is small enough; with `fewCalls`, also when the
// bounding block fits in one call.
std::vector<CellBlock> blocksToRead(const css::uno::Sequence<css::table::CellRangeAddress>& content,
                                    bool fewCalls = false)
{
    std::vector<CellBlock> blocks;
    if (content.getLength() == 0)
        return blocks;
    CellBlock bounds = blockOf(content[0]);
    for (const css::table::CellRangeAddress& address : content) {
        const CellBlock block = blockOf(address);
        blocks.push_back(block);
        bounds = {std::min(bounds.firstRow, block.firstRow), std::min(bounds.firstColumn, block.firstColumn),
                  std::max(bounds.lastRow, block.lastRow), std::max(bounds.lastColumn, block.lastColumn)};
    }
    const std::int64_t boundsCells
        = std::int64_t{bounds.lastRow - bounds.firstRow + 1} * (bounds.lastColumn - bounds.firstColumn + 1);
    if ((content.getLength() > kValueBlocks && boundsCells <= kExportCells)
        || (fewCalls && content.getLength() > 1 && boundsCells <= kStripeCells))
        blocks = {bounds};
    return blocks;
}

// Calls `read` for each stripe of rows of `block`, as the range of those rows and the first row's number.
template <typename Read>
void forEachStripe(const SheetRef& sheet, const CellBlock& block, Read&& read)
{
    const std::int32_t columns = block.lastColumn - block.firstColumn + 1;
    const auto stripe = static_cast<std::int32_t>(std::max<std::int64_t>(1, kStripeCells / columns));
    for (std::int32_t first = block.firstRow; first <= block.lastRow; first += stripe) {
        const std::int32_t last = std::min(block.lastRow, first + std::min(stripe, block.lastRow - first + 1) - 1);
        read(sheet->getCellRangeByPosition(block.firstColumn - 1, first - 1, block.lastColumn - 1, last - 1), first);
    }
}

// Appends the numbers of `block`, read a stripe of rows at a time.
void readNumbersIn(const SheetRef& sheet, const CellBlock& block, std::vector<SheetNumbers::Number>& numbers)
{
    forEachStripe(sheet, block, [&](const Reference<css::table::XCellRange>& stripe, std::int32_t first) {
        // Numbers come as doubles (formula results too), texts as strings.
        const css::uno::Sequence<css::uno::Sequence<css::uno::Any>> rows
            = Reference<css::sheet::XCellRangeData>(stripe, UNO_QUERY_THROW)->getDataArray();
        for (sal_Int32 r = 0; r < rows.getLength(); ++r)
            for (sal_Int32 c = 0; c < rows[r].getLength(); ++c)
                if (double value = 0; rows[r][c] >>= value)
                    numbers.push_back({first + r, block.firstColumn + c, value});
    });
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Stores the document through the CSV filter into an empty folder of its own
// (the work folder also holds the copies loaded for reading); `sheet` is the
// sheet's number from 1, or -1 for every sheet, each into a file named after it.
std::filesystem::path exportCsv(OfficeDocument& document, sal_Int32 sheet)
{
    const std::filesystem::path folder = std::filesystem::path(document.office->workFolder()) / "export";
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    const Reference<css::frame::XStorable> storable(document.component, UNO_QUERY_THROW);
    storable->storeToURL(
        uno::FileUrl((folder / "sheet.csv").string()),
        uno::Properties(
            {uno::Property("FilterName", css::uno::Any(rtl::OUString("Text - txt - csv (StarCalc)"))),
             uno::Property("FilterOptions", css::uno::Any(uno::ToUno(kShownOptions + std::to_string(sheet))))}));
    return folder;
}

std::string exportSheet(OfficeDocument& document, sal_Int32 index)
{
    const std::filesystem::path folder = exportCsv(document, index + 1);
    std::error_code error;
    // The filter names the file after the sheet; it is the only one in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::string csv = readFile(entry.path());
        std::filesystem::remove(entry.path(), error);
        return csv;
    }
    return {}; // an empty sheet
}

struct Content {
    css::uno::Sequence<css::table::CellRangeAddress> blocks;
    std::int64_t area = 0; // cells from A1 to the last row and column
    std::int64_t cells = 0;
};

// The sheet's cells with contents, kept for the read of its numbers.
Content contentOf(OfficeDocument& document, sal_Int32 index, const SheetRef& sheet)
{
    Content content;
    content.blocks = Reference<css::sheet::XCellRangesQuery>(sheet, UNO_QUERY_THROW)
                         ->queryContentCells(kContent)
                         ->getRangeAddresses();
    document.contentBlocks[index] = content.blocks;
    std::int64_t lastRow = 0;
    std::int64_t lastColumn = 0;
    for (const css::table::CellRangeAddress& address : content.blocks) {
        lastRow = std::max<std::int64_t>(lastRow, address.EndRow + 1);
        lastColumn = std::max<std::int64_t>(lastColumn, address.EndColumn + 1);
        content.cells
            += std::int64_t{address.EndRow - address.StartRow + 1} * (address.EndColumn - address.StartColumn + 1);
    }
    content.area = lastRow * lastColumn;
    return content;
}

// In a small workbook, what every sheet shows, through one export of all
// sheets. A sheet whose file is not where expected is left out, to be read by itself.
void readAllShown(OfficeDocument& document)
{
    // The filter takes "%20" in a sheet's name for a space in its file's name:
    // two sheets could meet in one file.
    for (const std::string& name : document.sheetNames)
        if (name.find('%') != std::string::npos)
            return;
    const auto count = static_cast<sal_Int32>(document.sheetNames.size());
    std::vector<bool> empty;
    std::int64_t area = 0;
    for (sal_Int32 index = 0; index < count; ++index) {
        const Content content = contentOf(document, index, SheetAt(document, index));
        empty.push_back(content.cells == 0);
        area += content.area;
        if (area > kWorkbookExportCells)
            return;
    }
    const std::filesystem::path folder = exportCsv(document, -1);
    std::error_code error;
    for (sal_Int32 index = 0; index < count; ++index) {
        const auto at = static_cast<std::size_t>(index);
        const std::filesystem::path file = folder / ("sheet-" + document.sheetNames[at] + ".csv");
        if (empty[at])
            document.shownTexts[index] = {};
        else if (std::filesystem::is_regular_file(file, error))
            document.shownTexts[index] = SheetCells::FromCsv(readFile(file));
    }
    std::filesystem::remove_all(folder, error);
}

} // namespace

SheetRef SheetAt(OfficeDocument& document, sal_Int32 index)
{
    if (const auto found = document.sheetRefs.find(index); found != document.sheetRefs.end())
        return found->second;
    if (!document.sheets.is())
        document.sheets = Reference<css::container::XIndexAccess>(
            Reference<css::sheet::XSpreadsheetDocument>(document.component, UNO_QUERY_THROW)->getSheets(),
            UNO_QUERY_THROW);
    const SheetRef sheet(document.sheets->getByIndex(index), UNO_QUERY_THROW);
    document.sheetRefs[index] = sheet;
    return sheet;
}

SheetCells ReadShownTexts(OfficeDocument& document, sal_Int32 index, const SheetRef& sheet)
{
    if (!document.shownTextsRead) {
        document.shownTextsRead = true;
        readAllShown(document);
    }
    if (auto read = document.shownTexts.extract(index))
        return std::move(read.mapped());
    const Content content = contentOf(document, index, sheet);
    if (content.cells == 0)
        return {};
    if (content.area <= kExportCells || content.cells > kCellByCellLimit)
        return SheetCells::FromCsv(exportSheet(document, index));
    std::vector<SheetCells::Shown> shown;
    for (const css::table::CellRangeAddress& address : content.blocks)
        for (sal_Int32 row = address.StartRow; row <= address.EndRow; ++row)
            for (sal_Int32 column = address.StartColumn; column <= address.EndColumn; ++column)
                shown.push_back({row + 1, column + 1, ShownText(sheet, row + 1, column + 1)});
    return SheetCells::FromCells(std::move(shown));
}

SheetNumbers ReadNumbers(OfficeDocument& document, sal_Int32 index, const SheetRef& sheet)
{
    // Cells we changed meanwhile are read again by themselves; the others are as they were.
    css::uno::Sequence<css::table::CellRangeAddress> content;
    if (auto known = document.contentBlocks.extract(index))
        content = std::move(known.mapped());
    else
        content = Reference<css::sheet::XCellRangesQuery>(sheet, UNO_QUERY_THROW)
                      ->queryContentCells(css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME
                                          | css::sheet::CellFlags::FORMULA)
                      ->getRangeAddresses();
    // Cells around the contents are empty: reading them costs less than another call.
    std::vector<SheetNumbers::Number> cells;
    for (const CellBlock& block : blocksToRead(content, true))
        readNumbersIn(sheet, block, cells);
    return SheetNumbers::FromCells(std::move(cells));
}

std::vector<FormatBlocks> ReadFormatBlocks(const SheetRef& sheet, const std::string& sheetName,
                                           const std::optional<CellBlock>& within)
{
    // One entry per distinct cell format of the sheet (or of the block), with every block that has it.
    // A block spares the office a pass over the whole sheet, and the formats of the columns beyond it.
    Reference<css::sheet::XUniqueCellFormatRangesSupplier> supplier;
    if (within)
        supplier.set(sheet->getCellRangeByPosition(within->firstColumn - 1, within->firstRow - 1,
                                                   within->lastColumn - 1, within->lastRow - 1),
                     UNO_QUERY);
    if (!supplier.is())
        supplier.set(sheet, UNO_QUERY_THROW);
    const Reference<css::container::XIndexAccess> formats(supplier->getUniqueCellFormatRanges(), UNO_QUERY_THROW);
    const sal_Int32 count = formats->getCount();
    // The blocks come as the ranges' name in the same call where they can be
    // read back, which saves a round trip per format.
    const rtl::OUString properties[] = {"CellProtection", "NumberFormat", "AbsoluteName"};
    const css::uno::Sequence<rtl::OUString> names(properties, 3);
    std::vector<FormatBlocks> found;
    for (sal_Int32 i = 0; i < count; ++i) {
        // Taken as the type it comes as, which asks the office nothing.
        const css::uno::Any item = formats->getByIndex(i);
        Reference<css::sheet::XSheetCellRangeContainer> container;
        const Reference<css::sheet::XSheetCellRanges> ranges = (item >>= container)
            ? Reference<css::sheet::XSheetCellRanges>(container.get())
            : Reference<css::sheet::XSheetCellRanges>(item, UNO_QUERY_THROW);
        const Reference<css::beans::XMultiPropertySet> multiple(ranges, UNO_QUERY_THROW);
        css::uno::Sequence<css::uno::Any> values;
        try {
            values = multiple->getPropertyValues(names);
        } catch (const css::beans::UnknownPropertyException&) {
            // An office that does not name ranges so.
            values = multiple->getPropertyValues(css::uno::Sequence<rtl::OUString>(properties, 2));
        }
        FormatBlocks entry;
        entry.locked = values[0].get<css::util::CellProtection>().IsLocked;
        entry.key = values[1].get<sal_Int32>();
        std::optional<std::vector<CellBlock>> named;
        if (rtl::OUString name; values.getLength() > 2 && (values[2] >>= name))
            named = ParseRangeList(uno::ToUtf8(name), sheetName);
        if (named)
            entry.blocks = std::move(*named);
        else
            for (const css::table::CellRangeAddress& address : ranges->getRangeAddresses())
                entry.blocks.push_back(blockOf(address));
        found.push_back(std::move(entry));
    }
    return found;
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
    if (document.numberFormats.count(key) == 0)
        readFormatKey(document, key);
    const std::optional<numfmt::NumberFormat>& format = document.numberFormats.at(key);
    return format ? &*format : nullptr;
}

SheetWriteInfo ReadWriteInfo(OfficeDocument& document, const SheetRef& sheet, const std::vector<FormatBlocks>& formats)
{
    SheetWriteInfo info;
    info.protectedSheet = Reference<css::util::XProtectable>(sheet, UNO_QUERY_THROW)->isProtected();
    for (const FormatBlocks& format : formats) {
        if (isTextFormat(document, format.key))
            info.textCells.insert(info.textCells.end(), format.blocks.begin(), format.blocks.end());
        if (info.protectedSheet && !format.locked)
            info.unlockedCells.insert(info.unlockedCells.end(), format.blocks.begin(), format.blocks.end());
    }
    const Reference<css::sheet::XCellRangesQuery> query(sheet, UNO_QUERY_THROW);
    // Cells of array formulas take no value of their own, though LibreOffice
    // takes one for a whole array at once; their formulas come in braces.
    const css::uno::Sequence<css::table::CellRangeAddress> formulaCells
        = query->queryContentCells(css::sheet::CellFlags::FORMULA)->getRangeAddresses();
    for (const css::table::CellRangeAddress& address : formulaCells)
        info.formulaCells.push_back(blockOf(address));
    for (const CellBlock& block : blocksToRead(formulaCells))
        forEachStripe(sheet, block, [&](const Reference<css::table::XCellRange>& stripe, std::int32_t first) {
            const css::uno::Sequence<css::uno::Sequence<rtl::OUString>> rows
                = Reference<css::sheet::XCellRangeFormula>(stripe, UNO_QUERY_THROW)->getFormulaArray();
            for (sal_Int32 r = 0; r < rows.getLength(); ++r)
                for (sal_Int32 c = 0; c < rows[r].getLength(); ++c)
                    if (rows[r][c].startsWith("{="))
                        info.arrayCells.emplace(first + r, block.firstColumn + c);
        });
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
