#pragma once

#include "numfmt/NumberFormat.h"
#include "xlsx/CellAddress.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace xlsx {

class WorkbookImpl;
class WorksheetImpl;

// One worksheet of an open Workbook; owned by it and valid while it lives.
// Its cells are read from the package the first time the sheet is used.
// Every failure throws WorkbookError naming the file, the sheet and the cell.
class Worksheet {
public:
    ~Worksheet();
    Worksheet(const Worksheet&) = delete;
    Worksheet& operator=(const Worksheet&) = delete;

    const std::string& name() const;
    bool isHidden() const;

    // The bounding box of the cells that exist in the sheet (a cell element,
    // even one holding only a style, counts); nullopt for a sheet without cells.
    std::optional<CellRect> usedRange() const;

    // Does a cell element exist at (row, column)?
    bool hasCell(std::int32_t row, std::int32_t column) const;

    // What the cell shows: its value formatted with its style's number format
    // in the workbook's date system; shared and inline strings (rich text
    // joined), TRUE/FALSE, error values, a formula's cached result. Empty for
    // an empty cell and for a formula without a cached value.
    std::string cellText(std::int32_t row, std::int32_t column) const;
    // The same text with the number behind it and what its shown number
    // stands for under the cell's format (no number for a text, a truth value
    // or an error).
    numfmt::ShownValue cellShown(std::int32_t row, std::int32_t column) const;

    // What cellShown gives for each of `cells`, handed to use(index, shown,
    // failure), where `failure` holds what cellShown would have thrown. The cells
    // are read on the threads of ThreadPool::shared() at once, so `use` is called
    // from several threads and must not throw. Meanwhile one other thread may set
    // cells that are not among `cells`, once it has called prepareReadAhead(); or
    // the calling thread may, in `meanwhile`, which runs while the workers start
    // reading (the calling thread reads too once it has returned). What `meanwhile`
    // throws comes out once the reading has stopped.
    using ShownUse = std::function<void(std::size_t index, numfmt::ShownValue& shown, std::exception_ptr failure)>;
    void readShown(std::span<const CellPosition> cells, const ShownUse& use,
                   const std::function<void()>& meanwhile = {}) const;
    // Reads the sheet and looks up what readShown shares, so that setting cells
    // while it reads others touches nothing it reads.
    void prepareReadAhead();

    // A walk that sets cells from what they show, in one pass over the sheet (updateCells).
    // The update of a cell from what it shows: true to set the cell to `typed` as
    // setCellValue sets a typed text, with `changed` passed on to its report (does the
    // cell's number change); false leaves the cell. Called on several threads at once.
    using UpdateRule = std::function<bool(const numfmt::ShownValue& shown, std::string& typed, bool& changed)>;
    // The cells of a run, reported once they are set: the last of them, how many there
    // are, how many were set and, of those, how many changed.
    struct UpdateReport {
        std::int32_t row = 0;
        std::int32_t column = 0;
        std::uint64_t visited = 0;
        std::uint64_t updated = 0;
        std::uint64_t changed = 0;
        bool failed = false; // the run is the cell that failed; what it threw comes out once the report returns
        std::string_view shown, typed; // of a run of one cell set, when texts are kept
    };
    // Returns how many cells the next run may hold (at least one).
    using UpdateReporter = std::function<std::uint64_t(const UpdateReport&)>;
    // For each existing cell inside `rect`, in forEachCell's order, what it shows goes to
    // `rule`, and the update the rule gives is set as setCellValue would set it. The cells
    // are read and `rule` applied on the threads of ThreadPool::shared() at once; the
    // updates are set and reported on the calling thread in order, in runs of cells as
    // long as the reports ask (the first run is one cell). The first failure (reading a
    // cell, the rule, setting a cell, a report) ends the walk: the cells before it stay
    // set, none after it is, and it is thrown, a cell's own failure after the report
    // of the cells before it and its own. See UpdateOptions for what else a walk may ask.
    // Returns false, doing nothing, when the sheet has edits already; the walk then
    // goes cell by cell.
    struct UpdateOptions {
        bool keepTexts = false; // a run of one cell set reports the text it showed and the text set
        // The rule leaves every cell whose number shows as a date or a time or in digits of
        // the format's own (numfmt::DisplayMeaning's dateTime, literalDigits): such a cell
        // holding a number is left without being shown to it.
        bool ruleLeavesDatesAndOwnDigits = false;
    };
    bool updateCells(const CellRect& rect, const UpdateRule& rule, const UpdateReporter& report,
                     const UpdateOptions& options);

    // Sets the cell as if the user typed `typed` into it: a numeric text
    // becomes a number (unless the cell is formatted as Text), anything else an
    // inline string, an empty text clears the value. A formula or string in the
    // cell is replaced; the cell keeps its style. Throws WorkbookError, leaving
    // the cell as it was, where the spreadsheet would refuse the entry: a locked
    // cell of a protected sheet, a cell inside a multi-cell array formula or a
    // data table.
    void setCellValue(std::int32_t row, std::int32_t column, std::string_view typed);

    // Throws exactly what setCellValue would throw for this cell, changes nothing.
    void checkWritable(std::int32_t row, std::int32_t column) const;

    // Calls visit(row, column) for each existing cell inside `rect`, rows in
    // the outer order and columns in the inner one. Costs nothing per empty
    // cell. visit may read or set the cell it is given (and any other cell).
    void forEachCell(const CellRect& rect,
                     const std::function<void(std::int32_t row, std::int32_t column)>& visit) const;

private:
    friend class WorkbookImpl;
    explicit Worksheet(std::unique_ptr<WorksheetImpl> impl);
    std::unique_ptr<WorksheetImpl> m_impl;
};

} // namespace xlsx
