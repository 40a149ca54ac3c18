#include "host/embedded/EmbeddedHost.h"
#include "rounding/RoundSignificant.h"
#include "tests/common/MemoryHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quill {
namespace {

struct Example {
    const char* value;
    double digits;
    const char* expected;
};

// Every formatting service must agree on the two pattern forms the rounding uses.
template <typename Service>
class RoundSignificantTest : public ::testing::Test {
protected:
    Service service;
};

using Services = ::testing::Types<test::MemoryHost, host::EmbeddedHost>;
TYPED_TEST_SUITE(RoundSignificantTest, Services);

TYPED_TEST(RoundSignificantTest, WorkedExamplesAndEdgeCases)
{
    const Example examples[] = {
        {"12345.678", 3, "12300"},
        {"0.0012345", 3, "0.00123"},
        {"9.996", 3, "10.0"}, // a carry into a new decade
        {"1.2", 3, "1.20"}, // trailing zeros stay
        {"123", 5, "123.00"},
        {"-2.5", 1, "-3"}, // ties away from zero
        {"1,234.5", 2, "1200"},
        {"0", 2, "0.0"},
        {"0", 3, "0.00"},
        {"1.2", 2.5, "1.20"}, // k = 2 (half to even), d from the unrounded 2.5
        {"1.2", 3.5, "1.20"}, // k = 4, but d = round(2.5) = 2
        {"999.7", 3, "1000"},
        {"0.25", 1, "0.3"},
        {"0.00012345", 2, "0.00012"},
        {"(1,234.5)", 2, "-1200"},
        {"$12,345.678", 3, "12300"},
        {"00123", 3, "123"},
        {"3.14", 5, "3.1400"},
    };
    for (const Example& example : examples)
        EXPECT_EQ(RoundSignificant(this->service, example.value, example.digits), example.expected)
            << example.value << " to " << example.digits;
}

TYPED_TEST(RoundSignificantTest, ExponentComesFromNaturalLogarithms)
{
    // ln 1000 / ln 10 falls just below 3, so the exponent is 2 and one decimal too many shows.
    EXPECT_EQ(RoundSignificant(this->service, "999.96", 4), "1000.0");
    EXPECT_EQ(RoundSignificant(this->service, "999999.96", 7), "1000000.0");
    EXPECT_EQ(RoundSignificant(this->service, "999999999.96", 10), "1000000000.0");
    // For 100 and 100000 the quotient is exact.
    EXPECT_EQ(RoundSignificant(this->service, "99.96", 3), "100");
    EXPECT_EQ(RoundSignificant(this->service, "99996", 4), "100000");
}

TYPED_TEST(RoundSignificantTest, ANumberReadAlreadyIsFormattedInsteadOfTheText)
{
    EXPECT_EQ(RoundSignificant(this->service, "12,345.678", 3, 12345.678), "12300");
    EXPECT_EQ(RoundSignificant(this->service, "-0.0012345", 2, -0.0012345), "-0.0012");
    double rounded = 0;
    EXPECT_EQ(RoundSignificant(this->service, "9.996", 3, 9.996, &rounded), "10.0");
    EXPECT_EQ(rounded, 10);
}

TYPED_TEST(RoundSignificantTest, DigitCountsBelowOneFailClearly)
{
    for (double digits : {0.0, 0.5, -2.0}) {
        try {
            RoundSignificant(this->service, "12.5", digits);
            ADD_FAILURE() << digits;
        } catch (const RoundingError& error) {
            EXPECT_NE(std::string(error.what()).find("must be at least 1"), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(
        {
            try {
                RoundSignificant(this->service, "1", 0);
            } catch (const RoundingError& error) {
                EXPECT_STREQ(error.what(), "The number of significant digits must be at least 1 (got 0).");
                throw;
            }
        },
        RoundingError);
    EXPECT_THROW(RoundSignificant(this->service, "1", std::nan("")), RoundingError);
}

TYPED_TEST(RoundSignificantTest, RefusesWhatItCannotRound)
{
    EXPECT_THROW(RoundSignificant(this->service, "abc", 3), RoundingError);
    EXPECT_THROW(RoundSignificant(this->service, "5%", 3), RoundingError);
    EXPECT_THROW(RoundSignificant(this->service, "", 3), RoundingError);
    // k overflows its 32-bit count, or the pattern outgrows a number format.
    EXPECT_THROW(RoundSignificant(this->service, "1", 1e10), RoundingError);
    EXPECT_THROW(RoundSignificant(this->service, "1", 300), RoundingError);
    // 302 decimals do not fit in a positional pattern.
    EXPECT_THROW(RoundSignificant(this->service, "1.5E-300", 3), RoundingError);
    EXPECT_EQ(RoundSignificant(this->service, "1", 20), "1.0000000000000000000");
}

TEST(RoundSignificantLocale, ServiceAndReaderFollowTheServicesLocale)
{
    const numfmt::NumberLocale commaDecimal{",", ".", "\xE2\x82\xAC"};
    test::MemoryHost memory(commaDecimal);
    EXPECT_EQ(RoundSignificant(memory, "1.234,5", 2), "1200");
    EXPECT_EQ(RoundSignificant(memory, "0,0012345", 3), "0,00123");
    host::EmbeddedHost embedded(nullptr, commaDecimal);
    EXPECT_EQ(RoundSignificant(embedded, "1.234,5", 2), "1200");
    EXPECT_EQ(RoundSignificant(embedded, "0,0012345", 3), "0,00123");
    EXPECT_EQ(RoundSignificant(embedded, "9,996", 3), "10,0");
}

// The embedded host with the number its patterns show hidden: the rounding then
// writes and reads the mantissa's text.
class TextOnlyHost : public host::SpreadsheetHost {
public:
    std::shared_ptr<host::Application> createInstance() override { return m_host.createInstance(); }
    std::shared_ptr<host::Application> runningInstance() override { return m_host.runningInstance(); }
    std::string text(const std::string& value, const std::string& pattern) override
    {
        return m_host.text(value, pattern);
    }
    std::string text(double value, const std::string& pattern) override { return m_host.text(value, pattern); }
    const numfmt::NumberLocale& numberLocale() const override { return m_host.numberLocale(); }
    void setKeepStep(userfile::KeepStep keep) override { m_host.setKeepStep(std::move(keep)); }

private:
    host::EmbeddedHost m_host;
};

// A number read already is rounded from the number the host says its mantissa
// shows: the same text, the same rounded number and the same failures as from
// the mantissa's text.
TEST(RoundSignificantShownNumber, GivesWhatTheMantissasTextGives)
{
    host::EmbeddedHost embedded;
    TextOnlyHost textOnly;
    std::vector<double> values{0.0, -0.0, 9.996, -9.996, 999.96, 0.25, 2.5, 1e-300, -1.5e300, 5e-324, 1e-310, 1e15 + 1};
    std::mt19937_64 random(20261208);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::uniform_int_distribution<long long> mantissa(1, 99999999);
    std::uniform_real_distribution<double> unit(-10, 10);
    for (int i = 0; i < 4000; ++i) {
        values.push_back(static_cast<double>(mantissa(random)) * std::pow(10.0, exponent(random)) * (i % 2 ? 1 : -1));
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    }
    const auto outcome = [](host::SpreadsheetHost& service, double value, double digits) {
        double rounded = 0;
        try {
            const std::string text = RoundSignificant(service, "", digits, value, &rounded);
            return text + " " + std::to_string(std::signbit(rounded)) + std::to_string(rounded);
        } catch (const RoundingError& error) {
            return std::string("failed: ") + error.what();
        }
    };
    for (const double value : values)
        for (const double digits : {1.0, 2.0, 3.0, 5.0, 7.5, 12.0, 15.0, 17.0})
            ASSERT_EQ(outcome(embedded, value, digits), outcome(textOnly, value, digits)) << value << " to " << digits;
}

} // namespace
} // namespace quill
