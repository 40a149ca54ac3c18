/*
 * Checks that CellReference::parse reads A1-style text into an optional sheet name and a block of
 * first row, first column, last row and last column. Names may be quoted, with doubled quotes
 * inside, and cells may carry $ anchors. Anything else throws std::invalid_argument. toString
 * writes the block back as an absolute reference that parse reads again.
 */
#include "rounding/CellReference.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quill {
namespace {

// The block is given as the first corner's row and column, then the last corner's.
CellReference block(std::optional<std::string> sheet, std::int32_t r1, std::int32_t c1, std::int32_t r2,
                    std::int32_t c2)
{
    return CellReference{std::move(sheet), {r1, c1, r2, c2}};
}

TEST(CellReference, ReadsCellsBlocksSheetsAndAnchors)
{
    EXPECT_EQ(CellReference::parse("B2:D9"), block(std::nullopt, 2, 2, 9, 4));
    EXPECT_EQ(CellReference::parse(" Sheet2!$B$2:$D$9 "), block("Sheet2", 2, 2, 9, 4));
    EXPECT_EQ(CellReference::parse("c3"), block(std::nullopt, 3, 3, 3, 3));
    EXPECT_EQ(CellReference::parse("'My ''best'' sheet'!A1"), block("My 'best' sheet", 1, 1, 1, 1));
    EXPECT_EQ(CellReference::parse("D9:B2"), block(std::nullopt, 2, 2, 9, 4)); // corners in any order
    // XFD is column 16384 and row 1048576 is the last; one past either, as in XFE1 or A1048577, is
    // rejected below.
    EXPECT_EQ(CellReference::parse("XFD1048576"), block(std::nullopt, 1048576, 16384, 1048576, 16384));
    // A whole-column reference spans rows 1 to 1048576, and a whole-row reference spans columns 1
    // to 16384.
    EXPECT_EQ(CellReference::parse("Data!A:C"), block("Data", 1, 1, 1048576, 3));
    EXPECT_EQ(CellReference::parse("$2:$5"), block(std::nullopt, 2, 1, 5, 16384));
}

TEST(CellReference, RejectsWhatIsNoBlock)
{
    for (const char* text : {"", "!A1", "A", "1", "A0", "XFE1", "A1048577", "A1:", "A1:B", "$", "B$", "A1B2",
                             "'Sheet!A1", "''!A1", "Sheet1!", "A1:2", "AAAA1", "1A"})
        EXPECT_THROW(CellReference::parse(text), std::invalid_argument) << text;
    try {
        CellReference::parse("Q-7");
        FAIL();
    } catch (const std::invalid_argument& failure) {
        // The message quotes the text it was given.
        EXPECT_STREQ(failure.what(), "\"Q-7\" is not a reference to a block of cells");
    }
}

TEST(CellReference, WritesAbsoluteReferencesQuotingNamesThatNeedIt)
{
    EXPECT_EQ(block("Sheet2", 2, 2, 9, 4).toString(), "Sheet2!$B$2:$D$9");
    EXPECT_EQ(block(std::nullopt, 5, 28, 5, 28).toString(), "$AB$5");
    EXPECT_EQ(block("My 'best' sheet", 1, 1, 2, 2).toString(), "'My ''best'' sheet'!$A$1:$B$2");
    // Names that could read as a cell or as a number are quoted.
    EXPECT_EQ(block("A1", 1, 1, 1, 1).toString(), "'A1'!$A$1");
    EXPECT_EQ(block("2024", 1, 1, 1, 1).toString(), "'2024'!$A$1");
    // The round trip holds for a name with non-ASCII letters and for one that holds '!'.
    for (const auto& reference : {block("Données été", 3, 700, 40, 702), block("x!y", 1, 1, 1, 1)})
        EXPECT_EQ(CellReference::parse(reference.toString()), reference);
}

TEST(CellReference, ColumnLetters)
{
    EXPECT_EQ(block(std::nullopt, 1, 1, 1, 1).toString(), "$A$1");
    EXPECT_EQ(block(std::nullopt, 1, 26, 1, 26).toString(), "$Z$1");
    EXPECT_EQ(block(std::nullopt, 1, 27, 1, 27).toString(), "$AA$1");
    // ZZ is 26 × 26 + 26 = 702, so the next column, 703, is the first with three letters.
    EXPECT_EQ(block(std::nullopt, 1, 702, 1, 702).toString(), "$ZZ$1");
    EXPECT_EQ(block(std::nullopt, 1, 703, 1, 703).toString(), "$AAA$1");
    EXPECT_EQ(block(std::nullopt, 1, 16384, 1, 16384).toString(), "$XFD$1");
}

} // namespace
} // namespace quill
