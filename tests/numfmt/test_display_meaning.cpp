// What a shown number stands for: scaled by trailing commas or %, shown without
// the value's sign, a date or time whatever digits it shows, or mixed with
// digits of the format's own. Checked against the text format() writes.

#include "numfmt/NumberFormat.h"
#include "numfmt/TypedNumber.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using numfmt::DisplayMeaning;
using numfmt::NumberFormat;

// These are the fields expected of meaningFor, and the defaults mean the shown number is the value
// itself. thousandsScale counts trailing commas, each dividing by 1000, and percentScale counts %
// signs, each multiplying by 100.
struct Expected {
    bool dateTime = false;
    bool literalDigits = false;
    bool signDropped = false;
    int thousandsScale = 0;
    int percentScale = 0;
};

// Besides the expected fields, any date or literal-digit result must come from a format whose
// mayShowDatesOrOwnDigits is true, so a false answer there rules both out for every value.
void expectMeaning(double value, const char* code, const Expected& e)
{
    const NumberFormat format = NumberFormat::parse(code);
    const DisplayMeaning m = format.meaningFor(value);
    // A format that says it never shows them does not.
    if (m.dateTime || m.literalDigits) {
        EXPECT_TRUE(format.mayShowDatesOrOwnDigits()) << code;
    }
    EXPECT_EQ(m.dateTime, e.dateTime) << value << " with " << code;
    EXPECT_EQ(m.literalDigits, e.literalDigits) << value << " with " << code;
    EXPECT_EQ(m.signDropped, e.signDropped) << value << " with " << code;
    EXPECT_EQ(m.thousandsScale, e.thousandsScale) << value << " with " << code;
    EXPECT_EQ(m.percentScale, e.percentScale) << value << " with " << code;
}

TEST(DisplayMeaning, PlainNumbersStandForTheirValue)
{
    for (const char* code : {"General", "0.00", "#,##0.00", "0.00E+00", "$#,##0.00_);($#,##0.00)", "@"})
        for (const double value : {3.14159, -3.14159, 0.0})
            expectMeaning(value, code, {});
}

TEST(DisplayMeaning, TrailingCommasAndPercentScale)
{
    // 1234567890 with two trailing commas shows 1234.6, which is a thousand thousands smaller.
    expectMeaning(1234567890, "0.0,,", {.thousandsScale = 2});
    expectMeaning(-1234567, "#,##0,", {.thousandsScale = 1});
    expectMeaning(1234567, "#,##0", {}); // a comma between digits groups
    expectMeaning(0.125, "0.0%", {.percentScale = 1});
}

// signDropped is set when the section that shows a negative value writes no minus of its own. That
// section may be chosen by position or by a condition such as [<=-25], which -25 meets.
TEST(DisplayMeaning, SectionsThatDropTheSign)
{
    expectMeaning(-3.14159, "0.00;0.00", {.signDropped = true});
    expectMeaning(3.14159, "0.00;0.00", {});
    expectMeaning(-3.14159, "#,##0.00;#,##0.00;0", {.signDropped = true});
    expectMeaning(-3.14159, "[<0]0.00;0.00", {.signDropped = true});
    expectMeaning(-25, "[<=-25]General;General", {.signDropped = true});
    // the sign written by the format itself, or as parentheses
    expectMeaning(-3.14159, "0.00;-0.00", {});
    expectMeaning(-3.14159, "0.00;(0.00)", {});
    expectMeaning(-3.14159, "0.00;0.00\\-", {});
    expectMeaning(-3.14159, "[<0]\"-\"0.00;0.00", {});
}

TEST(DisplayMeaning, DateAndTimeFieldsWhateverTheyShow)
{
    for (const char* code : {"d", "dd", "m", "mm", "yy", "yyyy", "h", "hh", "s", "ss", "[h]", "[mm]", "[ss]",
                             "m/d/yyyy", "h:mm AM/PM", "[$-F800]dddd, mmmm dd, yyyy"})
        expectMeaning(43900.5, code, {.dateTime = true});
    // -1 takes the second section and so shows a year, while 3.5 takes the first and shows plain
    // digits.
    expectMeaning(-1, "0.00;yyyy", {.dateTime = true});
    expectMeaning(3.5, "0.00;yyyy", {});
}

TEST(DisplayMeaning, DigitsTheFormatWritesItself)
{
    expectMeaning(5, "0\"000\"", {.literalDigits = true});
    expectMeaning(5, "0\\0", {.literalDigits = true});
    expectMeaning(5, "\"1\"0", {.literalDigits = true});
    expectMeaning(5, "0\" kg\"", {});
    expectMeaning(0.5, "# ?/8", {}); // a fixed denominator is the fraction's own
}

TEST(DisplayMeaning, FormatsOfNumbersAloneSayTheyShowNoDateNorDigitsOfTheirOwn)
{
    for (const char* code : {"General", "0", "0.00", "#,##0.00", "0.0%", "#,##0.0,", "0.00E+00", "# ?/?", "0.00;(0.00)",
                             "[Red]0.0;[Blue]-0.0", "0\" kg\"", "@"})
        EXPECT_FALSE(NumberFormat::parse(code).mayShowDatesOrOwnDigits()) << code;
    // The answer is per format, not per value: 0.00;yyyy says true even though positive values
    // show plain digits.
    for (const char* code : {"m/d/yyyy", "0.00;yyyy", "0\"000\"", "[h]:mm"})
        EXPECT_TRUE(NumberFormat::parse(code).mayShowDatesOrOwnDigits()) << code;
}

TEST(DisplayMeaning, NoSectionNoMeaning)
{
    // 5 meets neither [<0] nor [<-5], so no section shows it and every field stays false; NaN gets
    // the same empty result.
    expectMeaning(5, "[<0]0;[<-5]0", {});
    expectMeaning(std::nan(""), "0.00;0.00", {});
}

// The stated way back: the shown number, scaled back and signed, is the value
// up to the shown precision.
TEST(DisplayMeaning, TheShownNumberLeadsBackToTheValue)
{
    const numfmt::NumberLocale locale;
    const struct {
        double value;
        const char* code;
        double precision;
    } cases[] = {
        {1234567890, "0.0,,", 1e5},        {-1234567890, "#,##0.00,,;#,##0.00,,", 1e4},
        {-3.14159, "0.00;0.00", 1e-2},     {2.5e9, "0,,,", 1e9},
        {-7654.321, "0.0;[Red]0.0", 1e-1}, {42.125, "General", 0},
        {-1234.5, "#,##0.0,;(0.0,)", 1e2},
    };
    for (const auto& c : cases) {
        const NumberFormat format = NumberFormat::parse(c.code);
        const std::string text = format.format(c.value);
        // The default locale must read back what format() wrote. For -1234.5 to pass, the (1.2)
        // written by (0.0,) has to come back as a minus.
        const auto shown = numfmt::parseTypedNumber(text, locale);
        ASSERT_TRUE(shown) << text;
        const DisplayMeaning m = format.meaningFor(c.value);
        // This undoes the display: negate if the sign was dropped, multiply by 1000 per scale, and
        // divide by 100 per percent. For -1234567890 with #,##0.00,,;#,##0.00,, the text is
        // 1,234.57, which leads back to -1234570000, within 1e4.
        const double back
            = (m.signDropped ? -*shown : *shown) * std::pow(1000.0, m.thousandsScale) / std::pow(100.0, m.percentScale);
        EXPECT_LE(std::fabs(back - c.value), c.precision) << c.value << " with " << c.code << " shows " << text;
    }
}

} // namespace
