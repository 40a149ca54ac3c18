/*
 * Simulates a spreadsheet back end in memory for the batch-run tests. BatchFakeHost owns one
 * Shared record, and every application, workbook, sheet and range it hands out points to it: the
 * "disk" of books by path, the save counts per path, a journal of calls, and switches that make
 * creation or saving fail. Opening copies a Book off the disk into a FakeWorkbook. Ranges read and
 * write that copy through FakeSheet, and only save writes it back. Each FakeApplication has its
 * own alive flag, which it shares with the workbooks it opens, so after quit, calls through any of
 * them throw HostError.
 */
#pragma once

// An in-memory spreadsheet back end for the batch-run tests: workbooks live in a
// map of paths, every call is journaled, and a quit instance throws like a real one.

#include "host/SpreadsheetHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::batchtest {

using Cells = std::map<std::pair<std::int64_t, std::int64_t>, std::string>;

// A workbook's content: its sheets in order as (name, cells) pairs, plus the position of the
// active one. It is copied whole on open and on save, so an open workbook never sees later changes
// to its disk entry.
struct Book {
    std::vector<std::pair<std::string, Cells>> sheets;
    std::size_t active = 0;
};

class FakeWorkbook;

// State shared by the host and by every object it hands out, so a switch set here also reaches
// instances that were created earlier.
struct Shared {
    // Saved books by path; open copies from here, and save overwrites the entry.
    std::map<std::string, Book> disk;
    // Successful saves per path; a failing save throws before this count moves.
    std::map<std::string, int> saves;
    // One entry per create, open, visible, prompt, save and quit, written as "verb#id" with a path
    // or prompt after it where there is one; id is the application's number, and 0 for the running
    // instance.
    std::vector<std::string> journal;
    // Counts createInstance calls that get past createFails, and numbers those instances from 1.
    int created = 0;
    // Counts FakeRange::text calls, including calls that then throw because their instance has
    // quit.
    int textReads = 0;
    bool createFails = false;
    bool saveFails = false;
    std::optional<std::string> runningName; // a running application and its name
    // Receives the most recently opened workbook and returns the range the prompt yields; when it
    // is empty, the prompt yields nullptr.
    std::function<std::shared_ptr<host::Range>(FakeWorkbook&)> pick; // the block prompt's answer
};

// Takes the flag by pointer, so every object sharing one application's flag changes state together
// when quit clears it.
inline void ensureAlive(const std::shared_ptr<bool>& alive)
{
    if (!*alive)
        throw host::HostError("The spreadsheet application has quit.");
}

class FakeSheet;

// A rectangle of 1-based rows and columns on one sheet. The corners are stored as given, without
// ordering or bounds checks, and text and setValue touch only the top-left cell.
class FakeRange final : public host::Range {
public:
    FakeRange(std::shared_ptr<FakeSheet> sheet, std::int64_t r1, std::int64_t c1, std::int64_t r2, std::int64_t c2)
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
    std::shared_ptr<FakeSheet> m_sheet;
    std::int64_t m_r1, m_c1, m_r2, m_c2;
};

// Must be owned by a shared_ptr, as open does, because activeSheet and worksheets call
// shared_from_this.
class FakeWorkbook final : public host::Workbook, public std::enable_shared_from_this<FakeWorkbook> {
public:
    FakeWorkbook(std::shared_ptr<Shared> sharedState, std::shared_ptr<bool> aliveFlag, std::string path, Book content,
                 int workbookId)
        : shared(std::move(sharedState))
        , alive(std::move(aliveFlag))
        , m_path(std::move(path))
        , book(std::move(content))
        , id(workbookId)
    {
    }
    std::string path() const override
    {
        ensureAlive(alive);
        return m_path;
    }
    std::shared_ptr<host::Worksheet> activeSheet() const override;
    std::vector<std::shared_ptr<host::Worksheet>> worksheets() const override;
    void save() override
    {
        ensureAlive(alive);
        // A failing save throws before the disk, the save count or the journal is touched.
        if (shared->saveFails)
            throw host::HostError("Cannot save " + m_path + ": the disk is full");
        // Stores a copy, so later edits to this workbook stay off the disk until the next save.
        shared->disk[m_path] = book;
        ++shared->saves[m_path];
        shared->journal.push_back("save#" + std::to_string(id) + " " + m_path);
    }

    std::shared_ptr<Shared> shared;
    std::shared_ptr<bool> alive;
    std::string m_path;
    Book book;
    // The number of the application that opened this workbook, used in its journal entries.
    int id;
};

// A view, by position, into the owning workbook's book. Holding the workbook keeps the data alive,
// and each activeSheet or worksheets call makes new views.
class FakeSheet final : public host::Worksheet, public std::enable_shared_from_this<FakeSheet> {
public:
    FakeSheet(std::shared_ptr<FakeWorkbook> owner, std::size_t position)
        : workbook(std::move(owner))
        , index(position)
    {
    }
    // Every sheet and range access passes through here for the alive check. The returned reference
    // stays valid while the workbook lives, because nothing here resizes its sheet list.
    Cells& cells() const
    {
        ensureAlive(workbook->alive);
        return workbook->book.sheets[index].second;
    }
    std::string name() const override
    {
        ensureAlive(workbook->alive);
        return workbook->book.sheets[index].first;
    }
    // Finds the smallest rectangle around the stored cells, using row 0 to mean "none seen yet"
    // because rows start at 1. Cells at (2,3) and (5,1) give rows 2 to 5 and columns 1 to 3; an
    // empty sheet gives the single cell (1,1).
    std::shared_ptr<host::Range> usedRange() const override
    {
        std::int64_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        for (const auto& [at, text] : cells()) {
            if (r1 == 0 || at.first < r1)
                r1 = at.first;
            if (c1 == 0 || at.second < c1)
                c1 = at.second;
            r2 = std::max(r2, at.first);
            c2 = std::max(c2, at.second);
        }
        if (r1 == 0)
            r1 = c1 = r2 = c2 = 1;
        return block(r1, c1, r2, c2);
    }
    std::shared_ptr<host::Range> cells(std::int64_t row, std::int64_t column) const override
    {
        return block(row, column, row, column);
    }
    std::shared_ptr<host::Range> block(std::int64_t r1, std::int64_t c1, std::int64_t r2,
                                       std::int64_t c2) const override
    {
        ensureAlive(workbook->alive);
        // shared_from_this in a const method yields a pointer to const, which FakeRange cannot
        // hold without the cast.
        return std::make_shared<FakeRange>(std::const_pointer_cast<FakeSheet>(shared_from_this()), r1, c1, r2, c2);
    }

    std::shared_ptr<FakeWorkbook> workbook;
    std::size_t index;
};

// cells() is called only for its alive check; a range over rows 3 to 5 gives 5 - 3 + 1 = 3.
inline std::int64_t FakeRange::rowsCount() const
{
    m_sheet->cells();
    return m_r2 - m_r1 + 1;
}
inline std::int64_t FakeRange::columnsCount() const
{
    m_sheet->cells();
    return m_c2 - m_c1 + 1;
}
// i counts from 1 within the range, so rows(1) on a range starting at row 4 is row 4 across the
// same columns.
inline std::shared_ptr<host::Range> FakeRange::rows(std::int64_t i) const
{
    return m_sheet->block(m_r1 + i - 1, m_c1, m_r1 + i - 1, m_c2);
}
inline std::shared_ptr<host::Range> FakeRange::columns(std::int64_t i) const
{
    return m_sheet->block(m_r1, m_c1 + i - 1, m_r2, m_c1 + i - 1);
}
inline std::int64_t FakeRange::row() const
{
    m_sheet->cells();
    return m_r1;
}
inline std::int64_t FakeRange::column() const
{
    m_sheet->cells();
    return m_c1;
}
inline std::shared_ptr<host::Worksheet> FakeRange::worksheet() const
{
    m_sheet->cells();
    return m_sheet;
}
inline std::string FakeRange::text() const
{
    // The count goes up before cells() checks the flag; an absent cell reads as an empty string.
    ++m_sheet->workbook->shared->textReads;
    const Cells& cells = m_sheet->cells();
    const auto found = cells.find({m_r1, m_c1});
    return found == cells.end() ? std::string() : found->second;
}
// Writes only into the workbook's copy; the disk sees the value after save.
inline void FakeRange::setValue(const std::string& text) { m_sheet->cells()[{m_r1, m_c1}] = text; }

inline std::shared_ptr<host::Worksheet> FakeWorkbook::activeSheet() const
{
    ensureAlive(alive);
    // A fresh FakeSheet on each call, so two calls give distinct objects over the same data.
    return std::make_shared<FakeSheet>(std::const_pointer_cast<FakeWorkbook>(shared_from_this()), book.active);
}

inline std::vector<std::shared_ptr<host::Worksheet>> FakeWorkbook::worksheets() const
{
    ensureAlive(alive);
    std::vector<std::shared_ptr<host::Worksheet>> sheets;
    for (std::size_t i = 0; i < book.sheets.size(); ++i)
        sheets.push_back(std::make_shared<FakeSheet>(std::const_pointer_cast<FakeWorkbook>(shared_from_this()), i));
    return sheets;
}

// Each instance starts alive, with no open workbooks and not visible.
class FakeApplication final : public host::Application {
public:
    FakeApplication(std::shared_ptr<Shared> shared, int id, std::string name = "Fake")
        : m_shared(std::move(shared))
        , m_id(id)
        , m_name(std::move(name))
    {
    }
    std::string name() const override
    {
        ensureAlive(m_alive);
        return m_name;
    }
    void open(const std::string& path) override
    {
        ensureAlive(m_alive);
        // Journaled before the lookup, so a failed open still appears in the journal.
        m_shared->journal.push_back("open#" + std::to_string(m_id) + " " + path);
        const auto found = m_shared->disk.find(path);
        if (found == m_shared->disk.end())
            throw host::HostError("Cannot open " + path + ": no such file");
        // Each open copies the disk entry, so opening one path twice gives two independent
        // workbooks.
        m_books.push_back(std::make_shared<FakeWorkbook>(m_shared, m_alive, path, found->second, m_id));
    }
    int workbooksCount() const override
    {
        ensureAlive(m_alive);
        return static_cast<int>(m_books.size());
    }
    std::shared_ptr<host::Workbook> workbook(int index) const override
    {
        ensureAlive(m_alive);
        // Workbooks count from 1 in opening order; 0, or any number past the count, throws.
        if (index < 1 || index > static_cast<int>(m_books.size()))
            throw host::HostError("Subscript out of range");
        return m_books[static_cast<std::size_t>(index - 1)];
    }
    void setVisible(bool visible) override
    {
        ensureAlive(m_alive);
        m_visible = visible;
        m_shared->journal.push_back("visible#" + std::to_string(m_id));
    }
    std::shared_ptr<host::Range> inputBoxRange(const std::string& prompt) override
    {
        ensureAlive(m_alive);
        // The prompt is journaled even when the call then throws.
        m_shared->journal.push_back("prompt#" + std::to_string(m_id) + " " + prompt);
        // setVisible(true) and at least one open workbook are both required before a block can be
        // picked.
        if (!m_visible || m_books.empty())
            throw host::HostError("The block prompt needs a visible workbook");
        return m_shared->pick ? m_shared->pick(*m_books.back()) : nullptr;
    }
    void quit() override
    {
        // A second quit throws, because the flag is checked before it is cleared.
        ensureAlive(m_alive);
        *m_alive = false;
        m_shared->journal.push_back("quit#" + std::to_string(m_id));
    }

private:
    std::shared_ptr<Shared> m_shared;
    // Handed to every workbook this instance opens.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<std::shared_ptr<FakeWorkbook>> m_books;
    int m_id;
    std::string m_name;
    bool m_visible = false;
};

// Formats only the two pattern forms the rounding uses (".000E+000" and "0.00"),
// with C formatting: enough for values that are no ties.
class BatchFakeHost final : public host::SpreadsheetHost {
public:
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    std::shared_ptr<host::Application> createInstance() override
    {
        // Throws before the count moves, so ids stay consecutive over successful creations.
        if (shared->createFails)
            throw host::HostError("The spreadsheet back end cannot start");
        const int id = ++shared->created;
        shared->journal.push_back("create#" + std::to_string(id));
        return std::make_shared<FakeApplication>(shared, id);
    }
    std::shared_ptr<host::Application> runningInstance() override
    {
        if (!shared->runningName)
            throw host::HostError("No running instance");
        // Each call yields a new instance numbered 0 with no open workbooks, named after
        // runningName.
        return std::make_shared<FakeApplication>(shared, 0, *shared->runningName);
    }
    std::string text(const std::string& value, const std::string& pattern) override
    {
        // std::stod throws std::invalid_argument rather than HostError when it can read no number.
        return text(std::stod(value), pattern);
    }
    std::string text(double value, const std::string& pattern) override
    {
        char buffer[64];
        // Patterns starting with '.' take the mantissa form, and k is the number of zeros between
        // '.' and 'E', which is 3 for ".000E+000".
        if (pattern.rfind('.', 0) == 0) { // ".000E+000"
            const int k = static_cast<int>(pattern.find('E')) - 1;
            if (value == 0)
                return "." + std::string(static_cast<std::size_t>(k), '0') + "E+000";
            // With k - 1 decimals, %e prints k significant digits; 1234.5 with k = 3 prints
            // 1.23e+03.
            std::snprintf(buffer, sizeof buffer, "%.*e", k - 1, std::fabs(value));
            const std::string s = buffer; // d.ddde+XX
            // The mantissa is written as .ddd rather than d.dd, so the exponent is one higher:
            // 1.23e+03 becomes .123E+004.
            const int exponent = std::stoi(s.substr(s.find('e') + 1)) + 1;
            // Drops the point from C's output, keeping the lead digit and the k - 1 digits after
            // it.
            std::string digits = s.substr(0, 1) + (k > 1 ? s.substr(2, static_cast<std::size_t>(k - 1)) : "");
            std::snprintf(buffer, sizeof buffer, "%s.%sE%c%03d", value < 0 ? "-" : "", digits.c_str(),
                          exponent < 0 ? '-' : '+', std::abs(exponent));
            return buffer;
        }
        // Any other pattern is treated as fixed, with the digits after its point as decimals:
        // "0.00" gives %.2f and "0" gives %.0f.
        const std::size_t point = pattern.find('.');
        const int decimals = point == std::string::npos ? 0 : static_cast<int>(pattern.size() - point - 1);
        std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
        return buffer;
    }

    // One workbook on "disk" with one sheet per entry.
    void addFile(const std::string& path, std::vector<std::pair<std::string, Cells>> sheets, std::size_t active = 0)
    {
        // Replaces any book already at path; workbooks opened earlier keep their own copies.
        shared->disk[path] = Book{std::move(sheets), active};
    }
    const Cells& sheetOf(const std::string& path, std::size_t sheet = 0)
    {
        // Reads the disk, so it shows only what was added or saved; at() throws std::out_of_range
        // for an unknown path or sheet.
        return shared->disk.at(path).sheets.at(sheet).second;
    }
};

} // namespace quill::batchtest
