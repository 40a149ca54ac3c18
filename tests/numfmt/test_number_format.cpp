// The number-format engine: the two pattern forms the rounding relies on,
// General, sections and literals, dates in both date systems, locales,
// malformed codes and the per-workbook cache. The shared case tables are
// checked in test_number_format_oracle.cpp.

#include "numfmt/NumberFormat.h"
#include "numfmt/TypedNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using numfmt::DateSystem;
using numfmt::FormatCache;
using numfmt::FormatError;
using numfmt::formatNumber;
using numfmt::FormatOptions;
using numfmt::NumberFormat;
using numfmt::NumberLocale;

struct Case {
    double value;
    const char* code;
    const char* expected;
};

void expectAll(std::initializer_list<Case> cases, const FormatOptions& options = {})
{
    for (const Case& c : cases)
        EXPECT_EQ(formatNumber(c.value, c.code, options), c.expected) << c.value << " with " << c.code;
}

TEST(NumberFormat, MantissaPatternRoundsHalfAwayFromZeroOnFifteenDigits)
{
    expectAll({
        {12345.678, ".000E+000", ".123E+005"},
        {0.0012345, ".000E+000", ".123E-002"},
        {9.996, ".000E+000", ".100E+002"}, // the carry moves the exponent
        {999.7, ".000E+000", ".100E+004"},
        {1.2, ".000E+000", ".120E+001"},
        {123, ".00000E+000", ".12300E+003"},
        {-2.5, ".0E+000", "-.3E+001"},
        {0.25, ".0E+000", ".3E+000"},
        {0, ".00E+000", ".00E+000"},
        {1234.5, ".00E+000", ".12E+004"},
        {1.005, ".000E+000", ".101E+001"}, // 1.00499999999999989... shows as 1.005
        {0.1 + 0.2, ".0000000000000000E+000", ".3000000000000000E+000"},
        {1e-300, ".000E+000", ".100E-299"},
        {-1.5e300, ".00E+000", "-.15E+301"},
        {575373952098721.5, ".000000000000000E+000", ".575373952098721E+015"}, // an exact tie at digit 16 stays
    });
}

TEST(NumberFormat, DecimalPatternShowsEveryDigitAsked)
{
    expectAll({
        {12300, "0", "12300"},
        {0.00123, "0.00000", "0.00123"},
        {10, "0.0", "10.0"},
        {1.2, "0.00", "1.20"},
        {-3, "0", "-3"},
        {0.25, "0.0", "0.3"},
        {-0.25, "0.0", "-0.3"},
        {1.005, "0.00", "1.01"},
        {-0.001, "0.00", "0.00"}, // no sign on a number that shows as zero
        {0, "0.0", "0.0"},
        {1e20, "0", "100000000000000000000"},
        {123456789012345678.0, "0", "123456789012346000"}, // beyond 15 digits the spreadsheet shows zeros
        {0.000012, "0.000000000000", "0.000012000000"},
    });
}

// Values for the plain layouts, from the edges of rounding and of the range.
std::vector<double> plainLayoutValues()
{
    std::vector<double> values{0.0,
                               -0.0,
                               0.5,
                               -0.5,
                               0.25,
                               -0.25,
                               2.5,
                               9.995,
                               9.996,
                               -9.996,
                               999.95,
                               0.04999,
                               0.05,
                               1e15,
                               1e15 + 1,
                               123456789012345678.0,
                               1e22,
                               1e300,
                               -1e300,
                               5e-324,
                               -5e-324,
                               2.2250738585072014e-308,
                               0.1 + 0.2,
                               9.9999999999999995,
                               99999.999999999999,
                               1e-5,
                               -1e-7,
                               std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::denorm_min() * 7};
    std::mt19937_64 random(20261208);
    std::uniform_int_distribution<int> exponent(-320, 300);
    std::uniform_int_distribution<int> places(0, 8);
    std::uniform_int_distribution<long long> mantissa(0, 99999999);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 3000; ++i) {
        // Short decimals (ties among them), any magnitude, and any bit pattern that is finite.
        const double shortDecimal = static_cast<double>(mantissa(random)) / std::pow(10.0, places(random));
        values.push_back(i % 2 ? shortDecimal : -shortDecimal);
        values.push_back((i % 3 ? 1 : -1) * static_cast<double>(mantissa(random) | 1)
                         * std::pow(10.0, exponent(random)));
        double any = 0;
        const std::uint64_t pattern = bits(random);
        std::memcpy(&any, &pattern, sizeof any);
        if (std::isfinite(any))
            values.push_back(any);
    }
    return values;
}

const char* const kPlainCodes[] = {"General",     "0",
                                   "0.0",         "0.00",
                                   "0.00000",     "0.000000000000000000",
                                   ".0E+000",     ".000E+000",
                                   ".00000E+000", ".0000000000000000E+000"};

// "0.00" and ".000E+000" are shown by a short path of their own; a colour
// changes nothing in the text and sends the same code the general way.
TEST(NumberFormat, PlainLayoutsShowWhatTheGeneralRendererShows)
{
    const std::vector<double> values = plainLayoutValues();
    NumberLocale comma;
    comma.decimal = ",";
    comma.thousands = ".";
    for (const char* code : kPlainCodes) {
        const NumberFormat plain = NumberFormat::parse(code);
        const NumberFormat general = NumberFormat::parse(std::string("[Black]") + code);
        for (const NumberLocale& locale : {NumberLocale{}, comma}) {
            const FormatOptions options{DateSystem::Date1900, &locale};
            for (const double value : values)
                ASSERT_EQ(plain.format(value, options), general.format(value, options))
                    << std::setprecision(17) << value << " with " << code << " and the decimal " << locale.decimal;
        }
    }
    // Codes that only look plain go the general way.
    expectAll(
        {{-1.5, "0.", "-2."}, {1.5, "00.0", "01.5"}, {1234.5, ".0E+00", ".1E+04"}, {0.5, "0.0e+000", "5.0e-001"}});
}

// The number a plain layout shows, worked out without its text, is the one the
// text reads back as, to the bit (a zero shown reads as +0); where the reader
// refuses the text (a magnitude past the largest typed number) there is none.
TEST(NumberFormat, PlainLayoutsTellTheNumberTheirTextReadsAs)
{
    const std::vector<double> values = plainLayoutValues();
    NumberLocale comma;
    comma.decimal = ",";
    comma.thousands = ".";
    const auto bitsOf = [](double x) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &x, sizeof bits);
        return bits;
    };
    for (const char* code : kPlainCodes) {
        const NumberFormat format = NumberFormat::parse(code);
        for (const NumberLocale& locale : {NumberLocale{}, comma}) {
            const FormatOptions options{DateSystem::Date1900, &locale};
            for (const double value : values) {
                const std::string text = format.format(value, options);
                const std::optional<double> read = numfmt::parseTypedNumber(text, locale);
                const std::optional<double> shown = format.shownNumber(value, options);
                ASSERT_EQ(shown.has_value(), read.has_value()) << std::setprecision(17) << value << " as " << text;
                // The same in one go with the text.
                const numfmt::ShownValue both = format.show(value, options);
                ASSERT_EQ(both.text, text);
                ASSERT_EQ(both.shownNumber.has_value(), shown.has_value());
                if (shown) {
                    ASSERT_EQ(bitsOf(*both.shownNumber), bitsOf(*shown));
                }
                if (shown) {
                    ASSERT_EQ(bitsOf(*shown), bitsOf(*read))
                        << std::setprecision(17) << value << " as " << text << ": " << *shown << " against " << *read;
                }
            }
        }
    }
    // Other codes, and a separator the text could be read otherwise with, leave it to the text.
    NumberLocale longPoint;
    longPoint.decimal = "<>";
    const FormatOptions odd{DateSystem::Date1900, &longPoint};
    for (const char* code : {"general", "[Black]0.00", "#,##0.00", "0.0%", "0.00E+00", "m/d/yyyy"})
        EXPECT_FALSE(NumberFormat::parse(code).shownNumber(1234.5678)) << code;
    EXPECT_FALSE(NumberFormat::parse("0.00").shownNumber(1234.5678, odd));
    EXPECT_FALSE(NumberFormat::parse("0.00").shownNumber(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(NumberFormat::parse(".000E+000").shownNumber(-9.996), -10.0);
}

TEST(NumberFormat, GeneralFitsElevenCharacters)
{
    expectAll({
        {0, "General", "0"},
        {1234567, "General", "1234567"},
        {12345678901, "General", "12345678901"},
        {123456789012, "General", "1.23457E+11"},
        {1.0 / 3, "General", "0.333333333"},
        {-1.0 / 3, "General", "-0.333333333"},
        {0.1 + 0.2, "General", "0.3"},
        {3.14159265358979, "General", "3.141592654"},
        {0.000012345, "General", "0.000012345"},
        {0.00001234567, "General", "1.23457E-05"},
        {1e20, "General", "1E+20"},
        {1e-20, "General", "1E-20"},
        {99999999999.6, "General", "1E+11"},
    });
}

TEST(NumberFormat, DigitPlaceholdersSeparatorsAndScaling)
{
    expectAll({
        {1234.5, "#,##0.00", "1,234.50"},
        {-1234.5, "#,##0.00", "-1,234.50"},
        {1234567, "#,##0,", "1,235"},
        {1234567890, "0.0,,", "1234.6"},
        {0.123, "0.0%", "12.3%"},
        {0.5, "#.##", ".5"},
        {5, "#.##", "5."},
        {5, "000", "005"},
        {5.5, "??.??", " 5.5 "},
        {123456789, "000-00-0000", "123-45-6789"},
        {12345, "000-00-0000", "000-01-2345"},
        {12345.678, "0.00E+00", "1.23E+04"},
        {12345.678, "##0.0E+0", "12.3E+3"},
        {0.0001, "0.0e-00", "1.0e-04"},
    });
}

TEST(NumberFormat, CommaGroupsBetweenDigitsAndScalesAfterThem)
{
    expectAll({
        {1234567.891, "#,##0", "1,234,568"},
        {1234567.891, "0,", "1235"},
        {1234567.891, "0.0,", "1234.6"},
        {1234567.891, "#,##0.00,,", "1.23"},
        {1234567.891, "0\\,000", "1234,568"}, // an escaped comma is a literal
        {-999, "#,##0,", "-1"},
        {400, "0,", "0"},
    });
}

TEST(NumberFormat, ConditionalSectionsTakeTheirOwnSign)
{
    // the second section takes what the first refuses; it shows a sign when it can receive negatives
    expectAll({
        {5, "[<10]\\s0;0", "s5"},
        {-5, "[<10]\\s0;0", "-s5"}, // [<10] takes positives too, so it writes the sign
        {-5, "[<0]\\s0;0", "s5"}, // a section only for negatives leaves the sign to the code
        {50, "[<10]\\s0;0", "50"},
        {-5, "[>10]\\b0;0", "-5"},
        {5, "[=5]\\f\\i\\v\\e;0.0", "five"},
        {6, "[=5]\\f\\i\\v\\e;0.0", "6.0"},
        {-20, "[>=100]0;[<=-10]\\n0;0.0", "n20"},
    });
    EXPECT_EQ(formatNumber(-5, "[>0]0;[>10]0"), "######"); // no section takes it
}

TEST(NumberFormat, SectionsConditionsAndLiterals)
{
    const char* fourSections = "0.00;[Red](0.00);\"zero\";\"<\"@\">\"";
    expectAll({
        {5, fourSections, "5.00"},
        {-5, fourSections, "(5.00)"},
        {0, fourSections, "zero"},
        {150, "[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", "big 150"},
        {-3, "[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", "neg 3"},
        {7, "[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", "small 7"},
        {-5, "0;0", "5"},
        {5, "[Color10]0 \\k\\g", "5 kg"},
        {5, "_(0_)", " 5 "},
        {5, "**0", "5"},
        {1234.5, "[$\xE2\x82\xAC-407] #,##0.00", "\xE2\x82\xAC 1,234.50"},
        {1234, "[$-409]#,##0", "1,234"},
    });
    const NumberFormat nf = NumberFormat::parse(fourSections);
    EXPECT_EQ(nf.formatText("abc"), "<abc>");
    EXPECT_EQ(NumberFormat::parse("0.00").formatText("abc"), "abc");
    EXPECT_EQ(NumberFormat::parse("0;0;0;\"text\"").formatText("abc"), "text");
}

TEST(NumberFormat, Fractions)
{
    expectAll({
        {3.14159, "# ?/?", "3 1/7"},
        {0.5, "?/8", "4/8"},
        {1.75, "# ?/4", "1 3/4"},
        {2, "# ?/?", "2    "},
        {0.3333, "# ?\?/??", "  1/3 "},
        {12345678.97, "# ?/?", "12345679    "}, // rounds up to a whole number
        {7.98791934553027, "# ?\?/??", "7 82/83"}, // the whole part is not rounded up under the fraction
        {-3092.98935, "# ?\?/??", "-3092 93/94"},
        {4500562979579088.0, "?/?", "4500562979579090/1"}, // 15 significant digits, as everywhere
        // the closest fraction within the digits, though no convergent of the value
        {6.9017, "# ?/?", "6 8/9"},
        {-6.9017, "# ?/?", "-6 8/9"},
        {12.3, "# ?/?", "12 2/7"},
        {-123.456, "# ?\?/??", "-123 31/68"},
        {1234.567, "# ?\?\?/???", "1234 512/903"},
        {6.99, "# ?/?", "7    "}, // closest is the whole number
        // without a whole part the fraction takes the whole value
        {3.01, "?/?", "3/1"},
        {-3.01, "?/?", "-3/1"},
        {-123.456, "?\?/??", "-8395/68"},
        {0.07, "?/4", "0/4"},
        {0, "?/4", "0/4"},
        {0.07, "0/4", "0/4"},
        // far below the smallest fraction there is
        {1e-20, "# ?/?", "0    "},
        {1e-300, "?/?", "0/1"},
    });
}

// Digits of another script: never a number that reads back as one.
TEST(NumberFormat, NativeNumerals)
{
    expectAll({
        {12323, "[DBNum1][$-804]General", "一万二千三百二十三"},
        {1000010, "[DBNum1][$-804]0", "一百万〇一十"}, // one zero for a gap
        {101000, "[DBNum1][$-804]0", "一十万一千"}, // none for the zeros that end a group
        {100010000, "[DBNum1][$-804]0", "一亿〇一万"},
        {12323, "[DBNum1][$-804]#,##0.00", "一万二千三百二十三.〇〇"}, // no grouping among units
        {-123.45, "[DBNum1][$-804]General", "-一百二十三.四五"},
        {0, "[DBNum1][$-804]0", "〇"},
        {12323, "[DBNum2][$-804]General", "壹万贰仟叁佰贰拾叁"},
        {105, "[DBNum2][$-404]0", "壹佰零伍"},
        {12323, "[DBNum3][$-804]0", "１２３２３"},
        {105, "[$-411][DBNum1]0", "百五"}, // Japanese: no one before ten or hundred, no zeros
        {1010, "[DBNum1][$-411]0", "一千十"},
        {12323, "[DBNum2][$-411]0", "壱萬弐阡参百弐拾参"},
        {105, "[DBNum1][$-412]0", "一百五"},
        {12323, "[DBNum3][$-412]0", "１만２천３백２십３"},
        {12323, "[DBNum4][$-412]0", "일만이천삼백이십삼"},
        {12323, "[NatNum1][$-804]0", "一二三二三"},
        {12323, "[DBNum1][$-zh-TW]0", "一萬二千三百二十三"},
        // dates: years digit by digit, months and days counted
        {43830.99027, "[DBNum1][$-804]yyyy\"年\"m\"月\"d\"日\" hh:mm", "二〇一九年十二月三十一日 二三:四五"},
        // literals stay as written; other languages keep ASCII digits
        {15, "[DBNum1][$-804]0\"0\"", "一十五0"},
        {12323, "[DBNum1]0", "12323"},
        {12323, "[DBNum1][$-409]0", "12323"},
        {12323, "[DBNum4][$-804]0", "12323"},
        // a locale tag's numeral byte: digits of the script it names, one by one
        {1234.5, "[$-2000401]#,##0.0", "١,٢٣٤.٥"},
        {123, "[$-3000401]0", "۱۲۳"},
        {43900, "[$-D00041E]yyyy", "๒๐๒๐"},
        {12323, "[$-1E000000]0", "一二三二三"},
        {12323, "[$-1000409]0", "12323"}, // 01: ASCII digits
    });
}

TEST(NumberFormat, DatesAndTimesIn1900System)
{
    expectAll({
        {44197, "m/d/yyyy", "1/1/2021"},
        {44197.75, "m/d/yyyy h:mm", "1/1/2021 18:00"},
        {60, "yyyy-mm-dd", "1900-02-29"}, // the fictitious leap day
        {61, "yyyy-mm-dd", "1900-03-01"},
        {0, "yyyy-mm-dd", "1900-01-00"},
        {44197, "dddd, mmmm d, yy", "Friday, January 1, 21"},
        {44197, "ddd mmm mmmmm", "Fri Jan J"},
        {0.5, "h:mm AM/PM", "12:00 PM"},
        {0.25, "h A/P", "6 A"},
        {0.75, "h:mm a/p", "6:00 p"},
        {0.5, "hh:mm:ss am/pm", "12:00:00 PM"},
        {1.5, "[h]:mm:ss", "36:00:00"},
        {0.0416666666666667, "[m]", "60"},
        {-1.5, "[h]", "-36"}, // a negative duration keeps its full magnitude
        {0.5 + 1.234 / 86400, "hh:mm:ss.000", "12:00:01.234"},
        {0.99999999, "hh:mm:ss", "00:00:00"}, // rounds into the next day
        {-1, "m/d/yyyy", "######"},
        {2958466, "m/d/yyyy", "######"},
    });
}

TEST(NumberFormat, DatesIn1904System)
{
    FormatOptions options;
    options.dateSystem = DateSystem::Date1904;
    expectAll(
        {
            {0, "yyyy-mm-dd dddd", "1904-01-01 Friday"},
            {42735, "m/d/yyyy", "1/1/2021"},
            {1.5, "[h]", "36"},
        },
        options);
}

TEST(NumberFormat, LocaleSeparators)
{
    const NumberLocale german{",", ".", "\xE2\x82\xAC"};
    FormatOptions options;
    options.locale = &german;
    expectAll(
        {
            {1234.5, "#,##0.00", "1.234,50"},
            {12345.678, ".000E+000", ",123E+005"},
            {3.5, "General", "3,5"},
            {0.5, "0.0%", "50,0%"},
        },
        options);
}

TEST(NumberFormat, BuiltinIds)
{
    EXPECT_EQ(numfmt::builtinFormatCode(0), "General");
    EXPECT_EQ(numfmt::builtinFormatCode(14), "m/d/yyyy");
    EXPECT_EQ(numfmt::builtinFormatCode(49), "@");
    EXPECT_TRUE(numfmt::builtinFormatCode(24).empty());
    EXPECT_TRUE(numfmt::builtinFormatCode(50).empty());
    EXPECT_TRUE(numfmt::builtinFormatCode(-1).empty());
    for (int id = 0; id < 50; ++id) {
        const auto code = numfmt::builtinFormatCode(id);
        if (!code.empty()) {
            EXPECT_NO_THROW(NumberFormat::parse(code)) << "id " << id;
        }
    }
    EXPECT_EQ(formatNumber(-1234, numfmt::builtinFormatCode(5)), "($1,234)");
    EXPECT_EQ(formatNumber(0, numfmt::builtinFormatCode(44)), " $-   "); // the fill (*) adds nothing in a wide column
    EXPECT_EQ(formatNumber(1, numfmt::builtinFormatCode(44)), " $1.00 ");
}

TEST(NumberFormat, IsDateTime)
{
    for (const char* code : {"m/d/yyyy", "[h]:mm", "h:mm AM/PM", "0.00;mmm", "ss.00", "[$-409]dddd"})
        EXPECT_TRUE(NumberFormat::parse(code).isDateTime()) << code;
    for (const char* code : {"0.00", "General", "\"d\"0", "[Red]0", "@", "\\h0", "#,##0 \"m\""})
        EXPECT_FALSE(NumberFormat::parse(code).isDateTime()) << code;
}

TEST(NumberFormat, MalformedCodesThrowWithTheCode)
{
    for (const char* code : {"\"open", "0E", "0E+", "E+0", "[Blue", "0;0;0;0;0", "[h] 0", "yyyy 0", "0/", "#,##0/0",
                             "0.0E+0/2", "[<1]0;[<2]0;[<3]0", "0;0;0;0.0", "[Q]0", "[NatNum13]0", "N", "mm%"}) {
        try {
            NumberFormat::parse(code);
            ADD_FAILURE() << "accepted " << code;
        } catch (const FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(code), std::string::npos) << e.what();
        }
    }
}

TEST(NumberFormat, OddCodesParseOrFailCleanly)
{
    // found by fuzzing: a group separator right before fraction digits
    for (const char* code :
         {"#._0,##,.0", "*&#,##2_($$* !,##1200_);_00_);#._0,##,.0);_($", "0.,#", "[h].0.0", ".", ",", "E+0"}) {
        try {
            (void)NumberFormat::parse(code).format(-1234.5678);
        } catch (const FormatError&) {
        }
    }
}

TEST(NumberFormat, NonFiniteValuesShowAnError)
{
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::quiet_NaN(), "0.00"), "#NUM!");
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), "General"), "#NUM!");
}

TEST(FormatCache, ParsesEachCodeOnce)
{
    FormatCache cache;
    const NumberFormat& a = cache.get("0.00");
    const NumberFormat& b = cache.get(std::string("0.0") + "0");
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(a.format(2), "2.00");
    EXPECT_NE(&cache.get("0.0"), &a);
    EXPECT_THROW(cache.get("\"bad"), FormatError);
    EXPECT_THROW(cache.get("\"bad"), FormatError); // a failure is not cached as a format
}

} // namespace
