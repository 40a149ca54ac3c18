#pragma once

namespace quill {

// What a run rounds in each workbook ("Apply Changes To"), numbered as the
// settings store keeps the choice.
enum class ScopeMode { EntireWorkbook = 1, ActiveSheet = 2, Block = 3 };

// The scope as the window's option buttons name it.
inline const char* ScopeCaption(ScopeMode scope)
{
    switch (scope) {
    case ScopeMode::EntireWorkbook:
        return "Entire workbook";
    case ScopeMode::ActiveSheet:
        return "Active sheet";
    case ScopeMode::Block:
        return "Block of specific cells";
    }
    return "";
}

} // namespace quill
