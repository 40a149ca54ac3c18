#pragma once

#include "host/SpreadsheetHost.h"

#include <cstdint>
#include <functional>
#include <string>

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
};

// The cell step: a cell whose shown text is numeric gets that text rounded to
// `digits` significant digits as its new value. Returns whether it was rounded.
// Rounding is done by `service`'s Text worksheet function.
bool RoundCell(host::SpreadsheetHost& service, host::Range& cell, double digits);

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
