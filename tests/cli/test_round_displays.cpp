// Displays whose number is not the cell's value, rounded by `quillmere round`
// on a real workbook and read back: scaled and unsigned displays get the
// rounded number in the value's own scale and sign, dates, times and digits
// of the format's own stay as they were.

#include "cli/RoundCommand.h"
#include "cli/RoundOptions.h"
#include "host/embedded/EmbeddedHost.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "xlsx/package/ZipArchive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quill::cli {
namespace {

using test::FixtureCell;
using test::Num;

struct Display {
    FixtureCell cell;
    std::optional<double> after; // the number the cell holds afterwards
};

const char* const kDateAndTimeFields[]
    = {"d", "dd", "m", "mm", "yy", "yyyy", "h", "hh", "s", "ss", "[h]", "[mm]", "[ss]", "mm:ss", "m/d/yyyy"};
constexpr double kMoment = 43900.5123; // 2020-03-10 12:17:42

std::vector<Display> displays()
{
    std::vector<Display> all = {
        {Num(1, 1, 1234567890, "0.0,,"), 1230000000}, // shows 1234.6
        {Num(2, 1, 1234567890, "#,##0,"), 1230000000}, // shows 1,234,568
        {test::Formula(3, 1, "=1234567890", 1234567890, "0.0,,"), 1230000000},
        {Num(4, 1, -3.14159, "0.00;0.00"), -3.14},
        {Num(5, 1, -1234.567, "#,##0.00;#,##0.00"), -1230},
        {Num(6, 1, -2.71828, "0.00;0.00;0.00"), -2.72},
        {Num(7, 1, -1234567890, "0.0,,;0.0,,"), -1230000000},
        {Num(8, 1, 5, "0\"000\""), 5}, // shows 5000
        // what the rule already got right
        {Num(9, 1, 3.14159, "0.00"), 3.14},
        {Num(10, 1, 0.125, "0.0%"), 0.125},
        {Num(11, 1, 12345.678), 12300},
        {FixtureCell{12, 1, FixtureCell::Kind::Text, 0, "00123", "@"}, std::nullopt},
    };
    int row = 13;
    for (const char* code : kDateAndTimeFields)
        all.push_back({Num(row++, 1, kMoment, code), kMoment});
    return all;
}

TEST(RoundCommandDisplays, EachDisplayKeepsTheValueItStandsFor)
{
    test::TemporaryFolder folder;
    const std::string path = folder.file("displays.xlsx");
    std::vector<FixtureCell> cells;
    for (const Display& display : displays())
        cells.push_back(display.cell);
    test::WriteWorkbook(path, test::FixtureBook{{test::FixtureSheet{"Shown", cells}}, 0});

    RoundOptions options;
    options.paths = {path};
    options.dryRun = true;
    std::ostringstream out, err;
    ASSERT_EQ(RunRound(options, out, err, false), 0) << err.str();
    EXPECT_NE(out.str().find("Shown!$A$1: 1234.6 -> 1230000000"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Shown!$A$4: 3.14 -> -3.14"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("10 cells would be rounded"), std::string::npos) << out.str();

    options.dryRun = false;
    ASSERT_EQ(RunRound(options, out, err, false), 0) << err.str();
    host::EmbeddedHost host;
    const auto application = host.createInstance();
    application->open(path);
    const auto sheet = application->workbook(1)->worksheets().at(0);
    for (const Display& display : displays()) {
        const numfmt::ShownValue shown = sheet->cellShown(display.cell.row, display.cell.column);
        EXPECT_EQ(shown.number, display.after) << display.cell.format << " showed " << shown.text;
    }
    EXPECT_EQ(sheet->cellShown(12, 1).text, "123"); // a text-format cell receives the rounded text

    // The formula was replaced by its rounded number.
    xlsx::ZipReader package(path, {std::uint64_t{1} << 30, 1000});
    const long part = package.find("xl/worksheets/sheet1.xml");
    ASSERT_GE(part, 0);
    EXPECT_EQ(package.readExpandedString(package.entries()[static_cast<std::size_t>(part)]).find("<f>"),
              std::string::npos);
}

} // namespace
} // namespace quill::cli
