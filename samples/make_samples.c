/* Writes the sample workbooks that ship beside the program into the folder given
 * as the only argument. Each shows something the rounding does or leaves alone:
 * long decimals to round, formulas whose results become rounded numbers, and
 * dates, percentages and text that keep their look. */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <xlsxwriter.h>

/* Bounds the built "folder/name" path, terminating zero included. */
#define MAX_PATH_LENGTH 4096

/* The formats of one workbook; openWorkbook creates them on that workbook, so a Formats belongs to
   the workbook it was filled for. */
typedef struct {
    lxw_format* bold;
    lxw_format* date;
    lxw_format* dateTime;
    lxw_format* percent;
    lxw_format* money;
    lxw_format* scientific;
} Formats;

/* Builds the path, creates the workbook, sets its document properties and fills `formats`. On any
   failure it prints a message and returns NULL, and the caller returns 1 at once. */
static lxw_workbook* openWorkbook(const char* folder, const char* name, Formats* formats, char* title)
{
    char path[MAX_PATH_LENGTH];
    /* snprintf returns the length it would have written, so a result at or above the buffer size
       means the path was cut short. */
    if (snprintf(path, sizeof path, "%s/%s", folder, name) >= (int)sizeof path) {
        fprintf(stderr, "make_samples: folder name too long: %s\n", folder);
        return NULL;
    }
    lxw_workbook* workbook = workbook_new(path);
    if (workbook == NULL) {
        fprintf(stderr, "make_samples: cannot create %s\n", path);
        return NULL;
    }
    /* A fixed creation time keeps the samples the same from build to build. */
    lxw_doc_properties properties;
    memset(&properties, 0, sizeof properties);
    properties.title = title;
    static char author[] = "Quillmere";
    properties.author = author;
    /* The creation time is a constant, not the current time. */
    properties.created = (time_t)1383782400; /* 2013-11-07 */
    workbook_set_properties(workbook, &properties);

    formats->bold = workbook_add_format(workbook);
    format_set_bold(formats->bold);
    formats->date = workbook_add_format(workbook);
    format_set_num_format(formats->date, "yyyy-mm-dd");
    formats->dateTime = workbook_add_format(workbook);
    format_set_num_format(formats->dateTime, "yyyy-mm-dd hh:mm");
    formats->percent = workbook_add_format(workbook);
    /* "0.00%" shows 0.81234567 as 81.23% while the cell keeps every digit. */
    format_set_num_format(formats->percent, "0.00%");
    formats->money = workbook_add_format(workbook);
    format_set_num_format(formats->money, "#,##0.00");
    formats->scientific = workbook_add_format(workbook);
    /* "0.000000E+00" shows seven significant digits, one before the point and six after. */
    format_set_num_format(formats->scientific, "0.000000E+00");
    return workbook;
}

/* Writes row 0 from column 0 in bold; `names` must hold at least `count` entries. */
static void writeHeader(lxw_worksheet* sheet, const char* const* names, int count, lxw_format* bold)
{
    for (int col = 0; col < count; ++col)
        worksheet_write_string(sheet, 0, (lxw_col_t)col, names[col], bold);
}

static int closeWorkbook(lxw_workbook* workbook, const char* name)
{
    /* The file is written only here, so a failure to write is reported at close rather than when
       cells are written. */
    lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR) {
        fprintf(stderr, "make_samples: cannot write %s: %s\n", name, lxw_strerror(error));
        /* Returning 1 lets main count failed workbooks. */
        return 1;
    }
    return 0;
}

/* Instrument readings: long decimals beside dates and percentages, and a second sheet. */
static int writeFieldMeasurements(const char* folder)
{
    const char* name = "Field Measurements.xlsx";
    Formats f;
    static char title[] = "Field measurements";
    lxw_workbook* workbook = openWorkbook(folder, name, &f, title);
    if (workbook == NULL)
        return 1;

    lxw_worksheet* readings = workbook_add_worksheet(workbook, "Readings");
    static const char* const header[] = {"Date", "Station", "Temperature (C)", "Humidity", "Flow (l/s)", "Depth (m)"};
    writeHeader(readings, header, 6, f.bold);
    static const char* const stations[] = {"North Weir", "Mill Race", "Old Bridge", "South Gauge"};
    static const double temperature[] = {12.3456789012, 11.9876543211, 13.0417261538, 12.7000000001,
                                         14.2857142857, 13.3333333333, 12.0833333333, 15.1428571429};
    static const double humidity[] = {0.81234567, 0.79555555, 0.8845, 0.7599999, 0.90123, 0.66666667, 0.7345, 0.8};
    static const double flow[] = {3.14159265358979, 2.71828182845905, 1.41421356237310, 1.73205080756888,
                                  2.23606797749979, 0.57721566490153, 1.61803398874989, 4.66920160910299};
    static const double depth[] = {0.0123456789, 0.0987654321, 1.0000001, 12345.6789, 0.5, 2.00049, 99.9951, 7};
    /* Eight rows below the header; stations[i % 4] gives each station two rows, and the day rises
       by one per row. */
    for (int i = 0; i < 8; ++i) {
        lxw_row_t row = (lxw_row_t)(i + 1);
        lxw_datetime day = {2013, 11, 1 + i, 0, 0, 0};
        worksheet_write_datetime(readings, row, 0, &day, f.date);
        worksheet_write_string(readings, row, 1, stations[i % 4], NULL);
        worksheet_write_number(readings, row, 2, temperature[i], NULL);
        worksheet_write_number(readings, row, 3, humidity[i], f.percent);
        worksheet_write_number(readings, row, 4, flow[i], NULL);
        worksheet_write_number(readings, row, 5, depth[i], NULL);
    }
    /* Column 0 (dates) gets width 12, and columns 1 to 5 get width 16. */
    worksheet_set_column(readings, 0, 0, 12, NULL);
    worksheet_set_column(readings, 1, 5, 16, NULL);

    lxw_worksheet* calibration = workbook_add_worksheet(workbook, "Calibration");
    static const char* const calHeader[] = {"Station", "Offset", "Gain", "Checked"};
    writeHeader(calibration, calHeader, 4, f.bold);
    static const double offset[] = {-0.0421337, 0.00098765, 0.125000001, -1.5e-07};
    static const double gain[] = {1.000234567891, 0.99987654321, 1.0212121212, 0.987654321};
    /* One row per station, in the order of the Readings sheet; the check time moves on by one day
       and one minute per row. */
    for (int i = 0; i < 4; ++i) {
        lxw_row_t row = (lxw_row_t)(i + 1);
        lxw_datetime checked = {2013, 10, 14 + i, 9, 30 + i, 0};
        worksheet_write_string(calibration, row, 0, stations[i], NULL);
        worksheet_write_number(calibration, row, 1, offset[i], NULL);
        worksheet_write_number(calibration, row, 2, gain[i], NULL);
        worksheet_write_datetime(calibration, row, 3, &checked, f.dateTime);
    }
    worksheet_set_column(calibration, 0, 3, 16, NULL);
    return closeWorkbook(workbook, name);
}

/* Formulas with their results stored, the way a spreadsheet application saves them. */
static int writeQuarterlyReport(const char* folder)
{
    const char* name = "Quarterly Report.xlsx";
    Formats f;
    static char title[] = "Quarterly report";
    lxw_workbook* workbook = openWorkbook(folder, name, &f, title);
    if (workbook == NULL)
        return 1;

    /* Summary is added first, so it comes first among the sheets while its formulas point into
       Sales. */
    lxw_worksheet* summary = workbook_add_worksheet(workbook, "Summary");
    lxw_worksheet* sales = workbook_add_worksheet(workbook, "Sales");

    static const char* const salesHeader[] = {"Region", "Q1", "Q2", "Q3", "Q4"};
    writeHeader(sales, salesHeader, 5, f.bold);
    static const char* const regions[] = {"East", "West", "North", "South"};
    static const double amounts[4][4] = {{10234.5678, 11876.2345, 9876.54321, 12543.2109},
                                         {8765.43219, 9123.45678, 10456.7891, 11234.5678},
                                         {5432.10987, 6123.98765, 5876.54321, 7012.34567},
                                         {12345.6789, 11987.6543, 13456.7891, 14321.0987}};
    /* Column totals are summed here so that each stored formula result matches what its formula
       computes. */
    double totals[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r) {
        worksheet_write_string(sales, (lxw_row_t)(r + 1), 0, regions[r], NULL);
        for (int q = 0; q < 4; ++q) {
            worksheet_write_number(sales, (lxw_row_t)(r + 1), (lxw_col_t)(q + 1), amounts[r][q], f.money);
            /* totals[q] adds the four regions of quarter q, i.e. Sales column q+1. */
            totals[q] += amounts[r][q];
        }
    }
    worksheet_set_column(sales, 0, 4, 14, NULL);

    static const char* const summaryHeader[] = {"Quarter", "Total", "Average per region", "Share of year", "Growth"};
    writeHeader(summary, summaryHeader, 5, f.bold);
    static const char* const quarters[] = {"Q1", "Q2", "Q3", "Q4"};
    /* Maps quarter q to its Sales column letter: q 0 is B, so the range is B2:B5, the four region
       rows. */
    static const char* const columns = "BCDE";
    double year = totals[0] + totals[1] + totals[2] + totals[3];
    for (int q = 0; q < 4; ++q) {
        lxw_row_t row = (lxw_row_t)(q + 1);
        char formula[128];
        worksheet_write_string(summary, row, 0, quarters[q], NULL);
        /* For q 0 this builds "=SUM(Sales!B2:B5)". */
        snprintf(formula, sizeof formula, "=SUM(Sales!%c2:%c5)", columns[q], columns[q]);
        /* The stored result goes with the formula, so a reader that does not recalculate sees
           totals[q]. */
        worksheet_write_formula_num(summary, row, 1, formula, NULL, totals[q]);
        snprintf(formula, sizeof formula, "=AVERAGE(Sales!%c2:%c5)", columns[q], columns[q]);
        worksheet_write_formula_num(summary, row, 2, formula, NULL, totals[q] / 4.0);
        /* Zero-based row q+1 is spreadsheet row q+2; for q 0 this gives "=B2/SUM($B$2:$B$5)". */
        snprintf(formula, sizeof formula, "=B%d/SUM($B$2:$B$5)", q + 2);
        worksheet_write_formula_num(summary, row, 3, formula, f.percent, totals[q] / year);
        /* Q1 has no quarter before it, so its Growth cell stays empty; for q 1 the formula is
           "=B3/B2-1". */
        if (q > 0) {
            snprintf(formula, sizeof formula, "=B%d/B%d-1", q + 2, q + 1);
            worksheet_write_formula_num(summary, row, 4, formula, f.percent, totals[q] / totals[q - 1] - 1.0);
        }
    }
    /* Zero-based row 5 is spreadsheet row 6, just below the four quarters. */
    worksheet_write_string(summary, 5, 0, "Year", f.bold);
    worksheet_write_formula_num(summary, 5, 1, "=SUM(B2:B5)", NULL, year);
    /* B6 is the year total, and 16 is the 4 regions times 4 quarters, so this is the average per
       Sales cell. */
    worksheet_write_formula_num(summary, 5, 2, "=B6/16", NULL, year / 16.0);
    worksheet_set_column(summary, 0, 4, 18, NULL);
    return closeWorkbook(workbook, name);
}

/* Very small and very large values, negative numbers, and digits kept as text. */
static int writeLabResults(const char* folder)
{
    const char* name = "Lab Results.xlsx";
    Formats f;
    static char title[] = "Lab results";
    lxw_workbook* workbook = openWorkbook(folder, name, &f, title);
    if (workbook == NULL)
        return 1;

    lxw_worksheet* results = workbook_add_worksheet(workbook, "Results");
    static const char* const header[] = {"Sample", "Taken", "Concentration (mol/l)", "Particles", "Change", "Yield"};
    writeHeader(results, header, 6, f.bold);
    /* Five samples, one per data row; every array in this function has five entries to match. */
    static const char* const samples[] = {"00123", "00124", "00125", "00126", "00127"};
    static const double concentration[]
        = {0.000123456789, 0.00000987654321, 0.0456789123, 1.23456789e-09, 0.333333333333};
    static const double particles[] = {6.02214076e23, 1.380649e-23, 2.99792458e8, 9.1093837015e-31, 1.602176634e-19};
    /* Negatives of very different sizes, and an exact zero. */
    static const double change[] = {-12.3456789, -0.000987654, 45.6789012, -98765.4321, 0.0};
    static const double yield[] = {0.9876543, 0.123456, 0.5, 1.0, 0.00123456};
    for (int i = 0; i < 5; ++i) {
        lxw_row_t row = (lxw_row_t)(i + 1);
        /* Each row is one day and one hour later than the one before. */
        lxw_datetime taken = {2013, 11, 4 + i, 8 + i, 15, 0};
        /* Sample numbers are text: leading zeros must survive. */
        worksheet_write_string(results, row, 0, samples[i], NULL);
        worksheet_write_datetime(results, row, 1, &taken, f.dateTime);
        worksheet_write_number(results, row, 2, concentration[i], NULL);
        worksheet_write_number(results, row, 3, particles[i], f.scientific);
        worksheet_write_number(results, row, 4, change[i], NULL);
        worksheet_write_number(results, row, 5, yield[i], f.percent);
    }
    /* Zero-based row 7 is spreadsheet row 8, which leaves one empty row under the five data rows
       (spreadsheet rows 2 to 6) that AVERAGE(F2:F6) covers. */
    worksheet_write_string(results, 7, 0, "Mean yield", f.bold);
    /* The stored result is worked out from the same five literals as the yield array. */
    worksheet_write_formula_num(results, 7, 5, "=AVERAGE(F2:F6)", f.percent,
                                (0.9876543 + 0.123456 + 0.5 + 1.0 + 0.00123456) / 5.0);
    worksheet_set_column(results, 0, 5, 20, NULL);

    lxw_worksheet* notes = workbook_add_worksheet(workbook, "Notes");
    /* A number inside a text cell, which stays part of the text. */
    worksheet_write_string(notes, 0, 0, "Values measured at 21.5 C; the text in this sheet stays as it is.", NULL);
    worksheet_write_string(notes, 1, 0, "Reference value", f.bold);
    /* The only number on the Notes sheet, a long decimal beside the text. */
    worksheet_write_number(notes, 1, 1, 1.23456789012345, NULL);
    return closeWorkbook(workbook, name);
}

int main(int argc, char** argv)
{
    /* Exactly one argument, the target folder; a wrong count exits with 2, before any file is
       written. */
    if (argc != 2) {
        fprintf(stderr, "usage: make_samples <folder>\n");
        return 2;
    }
    /* Each writer returns 0 or 1, and all three run even after a failure; the exit code is 1 if
       any of them failed. */
    int failures = 0;
    failures += writeFieldMeasurements(argv[1]);
    failures += writeQuarterlyReport(argv[1]);
    failures += writeLabResults(argv[1]);
    return failures == 0 ? 0 : 1;
}
