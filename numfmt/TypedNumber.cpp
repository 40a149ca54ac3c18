#include "numfmt/TypedNumber.h"

#include "numfmt/internal/AsciiText.h"
#include "numfmt/internal/FormatDecimal.h"
#include "numfmt/internal/TypedDigits.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace numfmt {

namespace {

using ascii::isDigit;

constexpr int kSignificantDigits = 15; // what the spreadsheet keeps of typed input
constexpr int kLargestDecimalExponent = 308; // 9.99999999999999E+307 is the largest typed number
constexpr long kExponentCap = 100000; // far beyond any double; keeps the sum from overflowing

// Reads a text from the front, one token at a time.
class Scanner {
public:
    explicit Scanner(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }
    void advance() { ++m_pos; }

    bool eat(std::string_view token)
    {
        // Tokens are a few bytes: a plain loop beats a call to memcmp here.
        if (token.empty() || token.size() > m_text.size() - m_pos)
            return false;
        for (std::size_t i = 0; i < token.size(); ++i)
            if (m_text[m_pos + i] != token[i])
                return false;
        m_pos += token.size();
        return true;
    }

    void skipBlanks()
    {
        while (!atEnd()) {
            if (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')
                ++m_pos;
            else if (!eat("\xC2\xA0")) // no-break space
                return;
        }
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The digits that matter, as value = mantissa x 10^exponent.
struct Digits {
    std::array<char, kSignificantDigits> mantissa{};
    int count = 0;
    long exponent = 0;
    bool any = false; // at least one digit seen, zero or not

    void addWhole(char digit)
    {
        any = true;
        if (count == 0 && digit == '0')
            return;
        if (count < kSignificantDigits)
            mantissa[static_cast<std::size_t>(count++)] = digit;
        else
            ++exponent; // dropped digit of the whole part
    }

    void addFraction(char digit)
    {
        any = true;
        if (count == 0 && digit == '0') {
            --exponent;
            return;
        }
        if (count < kSignificantDigits) {
            mantissa[static_cast<std::size_t>(count++)] = digit;
            --exponent;
        }
    }
};

struct Affixes {
    bool sign = false;
    bool negative = false;
    bool openParen = false;
    bool closeParen = false;
    bool currency = false;
};

bool readSign(Scanner& scan, Affixes& affixes)
{
    if (affixes.sign || affixes.openParen || (scan.peek() != '+' && scan.peek() != '-'))
        return false;
    affixes.sign = true;
    affixes.negative = scan.peek() == '-';
    scan.advance();
    return true;
}

bool readCurrency(Scanner& scan, Affixes& affixes, const NumberLocale& locale)
{
    if (affixes.currency || !scan.eat(locale.currency))
        return false;
    affixes.currency = true;
    return true;
}

void readPrefix(Scanner& scan, Affixes& affixes, const NumberLocale& locale)
{
    for (;;) {
        scan.skipBlanks();
        if (!affixes.openParen && !affixes.sign && scan.eat("(")) {
            affixes.openParen = true;
            continue;
        }
        if (readSign(scan, affixes) || readCurrency(scan, affixes, locale))
            continue;
        return;
    }
}

bool readSuffix(Scanner& scan, Affixes& affixes, const NumberLocale& locale)
{
    for (;;) {
        scan.skipBlanks();
        if (scan.atEnd())
            return affixes.openParen == affixes.closeParen;
        if (affixes.openParen && !affixes.closeParen && scan.eat(")")) {
            affixes.closeParen = true;
            continue;
        }
        if (readSign(scan, affixes) || readCurrency(scan, affixes, locale))
            continue;
        return false;
    }
}

// Whole part: digits, with thousands separators between groups of three.
bool readWholePart(Scanner& scan, Digits& digits, std::string_view thousands)
{
    int groupLength = 0;
    bool grouped = false;
    for (;;) {
        if (isDigit(scan.peek())) {
            digits.addWhole(scan.peek());
            scan.advance();
            ++groupLength;
        } else if (scan.eat(thousands)) {
            if (groupLength == 0 || (grouped ? groupLength != 3 : groupLength > 3))
                return false;
            grouped = true;
            groupLength = 0;
        } else {
            return !grouped || groupLength == 3;
        }
    }
}

bool readExponent(Scanner& scan, Digits& digits)
{
    if (scan.peek() != 'E' && scan.peek() != 'e')
        return true;
    scan.advance();
    bool negative = false;
    if (scan.peek() == '+' || scan.peek() == '-') {
        negative = scan.peek() == '-';
        scan.advance();
    }
    if (!isDigit(scan.peek()))
        return false;
    long value = 0;
    while (isDigit(scan.peek())) {
        if (value < kExponentCap)
            value = value * 10 + (scan.peek() - '0');
        scan.advance();
    }
    digits.exponent += negative ? -value : value;
    return true;
}

bool readBody(Scanner& scan, Digits& digits, const NumberLocale& locale)
{
    std::string_view thousands = locale.thousands == locale.decimal ? std::string_view{} : locale.thousands;
    if (!readWholePart(scan, digits, thousands))
        return false;
    if (scan.eat(locale.decimal)) {
        while (isDigit(scan.peek())) {
            digits.addFraction(scan.peek());
            scan.advance();
        }
    }
    return digits.any && readExponent(scan, digits);
}

// At most 15 digits fit a double exactly, and so do the powers of ten up to
// 1e22: one multiplication or division is then correctly rounded, which saves
// the slow general conversion for nearly every cell text.
bool scalesExactly(long exponent) { return exponent >= -22 && exponent <= 22; }

double scaledExactly(std::uint64_t mantissa, long exponent, bool negative)
{
    const double power = decimal::kPow10d[exponent < 0 ? -exponent : exponent];
    const double value = exponent < 0 ? static_cast<double>(mantissa) / power : static_cast<double>(mantissa) * power;
    return negative ? -value : value;
}

// What digits of this magnitude (places before the point) read as when that alone
// decides: no number above the largest typed one, 0 below the smallest normal one.
std::optional<std::optional<double>> byMagnitude(long magnitude)
{
    if (magnitude > kLargestDecimalExponent)
        return std::optional<double>();
    if (magnitude < std::numeric_limits<double>::min_exponent10)
        return std::optional<double>(0.0);
    return std::nullopt;
}

std::optional<double> toDouble(const Digits& digits, bool negative)
{
    if (digits.count == 0)
        return 0.0;
    if (const auto decided = byMagnitude(digits.exponent + digits.count))
        return *decided;
    if (scalesExactly(digits.exponent)) {
        std::uint64_t mantissa = 0;
        for (int i = 0; i < digits.count; ++i)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(digits.mantissa[static_cast<std::size_t>(i)] - '0');
        return scaledExactly(mantissa, digits.exponent, negative);
    }
    std::array<char, 64> buffer{};
    char* out = buffer.data();
    if (negative)
        *out++ = '-';
    for (int i = 0; i < digits.count; ++i)
        *out++ = digits.mantissa[static_cast<std::size_t>(i)];
    *out++ = 'e';
    out = std::to_chars(out, buffer.data() + buffer.size(), digits.exponent).ptr;
    double value = 0.0;
    const auto [end, error] = std::from_chars(buffer.data(), out, value);
    if (error == std::errc::result_out_of_range || end != out)
        return 0.0; // below the smallest normal double
    if (std::abs(value) < std::numeric_limits<double>::min())
        return 0.0;
    return value;
}

// A plain decimal ("12300", "-0.00123", ".123E+005"), as the formatter writes nearly
// every text a walk reads, sets and rounds (three per rounded cell): read without
// looking for blanks, parentheses, currency or groups, into the same digits and
// through the same conversion as the general way. Nothing for any other text, which
// then goes the general way.
std::optional<std::optional<double>> readPlainDecimal(std::string_view text, const NumberLocale& locale)
{
    if (locale.decimal.size() != 1)
        return std::nullopt;
    const char point = locale.decimal[0];
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    Digits digits;
    for (; i < text.size() && isDigit(text[i]); ++i)
        digits.addWhole(text[i]);
    if (i < text.size() && text[i] == point)
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            digits.addFraction(text[i]);
    if (!digits.any)
        return std::nullopt;
    if (i < text.size()) {
        Scanner exponent(text.substr(i));
        if (exponent.peek() != 'E' && exponent.peek() != 'e')
            return std::nullopt;
        if (!readExponent(exponent, digits) || !exponent.atEnd())
            return std::nullopt;
    }
    return toDouble(digits, negative);
}

} // namespace

std::optional<double> parseTypedNumber(std::string_view text, const NumberLocale& locale)
{
    if (const auto plain = readPlainDecimal(text, locale))
        return *plain;
    Scanner scan(text);
    Affixes affixes;
    Digits digits;
    readPrefix(scan, affixes, locale);
    if (!readBody(scan, digits, locale) || !readSuffix(scan, affixes, locale))
        return std::nullopt;
    return toDouble(digits, affixes.negative || affixes.openParen);
}

std::optional<double> typedDecimal(std::uint64_t q, long k, bool negative)
{
    if (q == 0)
        return 0.0;
    // Trailing zeros in the text change neither the value nor its magnitude, and
    // both conversions of toDouble round correctly: q need not be written out
    // unless the general conversion is needed.
    int count = 1;
    for (std::uint64_t bound = 10; count < 20 && q >= bound; bound *= 10)
        ++count;
    if (count > kSignificantDigits) {
        for (; q % 10 == 0; q /= 10, ++k)
            --count;
        if (count > kSignificantDigits)
            return std::nullopt; // the reader would drop digits: not a case this answers
    }
    if (const auto decided = byMagnitude(k + count))
        return *decided;
    if (scalesExactly(k))
        return scaledExactly(q, k, negative);
    Digits digits;
    digits.any = true;
    char buffer[24];
    std::to_chars(buffer, buffer + sizeof buffer, q);
    for (int i = 0; i < count; ++i)
        digits.mantissa[static_cast<std::size_t>(i)] = buffer[i];
    digits.count = count;
    digits.exponent = k;
    return toDouble(digits, negative);
}

bool isTypedNumber(std::string_view text, const NumberLocale& locale)
{
    return parseTypedNumber(text, locale).has_value();
}

} // namespace numfmt
