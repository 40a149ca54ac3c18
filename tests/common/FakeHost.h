/*
 * Implements the host interfaces over in-memory data for tests. FakeHost holds the "files" map, a
 * FakeLog and an optional BlockPicker, and passes each FakeApplication references to them, so the
 * host must outlive what it hands out. Opening copies a file into data that one FakeWorkbook and
 * its FakeWorksheets share; the sheets read and write that copy and log what they do, and save
 * copies it back. Each application has one FakeInstanceState, held by all its workbooks and
 * sheets, so after quit their calls throw. FakeFormatter renders the rounding patterns from 15
 * significant digits, rounded half away from zero.
 */
#pragma once

// An in-memory spreadsheet back end for tests: workbooks are maps of shown
// texts kept under a path, "files" are copies in the host, and the Text
// worksheet function implements the two pattern forms the rounding uses,
// written from their description rather than from the engine.

#include "host/BlockPicker.h"
#include "host/SpreadsheetHost.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "numfmt/TypedNumber.h"

namespace quill::test {

using host::HostError;

struct FakeSheetData {
    std::string name;
    // Absent keys are blank cells and read as empty text.
    std::map<std::pair<std::int64_t, std::int64_t>, std::string> cells; // (row, column) -> shown text
    std::set<std::pair<std::int64_t, std::int64_t>> refusing; // writes here fail
};

struct FakeWorkbookData {
    std::vector<FakeSheetData> sheets;
    std::size_t active = 0;
};

// Shared by reference with every object of a host, so it collects counts across all instances.
struct FakeLog {
    // cellText is also how Range::text reads, so range reads show up here too.
    std::vector<std::string> reads; // "Sheet!row,column" of each cellText
    std::vector<std::string> writes; // "Sheet!row,column=text"
    int saves = 0;
    // Counts createInstance calls only; runningInstance is not counted.
    int instances = 0;
};

// One per application, shared by its workbooks and sheets, so quit reaches objects already handed
// out.
class FakeInstanceState {
public:
    bool quit = false;
    void ensureAlive() const
    {
        if (quit)
            throw HostError("The spreadsheet instance has quit.");
    }
};

class FakeWorksheet;

// Its corners come from FakeWorksheet::block, already ordered and inside the sheet. text and
// setValue use the top-left cell through the sheet's logged calls.
class FakeRange : public host::Range {
public:
    FakeRange(std::shared_ptr<FakeWorksheet> sheet, std::int64_t r1, std::int64_t c1, std::int64_t r2, std::int64_t c2)
        : m_sheet(std::move(sheet))
        , m_r1(r1)
        , m_c1(c1)
        , m_r2(r2)
        , m_c2(c2)
    {
    }
    std::int64_t rowsCount() const override;
    std::int64_t columnsCount() const override;
    std::shared_ptr<host::Range> rows(std::int64_t index) const override;
    std::shared_ptr<host::Range> columns(std::int64_t index) const override;
    std::int64_t row() const override;
    std::int64_t column() const override;
    std::shared_ptr<host::Worksheet> worksheet() const override;
    std::string text() const override;
    void setValue(const std::string& text) override;

private:
    std::shared_ptr<FakeWorksheet> m_sheet;
    std::int64_t m_r1, m_c1, m_r2, m_c2;
};

class FakeWorksheet : public host::Worksheet, public std::enable_shared_from_this<FakeWorksheet> {
public:
    // Shares the workbook's data, so that a sheet outlives the workbook object that handed it out.
    FakeWorksheet(std::shared_ptr<FakeInstanceState> state, std::shared_ptr<FakeWorkbookData> book, std::size_t index,
                  FakeLog& log)
        : m_state(std::move(state))
        , m_book(std::move(book))
        , m_data(m_book->sheets[index])
        , m_log(log)
    {
    }
    const FakeInstanceState& state() const { return *m_state; }

    std::string name() const override
    {
        m_state->ensureAlive();
        return m_data.name;
    }
    // Cells at (2,3) and (5,1) give rows 2 to 5 and columns 1 to 3; an empty sheet gives the
    // single cell (1,1).
    std::shared_ptr<host::Range> usedRange() const override
    {
        m_state->ensureAlive();
        if (m_data.cells.empty())
            return block(1, 1, 1, 1);
        std::int64_t r1 = INT64_MAX, c1 = INT64_MAX, r2 = 0, c2 = 0;
        for (const auto& [at, text] : m_data.cells) {
            r1 = std::min(r1, at.first);
            r2 = std::max(r2, at.first);
            c1 = std::min(c1, at.second);
            c2 = std::max(c2, at.second);
        }
        return block(r1, c1, r2, c2);
    }
    std::shared_ptr<host::Range> cells(std::int64_t row, std::int64_t column) const override
    {
        return block(row, column, row, column);
    }
    // Corners may arrive in either order and are swapped first, so block(5, 4, 2, 1) gives rows 2
    // to 5 and columns 1 to 4; only then is the rectangle checked against the sheet's limits.
    std::shared_ptr<host::Range> block(std::int64_t r1, std::int64_t c1, std::int64_t r2,
                                       std::int64_t c2) const override
    {
        m_state->ensureAlive();
        if (r1 > r2)
            std::swap(r1, r2);
        if (c1 > c2)
            std::swap(c1, c2);
        if (r1 < 1 || c1 < 1 || r2 > 1048576 || c2 > 16384)
            throw HostError("outside the sheet");
        auto self = std::const_pointer_cast<FakeWorksheet>(shared_from_this());
        return std::make_shared<FakeRange>(self, r1, c1, r2, c2);
    }
    std::string cellText(std::int64_t row, std::int64_t column) const override
    {
        m_state->ensureAlive();
        // Logged before the lookup, so reads of blank cells appear in the log as well.
        m_log.reads.push_back(m_data.name + "!" + std::to_string(row) + "," + std::to_string(column));
        const auto found = m_data.cells.find({row, column});
        return found == m_data.cells.end() ? std::string() : found->second;
    }
    void setCellValue(std::int64_t row, std::int64_t column, const std::string& text) override
    {
        m_state->ensureAlive();
        // A refused cell throws before the write is logged or stored.
        if (m_data.refusing.count({row, column}))
            throw HostError("The cell is locked.");
        m_log.writes.push_back(m_data.name + "!" + std::to_string(row) + "," + std::to_string(column) + "=" + text);
        m_data.cells[{row, column}] = text;
    }
    // Only stored cells inside the rectangle are visited, in row order and then column order,
    // which is the map's order.
    void forEachCell(std::int64_t r1, std::int64_t c1, std::int64_t r2, std::int64_t c2,
                     const std::function<void(std::int64_t, std::int64_t)>& visit) const override
    {
        m_state->ensureAlive();
        // Matching cells are collected first, so visit can write into the sheet; cells it adds are
        // not visited.
        std::vector<std::pair<std::int64_t, std::int64_t>> inside;
        for (const auto& [at, text] : m_data.cells)
            if (at.first >= r1 && at.first <= r2 && at.second >= c1 && at.second <= c2)
                inside.push_back(at);
        for (const auto& [row, column] : inside)
            visit(row, column);
    }

private:
    std::shared_ptr<FakeInstanceState> m_state;
    std::shared_ptr<FakeWorkbookData> m_book;
    // Points into m_book's sheet list; it stays valid while m_book is held, because nothing here
    // resizes that list.
    FakeSheetData& m_data;
    FakeLog& m_log;
};

// The sheet is touched only for the alive check; the count comes from the stored corners.
inline std::int64_t FakeRange::rowsCount() const
{
    m_sheet->state().ensureAlive();
    return m_r2 - m_r1 + 1;
}
inline std::int64_t FakeRange::columnsCount() const
{
    m_sheet->state().ensureAlive();
    return m_c2 - m_c1 + 1;
}
// index counts from 1 within the range, so rows(2) on a range from row 4 is row 5 across the
// range's columns.
inline std::shared_ptr<host::Range> FakeRange::rows(std::int64_t index) const
{
    return m_sheet->block(m_r1 + index - 1, m_c1, m_r1 + index - 1, m_c2);
}
inline std::shared_ptr<host::Range> FakeRange::columns(std::int64_t index) const
{
    return m_sheet->block(m_r1, m_c1 + index - 1, m_r2, m_c1 + index - 1);
}
inline std::int64_t FakeRange::row() const
{
    m_sheet->state().ensureAlive();
    return m_r1;
}
inline std::int64_t FakeRange::column() const
{
    m_sheet->state().ensureAlive();
    return m_c1;
}
inline std::shared_ptr<host::Worksheet> FakeRange::worksheet() const
{
    m_sheet->state().ensureAlive();
    return m_sheet;
}
inline std::string FakeRange::text() const { return m_sheet->cellText(m_r1, m_c1); }
inline void FakeRange::setValue(const std::string& text) { m_sheet->setCellValue(m_r1, m_c1, text); }

// The sheet objects are built once, in the constructor, so activeSheet and worksheets return the
// same objects on every call.
class FakeWorkbook : public host::Workbook {
public:
    FakeWorkbook(std::shared_ptr<FakeInstanceState> state, std::string path, FakeWorkbookData data,
                 std::map<std::string, FakeWorkbookData>& files, FakeLog& log)
        : m_state(std::move(state))
        , m_path(std::move(path))
        , m_data(std::make_shared<FakeWorkbookData>(std::move(data)))
        , m_files(files)
        , m_log(log)
    {
        for (std::size_t i = 0; i < m_data->sheets.size(); ++i)
            m_sheets.push_back(std::make_shared<FakeWorksheet>(m_state, m_data, i, log));
    }
    std::string path() const override
    {
        m_state->ensureAlive();
        return m_path;
    }
    std::shared_ptr<host::Worksheet> activeSheet() const override
    {
        m_state->ensureAlive();
        // at() throws std::out_of_range when active names no sheet.
        return m_sheets.at(m_data->active);
    }
    std::vector<std::shared_ptr<host::Worksheet>> worksheets() const override
    {
        m_state->ensureAlive();
        return {m_sheets.begin(), m_sheets.end()};
    }
    void save() override
    {
        m_state->ensureAlive();
        // Stores a copy, including the refusing cells, so later edits stay off the file until the
        // next save.
        m_files[m_path] = *m_data;
        ++m_log.saves;
    }

private:
    std::shared_ptr<FakeInstanceState> m_state;
    std::string m_path;
    std::shared_ptr<FakeWorkbookData> m_data;
    // A reference into the host, which must therefore outlive this workbook.
    std::map<std::string, FakeWorkbookData>& m_files;
    FakeLog& m_log;
    std::vector<std::shared_ptr<FakeWorksheet>> m_sheets;
};

// Each application gets its own state and starts alive, with no open workbooks.
class FakeApplication : public host::Application {
public:
    FakeApplication(std::map<std::string, FakeWorkbookData>& files, FakeLog& log,
                    std::shared_ptr<host::BlockPicker> picker)
        : m_files(files)
        , m_log(log)
        , m_picker(std::move(picker))
    {
    }
    std::string name() const override
    {
        m_state->ensureAlive();
        return "Microsoft Excel";
    }
    void open(const std::string& path) override
    {
        m_state->ensureAlive();
        const auto found = m_files.find(path);
        // A missing path throws without logging anything.
        if (found == m_files.end())
            throw HostError("Cannot open " + path + ": no such file");
        // Each open copies the file, so opening one path twice gives two independent workbooks.
        m_workbooks.push_back(std::make_shared<FakeWorkbook>(m_state, path, found->second, m_files, m_log));
    }
    int workbooksCount() const override
    {
        m_state->ensureAlive();
        return static_cast<int>(m_workbooks.size());
    }
    std::shared_ptr<host::Workbook> workbook(int index) const override
    {
        m_state->ensureAlive();
        // Workbooks count from 1 in opening order.
        if (index < 1 || static_cast<std::size_t>(index) > m_workbooks.size())
            throw HostError("no such workbook");
        return m_workbooks[static_cast<std::size_t>(index) - 1];
    }
    void setVisible(bool visible) override
    {
        m_state->ensureAlive();
        m_visible = visible;
    }
    std::shared_ptr<host::Range> inputBoxRange(const std::string& prompt) override
    {
        m_state->ensureAlive();
        if (!m_picker || m_workbooks.empty())
            throw HostError("No block of cells can be marked here.");
        // The picker chooses in the most recently opened workbook and is given the prompt text.
        return m_picker->pickBlock(*m_workbooks.back(), prompt);
    }
    void quit() override
    {
        // A second quit throws, because the state is checked first.
        m_state->ensureAlive();
        m_state->quit = true;
    }

private:
    std::shared_ptr<FakeInstanceState> m_state = std::make_shared<FakeInstanceState>();
    std::map<std::string, FakeWorkbookData>& m_files;
    FakeLog& m_log;
    std::shared_ptr<host::BlockPicker> m_picker;
    std::vector<std::shared_ptr<FakeWorkbook>> m_workbooks;
    bool m_visible = false;
};

// The two pattern forms of the rounding, from their description: the number's
// 15 significant digits, rounded half away from zero on those digits.
class FakeFormatter {
public:
    // ".000E+000" has 9 characters and so gives a 3-digit mantissa; "0.00" gives 2 decimals and
    // "0" gives none. Any other pattern throws.
    static std::string text(double value, const std::string& pattern)
    {
        if (pattern.size() > 5 && pattern.front() == '.' && pattern.ends_with("E+000"))
            return mantissa(value, static_cast<int>(pattern.size()) - 6);
        if (pattern == "0")
            return fixed(value, 0);
        if (pattern.starts_with("0.") && pattern.find_first_not_of('0', 2) == std::string::npos)
            return fixed(value, static_cast<int>(pattern.size()) - 2);
        throw HostError("The fake formats only the rounding's patterns, not \"" + pattern + "\".");
    }

private:
    // value = 0.d1d2...d15 x 10^exponent, digits as the spreadsheet keeps them.
    static void decompose(double value, std::string& digits, int& exponent)
    {
        char buffer[64];
        // Fourteen decimals in scientific form give 15 significant digits: 1234.5 prints as
        // 1.23450000000000e+03.
        const auto end
            = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific, 14).ptr;
        const std::string text(buffer, end); // d.dddddddddddddde+XX
        // The lead digit plus the 14 after the point, so 1234.5 gives "123450000000000".
        digits = text.substr(0, 1) + text.substr(2, 14);
        // One above the printed exponent, because the digits come after the point: 1234.5 is
        // 0.12345 x 10^4.
        exponent = std::stoi(text.substr(text.find('e') + 1)) + 1;
    }
    // Rounds the digit string to `keep` digits, half away from zero; true on a carry into a new digit.
    static bool roundDigits(std::string& digits, int keep)
    {
        // A negative keep means the value lies wholly below the last kept place, so it rounds to
        // zero without looking at its digits; 0.0004 at 2 decimals has keep = -1.
        if (keep < 0) {
            digits = "0";
            return false;
        }
        // Only the digit just after the last kept one decides, and the value's sign is applied
        // later, so magnitudes round half away from zero.
        const bool up = static_cast<std::size_t>(keep) < digits.size() && digits[static_cast<std::size_t>(keep)] >= '5';
        digits.resize(static_cast<std::size_t>(keep), '0');
        if (!up)
            return false;
        // The carry moves leftward through the nines: 2995 kept to 3 digits becomes 300.
        for (int i = keep - 1; i >= 0; --i) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
            } else {
                ++digits[static_cast<std::size_t>(i)];
                return false;
            }
        }
        // When every kept digit was 9, a new lead 1 appears (999 becomes 1000) and the trailing
        // zero is dropped to keep `keep` digits, while the caller raises the exponent. With keep =
        // 0, the lone "1" stays.
        digits.insert(digits.begin(), '1');
        if (digits.size() > static_cast<std::size_t>(std::max(keep, 1)))
            digits.pop_back();
        return true;
    }
    static std::string mantissa(double value, int k)
    {
        std::string digits;
        int exponent = 0;
        // Zero has no digits to decompose, so it prints k zeros and the exponent +000.
        if (value == 0) {
            digits.assign(static_cast<std::size_t>(k), '0');
        } else {
            decompose(value, digits, exponent);
            // 0.9996 with k = 3 rounds 999 up to 100, and the exponent moves from 0 to 1, giving
            // .100E+001.
            if (roundDigits(digits, k))
                ++exponent;
        }
        std::string power = std::to_string(std::abs(exponent));
        // Pads the exponent to three digits; longer exponents print in full.
        power.insert(0, power.size() < 3 ? 3 - power.size() : 0, '0');
        return std::string(value < 0 ? "-" : "") + "." + digits + "E" + (exponent >= 0 ? "+" : "-") + power;
    }
    static std::string fixed(double value, int decimals)
    {
        std::string digits = "0";
        int exponent = 1; // digits before the point
        if (value != 0) {
            decompose(value, digits, exponent);
            // keep is the number of digits before the point plus the decimals. For 2.345 at 2
            // decimals, the digits are 234500000000000 with exponent 1 and keep 3; the 5 rounds
            // them up to 235, which prints as 2.35.
            if (roundDigits(digits, exponent + decimals))
                ++exponent;
        }
        // Lay the digits out around the point: `exponent` of them before it.
        std::string whole, fraction;
        // With a negative exponent, no digit goes before the point, and whole falls back to "0".
        for (int i = 0; i < std::max(exponent, 0); ++i)
            whole += i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
        if (whole.empty())
            whole = "0";
        // Positions before the first digit print 0: 0.006 at 2 decimals rounds to "1" with
        // exponent -1, so the fraction is "01" and the text is 0.01.
        for (int i = 0; i < decimals; ++i) {
            const int at = exponent + i;
            fraction += at >= 0 && at < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(at)] : '0';
        }
        // A minus is shown only when a nonzero digit remains, so -0.004 at 2 decimals prints 0.00,
        // not -0.00.
        const bool negative = value < 0
            && (whole.find_first_not_of('0') != std::string::npos
                || fraction.find_first_not_of('0') != std::string::npos);
        return std::string(negative ? "-" : "") + whole + (decimals > 0 ? "." + fraction : "");
    }
};

// Opens the "files" it holds; counts what happens.
class FakeHost : public host::SpreadsheetHost {
public:
    // Opening reads copies from here, and save writes back here.
    std::map<std::string, FakeWorkbookData> files;
    FakeLog log;
    // Optional; without it, inputBoxRange throws.
    std::shared_ptr<host::BlockPicker> picker;
    // Decides whether runningInstance succeeds; each success gives a new instance with no open
    // workbooks.
    bool running = false;

    std::shared_ptr<host::Application> createInstance() override
    {
        ++log.instances;
        return std::make_shared<FakeApplication>(files, log, picker);
    }
    std::shared_ptr<host::Application> runningInstance() override
    {
        if (!running)
            throw HostError("No spreadsheet application is running.");
        return std::make_shared<FakeApplication>(files, log, picker);
    }
    std::string text(const std::string& value, const std::string& pattern) override
    {
        // Parsed with a default-constructed NumberLocale, not with a locale chosen by the test.
        const auto number = numfmt::parseTypedNumber(value, numfmt::NumberLocale{});
        if (!number)
            throw HostError("\"" + value + "\" is not a number.");
        return FakeFormatter::text(*number, pattern);
    }
    std::string text(double value, const std::string& pattern) override { return FakeFormatter::text(value, pattern); }
};

} // namespace quill::test
