/*
 * Finds the number-format code of a cell style. Custom formats take precedence over built-in ids,
 * and an unknown id falls back to "General".
 */
#include "sheets/WorkbookContext.h"

namespace sheets {

const CellStyle& WorkbookContext::style(std::uint32_t index) const
{
    static const CellStyle plain;
    // An index past the table gets one shared default style, so every lookup returns a valid
    // reference.
    return index < styles.size() ? styles[index] : plain;
}

std::string_view WorkbookContext::formatCode(std::uint32_t styleIndex) const
{
    const int id = style(styleIndex).numFmtId;
    if (const auto custom = customFormats.find(id); custom != customFormats.end())
        return custom->second;
    const std::string_view builtin = builtinFormatCode(id);
    return builtin.empty() ? std::string_view("General") : builtin;
}

bool WorkbookContext::isTextFormat(std::uint32_t styleIndex) const
{
    // Only the exact code "@" counts as text.
    return formatCode(styleIndex) == "@";
}

} // namespace sheets
