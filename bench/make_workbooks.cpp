// Writes the benchmark workbooks: 10 k, 100 k and 1 M non-blank cells on one
// sheet, ten columns cycling through integers, shared-string text, dates,
// General floats, 0.00, #,##0.00, 0.0%, a formula with its cached value,
// tiny floats and short notes.
//
//   make_workbooks OUTDIR [CELLS...]     (default: 10000 100000 1000000)
// Each workbook is OUTDIR/cells-<CELLS>.xlsx. A size written SHEETSxCELLS (5x1000000)
// makes a workbook of that many sheets alike, OUTDIR/cells-SHEETSxCELLS.xlsx.

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// These four formats are made once per workbook by writeWorkbook and shared by every sheet it
// adds.
struct Formats {
    lxw_format* date;
    lxw_format* fixed;
    lxw_format* grouped;
    lxw_format* percent;
};

void writeSheet(lxw_worksheet* sheet, const Formats& formats, long cells);

// Returns false when the workbook cannot be created or when workbook_close fails; libxlsxwriter
// writes the file on close.
bool writeWorkbook(const std::string& path, long sheets, long cells)
{
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book)
        return false;
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "m/d/yyyy");
    lxw_format* fixed = workbook_add_format(book);
    format_set_num_format(fixed, "0.00");
    lxw_format* grouped = workbook_add_format(book);
    format_set_num_format(grouped, "#,##0.00");
    lxw_format* percent = workbook_add_format(book);
    format_set_num_format(percent, "0.0%");
    for (long s = 0; s < sheets; ++s) {
        // A single sheet is named "Data"; with several, the names run Data1, Data2 and so on.
        const std::string name = sheets == 1 ? std::string("Data") : "Data" + std::to_string(s + 1);
        writeSheet(workbook_add_worksheet(book, name.c_str()), Formats{date, fixed, grouped, percent}, cells);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

void writeSheet(lxw_worksheet* sheet, const Formats& formats, long cells)
{
    auto [date, fixed, grouped, percent] = formats;

    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"};
    // The row count rounds up, so 25 cells need 3 rows. The written < cells checks then stop the
    // last row after 5 cells.
    const long rows = (cells + 9) / 10;
    long written = 0;
    char formula[64];
    char note[32];
    for (long r = 0; r < rows && written < cells; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        // One x per row feeds columns 3 to 8, which lets column 7's cached value match its
        // formula. For r = 1, x = 7919.5 / 3 ≈ 2639.83.
        const double x = (static_cast<double>(r) * 7919.0 + 0.5) / 3.0;
        for (int c = 0; c < 10 && written < cells; ++c, ++written) {
            const auto col = static_cast<lxw_col_t>(c);
            switch (c) {
            case 0:
                // Whole numbers below 100000; this same expression appears again in the formula's
                // cached value.
                worksheet_write_number(sheet, row, col, static_cast<double>(r * 37 % 100000), nullptr);
                break;
            case 1:
                worksheet_write_string(sheet, row, col, words[r % 8], nullptr);
                break;
            case 2:
                // A serial date number that steps one day per row and repeats after 9000 rows.
                worksheet_write_number(sheet, row, col, 36526.0 + static_cast<double>(r % 9000), date);
                break;
            case 3:
                worksheet_write_number(sheet, row, col, x, nullptr);
                break;
            case 4:
                worksheet_write_number(sheet, row, col, x / 7.0, fixed);
                break;
            case 5:
                worksheet_write_number(sheet, row, col, x * 13.0, grouped);
                break;
            case 6:
                // r % 1000 / 997 runs from 0 to about 1.002, shown as a percentage.
                worksheet_write_number(sheet, row, col, (static_cast<double>(r % 1000)) / 997.0, percent);
                break;
            case 7:
                // Sheet rows are 1-based, hence r + 1. The cached value, column A's number times 2
                // plus x, equals what the formula computes from A and D.
                std::snprintf(formula, sizeof formula, "=A%ld*2+D%ld", r + 1, r + 1);
                worksheet_write_formula_num(sheet, row, col, formula, nullptr,
                                            static_cast<double>(r * 37 % 100000) * 2 + x);
                break;
            case 8:
                // Tiny floats: for r = 1, about 3.26e-6.
                worksheet_write_number(sheet, row, col, x * 1.234e-9, nullptr);
                break;
            default:
                // The notes cycle through "note 0" to "note 49", well within the 32-byte buffer.
                std::snprintf(note, sizeof note, "note %ld", r % 50);
                worksheet_write_string(sheet, row, col, note, nullptr);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_workbooks OUTDIR [CELLS...]\n");
        return 2;
    }
    // Sizes come from argv[2] onward; with none given, the three defaults are used.
    std::vector<std::string> sizes(argv + 2, argv + argc);
    if (sizes.empty())
        sizes = {"10000", "100000", "1000000"};
    for (const std::string& size : sizes) {
        const std::size_t times = size.find('x');
        // For "5x1000000", strtol reads 5 and stops at the 'x', and cells is parsed from just
        // after it. Without an 'x', sheets is 1 and the whole text is the cell count. The path
        // keeps the size text as given.
        const long sheets = times == std::string::npos ? 1 : std::strtol(size.c_str(), nullptr, 10);
        const long cells = std::strtol(size.c_str() + (times == std::string::npos ? 0 : times + 1), nullptr, 10);
        const std::string path = std::string(argv[1]) + "/cells-" + size + ".xlsx";
        // The first workbook that cannot be written ends the run with status 1; those already
        // written stay on disk.
        if (!writeWorkbook(path, sheets, cells)) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
