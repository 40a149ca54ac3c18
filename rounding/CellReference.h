#pragma once

#include "xlsx/CellAddress.h"

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// A rectangular block of one worksheet written in A1 notation, as the block
// prompt shows it and as users type it: "B2:D9", "Sheet2!$B$2:$D$9",
// "'My sheet'!C3", whole columns "A:C" and whole rows "2:5". Cell names,
// column letters and the sheet's limits are the workbook engine's.
struct CellReference {
    std::optional<std::string> sheet; // UTF-8; absent when the text names no sheet
    xlsx::CellRect area{1, 1, 1, 1}; // never empty

    // Reads a reference; the corners may be given in any order. Throws
    // std::invalid_argument with a message that names the text when it is not one.
    static CellReference parse(std::string_view text);

    // "Sheet2!$B$2:$D$9", or "Sheet2!$B$2" for one cell; the sheet name is
    // quoted when it needs to be, and left out when absent.
    std::string toString() const;

    bool operator==(const CellReference&) const = default;
};

} // namespace quill
