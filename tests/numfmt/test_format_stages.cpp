// The stages of the number-format engine where faults hide: the lexer, the
// section parser on date letters and malformed codes, the fraction search, and
// the rounding of date and time fields. Whole formats are checked through the
// public API in test_number_format.cpp.

#include "numfmt/NumberFormat.h"
#include "numfmt/internal/FormatFraction.h"
#include "numfmt/internal/FormatLexer.h"
#include "numfmt/internal/FormatParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using numfmt::LexKind;
using numfmt::TokenKind;

// Only each token's kind is kept, so tests compare the lexer's classification without its raw text
// or bracket contents.
std::vector<LexKind> lexKinds(std::string_view code)
{
    std::vector<LexKind> kinds;
    for (const numfmt::LexToken& token : numfmt::lexFormatCode(code))
        kinds.push_back(token.kind);
    return kinds;
}

// The kinds of the date and time fields of the first section.
std::vector<TokenKind> dateFields(std::string_view code)
{
    // Tokens with a non-zero unit are taken as the date and time fields. The parse result is
    // dereferenced unchecked, so only codes that parse may be passed.
    std::vector<TokenKind> kinds;
    const auto parsed = numfmt::parseFormatCode(code);
    for (const numfmt::FormatToken& token : parsed->sections[0].tokens)
        if (token.unit != 0)
            kinds.push_back(token.kind);
    return kinds;
}

// This is a round trip: the tokens' raw texts, joined, must give back the code exactly, and none
// may be empty. That holds even for an unclosed quote, a lone bracket or a trailing backslash.
TEST(FormatLexer, EveryByteLandsInOneToken)
{
    std::vector<std::string> codes = {"#,##0.00_);[Red](#,##0.00)",
                                      "\"open",
                                      "[h]:mm:ss.000",
                                      "\\\xE2\x82\xAC 0",
                                      "\xE2\x82",
                                      "*\xC3",
                                      "_\\",
                                      "[",
                                      "\\",
                                      "[<=-1.5];;;",
                                      "0,,\"x\"0,",
                                      "[$-F800]"};
    // The fixed seed yields the same 2000 codes on each run. Each code holds 0 to 11 characters,
    // and an empty one must yield no tokens at all.
    std::mt19937 rng(11);
    // Characters are picked one byte at a time, so the non-ASCII ones arrive split or out of
    // order.
    const std::string alphabet = "0#?,.;/\"\\[]$<=>-+_*@ EeHhMmSsYyDdAaBbGgN12%()\xC3\xA9\xE2\x82\xAC";
    for (int i = 0; i < 2000; ++i) {
        std::string code;
        for (unsigned n = rng() % 12; n > 0; --n)
            code += alphabet[rng() % alphabet.size()];
        codes.push_back(code);
    }
    for (const std::string& code : codes) {
        std::string rebuilt;
        for (const numfmt::LexToken& token : numfmt::lexFormatCode(code)) {
            ASSERT_FALSE(token.raw.empty()) << code;
            rebuilt += token.raw;
        }
        EXPECT_EQ(rebuilt, code);
    }
}

// A comma followed later by a digit placeholder groups. Commas with no placeholder after them in
// the section scale, and a run of them makes a single Scale token.
TEST(FormatLexer, CommaGroupsBetweenDigitsAndScalesAfterThem)
{
    using enum LexKind;
    EXPECT_EQ(lexKinds("#,##0"), (std::vector{Hash, Group, Hash, Hash, Zero}));
    EXPECT_EQ(lexKinds("0,,"), (std::vector{Zero, Scale}));
    EXPECT_EQ(lexKinds("0.0,"), (std::vector{Zero, Point, Zero, Scale}));
    // undecided until the section goes on: a later placeholder makes it a group separator
    EXPECT_EQ(lexKinds("0,\" \"0"), (std::vector{Zero, Group, String, Zero}));
    // The Break ends the section, so no placeholder follows the comma and it scales.
    EXPECT_EQ(lexKinds("0,\" \";0"), (std::vector{Zero, Scale, String, Break, Zero}));
}

// Lower-case e is an exponent only after a digit placeholder in the same section; otherwise it is
// a date token. Upper-case E at the start still lexes as Exp, which the parser then rejects for
// lacking digits before it.
TEST(FormatLexer, LowerCaseEIsAYearUntilADigitPlaceholder)
{
    using enum LexKind;
    EXPECT_EQ(lexKinds("0e+0"), (std::vector{Zero, Exp, Zero}));
    EXPECT_EQ(lexKinds("E+0"), (std::vector{Exp, Zero}));
    EXPECT_EQ(lexKinds("e+0"), (std::vector{DateTime, Plus, Zero}));
    EXPECT_EQ(lexKinds("0;e+0"), (std::vector{Zero, Break, DateTime, Plus, Zero})); // each section starts afresh
}

// Each bracket gives one token whose value is its contents without the brackets. The kind follows
// those contents: a comparison is a Condition, Color a Color, $ a Locale, mm a Duration, DBNum a
// DbNum, and the rest a Modifier.
TEST(FormatLexer, BracketsKeepWhatTheyHold)
{
    const auto tokens = numfmt::lexFormatCode("[<=-1.5][Color 10][$\xE2\x82\xAC-407][mm][DBNum1][Q]");
    ASSERT_EQ(tokens.size(), 6u);
    const std::pair<LexKind, std::string> expected[]
        = {{LexKind::Condition, "<=-1.5"}, {LexKind::Color, "Color 10"}, {LexKind::Locale, "\xE2\x82\xAC-407"},
           {LexKind::Duration, "mm"},      {LexKind::DbNum, "DBNum1"},   {LexKind::Modifier, "Q"}};
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].kind, expected[i].first) << i;
        EXPECT_EQ(tokens[i].value, expected[i].second) << i;
    }
}

// m reads as a minute after an hour field or next to seconds on either side, and otherwise as a
// month. The number of m letters picks short, single-letter or long month names.
TEST(FormatSectionParser, MIsAMinuteNextToHoursOrSeconds)
{
    using enum TokenKind;
    EXPECT_EQ(dateFields("h:mm"), (std::vector{Hour, Minute}));
    EXPECT_EQ(dateFields("[h]:mm"), (std::vector{ElapsedHours, Minute}));
    EXPECT_EQ(dateFields("mm:ss"), (std::vector{Minute, Second}));
    EXPECT_EQ(dateFields("m/d/yy"), (std::vector{Month, Day, Year2}));
    EXPECT_EQ(dateFields("hh:mm mm"), (std::vector{Hour, Minute, Month})); // one minute field per hour field
    EXPECT_EQ(dateFields("s m"), (std::vector{Second, Minute}));
    EXPECT_EQ(dateFields("mmm mmmmm mmmm"), (std::vector{MonthShort, MonthLetter, MonthLong}));
    // ddd and aaaa name weekdays, and a lone e is a four-digit year.
    EXPECT_EQ(dateFields("ddd aaaa e"), (std::vector{WeekdayShort, WeekdayLong, Year4}));
}

TEST(FormatSectionParser, MalformedCodesNameTheirFault)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0.0E+0/2", "scientific notation needs digits before and after the E"},
        {"E+0", "scientific notation needs digits before and after the E"},
        {"0/", "a fraction needs digits on both sides of the slash"},
        {"0/#,#", "the digits of a denominator cannot be grouped"},
        {"0;0;0;0;0", "a format has at most four sections"},
        {"[<1]0;[<2]0;[<3]0", "a format has at most two conditions"},
        {"0;0;0;0.0", "the fourth section is for text and cannot show a number"},
        {"@;@", "only one section may show text (@)"},
        {"yyyy 0", "a date, time or General section cannot hold digit placeholders, % or @"},
        {"[DBNum5]0", "unknown modifier [DBNum5]"},
        {"[DBNum0]0", "unknown modifier [DBNum0]"},
        {"[NatNum13]0", "unknown modifier [NatNum13]"},
        {"0 N", "unexpected \"N\""},
    };
    // Each code must throw a FormatError whose message contains the phrase. A code that parses is
    // recorded as a failure and the loop goes on.
    for (const auto& [code, fault] : cases) {
        try {
            numfmt::parseFormatCode(code);
            ADD_FAILURE() << "accepted " << code;
        } catch (const numfmt::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(fault), std::string::npos) << code << ": " << e.what();
        }
    }
}

// The closest fraction by trying every denominator; on a tie the smaller one.
numfmt::Fraction closestByTrial(double v, int digits)
{
    // The reference starts from floor(v)/1 and tries each denominator from 2 to 10^digits - 1 with
    // its nearest numerator; the strict < keeps the smaller denominator on a tie. For 0.9017 with
    // one digit, 2/2 is off by 0.0983 and 8/9 by 0.0128, and nothing up to 9 beats 8/9.
    numfmt::Fraction best{static_cast<long long>(std::floor(v)), 1};
    double bestError = std::fabs(v - std::floor(v));
    const long long maxDen = static_cast<long long>(std::pow(10.0, digits)) - 1;
    for (long long q = 2; q <= maxDen; ++q) {
        const double p = std::round(v * static_cast<double>(q));
        const double error = std::fabs(v - p / static_cast<double>(q));
        if (error < bestError) {
            bestError = error;
            best = {static_cast<long long>(p), q};
        }
    }
    return best;
}

TEST(FormatFraction, FindsTheClosestFractionWithinTheDenominatorDigits)
{
    const auto pi1 = numfmt::approximateFraction(3.14159265358979, 1);
    EXPECT_EQ(pi1.numerator, 22);
    EXPECT_EQ(pi1.denominator, 7);
    const auto pi3 = numfmt::approximateFraction(3.14159265358979, 3);
    EXPECT_EQ(pi3.numerator, 355);
    EXPECT_EQ(pi3.denominator, 113);
    // a semiconvergent: the convergents of 0.9017 are 1/1 and 9/10
    const auto semi = numfmt::approximateFraction(0.9017, 1);
    EXPECT_EQ(semi.numerator, 8);
    EXPECT_EQ(semi.denominator, 9);
    // A value far below 1/9 rounds to zero over one.
    const auto tiny = numfmt::approximateFraction(1e-20, 1);
    EXPECT_EQ(tiny.numerator, 0);
    EXPECT_EQ(tiny.denominator, 1);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(1e-6, 1.0);
    // Every third value is scaled by 50 so whole parts are exercised, and each value is tried with
    // one to three denominator digits.
    for (int i = 0; i < 3000; ++i) {
        const double v = unit(rng) * (i % 3 == 0 ? 50 : 1);
        for (int digits = 1; digits <= 3; ++digits) {
            const auto f = numfmt::approximateFraction(v, digits);
            const auto expected = closestByTrial(v, digits);
            // a different fraction may only be one as close (a tie within rounding)
            const double error = std::fabs(v - static_cast<double>(f.numerator) / static_cast<double>(f.denominator));
            const double best
                = std::fabs(v - static_cast<double>(expected.numerator) / static_cast<double>(expected.denominator));
            // The result may differ from the reference only if it is as close within a relative
            // 1e-12, and its denominator may be no larger.
            EXPECT_LE(error, best * (1 + 1e-12))
                << v << " in " << digits << " digits: " << f.numerator << '/' << f.denominator << " for "
                << expected.numerator << '/' << expected.denominator;
            EXPECT_LE(f.denominator, expected.denominator) << v << " in " << digits << " digits";
        }
    }
}

TEST(FormatDateFields, TimesRoundToTheSmallestUnitShown)
{
    struct Case {
        double value;
        const char* code;
        const char* shown;
    };
    // 0.4999 s past noon stays at 12:00:00, and 0.5 s rounds up. With two decimals, 0.994 s shows
    // .99, while 0.996 s carries into the next second. Rounding 2958465.9999999 to the minute
    // would pass the calendar's end, so it shows ######.
    const Case cases[] = {
        // a time that rounds up to midnight moves the date on only where a time is shown
        {0.99999999, "yyyy-mm-dd", "1900-01-00"},
        {0.99999999, "yyyy-mm-dd hh", "1900-01-01 00"},
        {0.5 + 0.4999 / 86400, "hh:mm:ss", "12:00:00"},
        {0.5 + 0.5 / 86400, "hh:mm:ss", "12:00:01"},
        {0.5 + 0.994 / 86400, "hh:mm:ss.00", "12:00:00.99"},
        {0.5 + 0.996 / 86400, "hh:mm:ss.00", "12:00:01.00"},
        {0.5 + 0.99951 / 86400, "hh:mm:ss.000", "12:00:01.000"},
        // the last moment of 9999 is the edge of the calendar
        {2958465.5, "m/d/yyyy hh:mm", "12/31/9999 12:00"},
        {2958465.9999999, "m/d/yyyy hh:mm", "######"},
        {60, "B2yyyy", "#VALUE!"}, // the fictitious 29 February 1900 has no Hijri date
    };
    for (const Case& c : cases)
        EXPECT_EQ(numfmt::formatNumber(c.value, c.code), c.shown) << c.value << " with " << c.code;
}

} // namespace
