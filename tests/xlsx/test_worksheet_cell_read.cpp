// Cells of the common forms are read a short way rather than through the general
// scanner; every cell must read the same either way, field for field, and fail the
// same way where it fails.

#include "xlsx/internal/WorkbookContext.h"
#include "xlsx/internal/WorksheetImpl.h"
#include "xlsx/package/WorkbookError.h"
#include "xlsx/package/ZipArchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Puts every field of a parsed cell, offsets included, into one string. One comparison then covers
// both reads field by field, and a mismatch prints both in full. A missing number prints as "-".
std::string describe(const xlsx::ParsedCell& cell)
{
    std::ostringstream out;
    out << cell.begin << '/' << cell.startTagEnd << '/' << cell.end << " empty " << cell.emptyTag << " plain "
        << cell.plainTag << " qname " << cell.qname << " prefix " << cell.prefix << " style " << cell.style << " type "
        << cell.type << " formula " << cell.hasFormula << ' ' << cell.formulaBegin << '/' << cell.formulaEnd << ' '
        << cell.formulaType << '|' << cell.formulaRef << '|' << cell.formulaSi << '|' << cell.formula << " value "
        << cell.hasValue << ' ' << cell.value << " number " << (cell.number ? std::to_string(*cell.number) : "-")
        << " inline " << cell.hasInline << ' ' << cell.inlineText;
    return out.str();
}

// A WorkbookError becomes "failed: " plus its message. Two reads that fail the same way then
// compare equal, and a read that fails only one way shows as a mismatch.
std::string readWith(const std::function<xlsx::ParsedCell()>& read)
{
    try {
        return describe(read());
    } catch (const xlsx::WorkbookError& error) {
        return std::string("failed: ") + error.what();
    }
}

// Reads every cell of a sheet's XML both ways (up to `most` of them); returns how
// many were compared, or -1 when the sheet cannot be indexed.
long compareCells(const std::string& xml, std::size_t most = 100000)
{
    xlsx::WorkbookContext context;
    context.path = "t.xlsx";
    context.formatOptions.locale = &context.typingLocale;
    // The sheet is built from the string alone, with no package. Each call of the loader returns a
    // fresh buffer holding the XML.
    xlsx::WorksheetImpl sheet(context, "S", "xl/worksheets/sheet1.xml", false, [&xml] {
        xlsx::ByteBuffer buffer(xml.size() + 1);
        buffer.append(xml);
        return buffer;
    });
    std::vector<std::size_t> offsets;
    // Damaged XML can make indexing fail. That returns -1, so the corpus test skips such sheets
    // instead of failing them.
    try {
        offsets = sheet.cellOffsets();
    } catch (const xlsx::WorkbookError&) {
        return -1;
    }
    long compared = 0;
    // Both reads start at the same cell offset. At the first mismatch the loop returns the count
    // so far, so a broken sheet reports one failure, not thousands.
    for (std::size_t i = 0; i < offsets.size() && i < most; ++i) {
        const std::string shortWay = readWith([&] { return sheet.readCell(offsets[i]); });
        const std::string scanned = readWith([&] { return sheet.scanCell(offsets[i]); });
        EXPECT_EQ(shortWay, scanned) << "the cell at " << offsets[i] << ": "
                                     << xml.substr(offsets[i], std::min<std::size_t>(120, xml.size() - offsets[i]));
        if (shortWay != scanned)
            return compared;
        ++compared;
    }
    return compared;
}

// The default namespace and the prefix x both name the main namespace, so x:c cells are cells as
// well.
std::string sheetOf(const std::string& cells)
{
    return "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        + cells + "</sheetData></worksheet>";
}

} // namespace

TEST(WorksheetCellRead, EveryFormOfCellReadsAsTheScannerReadsIt)
{
    const std::vector<std::string> rows{
        // Start tags: quotes, blanks anywhere, attributes in any order, unknown ones.
        R"(<row r="1"><c r="A1"><v>1.5</v></c><c r='B1' s='2'><v>2</v></c><c  r="C1"><v>3</v></c>)"
        R"(<c r="D1" s="1" ><v>4</v></c><c r="E1"	s="1"><v>5</v></c><c)"
        "\n"
        R"(r="F1"><v>6</v></c>)"
        R"(<c s="3" r="G1" foo="a>b/c"><v>7</v></c><c r = "H1" s= "1"><v>8</v></c></row>)",
        // Style indexes in every form.
        R"(<row r="2"><c r="A2" s=""><v>1</v></c><c r="B2" s="007"><v>1</v></c><c r="C2" s="1234567890"><v>1</v></c>)"
        R"(<c r="D2" s="&#49;"><v>1</v></c><c r="E2" s="1.0"><v>1</v></c><c r="F2" s="-1"><v>1</v></c>)"
        R"(<c r="G2" s="x"><v>1</v></c><c r="H2" x:s="1"><v>1</v></c></row>)",
        // Types, metadata, decoded type names.
        R"(<row r="3"><c r="A3" t="s"><v>0</v></c><c r="B3" t="n"><v>1e3</v></c><c r="C3" t="b"><v>1</v></c>)"
        R"(<c r="D3" t="str"><v>text</v></c><c r="E3" t="e"><v>#N/A</v></c><c r="F3" t="d"><v>2024-01-02</v></c>)"
        R"(<c r="G3" t="&#115;"><v>0</v></c><c r="H3" cm="1"><v>1</v></c><c r="I3" vm="1" s="1"><v>1</v></c>)"
        R"(<c r="J3" t="inlineStr"><is><t>x</t></is></c><c r="K3" t=" n"><v>1</v></c></row>)",
        // Values in every form.
        R"(<row r="4"><c r="A4"><v></v></c><c r="B4"><v/></c><c r="C4"><v>1&#46;5</v></c>)"
        R"(<c r="D4"><v><![CDATA[2.5]]></v></c><c r="E4"><v>3.5</v> </c><c r="F4"><v>4.5</v><extLst/></c>)"
        R"(<c r="G4"><f>1+1</f><v>2</v></c><c r="H4"><v> 5 </v></c><c r="I4"><v>x</v></c>)"
        R"(<c r="J4"><!-- a note --><v>6</v></c><c r="K4"><v>7<!-- x --></v></c><c r="L4"><f>A1+B1</f><v>3</v></c>)"
        R"(<c r="M4" t="str"><f>A1&amp;B1</f><v>x</v></c><c r="N4"><f t="shared" ref="N4:N5" si="0">A1</f><v>1</v></c>)"
        R"(<c r="O4"><f>1</f></c><c r="P4"><f></f><v>2</v></c><c r="Q4"><f>1</f> <v>2</v></c></row>)",
        // Empty cells and prefixed ones.
        R"(<row r="5"><c r="A5"/><c r="B5" s="1" /><c r="C5" s="1"/><c r="D5"></c><c/><c r="G5" t="n"/>)"
        R"(<x:c r="H5"><x:v>1</x:v></x:c><x:c r="I5" s="1"/></row>)",
    };
    std::string cells;
    for (const std::string& row : rows)
        cells += row;
    // The five rows hold 8, 8, 11, 17 and 8 cells, 52 in all, so every cell was compared and none
    // differed.
    EXPECT_EQ(compareCells(sheetOf(cells)), 52);
}

TEST(WorksheetCellRead, TheCellsOfRealWorldWorkbooksReadAsTheScannerReadsThem)
{
    namespace fs = std::filesystem;
    // Without the corpus folder under the shared data directory, the test is skipped.
    const fs::path root = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world";
    if (!fs::exists(root))
        GTEST_SKIP() << "no corpus at " << root;
    long files = 0;
    long cells = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".xlsx" && extension != ".xlsm"))
            continue;
        try {
            // 256 << 20 is 256 MiB, the first ZipLimits bound.
            xlsx::ZipReader package(entry.path().string(), xlsx::ZipLimits{std::uint64_t{256} << 20, 1000});
            for (const xlsx::ZipEntry& part : package.entries()) {
                // Only parts directly in xl/worksheets/ that end in .xml are read. Index 14 is
                // just past that prefix, so a further '/' marks a subfolder.
                if (part.name.rfind("xl/worksheets/", 0) != 0 || part.name.find('/', 14) != std::string::npos
                    || part.name.size() < 4 || part.name.substr(part.name.size() - 4) != ".xml")
                    continue;
                // Each sheet is compared over at most 20000 cells. Sheets that cannot be indexed,
                // or that have no cells, add nothing to the totals.
                const long compared = compareCells(package.readExpandedString(part), 20000);
                if (compared > 0) {
                    cells += compared;
                    ++files;
                }
            }
        } catch (const xlsx::WorkbookError&) {
            // Damaged and hostile packages: what matters here is the cells of those that open.
        }
        // The run stops at the first package with a mismatch, so the log shows one case.
        if (HasFailure())
            break;
    }
    std::cout << "compared " << cells << " cells of " << files << " sheets\n";
    // More than 100 sheets must have been compared, so a corpus that mostly fails to open does not
    // pass unnoticed.
    EXPECT_GT(files, 100);
}
