// Which back end a file goes to, told by its bytes, and what is refused before any office starts.
#include "host/FileKind.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "xlsx/package/ZipArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace quill {
namespace {

namespace fs = std::filesystem;
using host::WorkbookFormat;

// The corpus is optional, so every test that reads it skips when the folder is absent.
const fs::path kCorpus = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world";

// Writes each part deflated, with its sizes and CRC computed from the content; since the parts
// come from a std::map they are stored in name order, so "content.xml" precedes "mimetype" and the
// probe is not fed a mimetype as the first entry.
void writeZip(const std::string& path, const std::map<std::string, std::string>& parts)
{
    xlsx::ZipWriter writer(path, path);
    for (const auto& [name, content] : parts) {
        xlsx::ZipEntry entry;
        entry.name = name;
        // A fixed date field, so each archive is written from the given content alone, without the
        // current time.
        entry.dosDate = 0x5a210000;
        entry.versionMadeBy = 20;
        entry.method = 8;
        const std::string compressed = xlsx::deflateRaw(content);
        entry.uncompressedSize = content.size();
        entry.compressedSize = compressed.size();
        entry.crc = xlsx::crc32Of(content);
        writer.addRaw(entry, compressed);
    }
    writer.close();
}

// Binary mode, so the bytes land exactly as given, including a byte-order mark.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(FileKind, PackagesByTheirContentTypesAndMimeType)
{
    test::TemporaryFolder folder;
    // An .xlsx package under an .ods name is still judged Office Open XML.
    const std::string workbook = folder.file("named.ods"); // the name does not count
    test::WriteWorkbook(workbook, {{test::FixtureSheet{"S", {test::Num(1, 1, 1)}}}, 0});
    EXPECT_EQ(host::ProbeWorkbookFile(workbook).format, WorkbookFormat::OfficeOpenXml);

    const std::string types = "<Types><Override ContentType=\"application/vnd.";
    writeZip(folder.file("a.xlsb"), {{"[Content_Types].xml", types + "ms-excel.sheet.binary.macroEnabled.main\"/>"}});
    writeZip(folder.file("b.xlsx"),
             {{"[Content_Types].xml", types + "openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"}});
    const std::string ods = "application/vnd.oasis.opendocument.spreadsheet";
    // An OpenDocument spreadsheet under an .xls name is judged OpenDocument and given the
    // extension ".ods".
    writeZip(folder.file("c.xls"), {{"mimetype", ods}, {"content.xml", "<x/>"}});
    writeZip(folder.file("d.ods"),
             {{"mimetype", ods}, {"META-INF/manifest.xml", "<manifest:file-entry><manifest:encryption-data/>"}});
    writeZip(folder.file("e.ods"), {{"mimetype", "application/vnd.oasis.opendocument.text"}});
    // The "-template" suffix on the spreadsheet mimetype gives the extension ".ots".
    writeZip(folder.file("f.ots"), {{"mimetype", ods + "-template"}});

    EXPECT_NE(host::ProbeWorkbookFile(folder.file("a.xlsb")).problem.find("cannot save in that format"),
              std::string::npos);
    EXPECT_NE(host::ProbeWorkbookFile(folder.file("b.xlsx")).problem.find("word-processing"), std::string::npos);
    const host::FileKind openDocument = host::ProbeWorkbookFile(folder.file("c.xls"));
    EXPECT_EQ(openDocument.format, WorkbookFormat::OpenDocument);
    EXPECT_EQ(openDocument.extension, ".ods");
    EXPECT_NE(host::ProbeWorkbookFile(folder.file("d.ods")).problem.find("password-protected"), std::string::npos);
    EXPECT_NE(host::ProbeWorkbookFile(folder.file("e.ods")).problem.find("not a spreadsheet"), std::string::npos);
    EXPECT_EQ(host::ProbeWorkbookFile(folder.file("f.ots")).extension, ".ots");
}

TEST(FileKind, TextAndXmlFiles)
{
    test::TemporaryFolder folder;
    writeText(folder.file("flat.xml"),
              "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<office:document "
              "office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">");
    writeText(folder.file("data.xls"), "a,b\n1,2\n");
    writeText(folder.file("page.xls"), "<html><body>1</body></html>");
    writeText(folder.file("empty.xls"), "");
    EXPECT_EQ(host::ProbeWorkbookFile(folder.file("flat.xml")).format, WorkbookFormat::FlatOpenDocument);
    EXPECT_NE(host::ProbeWorkbookFile(folder.file("data.xls")).problem.find("text file (such as CSV)"),
              std::string::npos);
    EXPECT_NE(host::ProbeWorkbookFile(folder.file("page.xls")).problem.find("XML or HTML"), std::string::npos);
    // Empty and missing files get exact messages, while the other refusals are matched by a
    // phrase.
    EXPECT_EQ(host::ProbeWorkbookFile(folder.file("empty.xls")).problem, "the file is empty");
    EXPECT_EQ(host::ProbeWorkbookFile(folder.file("missing.xls")).problem, "the file cannot be read");
}

TEST(FileKind, LegacyWorkbooksByTheirStreamsAndFirstRecords)
{
    if (!fs::exists(kCorpus))
        GTEST_SKIP() << "the shared corpus is missing";
    const auto probe = [](const char* name) { return host::ProbeWorkbookFile((kCorpus / name).string()); };
    EXPECT_EQ(probe("poi/SampleSS.xls").format, WorkbookFormat::Excel97);
    EXPECT_EQ(probe("poi/SampleSS.xls").extension, ".xls");
    EXPECT_EQ(probe("poi/SampleSS.ods").format, WorkbookFormat::OpenDocument);
    for (const char* encrypted : {"poi/password.xls", "poi/xor-encryption-abc.xls", "poi/protected_passtika.xlsx",
                                  "calamine/pass_protected.xlsb", "calamine/pass_protected.ods"})
        EXPECT_NE(probe(encrypted).problem.find("password-protected"), std::string::npos) << encrypted;
    EXPECT_NE(probe("poi/testEXCEL_95.xls").problem.find("Excel 5.0/95"), std::string::npos);
    EXPECT_NE(probe("poi/testEXCEL_3.xls").problem.find("Excel 2.x-4.0"), std::string::npos);
    EXPECT_NE(probe("poi/ReadOnlyRecommended.xls").problem.find("read-only"), std::string::npos);
    EXPECT_NE(probe("poi/Simple.xlsb").problem.find(".xlsb"), std::string::npos);
}

TEST(FileKind, EveryCorpusFileIsJudgedWithoutFailing)
{
    if (!fs::exists(kCorpus))
        GTEST_SKIP() << "the shared corpus is missing";
    std::size_t judged = 0;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        if (!entry.is_regular_file())
            continue;
        const host::FileKind kind = host::ProbeWorkbookFile(entry.path().string());
        // A refused file always carries its reason, and no file may make the probe throw.
        EXPECT_TRUE(kind.format != WorkbookFormat::Refused || !kind.problem.empty()) << entry.path();
        ++judged;
    }
    // Counts every regular file judged, requiring more than 800, so a nearly empty corpus cannot
    // pass unnoticed.
    EXPECT_GT(judged, 800u);
}

TEST(FileKind, ADamagedCompoundFileIsJudgedByWhatItStillShows)
{
    if (!fs::exists(kCorpus))
        GTEST_SKIP() << "the shared corpus is missing";
    test::TemporaryFolder folder;
    const std::string whole = test::FileBytes((kCorpus / "poi/SampleSS.xls").string());
    // Cuts at 600 bytes, at half the file and at all but its last 100 bytes; each cut must still
    // read as Excel 97 or be refused with a message.
    for (const std::size_t length : {std::size_t{600}, whole.size() / 2, whole.size() - 100}) {
        const std::string cut = folder.file("cut" + std::to_string(length) + ".xls");
        writeText(cut, whole.substr(0, length));
        const host::FileKind kind = host::ProbeWorkbookFile(cut);
        EXPECT_TRUE(kind.format == WorkbookFormat::Excel97 || !kind.problem.empty()) << length;
    }
}

} // namespace
} // namespace quill
