// Writes the workbooks of the LibreOffice benchmark: COUNT small workbooks of
// a few sheets (numbers in General and 0.00, some text), and one workbook of
// CELLS General numbers on one sheet.
//
//   make_numeric_workbooks OUTDIR COUNT CELLS
// Files: OUTDIR/small-<i>.xlsx and OUTDIR/numbers-<CELLS>.xlsx.

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double valueAt(long row, int column) { return (static_cast<double>(row) * 7919.0 + column * 104.729 + 0.5) / 3.7; }

bool writeSmall(const std::string& path, int seed)
{
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book)
        return false;
    lxw_format* fixed = workbook_add_format(book);
    format_set_num_format(fixed, "0.00");
    for (int s = 0; s < 3; ++s) {
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        worksheet_write_string(sheet, 0, 0, "Item", nullptr);
        for (lxw_row_t r = 1; r <= 20; ++r)
            for (lxw_col_t c = 0; c < 6; ++c)
                worksheet_write_number(sheet, r, c, valueAt(r + seed, c), c % 2 ? fixed : nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

bool writeNumbers(const std::string& path, long cells)
{
    lxw_workbook* book = workbook_new(path.c_str());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Data");
    for (long i = 0; i < cells; ++i)
        worksheet_write_number(sheet, static_cast<lxw_row_t>(i / 10), static_cast<lxw_col_t>(i % 10),
                               valueAt(i / 10, static_cast<int>(i % 10)), nullptr);
    return workbook_close(book) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_numeric_workbooks OUTDIR COUNT CELLS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::atoi(argv[2]);
    const long cells = std::atol(argv[3]);
    for (int i = 0; i < count; ++i)
        if (!writeSmall(folder + "/small-" + std::to_string(i) + ".xlsx", i))
            return 1;
    return writeNumbers(folder + "/numbers-" + std::to_string(cells) + ".xlsx", cells) ? 0 : 1;
}
