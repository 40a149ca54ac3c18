#pragma once

#include "host/SpreadsheetHost.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The walks over the cells of a workbook, and the path of one cell through them.
//
// 1. Stored value -> shown text. The back end formats what the cell holds with
//    its number format, as the spreadsheet shows it (host::Worksheet::cellShown;
//    in the embedded engine xlsx::Worksheet::cellShown with numfmt::NumberFormat),
//    with the value and what the shown number stands for (DisplayMeaning).
// 2. Shown text -> number. RoundShown reads the text as typed input in the
//    service's number locale (numfmt::parseTypedNumber); a text that is no
//    number (a label, a percentage, a fraction) leaves the cell alone, and so
//    does a number that does not stand for the value (a date or time, digits
//    of the format's own).
// 3. Number -> rounded text. RoundSignificant has the service's Text worksheet
//    function round it with the mantissa pattern (".000E+000"), reads the
//    result back, and lays it out with the decimal pattern ("0.00"). A display
//    scaled by trailing commas or without the value's sign has the rounded
//    number brought back into the value's scale and sign.
// 4. Rounded text -> typed value. RoundCell sets the cell's value to that text
//    (host::Worksheet::setCellValue): the back end takes it as if the user typed
//    it, so it becomes a number and replaces a formula; the cell keeps its style
//    (xlsx::Worksheet::setCellValue reads it with numfmt::parseTypedNumber again).
// 5. Typed value -> XML. Saving the workbook (host::Workbook::save,
//    xlsx::Workbook::save) writes the changed cells' elements with the number
//    in its shortest round-trip form and copies everything else as it was.
//
// On a back end that runs the walk itself (host::Worksheet::updateCells, the
// embedded engine on a sheet without edits), steps 1 to 3 run on the back end's
// threads as it reads each cell once, and step 4 follows in the walk's order. On
// one that only reads ahead (host::Worksheet::readsAhead), steps 1 to 3 run for a
// batch of cells at a time on its threads, and step 4 follows cell after cell.
// Either way the cells set, the progress and the first failure are those of the
// cell-by-cell walk.
namespace quill {

// Where a walk is and what it has done so far; the command line reads it to
// name the failing cell and to count changes. The walks work without one.
struct WalkProgress {
    std::string sheet; // the worksheet being walked
    std::int64_t row = 0; // the cell being visited (0 before the first)
    std::int64_t column = 0;
    std::uint64_t cellsRounded = 0; // cells whose value was set
    std::uint64_t cellsChanged = 0; // of those, cells whose number became different
    // Called after each rounded cell with the text it showed and the text written.
    std::function<void(const WalkProgress&, const std::string& before, const std::string& after)> onRounded;

    // How far the walk is through its scope, for a progress display: the worksheet among
    // those it walks, and the rows of the one being walked.
    std::size_t sheetIndex = 0;
    std::size_t sheetCount = 1;
    std::int64_t firstRow = 0;
    std::int64_t lastRow = 0;
    std::uint64_t cellsVisited = 0;
    // Called as each worksheet starts and then every kCellsPerStep cells visited, so that a
    // long walk can let window events through in bounded steps.
    std::function<void(const WalkProgress&)> onStep;
    static constexpr std::uint64_t kCellsPerStep = 512;
    // The share of the scope walked so far, from 0 to 1.
    double fraction() const;
};

// The cell step, shared by the walks: the cell at (row, column) of `sheet`,
// when the text it shows is numeric, gets that text rounded to `digits`
// significant digits as its new value, in the value's own scale and sign
// (RoundShown); a shown number that does not stand for the value leaves the
// cell. Returns whether it was rounded.
// Rounding is done by `service`'s Text worksheet function.
bool RoundCell(host::SpreadsheetHost& service, host::Worksheet& sheet, std::int64_t row, std::int64_t column,
               double digits, WalkProgress* progress = nullptr);

// The walks visit the cells that exist, rows in the outer order and columns in
// the inner one, and end at the first failing cell: cells rounded before it
// stay rounded, and the failure goes to the caller.
// Every worksheet in workbook order, each from A1 to its used range's last row and column.
void RoundAllSheets(host::SpreadsheetHost& service, host::Workbook& workbook, double digits,
                    WalkProgress* progress = nullptr);
// The active sheet only, likewise.
void RoundActiveSheet(host::SpreadsheetHost& service, host::Workbook& workbook, double digits,
                      WalkProgress* progress = nullptr);
// The cells of a block, on the worksheet that holds it; a block of any size the sheet allows.
void RoundBlock(host::SpreadsheetHost& service, host::Range& block, double digits, WalkProgress* progress = nullptr);

} // namespace quill
