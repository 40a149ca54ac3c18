/*
 * Builds .xlsx fixture files with libxlsxwriter from plain descriptions: cells made by Num, Str,
 * Formula and Bool are grouped into a FixtureSheet and a FixtureBook, and WriteWorkbook turns one
 * book into a file at a path. Rows and columns count from 1 in the descriptions and are converted
 * to libxlsxwriter's zero-based indexes only when written. FileBytes reads a written file back
 * whole, so tests can compare bytes.
 */
#pragma once

// Fixture workbooks written by libxlsxwriter, as a spreadsheet application
// would leave them: numbers with number formats, shared strings, formulas with
// cached results, booleans, several sheets, an active tab, protection.

#include <xlsxwriter.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill::test {

struct FixtureCell {
    enum class Kind { Number, Text, Formula, Boolean };
    // WriteWorkbook subtracts 1, so row 1, column 1 lands at libxlsxwriter's (0, 0).
    int row = 1; // from 1
    int column = 1;
    Kind kind = Kind::Number;
    double number = 0; // the number, a formula's cached result, or the truth value
    std::string text; // the text, or a formula
    std::string format; // number format code; empty for General
    bool unlocked = false; // may change on a protected sheet
};

// These helpers fill the fields by position in declaration order, so reordering FixtureCell's
// fields changes what they build; none of them sets unlocked.
inline FixtureCell Num(int row, int column, double value, std::string format = {})
{
    return {row, column, FixtureCell::Kind::Number, value, {}, std::move(format)};
}
inline FixtureCell Str(int row, int column, std::string text)
{
    return {row, column, FixtureCell::Kind::Text, 0, std::move(text), {}};
}
inline FixtureCell Formula(int row, int column, std::string formula, double cached, std::string format = {})
{
    return {row, column, FixtureCell::Kind::Formula, cached, std::move(formula), std::move(format)};
}
inline FixtureCell Bool(int row, int column, bool value)
{
    // The truth value travels as 1 or 0 in number; WriteWorkbook treats any nonzero number as
    // true.
    return {row, column, FixtureCell::Kind::Boolean, value ? 1.0 : 0.0, {}, {}};
}

struct FixtureSheet {
    std::string name;
    std::vector<FixtureCell> cells;
    bool protect = false; // every cell locked
    bool hidden = false;
};

struct FixtureBook {
    std::vector<FixtureSheet> sheets;
    // Compared with each sheet's index while writing, so a value outside the range activates no
    // sheet.
    int active = 0; // position in sheets
};

inline void WriteWorkbook(const std::string& path, const FixtureBook& book)
{
    lxw_workbook* workbook = workbook_new(path.c_str());
    if (!workbook)
        throw std::runtime_error("cannot create " + path);
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const FixtureSheet& sheet = book.sheets[i];
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
        for (const FixtureCell& cell : sheet.cells) {
            // Each formatted cell gets a fresh format on the workbook; nothing is shared between
            // cells.
            lxw_format* format = nullptr;
            if (!cell.format.empty()) {
                format = workbook_add_format(workbook);
                format_set_num_format(format, cell.format.c_str());
            }
            // An unlocked cell without a number format still needs a format object to carry the
            // unlocked flag, and its number format then stays General.
            if (cell.unlocked) {
                if (!format)
                    format = workbook_add_format(workbook);
                format_set_unlocked(format);
            }
            const auto row = static_cast<lxw_row_t>(cell.row - 1);
            const auto column = static_cast<lxw_col_t>(cell.column - 1);
            switch (cell.kind) {
            case FixtureCell::Kind::Number:
                worksheet_write_number(worksheet, row, column, cell.number, format);
                break;
            case FixtureCell::Kind::Text:
                worksheet_write_string(worksheet, row, column, cell.text.c_str(), format);
                break;
            case FixtureCell::Kind::Formula:
                // The cached result is stored with the formula, so a reader that does not
                // recalculate shows that number.
                worksheet_write_formula_num(worksheet, row, column, cell.text.c_str(), format, cell.number);
                break;
            case FixtureCell::Kind::Boolean:
                worksheet_write_boolean(worksheet, row, column, cell.number != 0, format);
                break;
            }
        }
        // Protection uses no password and default options, which leaves only the unlocked cells
        // writable.
        if (sheet.protect)
            worksheet_protect(worksheet, nullptr, nullptr);
        if (static_cast<int>(i) == book.active)
            worksheet_activate(worksheet);
        if (sheet.hidden)
            worksheet_hide(worksheet);
    }
    // The file is written when the workbook is closed, so write errors show up here.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened yields an empty string, because the iterator range is empty.
inline std::string FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace quill::test
