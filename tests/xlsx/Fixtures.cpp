/*
 * Builds workbooks for the xlsx tests. Some are written with libxlsxwriter; others are
 * hand-assembled zip packages, where every part's bytes, sizes and CRC are given to
 * xlsx::ZipWriter. Packages are read back through xlsx::ZipReader, either raw or expanded.
 * Workbooks are converted to CSV through LibreOffice when it is installed. The writers throw
 * std::runtime_error when workbook_close fails, while the readers and the converter return empty
 * text when a part or the tool is absent.
 */
#include "tests/xlsx/Fixtures.h"

#include "xlsx/package/ByteBuffer.h"
#include "xlsx/package/ZipArchive.h"

#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixtures {

std::string writeBasicWorkbook(const std::string& path)
{
    lxw_workbook* book = workbook_new(path.c_str());
    // Formats belong to the workbook and must be created before the cells that use them are
    // written.
    lxw_format* twoDecimals = workbook_add_format(book);
    format_set_num_format(twoDecimals, "0.00");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "m/d/yyyy");
    lxw_format* percent = workbook_add_format(book);
    format_set_num_format(percent, "0.0%");
    lxw_format* text = workbook_add_format(book);
    format_set_num_format(text, "@");
    lxw_format* scientific = workbook_add_format(book);
    format_set_num_format(scientific, "0.00E+00");
    lxw_format* unlocked = workbook_add_format(book);
    format_set_unlocked(unlocked);

    lxw_worksheet* data = workbook_add_worksheet(book, "Data");
    // Rows and columns are zero-based: (0, 0) is A1, (5, 0) is A6 and (7, 2) is C8.
    worksheet_write_number(data, 0, 0, 3.14159, twoDecimals);
    worksheet_write_string(data, 0, 1, "hello", nullptr);
    // libxlsxwriter does not calculate formulas, so the cached result is passed with it and stored
    // as the cell's value.
    worksheet_write_formula_num(data, 0, 2, "=A1*2", nullptr, 6.28318);
    worksheet_write_number(data, 0, 3, 45000, date);
    worksheet_write_number(data, 0, 4, 0.5, percent);
    worksheet_write_boolean(data, 0, 5, 1, nullptr);
    worksheet_write_number(data, 1, 0, 1234.5678, nullptr);
    worksheet_write_string(data, 1, 1, "00123", text);
    worksheet_write_formula_str(data, 1, 2, "=B1&\"!\"", nullptr, "hello!");
    // Rows 2 to 3 of column 0 make the range A3:A4, holding one array formula.
    worksheet_write_array_formula_num(data, 2, 0, 3, 0, "{=A1:A2*2}", nullptr, 6.28318);
    worksheet_write_number(data, 5, 0, -0.000123456, scientific);
    worksheet_write_number(data, 7, 2, 7, nullptr);

    lxw_worksheet* hidden = workbook_add_worksheet(book, "Hidden");
    worksheet_write_number(hidden, 0, 0, 42, nullptr);
    worksheet_hide(hidden);

    lxw_worksheet* locked = workbook_add_worksheet(book, "Locked");
    worksheet_write_number(locked, 0, 0, 1, nullptr);
    worksheet_write_number(locked, 0, 1, 2, unlocked);
    // Protection with no password and default options; only B1, written with the unlocked format,
    // stays editable.
    worksheet_protect(locked, nullptr, nullptr);

    worksheet_activate(data);
    // The file is written and the workbook freed only here, so errors in any call above surface at
    // this point.
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
    return path;
}

std::string writeNumberGrid(const std::string& path, int rows, int columns)
{
    lxw_workbook* book = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Grid");
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            worksheet_write_number(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                                   (r + 1) * 1000.0 + (c + 1) + 0.123456, nullptr);
    if (workbook_close(book) != LXW_NO_ERROR)
        throw std::runtime_error("cannot write " + path);
    return path;
}

void writePackage(const std::string& path, const Parts& parts, bool stored)
{
    // Each entry is added raw, so this loop computes the method, the sizes and the CRC the zip
    // format needs.
    xlsx::ZipWriter writer(path, path);
    for (const auto& [name, content] : parts) {
        xlsx::ZipEntry entry;
        entry.name = name;
        // Zip method 0 is stored and 8 is deflate.
        entry.method = stored ? 0 : 8;
        // A fixed timestamp, so the package bytes do not depend on when the test ran.
        entry.dosDate = 0x5a210000;
        entry.versionMadeBy = 20;
        // Stored parts keep their bytes as given, so a part that is already deflated shows
        // unchanged in the archive.
        const std::string compressed = stored ? content : xlsx::deflateRaw(content);
        entry.uncompressedSize = content.size();
        entry.compressedSize = compressed.size();
        // The CRC and the uncompressed size are taken over the original content, whichever method
        // is used.
        entry.crc = xlsx::crc32Of(content);
        writer.addRaw(entry, compressed);
    }
    writer.close();
}

std::string sheetXml(const std::string& sheetData, const std::string& afterSheetData)
{
    // sheetData goes inside the sheetData element, and afterSheetData between its end and the
    // closing worksheet tag.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheetData>"
        + sheetData + "</sheetData>" + afterSheetData + "</worksheet>";
}

Parts minimalParts(const std::string& sheet, const std::string& extraRels, const std::string& extraOverrides)
{
    // Five parts, in the order writePackage stores them. The content types list the workbook and
    // sheet, with extraOverrides appended. The root relationship points at the workbook. The
    // workbook holds one sheet "S" under rId1, and its relationships end with extraRels.
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             + extraOverrides + "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
         "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><calcPr calcId=\"191029\"/></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>"
             + extraRels + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
    };
}

std::vector<std::pair<std::string, std::string>> rawEntries(const std::string& path)
{
    xlsx::ZipReader reader(path, {std::uint64_t{1} << 30, 1000});
    std::vector<std::pair<std::string, std::string>> out;
    // Entries come back in archive order, each with its bytes as stored, not expanded.
    for (const auto& entry : reader.entries())
        out.emplace_back(entry.name, reader.readRaw(entry));
    return out;
}

std::string partText(const std::string& path, const std::string& part)
{
    xlsx::ZipReader reader(path, {std::uint64_t{1} << 30, 1000});
    const long index = reader.find(part);
    // A negative index means the part is absent, and empty text is returned for it.
    if (index < 0)
        return {};
    return reader.readExpandedString(reader.entries()[static_cast<std::size_t>(index)]);
}

std::string sofficePath()
{
    // The first of these fixed paths that exists wins.
    for (const char* candidate : {"/usr/bin/soffice", "/usr/local/bin/soffice", "/usr/bin/libreoffice"})
        if (std::filesystem::exists(candidate))
            return candidate;
    return {};
}

std::string convertToCsv(const std::string& workbook, const std::string& outDir)
{
    const std::string soffice = sofficePath();
    if (soffice.empty())
        return {};
    // A private profile: parallel test runs must not share LibreOffice's user folder.
    const std::string command = soffice + " -env:UserInstallation=file://" + outDir
        + "/profile --headless --convert-to csv --outdir '" + outDir + "' '" + workbook + "' >/dev/null 2>&1";
    // A nonzero exit status yields empty text, and so does a missing tool.
    if (std::system(command.c_str()) != 0)
        return {};
    // LibreOffice names its output after the input's stem: "/tmp/book.xlsx" becomes outDir +
    // "/book.csv". If that file is missing, the stream reads nothing and the result is empty.
    const std::string csv = outDir + "/" + std::filesystem::path(workbook).stem().string() + ".csv";
    std::ifstream in(csv);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace fixtures
