#pragma once

#include "numfmt/NumberFormat.h"
#include "userfile/Replacement.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The seam to a spreadsheet back end: the few operations of a spreadsheet
// application's object model that the rounding, the walks and the batch run use.
// The default back end is the embedded engine (EmbeddedHost); another one can
// stand behind the same interface without touching the walks or the batch run.
//
// Every object belongs to one application instance. Once the instance has quit,
// every call on it or on anything it handed out throws HostError.
// Texts are UTF-8. Rows and columns count from 1.
namespace quill::host {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The position (from 0) of workbook number `index` (from 1) among `open` workbooks;
// throws HostError when there is no such workbook.
std::size_t workbookPosition(int index, std::size_t open);

class Worksheet;
class Workbook;
class Application;

class Range {
public:
    virtual ~Range() = default;

    // Rows.count and Columns.count.
    virtual std::int64_t rowsCount() const = 0;
    virtual std::int64_t columnsCount() const = 0;
    // Rows(index) and Columns(index): one row or column of the range, index from 1.
    virtual std::shared_ptr<Range> rows(std::int64_t index) const = 0;
    virtual std::shared_ptr<Range> columns(std::int64_t index) const = 0;
    // Row and Column: the worksheet row and column of the range's first cell.
    virtual std::int64_t row() const = 0;
    virtual std::int64_t column() const = 0;
    // Worksheet: the worksheet that holds the range.
    virtual std::shared_ptr<Worksheet> worksheet() const = 0;
    // Text: what the first cell shows (empty for an empty cell).
    virtual std::string text() const = 0;
    // Value = text: as if the user typed the text into the first cell.
    virtual void setValue(const std::string& text) = 0;
};

class Worksheet {
public:
    virtual ~Worksheet() = default;

    virtual std::string name() const = 0;
    virtual std::shared_ptr<Range> usedRange() const = 0;
    virtual std::shared_ptr<Range> cells(std::int64_t row, std::int64_t column) const = 0;
    // A block by its corners (for the block prompt's answer).
    virtual std::shared_ptr<Range> block(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                                         std::int64_t lastColumn) const = 0;

    // Cells(row, column).Text and Cells(row, column).Value = text, without a
    // Range object per cell; a back end may override them to go faster.
    virtual std::string cellText(std::int64_t row, std::int64_t column) const;
    virtual void setCellValue(std::int64_t row, std::int64_t column, const std::string& text);
    // Cells(row, column).Text with what the rounding needs to tell whether the
    // number shown stands for the cell's value: the number the cell holds and
    // its meaning under the cell's format, which a back end works out from its
    // own format code with numfmt::NumberFormat::meaningFor. This default knows
    // the text alone, which the rounding then takes as standing for itself.
    virtual numfmt::ShownValue cellShown(std::int64_t row, std::int64_t column) const;

    // Calls visit(row, column) for each cell of the rectangle that may show
    // something, rows in the outer order, columns in the inner one. Cells that
    // are surely empty may be skipped: an empty cell shows nothing and is never
    // changed. This default visits every cell; a back end that knows which cells
    // exist overrides it so that a sparse sheet costs nothing per empty cell.
    // A visit may change the cell it is given.
    virtual void forEachCell(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                             std::int64_t lastColumn,
                             const std::function<void(std::int64_t row, std::int64_t column)>& visit) const;

    // May a walk read cells ahead of its writes? True for a back end where
    // setting a cell never changes what another cell shows (no recalculation)
    // and a visit of forEachCell may set cells it was given before; a walk
    // then reads a batch of cells with readShown and sets them afterwards.
    virtual bool readsAhead() const { return false; }
    struct CellAt {
        std::int64_t row = 0;
        std::int64_t column = 0;
    };
    using ShownUse = std::function<void(std::size_t index, numfmt::ShownValue& shown, std::exception_ptr failure)>;
    // cellShown of each of `cells`, handed to use(index, shown, failure), where
    // `failure` holds what cellShown would have thrown. A back end may read on
    // several threads at once and call `use` from them, so `use` must be safe
    // so and must not throw. `meanwhile`, when given, runs on the calling thread
    // while the cells are read (a walk sets the cells it read before); it may
    // set cells but none of `cells`, and what it throws comes out once the
    // reading has ended. This default runs `meanwhile` first, then reads one
    // cell after another.
    virtual void readShown(std::span<const CellAt> cells, const ShownUse& use,
                           const std::function<void()>& meanwhile = {}) const;

    // A walk that sets cells from what they show, in one pass that the back end runs.
    // The update of a cell from what it shows (cellShown): true to set the cell to
    // `text` with setCellValue, `changed` being handed back in its report; false
    // leaves the cell.
    using UpdateRule = std::function<bool(const numfmt::ShownValue& shown, std::string& text, bool& changed)>;
    // The cells of a run, reported once they are set: the last of them, how many there
    // are, how many were set and, of those, how many changed.
    struct UpdateReport {
        std::int64_t row = 0;
        std::int64_t column = 0;
        std::uint64_t visited = 0;
        std::uint64_t updated = 0;
        std::uint64_t changed = 0;
        bool failed = false; // the run is the cell that failed; what it threw comes out once the report returns
        std::string_view shown, text; // of a run of one cell set, when texts are kept
    };
    // Returns how many cells the next run may hold (at least one).
    using UpdateReporter = std::function<std::uint64_t(const UpdateReport& cells)>;
    // For each cell of the rectangle that forEachCell would visit, in its order: what
    // the cell shows goes to `rule`, and the update it gives is set with setCellValue.
    // The rule may be applied on several threads at once and ahead of the cells set;
    // the cells are set and reported on the calling thread in order, in runs as long
    // as the reports ask (the first run is one cell). The first failure (reading, the
    // rule, setting, a report) ends the walk: the cells before it stay set, none after
    // it is, and it is thrown, a cell's own failure after the report of the cells
    // before it and its own, `failed`. See UpdateOptions for what else a walk may ask.
    // Returns false, having done nothing, when the back end cannot (this default) and
    // the walk must go cell by cell.
    struct UpdateOptions {
        bool keepTexts = false; // a run of one cell set carries the text it showed and the text set
        // The rule leaves every cell whose number shows as a date or a time or in digits of
        // the format's own (numfmt::DisplayMeaning's dateTime, literalDigits): the back end
        // may leave such a cell without showing it to the rule.
        bool ruleLeavesDatesAndOwnDigits = false;
    };
    virtual bool updateCells(std::int64_t firstRow, std::int64_t firstColumn, std::int64_t lastRow,
                             std::int64_t lastColumn, const UpdateRule& rule, const UpdateReporter& report,
                             const UpdateOptions& options);
};

class Workbook {
public:
    virtual ~Workbook() = default;

    virtual std::string path() const = 0;
    virtual std::shared_ptr<Worksheet> activeSheet() const = 0;
    // Every worksheet in workbook order (hidden ones included, chart sheets not).
    virtual std::vector<std::shared_ptr<Worksheet>> worksheets() const = 0;
    // Writes the workbook back to its own file, in its own format, through the
    // checks of userfile: it fails, leaving the file as it was, when another
    // program changed the file since it was opened.
    virtual void save() = 0;
    // Has a cell's value, type or formula changed since the workbook was opened
    // (or last saved)? Setting a cell to what it already holds is no change; a
    // formula replaced by its own cached value is one.
    virtual bool isModified() const = 0;
};

class Application {
public:
    virtual ~Application() = default;

    // The application's default member, its name ("Microsoft Excel" for that application).
    virtual std::string name() const = 0;
    // Workbooks.Open(path).
    virtual void open(const std::string& path) = 0;
    // Workbooks.count and Workbooks(index), index from 1.
    virtual int workbooksCount() const = 0;
    virtual std::shared_ptr<Workbook> workbook(int index) const = 0;
    // Visible = true.
    virtual void setVisible(bool visible) = 0;
    // InputBox(Prompt:=prompt, Type:=8): the block the user marks, or no range on Cancel.
    virtual std::shared_ptr<Range> inputBoxRange(const std::string& prompt) = 0;
    // Quit: ends the instance and closes its workbooks without saving them.
    virtual void quit() = 0;
};

class SpreadsheetHost {
public:
    virtual ~SpreadsheetHost() = default;

    // A new, hidden instance with no workbook open; throws when none can be started.
    virtual std::shared_ptr<Application> createInstance() = 0;
    // The running instance; throws HostError when none runs.
    virtual std::shared_ptr<Application> runningInstance() = 0;
    // The Text worksheet function: a number, or a text that reads as a number,
    // formatted with a number-format pattern. Throws HostError when it cannot.
    // Text and numberLocale may be called from several threads at once: a
    // walk that reads ahead rounds on the threads its back end reads on.
    virtual std::string text(const std::string& value, const std::string& pattern) = 0;
    virtual std::string text(double value, const std::string& pattern) = 0;
    // The number text(value, pattern) shows, read back as numberLocale reads
    // it, when the back end can tell without writing the text (a rounding asks
    // for every cell); nothing otherwise, and the caller writes and reads it.
    virtual std::optional<double> shownNumber(double value, const std::string& pattern);
    // The separators that Text writes, that cells show and that typed values
    // are read with: the texts of a back end are read in its own locale.
    virtual const numfmt::NumberLocale& numberLocale() const = 0;
    // Every save of a workbook opened from now on runs `keep` after it has
    // checked that the file is still the one it read and right before it
    // replaces it (the undo keeps the original there); when `keep` throws, the
    // file stays as it was and the save fails with that exception. Empty: none.
    virtual void setKeepStep(userfile::KeepStep keep) = 0;
};

} // namespace quill::host
