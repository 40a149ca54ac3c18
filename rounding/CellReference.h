#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// A rectangular block of one worksheet written in A1 notation, as the block
// prompt shows it and as users type it: "B2:D9", "Sheet2!$B$2:$D$9",
// "'My sheet'!C3", whole columns "A:C" and whole rows "2:5".
struct CellReference {
    static constexpr std::int64_t kMaxRow = 1048576;
    static constexpr std::int64_t kMaxColumn = 16384;

    std::optional<std::string> sheet; // UTF-8; absent when the text names no sheet
    std::int64_t firstRow = 1;
    std::int64_t firstColumn = 1;
    std::int64_t lastRow = 1;
    std::int64_t lastColumn = 1;

    // Reads a reference; the corners may be given in any order. Throws
    // std::invalid_argument with a message that names the text when it is not one.
    static CellReference parse(std::string_view text);

    // "Sheet2!$B$2:$D$9", or "Sheet2!$B$2" for one cell; the sheet name is
    // quoted when it needs to be, and left out when absent.
    std::string toString() const;

    bool operator==(const CellReference&) const = default;
};

// "A" for 1, "Z" for 26, "AA" for 27, ... "XFD" for 16384.
std::string ColumnLetters(std::int64_t column);

} // namespace quill
