/*
 * Writes one workbook for testing number formats. Each family of format codes gets its own sheet,
 * with one column per code: row 1 holds the code as plain text, and the rows below hold the
 * family's values under that code. A final sheet "Other" puts texts, truth values and cached
 * formula results under five codes. The family table is built once and walked in order, so sheet
 * order follows the list, with "Other" last.
 */
#include "tests/xlsx/Fixtures.h"

#include <xlsxwriter.h>

#include <stdexcept>
#include <vector>

namespace fixtures {

namespace {

// A family pairs its codes with its values: every code gets its own column, and the same values
// fill the rows beneath each code.
struct Family {
    const char* sheet;
    std::vector<const char*> codes;
    std::vector<double> values;
};

// Values shared by the number families: signs, zero, rounding edges, scales.
const std::vector<double> kNumbers = {0,         1,         -1,          0.5,     -0.5,     3.14159265358979,
                                      -3.14159,  1234.5678, -1234.5678,  0.00123, 12345678, 1234567890.123,
                                      -987654.3, 0.0005,    999999.9999, 2.5,     -2.5,     1e-7};

const std::vector<Family>& families()
{
    // A function-local static, built on the first call and shared after that.
    static const std::vector<Family> list = {
        {"General",
         {"General"},
         {0, 1, -1, 0.5, 123456789012, 1234567890123, 0.000123456789, 1e-10, 1.5e20, 3.14159265358979, 2.0 / 3,
          99999999999, -0.000001234567, 1e15, 123.456, -1234567.891, 0.1 + 0.2, 1e100, 12345.678901}},
        {"Decimals",
         {"0", "0.0", "0.00", "0.000", "#.##", "0.###", "##0.0#", ".00", "000.00", "0.0000000000"},
         kNumbers},
        {"Grouping", {"#,##0", "#,##0.00", "#,###", "#,##0.0###", "#,##0_);(#,##0)"}, kNumbers},
        {"Scaling", {"0,", "0.0,,", "#,##0,,", "0.000,,,", "#,##0.0,", "0.00,;0.00,"}, kNumbers},
        {"Percent", {"0%", "0.00%", "0.0%", "#,##0%"}, kNumbers},
        {"Scientific", {"0.00E+00", "##0.0E+0", "0.000E-00", "0E+0", "0.00e+00", "#0.0E+00"}, kNumbers},
        {"Fractions",
         {"# ?/?", "# ?\?/??", "# ?\?\?/???", "?/?", "?\?/??", "?\?\?/???", "# ?/2", "# ?/4", "# ?/8", "# ?\?/16",
          "# ?/10", "# ?\?/100", "0 ?/?"},
         {6.9017, 12.3,  -123.456, 1234.567, 0.3, 0.9017, 2.71828182845905, 3.14159265358979, 0.001, 3.01, -3.01, 6.99,
          0.5,    0.333, 100.125,  0,        1.3, -0.75,  12345678.9,       0.123456}},
        {"Dates",
         {"m/d/yyyy", "d-mmm-yy", "d-mmm", "mmm-yy", "yyyy-mm-dd", "dddd", "mmmm d, yyyy", "mmmmm", "d", "dd", "m",
          "mm", "yy", "yyyy", "ddd", "m/d/yyyy h:mm"},
         {1, 59, 60, 61, 366, 43900.5, 2958465, 45000.999, 36526, 44561.75}},
        {"Times",
         {"h:mm AM/PM", "h:mm:ss", "hh:mm:ss.000", "h:mm", "mm:ss", "mm:ss.0", "h AM/PM", "[h]:mm:ss", "[h]:mm",
          "[mm]:ss", "[ss]", "[h]", "h", "s"},
         {0, 0.25, 0.5, 0.999999, 1.5, 2.75, 1.0 / 86400, 10.123, 0.0416666666666667, 0.754321}},
        {"Sections",
         {"0.00;0.00", "0.00;(0.00)", "#,##0.00;[Red]#,##0.00", "0;-0;\"zero\"", "0.00_);(0.00)", "#,##0.00;#,##0.00;0",
          "[>=100]0;[<0]-0.0;0.00", "[Red][<=-25]0;[Blue][>25]0.0;0.00", "[<1000]0;#,##0,\"K\"", "0;0;0;\"text\""},
         kNumbers},
        {"Colors", {"[Red]0.00", "[Blue]#,##0", "[Color10]0", "[Green]General", "[Magenta]0.0%"}, kNumbers},
        {"Literals",
         {"0\"000\"", "\"USD \"0.00", "0.0\" kg\"", "\\A0", "#\" items\"", "0.00\\%", "\"No. \"0", "0\"-\"00"},
         kNumbers},
        {"Currencies",
         {"$#,##0.00", "[$\xE2\x82\xAC-407] #,##0.00", "[$\xC2\xA5-411]#,##0", "[$\xC2\xA3-809]#,##0.00",
          "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)", "$#,##0_);($#,##0)", "#,##0.00 [$USD]"},
         kNumbers},
        {"Native",
         {"[DBNum1][$-804]General", "[DBNum2][$-804]General", "[DBNum1][$-411]0", "[DBNum3][$-804]0",
          "[DBNum1][$-404]#,##0", "[DBNum2][$-412]0",
          "[DBNum1][$-804]yyyy\"\xE5\xB9\xB4\"m\"\xE6\x9C\x88\"d\"\xE6\x97\xA5\""},
         {12323, 10, 105, 1000010, 101000, 7, 0, 43830, 20000, 1234}},
    };
    return list;
}

void writeFamily(lxw_workbook* book, const Family& family)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, family.sheet);
    // Widens columns 0 through codes.size() before any cell is written.
    worksheet_set_column(sheet, 0, static_cast<lxw_col_t>(family.codes.size()), 40, nullptr);
    for (std::size_t c = 0; c < family.codes.size(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        // Row 0 holds the code as plain text, so a reader can tell which format each column shows;
        // for Decimals, 10 columns each hold 18 values in rows 1 to 18.
        worksheet_write_string(sheet, 0, column, family.codes[c], nullptr);
        // A separate format is made for each column, since each column uses a different code.
        lxw_format* format = workbook_add_format(book);
        format_set_num_format(format, family.codes[c]);
        for (std::size_t r = 0; r < family.values.size(); ++r)
            worksheet_write_number(sheet, static_cast<lxw_row_t>(r + 1), column, family.values[r], format);
    }
}

// Text, truth values and cached formula results, plain and under number formats.
void writeOtherCells(lxw_workbook* book)
{
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Other");
    worksheet_set_column(sheet, 0, 4, 40, nullptr);
    // Five codes, one per column 0 to 4, covering number-only codes, text "@" codes and a
    // four-section code whose last part applies to text.
    const char* codes[] = {"General", "0.00", "@", "\"pre \"@\" post\"", "0;0;0;[Red]@"};
    for (int c = 0; c < 5; ++c) {
        lxw_format* format = workbook_add_format(book);
        format_set_num_format(format, codes[c]);
        const auto column = static_cast<lxw_col_t>(c);
        worksheet_write_string(sheet, 0, column, codes[c], nullptr);
        // Rows 1 to 7 of each column put the same cells under that column's code: texts, TRUE and
        // FALSE, a numeric and a text formula result, and a negative number.
        worksheet_write_string(sheet, 1, column, "hello", format);
        worksheet_write_string(sheet, 2, column, "00123", format);
        worksheet_write_boolean(sheet, 3, column, 1, format);
        worksheet_write_boolean(sheet, 4, column, 0, format);
        worksheet_write_formula_num(sheet, 5, column, "=1/3", format, 1.0 / 3);
        worksheet_write_formula_str(sheet, 6, column, "=\"a\"&\"b\"", format, "ab");
        worksheet_write_number(sheet, 7, column, -42.5, format);
    }
}

} // namespace

std::string writeFormatFamilies(const std::string& path)
{
    lxw_workbook* book = workbook_new(path.c_str());
    // workbook_new returns NULL when it cannot create the workbook, so the failure is reported
    // before any sheet is added.
    if (!book)
        throw std::runtime_error("cannot create " + path);
    for (const Family& family : families())
        writeFamily(book, family);
    writeOtherCells(book);
    // Errors from the writes above surface only when the workbook is closed and the file written.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
    return path;
}

} // namespace fixtures
