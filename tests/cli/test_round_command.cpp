/*
 * Tests the round command from parsing to output. ParseRoundCommandLine turns argv into options or
 * an exit status. ExpandPaths turns files and folders into a file list in level order. RunRound
 * rounds each file with the chosen engine and writes results and failures to the streams it is
 * given. RoundFiles runs files on several jobs and takes a factory that makes one host per job. A
 * fake host records which files are open at once and on which thread, to check how jobs are
 * scheduled. A final test rounds a real-world corpus when one is present.
 */
#include "cli/RoundCommand.h"
#include "cli/RoundOptions.h"
#include "cli/RoundReport.h"
#include "cli/WorkbookPaths.h"
#include "host/embedded/EmbeddedHost.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "tests/host/OfficeFixtures.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace quill::cli {
namespace {

using test::FixtureBook;
using test::FixtureSheet;
using test::Num;
using test::Str;

// Prepends the program and command names and builds argv from pointers into the strings, which
// stay alive for the call. Output is captured only to keep the test log quiet. Returns -1 when
// options came back, meaning a run would start.
int parseStatus(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"quillmere", "round"});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const ParsedCommandLine parsed = ParseRoundCommandLine(static_cast<int>(argv.size()), argv.data());
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return parsed.options ? -1 : parsed.exitStatus;
}

TEST(RoundCommandLine, UsageErrorsExitWithTwoAndHelpWithZero)
{
    EXPECT_EQ(parseStatus({}), 2);
    // Scope and block must agree: sheet or block scope without a block is refused, and so is
    // workbook scope with a block.
    EXPECT_EQ(parseStatus({"--scope", "sheet", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--scope", "block", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--scope", "workbook", "--block", "B2:C3", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--block", "not a block", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--jobs", "0", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--digits", "three", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--digits", "nan", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--digits", "inf", "a.xlsx"}), 2);
    // Below one digit every walk would stop at its first number: refused before any file.
    EXPECT_EQ(parseStatus({"--digits", "0", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--digits", "0.5", "a.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--digits", "-2", "a.xlsx"}), 2);
    // A dashed name before "--" is read as an unknown option.
    EXPECT_EQ(parseStatus({"-b.xlsx"}), 2);
    EXPECT_EQ(parseStatus({"--help"}), 0);
    // Fractional digits at one or above are accepted, and several paths may follow.
    EXPECT_EQ(parseStatus({"--digits", "2.5", "--jobs", "2", "--dry-run", "--json", "a.xlsx", "b"}), -1);
    EXPECT_EQ(parseStatus({"--digits", "1", "a.xlsx"}), -1);
}

TEST(RoundCommandLine, NamesBeginningWithADashArePathsAfterTheDoubleDash)
{
    std::string a = "quillmere", b = "round", c = "--digits", d = "2", e = "--", f = "-a.xlsx", g = "--jobs";
    char* argv[] = {a.data(), b.data(), c.data(), d.data(), e.data(), f.data(), g.data()};
    const ParsedCommandLine parsed = ParseRoundCommandLine(7, argv);
    ASSERT_TRUE(parsed.options);
    // After "--", even "--jobs" is a path, so jobs keeps its default of 1.
    EXPECT_EQ(parsed.options->paths, (std::vector<std::string>{"-a.xlsx", "--jobs"}));
    EXPECT_DOUBLE_EQ(parsed.options->digits, 2);
    EXPECT_EQ(parsed.options->jobs, 1);
}

TEST(RoundCommandLine, ABlockAloneChoosesTheBlockScope)
{
    std::string a = "quillmere", b = "round", c = "--block", d = "Sheet2!$B$2:D10", e = "x.xlsx";
    char* argv[] = {a.data(), b.data(), c.data(), d.data(), e.data()};
    const ParsedCommandLine parsed = ParseRoundCommandLine(5, argv);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->scope, ScopeMode::Block);
    EXPECT_EQ(parsed.options->block->sheet, "Sheet2");
    // Dollar signs in the block are accepted; the area's last row is 10 from "D10".
    EXPECT_EQ(parsed.options->block->area.lastRow, 10);
    // Digits default to 3 when not given.
    EXPECT_DOUBLE_EQ(parsed.options->digits, 3);
}

TEST(WorkbookPaths, FoldersAreWalkedInLevelOrder)
{
    test::TemporaryFolder root;
    namespace fs = std::filesystem;
    for (const char* folder : {"one", "one/deep", "two", ".hidden"})
        fs::create_directories(root.path() / folder);
    for (const char* file : {"top.xlsx", "~$top.xlsx", ".shy.xlsm", "notes.txt", "one/deep/d.xlsx", "one/b.xlsx",
                             "two/c.XLSX", ".hidden/h.xlsx"})
        std::ofstream(root.path() / file) << "x";

    // The extension is given without "*.". Of the eight files, five match: "~$top.xlsx", notes.txt
    // and the file inside .hidden are left out, while the hidden file .shy.xlsm is kept.
    const std::vector<std::string> files = ExpandPaths({root.path().string()}, "xl*").files;
    const auto at = [&](const std::string& relative) {
        const auto found = std::find(files.begin(), files.end(), (root.path() / relative).string());
        return found == files.end() ? -1 : static_cast<int>(found - files.begin());
    };
    ASSERT_EQ(files.size(), 5u);
    // Only level order is asserted: top-level files come before first-level ones, which come
    // before one/deep. Order within a level is not checked.
    EXPECT_LT(std::max(at("top.xlsx"), at(".shy.xlsm")), std::min(at("one/b.xlsx"), at("two/c.XLSX")));
    EXPECT_LT(std::max(at("one/b.xlsx"), at("two/c.XLSX")), at("one/deep/d.xlsx"));
    EXPECT_GE(std::min(at("top.xlsx"), at(".shy.xlsm")), 0);

    EXPECT_EQ(ExpandPaths({root.path().string()}, "txt").files,
              std::vector<std::string>{(root.path() / "notes.txt").string()});
    // A file given twice stays twice; a missing one stays as given; a folder without a match is named.
    const ExpandedPaths expanded = ExpandPaths(
        {"/no/such.xlsx", (root.path() / "two").string(), "/no/such.xlsx", (root.path() / "one/deep").string()}, "xl?");
    // "xl?" allows one character after "xl", so c.XLSX and d.xlsx miss. Both folders are then
    // reported empty, in argument order.
    EXPECT_EQ(expanded.files, (std::vector<std::string>{"/no/such.xlsx", "/no/such.xlsx"}));
    EXPECT_EQ(expanded.emptyFolders,
              (std::vector<std::string>{(root.path() / "two").string(), (root.path() / "one/deep").string()}));

    // A folder reached through a link is searched, as in the window, unless the option says not to.
    fs::create_directory_symlink(root.path() / "two", root.path() / "one" / "link");
    // The file is reported under the link's path, not the target's.
    const std::string linked = (root.path() / "one/link/c.XLSX").string();
    const std::vector<std::string> followed = ExpandPaths({(root.path() / "one").string()}, "xl*").files;
    EXPECT_NE(std::find(followed.begin(), followed.end(), linked), followed.end());
    const std::vector<std::string> skipped
        = ExpandPaths({(root.path() / "one").string()}, "xl*", FolderWalk::LinkedFolders::Skip).files;
    EXPECT_EQ(std::find(skipped.begin(), skipped.end(), linked), skipped.end());
}

class RoundCommandRun : public ::testing::Test {
protected:
    // Writes a fixture workbook into the fixture's temporary folder and returns its path.
    std::string book(const std::string& name, const FixtureBook& content)
    {
        const std::string path = folder.file(name);
        test::WriteWorkbook(path, content);
        return path;
    }
    static FixtureBook simple()
    {
        // Cells are given as row then column: B2 holds 12345.678, B3 holds 0.5, and Other's B3
        // holds 9.996. The text cell is not a number to round.
        return FixtureBook{{FixtureSheet{"Sheet1", {Str(1, 1, "x"), Num(2, 2, 12345.678), Num(3, 2, 0.5)}},
                            FixtureSheet{"Other", {Num(3, 2, 9.996)}}},
                           0};
    }
    int run(RoundOptions options)
    {
        // Both streams are cleared so that each call's output is checked on its own.
        out.str({});
        err.str({});
        return RunRound(options, out, err, terminal);
    }
    std::string cellAfter(const std::string& path, const std::string& sheet, int row, int column)
    {
        // The file is reopened in a fresh embedded host to read what was actually saved.
        // workbook(1) is the one just opened.
        host::EmbeddedHost host;
        auto application = host.createInstance();
        application->open(path);
        for (const auto& candidate : application->workbook(1)->worksheets())
            if (candidate->name() == sheet)
                return candidate->cellText(row, column);
        return "(no sheet)";
    }

    test::TemporaryFolder folder;
    std::ostringstream out;
    std::ostringstream err;
    bool terminal = false;
};

TEST_F(RoundCommandRun, RoundsEveryFileAndSummarisesInJson)
{
    const std::string a = book("a.xlsx", simple());
    const std::string b = book("b.xlsx", simple());
    RoundOptions options;
    options.paths = {a, b};
    options.json = true;
    EXPECT_EQ(run(options), 0);
    EXPECT_EQ(err.str(), "");
    const QJsonObject summary = QJsonDocument::fromJson(QByteArray::fromStdString(out.str())).object();
    ASSERT_EQ(summary.value(QStringLiteral("files")).toArray().size(), 2);
    const QJsonObject first = summary.value(QStringLiteral("files")).toArray().at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("path")).toString().toStdString(), a);
    // Three numbers in all, two on Sheet1 and one on Other; the text cell is not counted.
    EXPECT_EQ(first.value(QStringLiteral("cells_rounded")).toInt(), 3);
    EXPECT_EQ(first.value(QStringLiteral("cells_changed")).toInt(), 2); // 0.5 stays 0.500 -> 0.5
    EXPECT_TRUE(first.value(QStringLiteral("error")).isNull());
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(), 0);
    // Three significant digits: 12345.678 becomes 12300 and 9.996 becomes 10.
    EXPECT_EQ(cellAfter(a, "Sheet1", 2, 2), "12300");
    EXPECT_EQ(cellAfter(b, "Other", 3, 2), "10");
}

TEST_F(RoundCommandRun, DryRunListsChangesAndWritesNothing)
{
    const std::string a = book("a.xlsx", simple());
    const std::string before = test::FileBytes(a);
    RoundOptions options;
    options.paths = {a};
    options.dryRun = true;
    EXPECT_EQ(run(options), 0);
    EXPECT_EQ(test::FileBytes(a), before);
    // Dry-run lines name the file, the sheet and the absolute cell, then old value and new value.
    EXPECT_NE(out.str().find(a + ": Sheet1!$B$2: 12345.678 -> 12300"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("3 cells would be rounded, 2 would change"), std::string::npos) << out.str();
}

TEST_F(RoundCommandRun, ADryRunReadsAReadOnlyFileThatARealRunRefuses)
{
    // Each back end: the embedded engine and LibreOffice.
    const std::string xlsx = book("a.xlsx", simple());
    const std::string ods = test::MakeOfficeWorkbook(folder, "b", ".ods", simple());
    for (const std::string& path : {xlsx, ods}) {
        using std::filesystem::perms;
        // Every write bit is removed, so only a dry run can succeed.
        std::filesystem::permissions(path, perms::owner_read | perms::group_read | perms::others_read);
        const std::string before = test::FileBytes(path);
        RoundOptions options;
        options.paths = {path};
        options.dryRun = true;
        EXPECT_EQ(run(options), 0) << err.str();
        EXPECT_NE(out.str().find(path + ": Sheet1!$B$2: 12345.678 -> 12300"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("3 cells would be rounded, 2 would change"), std::string::npos) << out.str();
        options.dryRun = false;
        options.noBackup = true;
        // noBackup keeps the failed run from leaving a backup, so the folder check below sees only
        // the two workbooks.
        EXPECT_EQ(run(options), 1);
        EXPECT_NE(err.str().find("the file is read-only"), std::string::npos) << err.str();
        EXPECT_EQ(test::FileBytes(path), before);
        // No backup, temporary or partial file is left beside the workbooks after the refusal.
        EXPECT_EQ(test::FolderNames(folder.path()), (std::set<std::string>{"a.xlsx", "b.ods"}));
    }
}

TEST_F(RoundCommandRun, TheEngineCanBeChosen)
{
    // The two back ends show this number differently (11 characters, or
    // LibreOffice's 15 digits), so five digits tell which one rounded it.
    const std::string xlsx = book("a.xlsx", FixtureBook{{FixtureSheet{"Sheet1", {Num(1, 1, 1.2345499999999)}}}, 0});
    RoundOptions options;
    options.paths = {xlsx};
    options.digits = 5;
    options.dryRun = true;
    EXPECT_EQ(run(options), 0) << err.str();
    // At five digits, the embedded engine's 1.23455 rounds up to 1.2346, while LibreOffice's
    // 1.2345499999999 rounds down to 1.2345.
    EXPECT_NE(out.str().find(xlsx + ": Sheet1!$A$1: 1.23455 -> 1.2346"), std::string::npos) << out.str();
    options.engine = host::Engine::LibreOffice;
    EXPECT_EQ(run(options), 0) << err.str();
    EXPECT_NE(out.str().find(xlsx + ": Sheet1!$A$1: 1.2345499999999 -> 1.2345"), std::string::npos) << out.str();
    // The embedded engine takes Office Open XML only, and says so of anything else.
    const std::string ods = test::MakeOfficeWorkbook(folder, "b", ".ods", simple());
    const std::string before = test::FileBytes(ods);
    // Options are reset to defaults so that earlier settings do not carry over.
    options = {};
    options.paths = {ods};
    options.engine = host::Engine::Embedded;
    options.noBackup = true;
    EXPECT_EQ(run(options), 1);
    // The embedded engine refuses an OpenDocument file by name and leaves its bytes untouched.
    EXPECT_NE(err.str().find(ods + " is an OpenDocument file"), std::string::npos) << err.str();
    EXPECT_EQ(test::FileBytes(ods), before);
}

TEST_F(RoundCommandRun, FailuresAreOneLineEachAndTheRestGoesOn)
{
    const std::string good = book("good.xlsx", simple());
    const std::string text = folder.file("plain.xlsx");
    std::ofstream(text) << "not a workbook";
    FixtureBook lockedBook{{FixtureSheet{"Open", {Num(1, 1, 1.26)}}, FixtureSheet{"Locked", {Num(2, 3, 1.26)}, true}},
                           0};
    const std::string locked = book("locked.xlsx", lockedBook);
    const std::string lockedBefore = test::FileBytes(locked);
    RoundOptions options;
    // A missing file, a text file, a workbook with a locked sheet and a good workbook, in that
    // order. Failures are reported in this order too.
    options.paths = {folder.file("missing.xlsx"), text, locked, good};
    options.quiet = true;
    options.digits = 2;
    EXPECT_EQ(run(options), 1);
    // quiet silences stdout completely; failures still go to stderr.
    EXPECT_EQ(out.str(), "");

    std::vector<std::string> lines;
    std::istringstream stream(err.str());
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << err.str();
    const std::string missing = folder.file("missing.xlsx");
    EXPECT_EQ(lines[0], "quillmere round: " + missing + ": Cannot open " + missing + ": no such file");
    EXPECT_EQ(lines[1].rfind("quillmere round: " + text + ": ", 0), 0u) << lines[1];
    // The locked sheet's value sits at row 2, column 3, so the failure names Locked!$C$2.
    EXPECT_EQ(lines[2].rfind("quillmere round: " + locked + ": Locked!$C$2: ", 0), 0u) << lines[2];
    // The walk ended at the locked cell: nothing of that file was saved, and the next file was done.
    EXPECT_TRUE(test::FileBytes(locked) == lockedBefore);
    // At two digits, 12345.678 becomes 12000, which shows the good file was still processed after
    // three failures.
    EXPECT_EQ(cellAfter(good, "Sheet1", 2, 2), "12000");
}

TEST(RoundReportLines, FailureLineNamesFileSheetAndCell)
{
    FileOutcome outcome;
    outcome.path = "/w/a.xlsx";
    outcome.error = "It failed.";
    EXPECT_EQ(FailureLine(outcome), "/w/a.xlsx: It failed.");
    outcome.sheet = "My sheet";
    // The sheet name is quoted, and the cell is written with absolute markers after it.
    EXPECT_EQ(FailureLine(outcome), "/w/a.xlsx: 'My sheet': It failed.");
    outcome.cell = "C7";
    EXPECT_EQ(FailureLine(outcome), "/w/a.xlsx: 'My sheet'!$C$7: It failed.");
}

TEST_F(RoundCommandRun, BlockScopeFromTheCommandLine)
{
    const std::string a = book("a.xlsx", simple());
    RoundOptions options;
    options.paths = {a};
    options.scope = ScopeMode::Block;
    // The lower-case "other" still finds the sheet Other, and cells outside the block, such as
    // Sheet1!B2, stay unchanged.
    options.block = CellReference::parse("other!B1:B5");
    options.quiet = true;
    EXPECT_EQ(run(options), 0) << err.str();
    EXPECT_EQ(cellAfter(a, "Other", 3, 2), "10");
    EXPECT_EQ(cellAfter(a, "Sheet1", 2, 2), "12345.678");

    options.block = CellReference::parse("Missing!B1:B5");
    EXPECT_EQ(run(options), 1);
    // A block naming an absent sheet fails the file with status 1.
    EXPECT_NE(err.str().find("no worksheet named \"Missing\""), std::string::npos) << err.str();
}

TEST_F(RoundCommandRun, ProgressBarOnlyOnATerminal)
{
    const std::string a = book("a.xlsx", simple());
    RoundOptions options;
    options.paths = {a, a};
    terminal = true;
    EXPECT_EQ(run(options), 0);
    // On a terminal, progress goes to stderr as a bar followed by the count and the bare file
    // name.
    EXPECT_NE(err.str().find("] 1/2 a.xlsx"), std::string::npos) << err.str();
    terminal = false;
    EXPECT_EQ(run(options), 0);
    EXPECT_EQ(err.str(), "");
}

// What makes a file one file, whatever names it is reached by: its device and inode.
std::string fileOf(const std::string& path)
{
    struct stat status { };
    // Falls back to the path itself when stat fails, so a missing file still gets a key of its
    // own.
    return ::stat(path.c_str(), &status) == 0 ? std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino)
                                              : path;
}

// A back end that only notes when each file is open, to watch the jobs.
class WatchingHost : public host::SpreadsheetHost {
public:
    struct Watch {
        std::mutex mutex;
        // Keyed by device:inode, so every name of one file counts together.
        std::map<std::string, int> openNow;
        // Keyed by the path as given, so links count separately here.
        std::map<std::string, int> opened;
        int filesOpenNow = 0;
        int mostFilesOpen = 0;
        bool sameFileTwiceAtOnce = false;
        bool usedOffItsThread = false; // a back end used on another thread than the one that made it
    };
    explicit WatchingHost(Watch& watch)
        : m_watch(watch)
    {
    }

    class Book : public host::Workbook {
    public:
        explicit Book(std::string path)
            : m_path(std::move(path))
        {
        }
        std::string path() const override { return m_path; }
        std::shared_ptr<host::Worksheet> activeSheet() const override { throw host::HostError("none"); }
        std::vector<std::shared_ptr<host::Worksheet>> worksheets() const override { return {}; }
        void save() override { }
        bool isModified() const override { return false; }

    private:
        std::string m_path;
    };
    class App : public host::Application {
    public:
        explicit App(Watch& watch, std::thread::id madeOn)
            : m_watch(watch)
            , m_madeOn(madeOn)
        {
        }
        std::string name() const override { return "test"; }
        void open(const std::string& path) override
        {
            m_file = fileOf(path);
            {
                const std::lock_guard lock(m_watch.mutex);
                // Set when a second open of the same file happens before the first one quits.
                m_watch.sameFileTwiceAtOnce |= ++m_watch.openNow[m_file] > 1;
                // The App carries the id of the thread that built its host, so any open on a
                // different thread is recorded.
                m_watch.usedOffItsThread |= std::this_thread::get_id() != m_madeOn;
                ++m_watch.opened[path];
                m_watch.mostFilesOpen = std::max(m_watch.mostFilesOpen, ++m_watch.filesOpenNow);
            }
            m_book = std::make_shared<Book>(path);
            // Holding the file open for 30 ms gives overlapping jobs time to show up.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        int workbooksCount() const override { return 1; }
        std::shared_ptr<host::Workbook> workbook(int) const override { return m_book; }
        void setVisible(bool) override { }
        std::shared_ptr<host::Range> inputBoxRange(const std::string&) override { return nullptr; }
        void quit() override
        {
            const std::lock_guard lock(m_watch.mutex);
            --m_watch.openNow[m_file];
            --m_watch.filesOpenNow;
        }

    private:
        Watch& m_watch;
        std::thread::id m_madeOn;
        std::shared_ptr<Book> m_book;
        std::string m_file;
    };

    std::shared_ptr<host::Application> createInstance() override { return std::make_shared<App>(m_watch, m_madeOn); }
    std::shared_ptr<host::Application> runningInstance() override { throw host::HostError("none"); }
    std::string text(const std::string&, const std::string&) override { return {}; }
    std::string text(double, const std::string&) override { return {}; }
    const numfmt::NumberLocale& numberLocale() const override { return m_locale; }
    void setKeepStep(userfile::KeepStep) override { }

private:
    Watch& m_watch;
    // Captured at construction, which ties the host to the thread that called the factory.
    std::thread::id m_madeOn = std::this_thread::get_id();
    numfmt::NumberLocale m_locale;
};

TEST(RoundFilesJobs, DifferentFilesRunTogetherTheSameFileNever)
{
    test::TemporaryFolder folder;
    for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx", "d.xlsx"})
        std::ofstream(folder.file(name)) << "x";
    const std::string a = folder.file("a.xlsx");
    WatchingHost::Watch watch;
    RoundOptions options;
    options.jobs = 2;
    const std::vector<std::string> files{a, a, folder.file("b.xlsx"), folder.file("c.xlsx"), a, folder.file("d.xlsx")};
    std::vector<std::string> finished;
    // The factory is called per job. The callback receives each outcome as a file finishes.
    const std::vector<FileOutcome> outcomes = RoundFiles(
        files, options, [&] { return std::make_unique<WatchingHost>(watch); },
        [&](const FileOutcome& outcome) { finished.push_back(outcome.path); });
    ASSERT_EQ(outcomes.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(outcomes[i].path, files[i]);
    EXPECT_EQ(finished.size(), files.size());
    // a appears three times in the list and is opened three times, never two at once. No more than
    // two files are ever open together.
    EXPECT_EQ(watch.opened[a], 3);
    EXPECT_FALSE(watch.sameFileTwiceAtOnce);
    EXPECT_FALSE(watch.usedOffItsThread);
    EXPECT_EQ(watch.mostFilesOpen, 2);
}

TEST(RoundFilesJobs, LinksAndTheirTargetAreOneFile)
{
    test::TemporaryFolder folder;
    const std::string target = folder.file("target.xlsx");
    std::ofstream(target) << "x";
    std::ofstream(folder.file("other.xlsx")) << "x";
    std::filesystem::create_symlink(target, folder.file("link.xlsx"));
    // A relative link to a link, a symlink and a hard link all reach the same inode as
    // target.xlsx.
    std::filesystem::create_symlink("link.xlsx", folder.file("link-to-link.xlsx"));
    std::filesystem::create_hard_link(target, folder.file("second-name.xlsx"));

    WatchingHost::Watch watch;
    RoundOptions options;
    options.jobs = 2;
    const std::vector<std::string> files{target, folder.file("link.xlsx"), folder.file("other.xlsx"),
                                         folder.file("second-name.xlsx"), folder.file("link-to-link.xlsx")};
    RoundFiles(files, options, [&] { return std::make_unique<WatchingHost>(watch); });
    // Every path is still opened, because opened is keyed by path. Only their overlap is
    // forbidden.
    EXPECT_EQ(watch.opened.size(), files.size());
    EXPECT_FALSE(watch.sameFileTwiceAtOnce);
}

} // namespace
} // namespace quill::cli

namespace quill::cli {
namespace {

// Every real-world workbook, rounded in a temporary copy: each is processed or
// refused with a message of its own, and nothing crashes or hangs.
TEST(RoundCommandCorpus, EveryRealWorldWorkbookIsRoundedOrRefusedClearly)
{
    namespace fs = std::filesystem;
    const fs::path corpus = fs::path(QUILLMERE_SHARED_DIR) / "corpus" / "real-world";
    // The test is skipped rather than failed when the corpus is absent.
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    test::TemporaryFolder copy;
    fs::copy(corpus, copy.path() / "corpus", fs::copy_options::recursive);
    // The shared corpus is read-only, and so would be the copies: read-only files are refused.
    for (const auto& entry : fs::recursive_directory_iterator(copy.path() / "corpus"))
        fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);

    RoundOptions options;
    options.paths = {(copy.path() / "corpus").string()};
    // "*" takes every file in the corpus, whatever its extension.
    options.extension = "*";
    options.jobs = 2;
    options.digits = 3;
    std::ostringstream out, err;
    RunRound(options, out, err, false);

    std::istringstream lines(out.str());
    std::size_t processed = 0, refused = 0;
    for (std::string line; std::getline(lines, line);)
        (line.find(" (failed") != std::string::npos ? refused : processed) += 1;
    std::istringstream failures(err.str());
    for (std::string line; std::getline(failures, line);) {
        ASSERT_EQ(line.rfind("quillmere round: " + copy.path().string(), 0), 0u) << line;
        // Each failure line must say more than the bare path plus its prefix, which is taken as a
        // message of its own.
        EXPECT_GT(line.size(), copy.path().string().size() + 40) << line;
    }
    EXPECT_GT(processed, 300u) << err.str();
    std::cout << processed << " rounded, " << refused << " refused\n";
}

} // namespace
} // namespace quill::cli
