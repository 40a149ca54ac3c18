// The engine against the public case tables kept in the shared oracle folder:
// cases.tsv (rows of kind eq without options) and the two large date and
// time tables. Differences we accept are listed, with reasons, in
// number_format_expectations.tsv beside this file.

#include "numfmt/NumberFormat.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kCasesDir = fs::path(QUILLMERE_SHARED_DIR) / "oracle" / "numfmt-cases";

// Splits on every tab, but a nonzero maxFields caps the count and lets the last field keep the
// rest of the line, tabs included: "a\tb\tc\td" with maxFields 3 gives "a", "b" and "c\td". An
// empty line still gives one empty field.
std::vector<std::string> splitTabs(const std::string& line, std::size_t maxFields = 0)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        if (maxFields && out.size() + 1 == maxFields) {
            out.push_back(line.substr(start));
            return out;
        }
        const auto tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return out;
        start = tab + 1;
    }
}

// \\ \t \r \n as written in the tables
std::string unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash that ends the string is kept as it is. Any other escaped character stands
        // for itself, so "\\" gives one backslash and "\q" gives "q".
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Writes the same four sequences unescape reads, so a text in a failure message can be pasted back
// into a table line.
std::string escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Picks one to four bytes by the size of the code point. For example, 0xE9 falls below 0x800 and
// becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void appendUtf8(std::string& out, unsigned cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A JSON string literal, as the tables write text values.
std::string decodeJsonString(const std::string& s)
{
    std::string out;
    // Starts at 1 and stops before the last character to skip the enclosing quotes, so the value
    // must begin and end with a quote, as the caller checks for the first.
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'u': {
            unsigned cp = static_cast<unsigned>(std::stoul(s.substr(i + 1, 4), nullptr, 16));
            i += 4;
            // Needing i + 6 < size leaves room for the whole second escape before the closing
            // quote.
            if (cp >= 0xD800 && cp < 0xDC00 && i + 6 < s.size() && s[i + 1] == '\\' && s[i + 2] == 'u') {
                const unsigned lo = static_cast<unsigned>(std::stoul(s.substr(i + 3, 4), nullptr, 16));
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 6;
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            out += c;
        }
    }
    return out;
}

// ours is the text the engine is allowed to give for a listed case. seen marks a listing that
// matched during this run, so that listings which no longer match can be reported at the end.
struct Expectation {
    std::string ours;
    std::string reason;
    bool seen = false;
};

// key: value \t format \t their expected text
using Expectations = std::map<std::string, Expectation>;

Expectations loadExpectations()
{
    Expectations out;
    std::ifstream in(fs::path(QUILLMERE_SOURCE_DIR) / "tests" / "numfmt" / "number_format_expectations.tsv");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto f = splitTabs(line);
        if (f.size() < 5)
            continue;
        // The key keeps the expected text escaped as written, the same form CasesTableAgrees looks
        // up with f[2]. A later line with the same key replaces the earlier one.
        out[f[0] + '\t' + f[1] + '\t' + f[2]] = {unescape(f[3]), f[4]};
    }
    return out;
}

// "id:N" selects a built-in code by number. A parse failure turns into "#ERR " plus the message,
// so it is compared like any other text. The code is parsed before an empty value returns "", so a
// bad code still shows up.
std::string formatCase(const std::string& value, const std::string& codeField)
{
    std::string code = codeField;
    if (code.rfind("id:", 0) == 0)
        code = std::string(numfmt::builtinFormatCode(std::stoi(code.substr(3))));
    try {
        const auto nf = numfmt::NumberFormat::parse(code);
        if (value.empty())
            return "";
        if (value[0] == '"')
            return nf.formatText(decodeJsonString(value));
        if (value == "TRUE" || value == "FALSE")
            return nf.formatText(value);
        return nf.format(std::strtod(value.c_str(), nullptr));
    } catch (const numfmt::FormatError& e) {
        return std::string("#ERR ") + e.what();
    }
}

// The two pattern forms of the significant-digit rounding: .0…0E+000 and 0 / 0.0…0
bool isRoundingPattern(const std::string& code)
{
    // The mantissa form needs the exponent written exactly as E+000. The decimal form allows "0"
    // or "0" followed by a point and at least one zero, so "0." does not match.
    static const std::regex mantissa(R"(^\.0+E\+000$)");
    static const std::regex decimal(R"(^0(\.0+)?$)");
    return std::regex_match(code, mantissa) || std::regex_match(code, decimal);
}

TEST(NumberFormatOracle, CasesTableAgrees)
{
    std::ifstream in(kCasesDir / "cases.tsv");
    if (!in)
        GTEST_SKIP() << "no oracle cases at " << kCasesDir;
    Expectations expectations = loadExpectations();
    std::string line;
    std::getline(in, line); // header
    int total = 0;
    int agree = 0;
    int listed = 0;
    int roundingCases = 0;
    while (std::getline(in, line)) {
        const auto f = splitTabs(line, 6);
        // Columns are: name, kind, expected text, options, value and format. Capping the split at
        // six keeps any tab inside the format column.
        if (f.size() < 6 || f[1] != "eq" || !f[3].empty())
            continue;
        ++total;
        const std::string expected = unescape(f[2]);
        const std::string got = formatCase(f[4], f[5]);
        const bool rounding = isRoundingPattern(f[5]);
        roundingCases += rounding;
        if (got == expected) {
            ++agree;
            continue;
        }
        auto it = expectations.find(f[4] + '\t' + f[5] + '\t' + f[2]);
        // Rounding-pattern cases can never be excused. A listing counts only when its text equals
        // today's output, so a new wrong result fails again.
        if (!rounding && it != expectations.end() && it->second.ours == got) {
            it->second.seen = true;
            ++listed;
            continue;
        }
        ADD_FAILURE() << (rounding ? "rounding pattern " : "") << f[0] << ": value " << f[4] << ", format " << f[5]
                      << ": expected \"" << escape(expected) << "\", got \"" << escape(got)
                      << "\"\n  listing line: " << f[4] << '\t' << f[5] << '\t' << f[2] << '\t' << escape(got)
                      << "\t<reason>";
    }
    // Stale listings are printed, not failed.
    for (const auto& [key, listing] : expectations)
        if (!listing.seen)
            std::printf("[ oracle   ] listed but not seen (agrees now, or no such case): %s\n", escape(key).c_str());
    // Guards against a missing or cut-short table passing with few cases.
    ASSERT_GT(total, 4000);
    EXPECT_GT(roundingCases, 0);
    const double share = 100.0 * agree / total;
    std::printf("[ oracle   ] cases.tsv: %d of %d agree (%.2f %%), %d listed differences, %d rounding-pattern cases\n",
                agree, total, share, listed, roundingCases);
    EXPECT_GE(share, 99.0);
}

// Reads a gzip TSV table: header of format codes, then a value and one text per code.
void checkGzipTable(const std::string& name, int stride)
{
    // The gzip tables sit one folder deeper than cases.tsv.
    const fs::path path = kCasesDir / "numfmt" / name;
    gzFile gz = gzopen(path.string().c_str(), "rb");
    if (!gz)
        GTEST_SKIP() << "no oracle table " << path;
    std::string text;
    char buf[1 << 16];
    int n = 0;
    // Decompresses the whole file into memory in 64 KiB reads. A negative return ends the loop the
    // same way end of file does.
    while ((n = gzread(gz, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<std::size_t>(n));
    gzclose(gz);

    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    const auto header = splitTabs(line);
    std::vector<numfmt::NumberFormat> formats;
    for (std::size_t i = 1; i < header.size(); ++i)
        formats.push_back(numfmt::NumberFormat::parse(header[i]));
    long long cases = 0;
    long long agree = 0;
    int reported = 0;
    long long row = 0;
    std::string got;
    while (std::getline(in, line)) {
        // Row 0 is always checked, then every stride-th row after it. A stride of 1 checks every
        // row.
        if (row++ % stride)
            continue;
        const auto f = splitTabs(line);
        const double value = std::strtod(f[0].c_str(), nullptr);
        // A row shorter than the header is checked only in the columns it has.
        for (std::size_t i = 0; i < formats.size() && i + 1 < f.size(); ++i) {
            got.clear();
            // got is cleared before each call because formatTo appends to the string it is given.
            formats[i].formatTo(got, value);
            ++cases;
            if (got == f[i + 1]) {
                ++agree;
            } else if (reported++ < 20) {
                ADD_FAILURE() << name << ": value " << f[0] << ", format " << header[i + 1] << ": expected \""
                              << f[i + 1] << "\", got \"" << got << '"';
            }
        }
    }
    std::printf("[ oracle   ] %s: %lld of %lld agree (%s)\n", name.c_str(), agree, cases,
                stride == 1 ? "every row" : ("every " + std::to_string(stride) + "th row").c_str());
    EXPECT_EQ(agree, cases);
}

TEST(NumberFormatOracle, DateTableAgrees) { checkGzipTable("ssf-dates.tsv.gz", 1); }

TEST(NumberFormatOracle, TimeTableAgrees) { checkGzipTable("ssf-times.tsv.gz", 1); }

} // namespace
