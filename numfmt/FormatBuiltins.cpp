/*
 * Maps a built-in number format id to its en-US format code, using a fixed table of 50 codes
 * indexed by id. Ids outside 0..49 return an empty view, and so do the unused entries, so a caller
 * cannot tell the two cases apart from the result. The \? escapes keep two question marks from
 * forming a trigraph.
 */
#include "numfmt/NumberFormat.h"

#include <array>

namespace numfmt {

std::string_view builtinFormatCode(int id)
{
    // en-US codes of the built-in ids; 23-26 are unused there, 27-36 are East Asian
    // date ids that fall back to the short date and time.
    static constexpr std::array<std::string_view, 50> kCodes = {
        "General",
        "0",
        "0.00",
        "#,##0",
        "#,##0.00",
        "$#,##0_);($#,##0)",
        "$#,##0_);[Red]($#,##0)",
        "$#,##0.00_);($#,##0.00)",
        "$#,##0.00_);[Red]($#,##0.00)",
        "0%",
        "0.00%",
        "0.00E+00",
        "# ?/?",
        "# ?\?/??",
        "m/d/yyyy",
        "d-mmm-yy",
        "d-mmm",
        "mmm-yy",
        "h:mm AM/PM",
        "h:mm:ss AM/PM",
        "h:mm",
        "h:mm:ss",
        "m/d/yyyy h:mm",
        "",
        "",
        "",
        "",
        "m/d/yyyy",
        "m/d/yyyy",
        "m/d/yyyy",
        "m/d/yyyy",
        "m/d/yyyy",
        "h:mm:ss",
        "h:mm:ss",
        "h:mm:ss",
        "h:mm:ss",
        "m/d/yyyy",
        "#,##0_);(#,##0)",
        "#,##0_);[Red](#,##0)",
        "#,##0.00_);(#,##0.00)",
        "#,##0.00_);[Red](#,##0.00)",
        "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
        "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
        "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
        "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)",
        "mm:ss",
        "[h]:mm:ss",
        "mm:ss.0",
        "##0.0E+0",
        "@",
    };
    // Examples: id 14 gives "m/d/yyyy", id 23 gives an empty code, and id -1 or 50 also gives an
    // empty code.
    if (id < 0 || id >= static_cast<int>(kCodes.size()))
        return {};
    return kCodes[static_cast<std::size_t>(id)];
}

} // namespace numfmt
