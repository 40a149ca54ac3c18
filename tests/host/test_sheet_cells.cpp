// The plain parts of the LibreOffice back end: reading a sheet's exported
// texts, and sending values back in blocks.
#include "host/SpreadsheetHost.h"
#include "host/libreoffice/PendingWrites.h"
#include "host/libreoffice/SheetCells.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace quill::host {
namespace {

TEST(SheetCells, ReadsTheExportedTextsByRowAndColumn)
{
    // Quoted fields hold separators, quotes and line ends; empty fields are empty cells.
    const SheetCells cells = SheetCells::FromCsv(",,\"1,234.50\"\r\n"
                                                 "\n"
                                                 "x,\"say \"\"hi\"\"\",\"two\nlines\",,5\n"
                                                 "\"\",7");
    EXPECT_EQ(cells.text(1, 3), "1,234.50");
    EXPECT_EQ(cells.text(1, 1), "");
    EXPECT_EQ(cells.text(3, 1), "x");
    EXPECT_EQ(cells.text(3, 2), "say \"hi\"");
    EXPECT_EQ(cells.text(3, 3), "two\nlines");
    EXPECT_EQ(cells.text(3, 5), "5");
    EXPECT_EQ(cells.text(4, 2), "7");
    EXPECT_EQ(cells.size(), 6u);
    const CellBlock used = *cells.usedArea();
    EXPECT_EQ(std::make_pair(used.firstRow, used.firstColumn), std::make_pair(1, 1));
    EXPECT_EQ(std::make_pair(used.lastRow, used.lastColumn), std::make_pair(4, 5));
    const std::vector<std::pair<std::int32_t, std::int32_t>> inBlock{{3, 2}, {3, 3}, {4, 2}};
    EXPECT_EQ(cells.cellsIn({2, 2, 4, 3}), inBlock);

    EXPECT_FALSE(SheetCells::FromCsv("").usedArea());
    EXPECT_THROW(SheetCells::FromCsv("a,\"open"), HostError);
}

TEST(SheetCells, AChangedCellShowsItsNewText)
{
    SheetCells cells = SheetCells::FromCsv("1,2\n3");
    cells.setText(1, 2, "20");
    cells.setText(2, 2, "new");
    cells.setText(1, 1, "");
    EXPECT_EQ(cells.text(1, 2), "20");
    EXPECT_EQ(cells.text(2, 2), "new");
    EXPECT_EQ(cells.text(1, 1), "");
    EXPECT_EQ(cells.size(), 3u);
}

using Corners = std::vector<std::array<std::int32_t, 4>>;

std::optional<Corners> parsed(std::string_view text, std::string_view sheetName)
{
    const std::optional<std::vector<CellBlock>> blocks = ParseRangeList(text, sheetName);
    if (!blocks)
        return std::nullopt;
    Corners corners;
    for (const CellBlock& block : *blocks)
        corners.push_back({block.firstRow, block.firstColumn, block.lastRow, block.lastColumn});
    return corners;
}

TEST(RangeList, ReadsTheBlocksOfTheSheetByItsOwnNameAndNothingElse)
{
    using Blocks = Corners;
    EXPECT_EQ(parsed("$Sheet1.$A$1:$A$1048576,$Sheet1.$B$1,$Sheet1.$IX$1:$XFD$1048576", "Sheet1"),
              (Blocks{{1, 1, 1048576, 1}, {1, 2, 1, 2}, {1, 258, 1048576, 16384}}));
    // Quoted names, with quotes, dots and commas of their own; the end may name the sheet again.
    EXPECT_EQ(parsed("$'Q1 ''24, a.b'.$B$2:$C$3,$'Q1 ''24, a.b'.D4:'Q1 ''24, a.b'.$E$5", "Q1 '24, a.b"),
              (Blocks{{2, 2, 3, 3}, {4, 4, 5, 5}}));
    // A bare name is the sheet's own, whatever it holds.
    EXPECT_EQ(parsed("$X.A1,Y.$B$2", "X.A1,Y"), (Blocks{{2, 2, 2, 2}}));
    EXPECT_EQ(parsed("", "Sheet1"), Blocks{});
    // Anything else leaves the caller to ask for the addresses.
    for (const char* other : {"$Sheet2.$A$1", "$Sheet10.$A$1", "$Sheet1.$A$1,", "$Sheet1.$A$1;$Sheet1.$B$2",
                              "$Sheet1.$A:$A", "$Sheet1.$A$0", "$Sheet1.$XFE$1", "$Sheet1.$A$1048577",
                              "$Sheet1.$B$2:$A$1", "$'Sheet1.$A$1", "Sheet1.$A$1:$Sheet2.$B$2", "$Sheet1.$a$1"})
        EXPECT_FALSE(parsed(other, "Sheet1")) << other;
}

CellEntry number(double value) { return {CellEntry::Kind::Number, value, {}}; }

TEST(PendingWrites, NeighboursGoOutTogetherAndEveryValueLandsInItsCell)
{
    PendingWrites writes;
    // A 3 x 2 block, a row that continues it only in part, a lone cell, and a cell with a note.
    for (std::int32_t row = 2; row <= 4; ++row)
        for (std::int32_t column = 3; column <= 4; ++column)
            writes.set(row, column, number(row * 10 + column));
    writes.set(5, 3, number(53));
    writes.set(7, 1, {CellEntry::Kind::Text, 0, "text"});
    writes.set(2, 6, number(26));
    writes.set(2, 5, number(25)); // joins the run of row 2 only
    const auto blocks = writes.blocks([](std::int32_t row, std::int32_t column) { return row == 2 && column == 6; });

    std::map<std::pair<std::int32_t, std::int32_t>, double> landed;
    std::size_t lone = 0;
    for (const PendingWrites::Block& block : blocks) {
        lone += block.alone ? 1 : 0;
        auto entry = block.entries.begin();
        ASSERT_EQ(block.entries.size(),
                  static_cast<std::size_t>((block.cells.lastRow - block.cells.firstRow + 1)
                                           * (block.cells.lastColumn - block.cells.firstColumn + 1)));
        for (std::int32_t row = block.cells.firstRow; row <= block.cells.lastRow; ++row)
            for (std::int32_t column = block.cells.firstColumn; column <= block.cells.lastColumn; ++column, ++entry)
                EXPECT_TRUE(landed
                                .emplace(std::make_pair(row, column),
                                         entry->kind == CellEntry::Kind::Number ? entry->number : -1)
                                .second);
    }
    EXPECT_EQ(lone, 1u);
    EXPECT_EQ(landed.size(), writes.size());
    for (const auto& [at, value] : landed) {
        if (at != std::make_pair(7, 1)) {
            EXPECT_EQ(value, at.first * 10 + at.second) << at.first << "," << at.second;
        }
    }
    // Rows 3 and 4 go out as one block with nothing else.
    EXPECT_TRUE(std::any_of(blocks.begin(), blocks.end(), [](const PendingWrites::Block& block) {
        return block.cells.firstRow == 3 && block.cells.lastRow == 4 && block.cells.firstColumn == 3
            && block.cells.lastColumn == 4;
    }));
    EXPECT_LE(blocks.size(), 5u);
}

} // namespace
} // namespace quill::host
