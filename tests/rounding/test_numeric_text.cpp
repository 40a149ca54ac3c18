/*
 * Checks IsNumeric and NumericValue, which read text as a number under a NumberLocale's decimal,
 * thousands and currency marks. It also checks SystemNumberLocale, which must fill all three
 * marks, with a decimal mark that differs from the thousands mark.
 */
#include "rounding/NumericText.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

const numfmt::NumberLocale kEnglish{};
// Comma as the decimal mark, period for thousands, and a currency mark.
const numfmt::NumberLocale kCommaDecimal{",", ".", "\xE2\x82\xAC"};

TEST(NumericText, TestsTextInTheGivenLocale)
{
    EXPECT_TRUE(IsNumeric(" 1,234.5 ", kEnglish));
    EXPECT_TRUE(IsNumeric("2.5", kEnglish));
    EXPECT_TRUE(IsNumeric("-1.5E+3", kEnglish));
    EXPECT_FALSE(IsNumeric("", kEnglish));
    // Percentages and fractions are not numeric.
    EXPECT_FALSE(IsNumeric("12%", kEnglish));
    EXPECT_FALSE(IsNumeric("3/4", kEnglish));

    EXPECT_TRUE(IsNumeric("1.234,5", kCommaDecimal));
    EXPECT_EQ(NumericValue("1.234,5 \xE2\x82\xAC", kCommaDecimal), 1234.5);
    // Under the comma-decimal locale, English grouping is rejected.
    EXPECT_FALSE(IsNumeric("1,234.5", kCommaDecimal));
}

TEST(NumericText, ValueOfATextThatIsNoNumberIsAnError)
{
    EXPECT_EQ(NumericValue("2.5", kEnglish), 2.5);
    EXPECT_THROW(NumericValue("two", kEnglish), std::invalid_argument);
}

TEST(NumericText, SystemLocaleGivesEverySeparator)
{
    const numfmt::NumberLocale system = SystemNumberLocale();
    EXPECT_FALSE(system.decimal.empty());
    EXPECT_FALSE(system.thousands.empty());
    EXPECT_FALSE(system.currency.empty());
    EXPECT_NE(system.decimal, system.thousands);
}

} // namespace
} // namespace quill
