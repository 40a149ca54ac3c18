#include "rounding/NumericText.h"

#include <gtest/gtest.h>

namespace quill {
namespace {

class NumericTextTest : public ::testing::Test {
protected:
    void TearDown() override { PinUserNumberLocale(std::nullopt); }
};

TEST_F(NumericTextTest, TestsTextInThePinnedLocale)
{
    PinUserNumberLocale(numfmt::NumberLocale{});
    EXPECT_TRUE(IsNumeric(QStringLiteral(" 1,234.5 ")));
    EXPECT_TRUE(IsNumeric(QStringLiteral("2.5")));
    EXPECT_TRUE(IsNumeric(std::string_view("-1.5E+3")));
    EXPECT_FALSE(IsNumeric(QStringLiteral("")));
    EXPECT_FALSE(IsNumeric(QStringLiteral("12%")));
    EXPECT_FALSE(IsNumeric(QStringLiteral("3/4")));

    PinUserNumberLocale(numfmt::NumberLocale{",", ".", "\xE2\x82\xAC"});
    EXPECT_TRUE(IsNumeric(QStringLiteral("1.234,5")));
    EXPECT_EQ(NumericValue(QStringLiteral("1.234,5 \u20AC")), 1234.5);
    EXPECT_FALSE(IsNumeric(QStringLiteral("1,234.5")));
}

TEST_F(NumericTextTest, ValueOfATextThatIsNoNumberIsAnError)
{
    PinUserNumberLocale(numfmt::NumberLocale{});
    EXPECT_EQ(NumericValue(QStringLiteral("2.5")), 2.5);
    EXPECT_THROW(NumericValue(QStringLiteral("two")), std::invalid_argument);
}

TEST_F(NumericTextTest, SystemLocaleGivesEverySeparator)
{
    const numfmt::NumberLocale system = SystemNumberLocale();
    EXPECT_FALSE(system.decimal.empty());
    EXPECT_FALSE(system.thousands.empty());
    EXPECT_FALSE(system.currency.empty());
    EXPECT_NE(system.decimal, system.thousands);
}

} // namespace
} // namespace quill
