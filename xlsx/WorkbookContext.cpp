#include "xlsx/internal/WorkbookContext.h"

namespace xlsx {

const CellStyle& WorkbookContext::style(std::uint32_t index) const
{
    static const CellStyle plain;
    return index < styles.size() ? styles[index] : plain;
}

std::string_view WorkbookContext::formatCode(std::uint32_t styleIndex) const
{
    const int id = style(styleIndex).numFmtId;
    if (const auto custom = customFormats.find(id); custom != customFormats.end())
        return custom->second;
    const std::string_view builtin = numfmt::builtinFormatCode(id);
    return builtin.empty() ? std::string_view("General") : builtin;
}

bool WorkbookContext::isTextFormat(std::uint32_t styleIndex) const { return formatCode(styleIndex) == "@"; }

} // namespace xlsx

namespace xlsx {

const numfmt::NumberFormat& WorkbookContext::styleFormat(std::uint32_t styleIndex)
{
    // A style past the table has no format of its own: General, as formatCode says.
    const std::size_t slot = styleIndex < styles.size() ? styleIndex : styles.size();
    if (m_styleFormats.size() <= slot)
        m_styleFormats.resize(slot + 1, nullptr);
    if (!m_styleFormats[slot])
        m_styleFormats[slot] = &formats.get(formatCode(styleIndex));
    return *m_styleFormats[slot];
}

void WorkbookContext::prepareStyleFormats()
{
    // Once per workbook: a walk prepares before every batch, and a code that does
    // not parse would otherwise be parsed again each time.
    if (m_styleFormatsPrepared)
        return;
    m_styleFormatsPrepared = true;
    for (std::uint32_t index = 0; index <= styles.size(); ++index) {
        try {
            styleFormat(index);
        } catch (const numfmt::FormatError&) {
        }
    }
}

} // namespace xlsx
