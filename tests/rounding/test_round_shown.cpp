// The rule on one display, from the format code and the value as a back end
// knows them: which shown numbers stand for the value, and how a scaled or
// unsigned one is taken back into the value's scale and sign.

#include "host/embedded/EmbeddedHost.h"
#include "numfmt/NumberFormat.h"
#include "rounding/RoundShown.h"
#include "tests/common/MemoryHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace quill {
namespace {

class RoundShownTest : public ::testing::Test {
protected:
    // What the cell receives when it holds `value` under `code`; "(left)" when it stays.
    std::string rounded(const char* code, double value, double digits = 3)
    {
        const std::string shown = numfmt::formatNumber(value, code);
        const std::optional<CellRounding> result = RoundShown(service, code, value, shown, digits);
        return result ? result->text : "(left)";
    }

    host::EmbeddedHost service;
};

TEST_F(RoundShownTest, NumbersThatStandForThemselvesAreRoundedAsShown)
{
    EXPECT_EQ(rounded("General", 12345.678), "12300");
    EXPECT_EQ(rounded("0.00", 3.14159, 5), "3.1400");
    EXPECT_EQ(rounded("#,##0.00", -1234.5678), "-1230");
    EXPECT_EQ(rounded("$#,##0.00_);($#,##0.00)", -1234.5), "-1230");
    EXPECT_EQ(rounded("General", 123456789012.0), "123000000000"); // shown as 1.23457E+11
    EXPECT_EQ(rounded("0.00E+00", 123456, 2), "120000");
    EXPECT_EQ(rounded("# ?/?", 6.99, 2), "7.0"); // the closest fraction is a whole number
    EXPECT_EQ(rounded("0", 0.4), "0.00"); // what is shown is rounded, even 0
    // a text holds no number: it stands for itself
    EXPECT_EQ(RoundShown(service, "@", std::nullopt, "00123", 3)->text, "123");
    // no number shown at all
    EXPECT_EQ(rounded("0.0%", 0.125), "(left)");
    EXPECT_EQ(rounded("# ?/?", 6.9017), "(left)");
    EXPECT_EQ(rounded("[DBNum1][$-804]General", 12323), "(left)");
}

TEST_F(RoundShownTest, ScaledDisplaysAreRoundedInTheirScaleAndScaledBack)
{
    EXPECT_EQ(rounded("0.0,,", 1234567890), "1230000000"); // shows 1234.6
    EXPECT_EQ(rounded("0.0,,", 1234567890, 6), "1234600000");
    EXPECT_EQ(rounded("#,##0,", 1234567890), "1230000000"); // shows 1,234,568
    EXPECT_EQ(rounded("#,##0,", 1234567, 2), "1200000");
    EXPECT_EQ(rounded("0.000,", 500, 2), "500"); // shows 0.500
    EXPECT_EQ(rounded("0.000,", 1.5), "2.00"); // shows 0.002
    EXPECT_EQ(rounded("#,##0.0,,;(#,##0.0,,)", -1234567890), "-1230000000");
    const std::optional<CellRounding> result = RoundShown(service, "0.0,,", 1234567890, "1234.6", 3);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->shown, 1234.6); // counted in the display's scale
    EXPECT_EQ(result->rounded, 1230);
}

TEST_F(RoundShownTest, DisplaysWithoutTheSignKeepTheValuesSign)
{
    EXPECT_EQ(rounded("0.00;0.00", -3.14159), "-3.14");
    EXPECT_EQ(rounded("0.00;0.00", 3.14159), "3.14");
    EXPECT_EQ(rounded("#,##0.00;#,##0.00", -1234.567), "-1230");
    EXPECT_EQ(rounded("0.00;0.00;0.00", -2.71828, 2), "-2.7");
    EXPECT_EQ(rounded("0.00;[Red]0.00;\"zero\"", -2.71828, 2), "-2.7");
    EXPECT_EQ(rounded("[<=-25]General;General", -25.25), "-25.3");
    EXPECT_EQ(rounded("0.0,,;0.0,,", -1234567890), "-1230000000");
    EXPECT_EQ(rounded("0.00;0.00", -0.001), "0.00"); // nothing left to sign
}

TEST_F(RoundShownTest, DatesAndTimesStayWhateverTheyShow)
{
    for (const char* code :
         {"d", "dd", "m", "mm", "yy", "yyyy", "h", "hh", "s", "ss", "[h]", "[mm]", "[ss]", "d/m/yyyy"})
        EXPECT_EQ(rounded(code, 43900.5123), "(left)") << code;
    EXPECT_EQ(rounded("[h]", 1.5), "(left)"); // 36 hours
    EXPECT_EQ(rounded("0.00;yyyy", -43900.5), "(left)"); // the section that shows the value decides
    EXPECT_EQ(rounded("0.00;yyyy", 3.14159), "3.14");
}

TEST_F(RoundShownTest, DigitsOfTheFormatsOwnLeaveTheCell)
{
    EXPECT_EQ(rounded("0\"000\"", 5), "(left)");
    EXPECT_EQ(rounded("\"1\"0", 5), "(left)");
    EXPECT_EQ(rounded("0\\0", 5), "(left)");
    EXPECT_EQ(rounded("0\" kg\"", 5), "(left)"); // no number shown
    EXPECT_EQ(rounded("\"-\"0.00", 3.14159), "(left)"); // a positive value shown negative
}

// A code numfmt cannot read tells nothing; the shown number is still compared with the value.
TEST_F(RoundShownTest, WithoutAMeaningTheValueStillGuardsTheCell)
{
    const char* unreadable = "0.0[";
    EXPECT_EQ(RoundShown(service, unreadable, 43900, "15", 3), std::nullopt); // a day of a date
    EXPECT_EQ(RoundShown(service, unreadable, -3.14159, "3.14", 3), std::nullopt);
    EXPECT_EQ(RoundShown(service, unreadable, 1234567890, "1234.6", 3), std::nullopt);
    EXPECT_EQ(RoundShown(service, unreadable, 3.14159, "3.14", 3)->text, "3.14");
    EXPECT_EQ(RoundShown(service, unreadable, 123456789012.0, "1.23457E+11", 3)->text, "123000000000");
}

TEST(RoundShownLocale, ShownTextsAreReadInTheServicesLocale)
{
    const numfmt::NumberLocale german{",", ".", "€"};
    test::MemoryHost service(german);
    const numfmt::FormatOptions options{numfmt::DateSystem::Date1900, &german};
    const auto rounded = [&](const char* code, double value) {
        const std::string shown = numfmt::formatNumber(value, code, options);
        const std::optional<CellRounding> result = RoundShown(service, code, value, shown, 3);
        return result ? result->text : "(left)";
    };
    EXPECT_EQ(rounded("0.0,,", 1234567890), "1230000000"); // shows 1234,6
    EXPECT_EQ(rounded("0.00;0.00", -3.14159), "-3,14");
    EXPECT_EQ(rounded("#,##0.00", 1234.5678), "1230");
}

// A number the formatter read from its own text rounds exactly as the text read
// here does: same text, same numbers, same cells left.
TEST_F(RoundShownTest, TheFormattersShownNumberRoundsAsTheTextDoes)
{
    std::vector<double> values{0.0, -0.0, 9.996, -9.996, 0.5, 2.5, 123456789012.0, 99999999999.5, 1e-5, -1e15, 5e-324};
    std::mt19937_64 random(20261208);
    std::uniform_int_distribution<int> exponent(-14, 14);
    std::uniform_real_distribution<double> unit(-10, 10);
    for (int i = 0; i < 3000; ++i)
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    const auto outcome = [&](const numfmt::ShownValue& cell) {
        const std::optional<CellRounding> result = RoundShown(service, cell, 3);
        if (!result)
            return std::string("(left)");
        return result->text + " " + std::to_string(result->shown) + " " + std::to_string(result->rounded);
    };
    for (const char* code : {"General", "0", "0.00", ".000E+000", "0.000000"}) {
        const numfmt::NumberFormat format = numfmt::NumberFormat::parse(code);
        for (const double value : values) {
            numfmt::ShownValue cell = format.show(value);
            ASSERT_TRUE(cell.shownNumber) << value << " with " << code;
            const std::string told = outcome(cell);
            cell.shownNumber.reset();
            ASSERT_EQ(told, outcome(cell)) << value << " with " << code;
        }
    }
}

} // namespace
} // namespace quill
