// What the command line does to a user's file when things go wrong: a file is
// rounded whole or left exactly as it was, never rewritten for nothing, never
// replaced behind a link or under another program's feet.

#include "cli/RoundCommand.h"
#include "host/HostFactory.h"
#include "host/embedded/EmbeddedHost.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "userfile/StepHook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <tuple>

namespace quill::cli {
namespace {

namespace fs = std::filesystem;
using test::FixtureBook;
using test::FixtureSheet;
using test::Num;
using test::Str;

// Device, inode and modification time: a rewrite changes them even when the bytes come out alike.
using FileStamp = std::tuple<dev_t, ino_t, std::int64_t, std::int64_t>;

// Stamps the path itself through lstat, so a symbolic link is stamped as the link and not as its
// target. A path that cannot be read yields an all-zero tuple, which equals only another failed
// lookup.
FileStamp stampOf(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    // Nanoseconds are kept with the seconds, so a rewrite inside the same second still changes the
    // stamp on file systems that record finer times.
    return {status.st_dev, status.st_ino, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

// Little-endian fields of a zip record: a value and its width in bytes.
struct Field {
    // Only the low `bytes` bytes of this value are written; higher bits are dropped.
    std::uint32_t value;
    int bytes;
};

// Writes each field least significant byte first. For example, {0x1234, 2} appends 0x34 and then
// 0x12, and a 4-byte field appends four bytes in the same order.
void append(std::string& to, std::initializer_list<Field> fields)
{
    for (const Field& field : fields)
        for (int i = 0; i < field.bytes; ++i)
            to += static_cast<char>((field.value >> (8 * i)) & 0xff);
}

// A zip package of stored (uncompressed) parts, for XML that no writer makes.
void writeStoredPackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts)
{
    // Method 0 stores parts without compression, so the compressed and uncompressed sizes written
    // below are both the part's plain length.
    constexpr std::uint32_t kVersion = 20, kStored = 0, kDosDate = 0x21;
    std::string body, directory;
    // Each part gets a local header in `body`, followed directly by its name and bytes, and a
    // matching record in `directory`. The two are joined only at the end, so the directory follows
    // all the local headers.
    for (const auto& [name, data] : parts) {
        // The CRC-32 is taken over the raw bytes, because a stored part's checksum is over exactly
        // what is written.
        const auto crc = static_cast<std::uint32_t>(
            ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto nameSize = static_cast<std::uint32_t>(name.size());
        // Taken before this part's header is appended, so the directory record points at the start
        // of that header.
        const auto offset = static_cast<std::uint32_t>(body.size());
        // Signature, version, flags, method, time, date, crc, sizes, name and extra lengths.
        append(body,
               {{0x04034b50, 4},
                {kVersion, 2},
                {0, 2},
                {kStored, 2},
                {0, 2},
                {kDosDate, 2},
                {crc, 4},
                {size, 4},
                {size, 4},
                {nameSize, 2},
                {0, 2}});
        // No extra field follows the name, matching the zero extra length written just above.
        body += name + data;
        // The same in the directory, with comment length, disk, attributes and the local header's offset.
        append(directory,
               {{0x02014b50, 4},
                {kVersion, 2},
                {kVersion, 2},
                {0, 2},
                {kStored, 2},
                {0, 2},
                {kDosDate, 2},
                {crc, 4},
                {size, 4},
                {size, 4},
                {nameSize, 2},
                {0, 2},
                {0, 2},
                {0, 2},
                {0, 2},
                {0, 4},
                {offset, 4}});
        // The directory record's name follows its fixed fields, just as in the local header.
        directory += name;
    }
    // The count fills both the entries-on-this-disk field and the total-entries field of the end
    // record.
    const auto count = static_cast<std::uint32_t>(parts.size());
    std::string end;
    // The end record gives the directory's size and its offset. That offset equals `body.size()`
    // because the directory is written right after the last local header. The record ends with a
    // zero comment length.
    append(end,
           {{0x06054b50, 4},
            {0, 2},
            {0, 2},
            {count, 2},
            {count, 2},
            {static_cast<std::uint32_t>(directory.size()), 4},
            {static_cast<std::uint32_t>(body.size()), 4},
            {0, 2}});
    // The order body, directory, end is the one the offsets above were computed for.
    std::ofstream(path, std::ios::binary) << body << directory << end;
}

// Two sheets: "Good" with numbers, then "Broken", whose XML is damaged part-way.
void writeBookWithDamagedSecondSheet(const std::string& path)
{
    const std::string relations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string worksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
    // Wraps the given rows in a worksheet's sheetData element in the main namespace.
    const auto sheet = [&](const std::string& rows) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main + "\"><sheetData>" + rows
            + "</sheetData></worksheet>";
    };
    // For n, yields relationship rIdn to worksheets/sheetn.xml, matching the r:id values in
    // workbook.xml below.
    const auto worksheetRelation = [&](int n) {
        return "<Relationship Id=\"rId" + std::to_string(n) + "\" Type=\"" + relations
            + "/worksheet\" Target=\"worksheets/sheet" + std::to_string(n) + ".xml\"/>";
    };
    // Sheet1 is well formed. In sheet2 the first row is valid, but the second row's cell carries
    // an attribute named "1", which is not a legal XML name. A reader therefore fails only after
    // it has walked part of the book.
    writeStoredPackage(
        path,
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
          "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
          "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
          "<Override PartName=\"/xl/workbook.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
          "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\""
              + worksheetType + "\"/><Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + worksheetType
              + "\"/></Types>"},
         {"_rels/.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\""
              + relations + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" + relations
              + "\"><sheets><sheet name=\"Good\" sheetId=\"1\" r:id=\"rId1\"/>"
                "<sheet name=\"Broken\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              + worksheetRelation(1) + worksheetRelation(2) + "</Relationships>"},
         {"xl/worksheets/sheet1.xml", sheet("<row r=\"1\"><c r=\"A1\"><v>1.23456</v></c></row>")},
         {"xl/worksheets/sheet2.xml",
          sheet("<row r=\"1\"><c r=\"A1\"><v>2.34567</v></c></row><row r=\"2\"><c r=\"A2\" "
                "1=\"x\"><v>1</v></c></row>")}});
}

// Each test gets its own temporary folder and captured streams. `run` empties both streams first,
// so assertions read only the latest run's output.
class SafeRound : public ::testing::Test {
protected:
    // Creates any sub-folders in the name, such as "books/" or "elsewhere/", before writing the
    // workbook.
    std::string book(const std::string& name, const FixtureBook& content)
    {
        const std::string path = folder.file(name);
        fs::create_directories(fs::path(path).parent_path());
        test::WriteWorkbook(path, content);
        return path;
    }
    // One sheet with 1.23456 in A1. The tests read it back as "1.2" when digits is 2 and as "1.23"
    // with the default options.
    static FixtureBook numbers() { return FixtureBook{{FixtureSheet{"Sheet1", {Num(1, 1, 1.23456)}}}, 0}; }
    int run(RoundOptions options, const HostFactory& makeHost = {})
    {
        out.str({});
        err.str({});
        return RunRound(options, out, err, false, makeHost);
    }
    // Opens the file in a fresh embedded host and reads the shown text of the first worksheet's
    // cell. It checks what reached the disk, not any state left in memory by RunRound.
    std::string cellAfter(const std::string& path, int row = 1, int column = 1)
    {
        host::EmbeddedHost host;
        auto application = host.createInstance();
        application->open(path);
        return application->workbook(1)->worksheets().front()->cellText(row, column);
    }
    // Finds the first error line with the prefix "quillmere round: <path>: ". When there is none,
    // it returns a placeholder, so a failed find reports readable text instead of an empty string.
    std::string errLineOf(const std::string& path) const
    {
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("quillmere round: " + path + ": "))
                return line;
        return "(no line for " + path + ")";
    }

    test::TemporaryFolder folder;
    std::ostringstream out;
    std::ostringstream err;
};

// Four files are given. One fails while walking its second sheet, one fails on a cell of its
// second sheet, one is not a workbook, and one is good. The status is 1 because some failed, yet
// the good file is still rounded.
TEST_F(SafeRound, AFileWhoseWalkFailsPartWayIsLeftByteForByte)
{
    const std::string damaged = folder.file("damaged.xlsx");
    writeBookWithDamagedSecondSheet(damaged);
    const std::string locked = book(
        "locked.xlsx",
        FixtureBook{{FixtureSheet{"Open", {Num(1, 1, 1.23456)}}, FixtureSheet{"Locked", {Num(2, 3, 1.26)}, true}}, 0});
    const std::string good = book("good.xlsx", numbers());
    const std::string unreadable = folder.file("unreadable.xlsx");
    std::ofstream(unreadable) << "not a workbook at all";
    // Bytes and stamps are taken before the run. Equal bytes alone would not rule out a rewrite
    // that produced the same content.
    const std::string damagedBytes = test::FileBytes(damaged), lockedBytes = test::FileBytes(locked);
    const FileStamp damagedStamp = stampOf(damaged), lockedStamp = stampOf(locked),
                    unreadableStamp = stampOf(unreadable);

    RoundOptions options;
    options.paths = {damaged, locked, unreadable, good};
    options.digits = 2;
    EXPECT_EQ(run(options), 1);
    EXPECT_TRUE(test::FileBytes(damaged) == damagedBytes);
    EXPECT_EQ(stampOf(damaged), damagedStamp);
    EXPECT_TRUE(test::FileBytes(locked) == lockedBytes);
    EXPECT_EQ(stampOf(locked), lockedStamp);
    EXPECT_EQ(test::FileBytes(unreadable), "not a workbook at all");
    EXPECT_EQ(stampOf(unreadable), unreadableStamp);
    EXPECT_NE(errLineOf(unreadable).find(": Cannot open " + unreadable), std::string::npos) << err.str();
    EXPECT_NE(errLineOf(damaged).find("Broken"), std::string::npos) << err.str();
    EXPECT_NE(errLineOf(locked).find(": Locked!$C$2: "), std::string::npos) << err.str();
    // The locked book had a cell rounded and changed on its first sheet, yet it is reported as
    // left as it was. A file's rounding is kept whole or not at all.
    EXPECT_NE(out.str().find(locked + ": 1 cells rounded, 1 changed (failed, file left as it was)"), std::string::npos)
        << out.str();
    EXPECT_EQ(cellAfter(good), "1.2");
}

// The text-only book is neither rounded nor saved. The formula book is saved although its number
// is unchanged.
TEST_F(SafeRound, AFileInWhichNothingChangesIsNotRewritten)
{
    const std::string words = book("words.xlsx", FixtureBook{{FixtureSheet{"Sheet1", {Str(1, 1, "no numbers")}}}, 0});
    const std::string formula
        = book("formula.xlsx", FixtureBook{{FixtureSheet{"Sheet1", {test::Formula(1, 1, "=1+1", 2)}}}, 0});
    const FileStamp wordsStamp = stampOf(words), formulaStamp = stampOf(formula);

    RoundOptions options;
    options.paths = {words, formula};
    EXPECT_EQ(run(options), 0) << err.str();
    EXPECT_EQ(stampOf(words), wordsStamp);
    EXPECT_NE(out.str().find(words + ": 0 cells rounded, 0 changed (nothing changed, file not rewritten)"),
              std::string::npos)
        << out.str();
    // A formula replaced by its own value is a change, although the number is the same.
    EXPECT_NE(stampOf(formula), formulaStamp);
    EXPECT_NE(out.str().find(formula + ": 1 cells rounded, 0 changed\n"), std::string::npos) << out.str();

    // A second run with JSON output. By now the formula has already been replaced by its number;
    // the text-only book's entry still reports it was not saved.
    options.json = true;
    EXPECT_EQ(run(options), 0);
    const QJsonArray files = QJsonDocument::fromJson(QByteArray::fromStdString(out.str()))
                                 .object()
                                 .value(QStringLiteral("files"))
                                 .toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_FALSE(files.at(0).toObject().value(QStringLiteral("saved")).toBool());
    // The second run also left the text-only book untouched.
    EXPECT_EQ(stampOf(words), wordsStamp);
}

// Needs the engine to tell exactly whether a cell changed: numbers that are
// already rounded are set to what they hold. Enabled with that engine.
TEST_F(SafeRound, AWorkbookAlreadyRoundedIsNotRewritten)
{
    // 1.23 is already what rounding would give, so the file's stamp must not change.
    const std::string rounded = book("rounded.xlsx", FixtureBook{{FixtureSheet{"Sheet1", {Num(1, 1, 1.23)}}}, 0});
    const FileStamp stamp = stampOf(rounded);
    RoundOptions options;
    options.paths = {rounded};
    EXPECT_EQ(run(options), 0) << err.str();
    EXPECT_EQ(stampOf(rounded), stamp);
}

TEST_F(SafeRound, AFolderWithoutWorkbooksIsNamedAndFailsWhenItIsAllThereIs)
{
    // The folder holds only a non-workbook file, so nothing in it matches *.xl*.
    fs::create_directories(folder.path() / "empty");
    std::ofstream(folder.file("empty/notes.txt")) << "x";
    const std::string empty = folder.file("empty");
    RoundOptions options;
    options.paths = {empty};
    // With the empty folder as the only path, the run fails with exactly one error line.
    EXPECT_EQ(run(options), 1);
    EXPECT_EQ(err.str(),
              "quillmere round: " + empty + ": no workbooks matching *.xl* in this folder or its sub-folders\n");

    const std::string good = book("good.xlsx", numbers());
    options.paths = {empty, good};
    // With a good workbook beside it, the run succeeds, but the empty folder is still named on the
    // error stream.
    EXPECT_EQ(run(options), 0);
    EXPECT_NE(err.str().find(empty + ": no workbooks matching"), std::string::npos);
    EXPECT_EQ(cellAfter(good), "1.23");

    // A save's temporary file left behind by a killed run is no workbook, even for a pattern that takes every name.
    const std::string leftover = folder.file("books/.quillmere-saving-4242-0badf00d");
    const std::string book2 = book("books/b.xlsx", numbers());
    std::ofstream(leftover) << "half a workbook";
    options.paths = {folder.file("books")};
    // "*" matches every name, yet the leftover saving file is skipped. The output lists only
    // b.xlsx and the run does not fail on the half-written file.
    options.extension = "*";
    EXPECT_EQ(run(options), 0) << err.str();
    EXPECT_EQ(out.str(), book2 + ": 1 cells rounded, 1 changed\n");
}

// Needs the engine that saves through the user's file, which follows the link. Enabled with that engine.
TEST_F(SafeRound, ALinkFoundInAFolderRoundsItsTargetAndStaysALink)
{
    const std::string target = book("elsewhere/target.xlsx", numbers());
    fs::create_directories(folder.path() / "books");
    // The link's target is relative to books/, so it resolves to elsewhere/target.xlsx.
    fs::create_symlink("../elsewhere/target.xlsx", folder.file("books/link.xlsx"));
    RoundOptions options;
    options.paths = {folder.file("books")};
    EXPECT_EQ(run(options), 0) << err.str();
    // The report names the link's path, not the target's.
    EXPECT_EQ(out.str(), folder.file("books/link.xlsx") + ": 1 cells rounded, 1 changed\n");
    EXPECT_TRUE(fs::is_symlink(folder.file("books/link.xlsx")));
    // After saving, the link is still a link with the same relative text, and the rounded number
    // is read back through the target.
    EXPECT_EQ(fs::read_symlink(folder.file("books/link.xlsx")), "../elsewhere/target.xlsx");
    EXPECT_EQ(cellAfter(target), "1.23");
}

TEST_F(SafeRound, AMissingPathOrABrokenLinkSaysNoSuchFile)
{
    // The link points at a file that does not exist.
    fs::create_symlink(folder.file("gone.xlsx"), folder.file("broken.xlsx"));
    RoundOptions options;
    // Covers a missing file, a dangling link, and a file inside a missing folder. Each gets its
    // own error line and the run fails.
    options.paths = {folder.file("absent.xlsx"), folder.file("broken.xlsx"), folder.file("absent/a.xlsx")};
    EXPECT_EQ(run(options), 1);
    EXPECT_EQ(errLineOf(folder.file("absent.xlsx")),
              "quillmere round: " + folder.file("absent.xlsx") + ": Cannot open " + folder.file("absent.xlsx")
                  + ": no such file");
    EXPECT_NE(errLineOf(folder.file("broken.xlsx")).find(": no such file (a symbolic link"), std::string::npos)
        << err.str();
    EXPECT_NE(errLineOf(folder.file("absent/a.xlsx")).find(": no such file"), std::string::npos) << err.str();
    // The run did not create the dangling link's target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder.file("gone.xlsx"))));
}

} // namespace
} // namespace quill::cli
