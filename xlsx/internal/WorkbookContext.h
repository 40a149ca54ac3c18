#pragma once

#include "numfmt/NumberFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace xlsx {

// One cell style (an xf of cellXfs) as far as the engine needs it.
struct CellStyle {
    int numFmtId = 0;
    bool locked = true;
};

// What the worksheets of one workbook share: styles, shared strings, the
// format cache and the options of the open. Owned by the workbook.
struct WorkbookContext {
    std::string path;
    numfmt::NumberLocale typingLocale;
    numfmt::FormatOptions formatOptions;
    std::vector<CellStyle> styles;
    std::unordered_map<int, std::string> customFormats;
    std::vector<std::string> sharedStrings;
    numfmt::FormatCache formats;
    // A changed sheet is rewritten and compressed in pieces of about this many bytes
    // of its XML, on every thread at once: a little under the compressor's chunk, so
    // that most pieces make one chunk, and small enough that the pieces under way
    // take little memory. Tests make it small to cut pieces everywhere.
    std::size_t rewritePieceSize = std::size_t{960} << 10;
    // A large sheet's cell table is indexed in stretches of about this many bytes at once.
    std::size_t indexPieceSize = std::size_t{4} << 20;

    const CellStyle& style(std::uint32_t index) const;
    // The number-format code of a style ("General" when it has none).
    std::string_view formatCode(std::uint32_t styleIndex) const;
    bool isTextFormat(std::uint32_t styleIndex) const;
    // The parsed number format of a style, looked up once per style.
    const numfmt::NumberFormat& styleFormat(std::uint32_t styleIndex);
    // Looks up every style's format, so that styleFormat only reads from then on
    // and may be called from several threads at once. A style whose format does
    // not parse is left for styleFormat to throw about.
    void prepareStyleFormats();

private:
    std::vector<const numfmt::NumberFormat*> m_styleFormats;
    bool m_styleFormatsPrepared = false;
};

} // namespace xlsx
