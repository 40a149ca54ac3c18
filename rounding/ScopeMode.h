#pragma once

namespace quill {

// What a run rounds in each workbook ("Apply Changes To"), numbered as the
// settings store keeps the choice.
enum class ScopeMode { EntireWorkbook = 1, ActiveSheet = 2, Block = 3 };

} // namespace quill
