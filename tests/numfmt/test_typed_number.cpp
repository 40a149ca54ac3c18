/*
 * Checks that numfmt::parseTypedNumber turns a cell's typed text into a double under a
 * NumberLocale, or returns an empty optional when the text is not a plain number. The typed helper
 * reads with the English locale unless given another. The tests pin exact values for grouped,
 * signed, parenthesised and currency forms, for the exponent form the formatter writes, for
 * cutting to fifteen digits and for the range limits. Two randomised tests then check that the
 * quick path for plain decimals rounds exactly as the library conversion does, and exactly as the
 * general path does when blanks are added around the same text.
 */
#include "numfmt/TypedNumber.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

const numfmt::NumberLocale kEnglish{};
// As the separator tests show, this locale reads a comma as the decimal mark and a dot as the
// grouping mark, and accepts its third string as a currency symbol in place of the dollar.
const numfmt::NumberLocale kGerman{",", ".", "\xE2\x82\xAC"};

std::optional<double> typed(const std::string& text, const numfmt::NumberLocale& locale = kEnglish)
{
    return numfmt::parseTypedNumber(text, locale);
}

TEST(TypedNumber, ReadsPlainAndGroupedNumbers)
{
    // Grouping marks must sit every three digits before the decimal mark, and leading zeros, a
    // bare leading or trailing point and surrounding blanks or tabs are all accepted.
    EXPECT_EQ(typed("12345.678"), 12345.678);
    EXPECT_EQ(typed("12,345.68"), 12345.68);
    EXPECT_EQ(typed("1,234,567"), 1234567.0);
    EXPECT_EQ(typed("00123"), 123.0);
    EXPECT_EQ(typed(".5"), 0.5);
    EXPECT_EQ(typed("5."), 5.0);
    EXPECT_EQ(typed("  42\t"), 42.0);
    EXPECT_EQ(typed("0.0012345"), 0.0012345);
}

TEST(TypedNumber, ReadsExponentsAsTheFormatterWritesThem)
{
    // The exponent may carry a sign and leading zeros, and the mantissa may have no whole digits,
    // so ".123E+005" is 0.123 × 10^5 = 12300.
    EXPECT_EQ(typed(".123E+005"), 12300.0);
    EXPECT_EQ(typed("-.3E+001"), -3.0);
    EXPECT_EQ(typed(".123E-002"), 0.00123);
    EXPECT_EQ(typed("1e5"), 100000.0);
    EXPECT_EQ(typed("1.5E3"), 1500.0);
}

TEST(TypedNumber, ReadsSignsParenthesesAndCurrency)
{
    // A sign may lead or trail, parentheses mean negative, and the currency symbol may stand
    // before or after the number or on either side of a sign or an opening parenthesis.
    EXPECT_EQ(typed("-2.5"), -2.5);
    EXPECT_EQ(typed("+2.5"), 2.5);
    EXPECT_EQ(typed("2.5-"), -2.5);
    EXPECT_EQ(typed("(1,234.00)"), -1234.0);
    EXPECT_EQ(typed("$1,234.00"), 1234.0);
    EXPECT_EQ(typed("-$5"), -5.0);
    EXPECT_EQ(typed("$-5"), -5.0);
    EXPECT_EQ(typed("($5.00)"), -5.0);
    EXPECT_EQ(typed(" $(5.00) "), -5.0);
    EXPECT_EQ(typed("5$"), 5.0);
    // The minus is dropped for zero, so "-0" reads as positive zero and signbit is false.
    EXPECT_EQ(typed("-0"), 0.0);
    EXPECT_FALSE(std::signbit(*typed("-0")));
}

TEST(TypedNumber, RefusesWhatIsNotAPlainNumber)
{
    // Refused texts include percentages, dates, times, fractions, booleans, error values,
    // incomplete exponents, doubled or nested signs, unbalanced parentheses, a second currency
    // symbol, misplaced grouping marks, hex forms, inf and nan, inner blanks, fractional exponents
    // and a currency symbol the English locale does not use.
    for (const char* text : {"",        "   ",  "5%",   "1/2/2020", "12:30",  "1 1/2", "TRUE",      "FALSE", "#N/A",
                             "#DIV/0!", "abc",  "1E",   "1E+",      "E5",     "--5",   "-5-",       "(-5)",  "(5",
                             "5)",      "$5$",  "1,23", "12,34.5",  "1,,234", ",123",  "1234,567",  "1.2.3", ".",
                             "-",       "&H10", "0x10", "inf",      "nan",    "1 2",   "1,234.5,6", "1e5.5", "€5"})
        EXPECT_FALSE(typed(text).has_value()) << '"' << text << '"';
}

TEST(TypedNumber, KeepsFifteenDigitsAndTheSpreadsheetsRange)
{
    // Digits past the fifteenth are cut, not rounded: 123456789012345|67 keeps 123456789012345 and
    // pads with zeros, although a 6 follows the cut.
    EXPECT_EQ(typed("12345678901234567"), 12345678901234500.0);
    EXPECT_EQ(typed("0.1234567890123456789"), 0.123456789012345);
    EXPECT_EQ(typed("9.99999999999999E+307"), 9.99999999999999e307);
    // The largest accepted value is just below 1E308, so 1E308 itself and an exponent too long for
    // any integer are refused rather than read as infinity.
    EXPECT_FALSE(typed("1E308").has_value());
    EXPECT_FALSE(typed("1E99999999999999999999").has_value());
    // Values too small to hold read as zero instead of being refused, and a zero mantissa stays
    // zero whatever its exponent.
    EXPECT_EQ(typed("1E-400"), 0.0);
    EXPECT_EQ(typed("0E999999"), 0.0);
}

TEST(TypedNumber, AgreesWithTheLibraryConversionOnFifteenDigitTexts)
{
    // The quick path (15 digits, small powers of ten) must round exactly as the general one.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-40, 40);
    for (int i = 0; i < 100000; ++i) {
        // Mantissas between 1 and 10 scaled by 10^-40 to 10^40 keep the powers of ten within the
        // small range the comment names.
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        char buffer[64];
        // Scientific form with 14 decimals gives exactly fifteen significant digits, and
        // from_chars yields the correctly rounded double to compare against.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14).ptr;
        double expected = 0;
        std::from_chars(buffer, end, expected);
        ASSERT_EQ(typed(std::string(buffer, end)), expected) << std::string(buffer, end);
        const auto fixed = std::to_chars(buffer, buffer + sizeof buffer, expected, std::chars_format::fixed).ptr;
        // Only fixed texts shorter than 17 characters are tried, which leaves out the long zero
        // runs that large or small exponents produce in fixed form.
        if (fixed - buffer < 17) {
            ASSERT_EQ(typed(std::string(buffer, fixed)), expected) << std::string(buffer, fixed);
        }
    }
}

// Plain decimals are read by a short path; blanks around the same text send it the
// general way, which must read it alike.
TEST(TypedNumber, PlainDecimalsReadAsTheGeneralWayReadsThem)
{
    // These fixed cases cover zero and its sign, leading and trailing zeros, and texts far beyond
    // fifteen digits or beyond the range at either end.
    std::vector<std::string> texts{"0",
                                   "-0",
                                   "00012",
                                   "1.000",
                                   "-0.00123",
                                   "12300",
                                   "9.99999999999999",
                                   "123456789012345678901234567890",
                                   "0.000000000000000000000000001234",
                                   std::string(320, '9'),
                                   "1" + std::string(308, '0'),
                                   "0." + std::string(330, '0') + "1"};
    std::mt19937_64 random(20261208);
    std::uniform_int_distribution<int> length(1, 24);
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < 4000; ++i) {
        // Odd i gives a minus sign, and a fraction is added whenever i is not a multiple of 3.
        std::string text = i % 2 ? "-" : "";
        for (int n = length(random); n > 0; --n)
            text += static_cast<char>('0' + digit(random));
        if (i % 3) {
            text += '.';
            // When i is a multiple of 7 the count drops by 24, leaving at most zero digits, so the
            // text ends in a bare point such as "123.".
            for (int n = length(random) - (i % 7 == 0 ? 24 : 0); n > 0; --n)
                text += static_cast<char>('0' + digit(random));
        }
        if (i % 5 == 0)
            text += std::string(i % 2 ? "E" : "e") + (i % 4 ? "+" : "-") + std::to_string(length(random) * 17);
        texts.push_back(text);
        // The mantissa pattern's form: no whole digits.
        if (i % 11 == 0)
            texts.push_back((i % 2 ? "-." : ".") + std::to_string(random() % 100000) + "E-0" + std::to_string(i % 90));
    }
    std::size_t read = 0;
    for (const std::string& text : texts) {
        const auto plain = typed(text);
        read += plain.has_value();
        // An empty optional on one side must match an empty one on the other, so refusals are
        // compared as strictly as values.
        EXPECT_EQ(plain, typed(" " + text + " ")) << text;
        std::string german = text;
        // Swapping each point for a comma gives the same number under the German locale; the
        // generated texts contain no grouping marks, so nothing else changes.
        std::replace(german.begin(), german.end(), '.', ',');
        EXPECT_EQ(typed(german, kGerman), plain) << german;
        EXPECT_EQ(typed(" " + german, kGerman), plain) << german;
    }
    EXPECT_GT(read, texts.size() * 9 / 10); // beyond the range only where an exponent is large
    // Almost plain: the general way reads or refuses them as before.
    EXPECT_EQ(typed(".123E+005"), 12300.0);
    EXPECT_FALSE(typed("1E").has_value());
    EXPECT_FALSE(typed("1E+").has_value());
    EXPECT_FALSE(typed(".E1").has_value());
    EXPECT_EQ(typed("1."), 1.0);
    EXPECT_EQ(typed(".5"), 0.5);
    EXPECT_EQ(typed("-.5"), -0.5);
    EXPECT_FALSE(typed("-").has_value());
    EXPECT_FALSE(typed("1.2.3").has_value());
    // Under the German locale a dot is a grouping mark, so a short plain-looking text must not be
    // taken as a decimal.
    EXPECT_EQ(typed("1.234", kGerman), 1234.0);
}

TEST(TypedNumber, FollowsTheLocalesSeparators)
{
    EXPECT_EQ(typed("1.234,5", kGerman), 1234.5);
    EXPECT_EQ(typed("-1,5E+003", kGerman), -1500.0);
    EXPECT_EQ(typed("5 \xE2\x82\xAC", kGerman), 5.0);
    // English grouping is refused under the German locale, because the dot there groups and a
    // comma after the group ends the whole part.
    EXPECT_FALSE(typed("1,234.5", kGerman).has_value());
    EXPECT_FALSE(typed("$5", kGerman).has_value());
}

} // namespace
