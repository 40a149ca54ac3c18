#pragma once

#include "rounding/ScopeMode.h"

#include <QString>

#include <functional>
#include <optional>

namespace quill {

// The digits choice of a run: a fixed count of significant digits, or x, asked
// for when the run starts.
struct DigitsChoice {
    bool askForX = false;
    double fixed = 0; // when not asking: 1 to 5, or 0 when nothing is chosen
};

// What the run reads from the main window, each when its statement comes.
struct BatchInputs {
    std::function<int()> itemCount; // the file list's number of entries
    std::function<QString(int position)> itemText; // entry 1..count
    std::function<DigitsChoice()> digits;
    std::function<std::optional<ScopeMode>()> scope; // none when no scope is chosen
};

} // namespace quill
