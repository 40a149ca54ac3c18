/*
 * Tests shiftFormula(text, rows, columns), which moves only the relative parts of cell references.
 * It leaves $-anchored parts, whole rows and columns, quoted strings, sheet names, structured
 * references, defined names, function names and number exponents untouched.
 */
#include "xlsx/internal/FormulaShift.h"

#include <gtest/gtest.h>

using xlsx::shiftFormula;

TEST(FormulaShift, MovesRelativeReferencesOnly)
{
    EXPECT_EQ(shiftFormula("A1*2+$A$1+A$1+$A1", 1, 1), "B2*2+$A$1+B$1+$A2");
    EXPECT_EQ(shiftFormula("SUM(A1:B3)+SUM(C:C)+SUM(2:$4)", 2, 0), "SUM(A3:B5)+SUM(C:C)+SUM(4:$4)");
    EXPECT_EQ(shiftFormula("Sheet2!A1+'My Sheet'!B2", 0, 1), "Sheet2!B1+'My Sheet'!C2");
}

TEST(FormulaShift, LeavesStringsNamesAndFunctionsAlone)
{
    EXPECT_EQ(shiftFormula("LOG10(A1)&\"A1\"&'A1 x'!A1", 1, 0), "LOG10(A2)&\"A1\"&'A1 x'!A2");
    EXPECT_EQ(shiftFormula("Table1[[#This Row],[A1]]+Sales2023+TRUE", 5, 5), "Table1[[#This Row],[A1]]+Sales2023+TRUE");
    EXPECT_EQ(shiftFormula("1.5E+3+A1", 0, 1), "1.5E+3+B1");
}

TEST(FormulaShift, AReferencePushedOffTheSheetBecomesRef)
{
    // XFD is the last column and 1048576 the last row, so a one-step move pushes both past the
    // edge, and each becomes #REF!.
    EXPECT_EQ(shiftFormula("XFD1+A1048576", 1, 1), "#REF!+#REF!");
    EXPECT_EQ(shiftFormula("A2", -1, 0), "A1");
}
