/*
 * Implements MemoryHost, an in-memory spreadsheet back end for tests, with its application,
 * workbook, sheet and range classes kept in an unnamed namespace. Each created application gets
 * one Instance record, which its workbooks, sheets and ranges share; it holds a reference to the
 * host, the instance number, whether a keep step was set, and an alive flag that quit clears.
 * Opening copies a book from host.files. Sheets read and write that copy and log into the host,
 * and save copies it back and clears the modified mark. Text is first formatted with '.' and then
 * gets the locale's decimal separator.
 */
#include "tests/common/MemoryHost.h"

#include "numfmt/TypedNumber.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace quill::test {

using host::HostError;

namespace {

// What the objects of one instance share.
struct Instance {
    // A reference, so the MemoryHost must outlive every object it hands out.
    MemoryHost& host;
    int id;
    bool keep = false; // the host had a keep step when this instance was created
    bool alive = true;

    void ensureAlive() const
    {
        if (!alive)
            throw HostError("The spreadsheet instance has quit; its workbooks are closed.");
    }
    // The journal suffix: instance 3 gives "#3", and the running instance gives "#0".
    std::string tag() const { return "#" + std::to_string(id); }
};

// A log key such as "Data!2,3" for row 2, column 3 of sheet "Data".
std::string place(const std::string& sheet, std::int64_t row, std::int64_t column)
{
    return sheet + "!" + std::to_string(row) + "," + std::to_string(column);
}

class MemoryWorksheet;

// Its corners come from MemoryWorksheet::block, already ordered and inside the sheet. text and
// setValue use the top-left cell through the sheet's logged calls.
class MemoryRange final : public host::Range {
public:
    MemoryRange(std::shared_ptr<MemoryWorksheet> sheet, std::int64_t r1, std::int64_t c1, std::int64_t r2,
                std::int64_t c2)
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
    std::shared_ptr<MemoryWorksheet> m_sheet;
    std::int64_t m_r1, m_c1, m_r2, m_c2;
};

// Holds its sheet by position in the shared MemoryBook rather than by reference, so it always
// reaches the book's current storage.
class MemoryWorksheet final : public host::Worksheet, public std::enable_shared_from_this<MemoryWorksheet> {
public:
    // Shares the workbook's copy, so that a sheet outlives the workbook object that handed it out.
    MemoryWorksheet(std::shared_ptr<Instance> instance, std::shared_ptr<MemoryBook> book, std::size_t index)
        : m_instance(std::move(instance))
        , m_book(std::move(book))
        , m_index(index)
    {
    }
    const Instance& instance() const { return *m_instance; }

    std::string name() const override { return data().name; }
    // Cells at (2,3) and (5,1) give rows 2 to 5 and columns 1 to 3; an empty sheet gives the
    // single cell (1,1).
    std::shared_ptr<host::Range> usedRange() const override
    {
        const MemoryCells& cells = data().cells;
        if (cells.empty())
            return block(1, 1, 1, 1);
        std::int64_t r1 = INT64_MAX, c1 = INT64_MAX, r2 = 0, c2 = 0;
        for (const auto& [at, text] : cells) {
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
    // The corners are swapped into order before the bounds check, so block(5, 4, 2, 1) gives rows
    // 2 to 5 and columns 1 to 4.
    std::shared_ptr<host::Range> block(std::int64_t r1, std::int64_t c1, std::int64_t r2,
                                       std::int64_t c2) const override
    {
        m_instance->ensureAlive();
        if (r1 > r2)
            std::swap(r1, r2);
        if (c1 > c2)
            std::swap(c1, c2);
        if (r1 < 1 || c1 < 1 || r2 > 1048576 || c2 > 16384)
            throw HostError("The cells lie outside the sheet.");
        auto self = std::const_pointer_cast<MemoryWorksheet>(shared_from_this());
        return std::make_shared<MemoryRange>(std::move(self), r1, c1, r2, c2);
    }
    std::string cellText(std::int64_t row, std::int64_t column) const override
    {
        const MemorySheet& sheet = data();
        // Logged before the lookup, so reads of blank cells are recorded too.
        m_instance->host.reads.push_back(place(sheet.name, row, column));
        const auto found = sheet.cells.find({row, column});
        return found == sheet.cells.end() ? std::string() : found->second;
    }
    void setCellValue(std::int64_t row, std::int64_t column, const std::string& text) override
    {
        MemorySheet& sheet = data();
        // A locked cell throws before anything is logged or stored.
        if (sheet.refusing.count({row, column}))
            throw HostError("The cell " + place(sheet.name, row, column) + " is locked.");
        m_instance->host.writes.push_back(place(sheet.name, row, column) + "=" + text);
        std::string& cell = sheet.cells[{row, column}];
        // Only a changed text marks the book modified, so rewriting a cell with its own text
        // leaves isModified false.
        if (cell != text)
            m_book->modified = true;
        cell = text;
    }
    // Only the cells that exist are visited.
    void forEachCell(std::int64_t r1, std::int64_t c1, std::int64_t r2, std::int64_t c2,
                     const std::function<void(std::int64_t, std::int64_t)>& visit) const override
    {
        // Matching cells are collected first, so visit can write into the sheet; cells it adds are
        // not visited.
        std::vector<CellPlace> inside;
        for (const auto& [at, text] : data().cells)
            if (at.first >= r1 && at.first <= r2 && at.second >= c1 && at.second <= c2)
                inside.push_back(at);
        for (const auto& [row, column] : inside) {
            // Checked before each visit, so a visit that quits the instance ends the walk with
            // HostError.
            m_instance->ensureAlive();
            visit(row, column);
        }
    }

private:
    // Every access to sheet data passes through here, so all sheet calls fail after quit.
    MemorySheet& data() const
    {
        m_instance->ensureAlive();
        return m_book->sheets[m_index];
    }

    std::shared_ptr<Instance> m_instance;
    std::shared_ptr<MemoryBook> m_book;
    std::size_t m_index;
};

std::int64_t MemoryRange::rowsCount() const
{
    // The sheet is touched only for the alive check; the count comes from the stored corners.
    m_sheet->instance().ensureAlive();
    return m_r2 - m_r1 + 1;
}
std::int64_t MemoryRange::columnsCount() const
{
    m_sheet->instance().ensureAlive();
    return m_c2 - m_c1 + 1;
}
// index counts from 1 within the range, so rows(2) on a range from row 4 is row 5 across the
// range's columns.
std::shared_ptr<host::Range> MemoryRange::rows(std::int64_t index) const
{
    return m_sheet->block(m_r1 + index - 1, m_c1, m_r1 + index - 1, m_c2);
}
std::shared_ptr<host::Range> MemoryRange::columns(std::int64_t index) const
{
    return m_sheet->block(m_r1, m_c1 + index - 1, m_r2, m_c1 + index - 1);
}
std::int64_t MemoryRange::row() const
{
    m_sheet->instance().ensureAlive();
    return m_r1;
}
std::int64_t MemoryRange::column() const
{
    m_sheet->instance().ensureAlive();
    return m_c1;
}
std::shared_ptr<host::Worksheet> MemoryRange::worksheet() const
{
    m_sheet->instance().ensureAlive();
    return m_sheet;
}
std::string MemoryRange::text() const { return m_sheet->cellText(m_r1, m_c1); }
void MemoryRange::setValue(const std::string& text) { m_sheet->setCellValue(m_r1, m_c1, text); }

// Built once per open; its sheet objects are made in the constructor, so activeSheet and
// worksheets return the same objects on every call.
class MemoryWorkbook final : public host::Workbook {
public:
    MemoryWorkbook(std::shared_ptr<Instance> instance, std::string path, MemoryBook copy)
        : m_instance(std::move(instance))
        , m_path(std::move(path))
        , m_book(std::make_shared<MemoryBook>(std::move(copy)))
    {
        for (std::size_t i = 0; i < m_book->sheets.size(); ++i)
            m_sheets.push_back(std::make_shared<MemoryWorksheet>(m_instance, m_book, i));
    }
    std::string path() const override
    {
        m_instance->ensureAlive();
        return m_path;
    }
    std::shared_ptr<host::Worksheet> activeSheet() const override
    {
        m_instance->ensureAlive();
        return m_sheets.at(m_book->active);
    }
    std::vector<std::shared_ptr<host::Worksheet>> worksheets() const override
    {
        m_instance->ensureAlive();
        return {m_sheets.begin(), m_sheets.end()};
    }
    void save() override
    {
        m_instance->ensureAlive();
        MemoryHost& host = m_instance->host;
        // A failing save throws first, leaving the file, the save count, the journal and the
        // modified mark unchanged.
        if (host.saveFails)
            throw HostError("Cannot save " + m_path + ": the disk is full");
        // "keep" is journaled before "save" only when a keep step existed as this instance was
        // created.
        if (m_instance->keep)
            host.journal.push_back("keep" + m_instance->tag() + " " + m_path);
        // Cleared before the copy, so the stored book is unmodified as well, and a workbook later
        // opened from it starts clean.
        m_book->modified = false;
        host.files[m_path] = *m_book;
        ++host.saves[m_path];
        host.journal.push_back("save" + m_instance->tag() + " " + m_path);
    }
    bool isModified() const override
    {
        m_instance->ensureAlive();
        return m_book->modified;
    }

private:
    std::shared_ptr<Instance> m_instance;
    std::string m_path;
    std::shared_ptr<MemoryBook> m_book;
    std::vector<std::shared_ptr<MemoryWorksheet>> m_sheets;
};

class MemoryApplication final : public host::Application {
public:
    // Reads keep and picker from the host once; setting either later does not reach this instance.
    MemoryApplication(MemoryHost& host, int id, std::string name)
        : m_instance(std::make_shared<Instance>(Instance{host, id, static_cast<bool>(host.keep)}))
        , m_name(std::move(name))
        , m_picker(host.picker)
    {
    }
    std::string name() const override
    {
        m_instance->ensureAlive();
        return m_name;
    }
    void open(const std::string& path) override
    {
        m_instance->ensureAlive();
        MemoryHost& host = m_instance->host;
        // Journaled before the lookup, so a failed open still appears in the journal.
        host.journal.push_back("open" + m_instance->tag() + " " + path);
        const auto found = host.files.find(path);
        if (found == host.files.end())
            throw HostError("Cannot open " + path + ": no such file");
        // Each open copies the file, so opening one path twice gives two independent workbooks.
        m_workbooks.push_back(std::make_shared<MemoryWorkbook>(m_instance, path, found->second));
    }
    int workbooksCount() const override
    {
        m_instance->ensureAlive();
        return static_cast<int>(m_workbooks.size());
    }
    std::shared_ptr<host::Workbook> workbook(int index) const override
    {
        m_instance->ensureAlive();
        // Workbooks count from 1 in opening order.
        if (index < 1 || static_cast<std::size_t>(index) > m_workbooks.size())
            throw HostError("There is no open workbook number " + std::to_string(index) + ".");
        return m_workbooks[static_cast<std::size_t>(index) - 1];
    }
    // Only journals the call; visibility is not kept, and inputBoxRange does not depend on it.
    void setVisible(bool) override
    {
        m_instance->ensureAlive();
        m_instance->host.journal.push_back("visible" + m_instance->tag());
    }
    std::shared_ptr<host::Range> inputBoxRange(const std::string& prompt) override
    {
        m_instance->ensureAlive();
        // The prompt is journaled even when the call then throws.
        m_instance->host.journal.push_back("prompt" + m_instance->tag() + " " + prompt);
        if (!m_picker)
            throw HostError("No block of cells can be marked here: nothing is set up to ask for one.");
        if (m_workbooks.empty())
            throw HostError("No workbook is open to mark a block of cells in.");
        // The picker chooses in the most recently opened workbook.
        return m_picker->pickBlock(*m_workbooks.back(), prompt);
    }
    void quit() override
    {
        // A second quit throws, because the flag is checked first.
        m_instance->ensureAlive();
        m_instance->alive = false;
        m_instance->host.journal.push_back("quit" + m_instance->tag());
    }

private:
    std::shared_ptr<Instance> m_instance;
    std::string m_name;
    std::shared_ptr<host::BlockPicker> m_picker;
    std::vector<std::shared_ptr<MemoryWorkbook>> m_workbooks;
};

// value = 0.d1d2...d15 x 10^exponent, the digits as the spreadsheet keeps them.
void decompose(double value, std::string& digits, int& exponent)
{
    char buffer[64];
    // Fourteen decimals in scientific form give 15 significant digits: 0.25 prints as
    // 2.50000000000000e-01.
    const auto end
        = std::to_chars(buffer, buffer + sizeof buffer, std::abs(value), std::chars_format::scientific, 14).ptr;
    const std::string text(buffer, end); // d.dddddddddddddde+XX
    digits = text.substr(0, 1) + text.substr(2, 14);
    // One above the printed exponent, because the digits follow the point: 0.25 is 0.25 x 10^0, so
    // e-01 becomes 0.
    exponent = std::stoi(text.substr(text.find('e') + 1)) + 1;
}

// Rounds the digit string to `keep` digits, half away from zero; true on a carry into a new digit.
bool roundDigits(std::string& digits, int keep)
{
    // A negative keep means the value lies below the last kept place and rounds to zero, as 0.0004
    // does at 2 decimals, where keep = -1.
    if (keep < 0) {
        digits = "0";
        return false;
    }
    // Only the digit after the last kept one decides, and on the magnitude, so ties go away from
    // zero.
    const bool up = static_cast<std::size_t>(keep) < digits.size() && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep), '0');
    if (!up)
        return false;
    // The carry moves leftward through the nines: 1995 kept to 3 digits becomes 200.
    for (int i = keep - 1; i >= 0; --i) {
        if (digits[static_cast<std::size_t>(i)] == '9') {
            digits[static_cast<std::size_t>(i)] = '0';
        } else {
            ++digits[static_cast<std::size_t>(i)];
            return false;
        }
    }
    // After all nines, 99 becomes 100 and the trailing zero is dropped to keep `keep` digits,
    // while the caller raises the exponent. With keep = 0, the lone "1" stays.
    digits.insert(digits.begin(), '1');
    if (digits.size() > static_cast<std::size_t>(std::max(keep, 1)))
        digits.pop_back();
    return true;
}

// ".ddd" and "E+eee" for a mantissa pattern of k zeros.
std::string mantissa(double value, int k)
{
    std::string digits;
    int exponent = 0;
    // Zero has no digits to decompose, so it prints k zeros with exponent +000.
    if (value == 0) {
        digits.assign(static_cast<std::size_t>(k), '0');
    } else {
        decompose(value, digits, exponent);
        // 0.9996 with k = 3 rounds 999 up to 100 and moves the exponent from 0 to 1, giving
        // .100E+001.
        if (roundDigits(digits, k))
            ++exponent;
    }
    std::string power = std::to_string(std::abs(exponent));
    // Pads the exponent to three digits; longer exponents print in full.
    power.insert(0, power.size() < 3 ? 3 - power.size() : 0, '0');
    return std::string(value < 0 ? "-" : "") + "." + digits + "E" + (exponent >= 0 ? "+" : "-") + power;
}

// At least one digit before the point and exactly `decimals` after it.
std::string fixed(double value, int decimals)
{
    std::string digits = "0";
    int exponent = 1; // digits before the point
    if (value != 0) {
        decompose(value, digits, exponent);
        // keep is the number of digits before the point plus the decimals. For 2.345 at 2
        // decimals, keep is 3 and the 5 rounds the digits up to 235, which prints as 2.35.
        if (roundDigits(digits, exponent + decimals))
            ++exponent;
    }
    std::string whole, fraction;
    // With a negative exponent, no digit goes before the point, and whole falls back to "0".
    for (int i = 0; i < std::max(exponent, 0); ++i)
        whole += i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
    if (whole.empty())
        whole = "0";
    // Positions before the first digit print 0: 0.006 at 2 decimals rounds to "1" with exponent
    // -1, so the fraction is "01".
    for (int i = 0; i < decimals; ++i) {
        const int at = exponent + i;
        fraction += at >= 0 && at < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(at)] : '0';
    }
    // A minus is shown only when a nonzero digit remains, so -0.004 at 2 decimals prints 0.00, not
    // -0.00.
    const bool negative = value < 0
        && (whole.find_first_not_of('0') != std::string::npos || fraction.find_first_not_of('0') != std::string::npos);
    return std::string(negative ? "-" : "") + whole + (decimals > 0 ? "." + fraction : "");
}

// The two pattern forms of the rounding, written with "." as the decimal separator.
std::string format(double value, const std::string& pattern)
{
    // ".000E+000" has 9 characters and gives a 3-digit mantissa; "0.00" gives 2 decimals and "0"
    // gives none. Any other pattern throws.
    if (pattern.size() > 5 && pattern.front() == '.' && pattern.ends_with("E+000"))
        return mantissa(value, static_cast<int>(pattern.size()) - 6);
    if (pattern == "0")
        return fixed(value, 0);
    if (pattern.starts_with("0.") && pattern.find_first_not_of('0', 2) == std::string::npos)
        return fixed(value, static_cast<int>(pattern.size()) - 2);
    throw HostError("The in-memory back end formats only the rounding's patterns, not \"" + pattern + "\".");
}

} // namespace

MemoryHost::MemoryHost(numfmt::NumberLocale locale)
    : m_locale(std::move(locale))
{
}

// Sheets start with no locked cells. Any book already at path is replaced, while workbooks opened
// earlier keep their copies.
void MemoryHost::addFile(const std::string& path, std::vector<std::pair<std::string, MemoryCells>> sheets,
                         std::size_t active)
{
    MemoryBook book;
    book.active = active;
    for (auto& [name, cells] : sheets)
        book.sheets.push_back(MemorySheet{name, std::move(cells), {}});
    files[path] = std::move(book);
}

const MemoryCells& MemoryHost::sheetOf(const std::string& path, std::size_t sheet) const
{
    // Reads files, so edits show only after save; at() throws std::out_of_range for an unknown
    // path or sheet.
    return files.at(path).sheets.at(sheet).cells;
}

std::shared_ptr<host::Application> MemoryHost::createInstance()
{
    // Throws before the count moves, so successful instances are numbered 1, 2, 3 in order.
    if (createFails)
        throw HostError("The spreadsheet back end cannot start.");
    const int id = ++created;
    journal.push_back("create#" + std::to_string(id));
    return std::make_shared<MemoryApplication>(*this, id, "Microsoft Excel");
}

std::shared_ptr<host::Application> MemoryHost::runningInstance()
{
    if (!runningName)
        throw HostError("No spreadsheet application is running.");
    // Each call yields a new instance numbered 0 with no open workbooks, named after runningName.
    return std::make_shared<MemoryApplication>(*this, 0, *runningName);
}

std::string MemoryHost::text(const std::string& value, const std::string& pattern)
{
    // Parsed with the host's locale, the same one whose separator text() writes back.
    const std::optional<double> number = numfmt::parseTypedNumber(value, m_locale);
    if (!number)
        throw HostError("\"" + value + "\" is not a number.");
    return text(*number, pattern);
}

std::string MemoryHost::text(double value, const std::string& pattern)
{
    std::string shown = format(value, pattern);
    // Only the first '.' is replaced, and the pattern forms produce at most one; with decimal ","
    // the text 2.35 becomes 2,35.
    if (const std::size_t point = shown.find('.'); point != std::string::npos)
        shown.replace(point, 1, m_locale.decimal);
    return shown;
}

const numfmt::NumberLocale& MemoryHost::numberLocale() const { return m_locale; }

// Only instances created afterwards see the change, because each one records at creation whether a
// step is set.
void MemoryHost::setKeepStep(userfile::KeepStep step) { keep = std::move(step); }

} // namespace quill::test
