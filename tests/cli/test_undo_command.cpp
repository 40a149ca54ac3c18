// `quillmere undo` and the originals `quillmere round` keeps for it.
#include "cli/RoundCommand.h"
#include "cli/RoundOptions.h"
#include "cli/UndoCommand.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "undo/RunRecorder.h"
#include "undo/RunRestore.h"
#include "undo/RunStore.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace quill::cli {
namespace {

using test::FixtureBook;
using test::FixtureSheet;
using test::Num;

// Prepends the program and command names and builds argv from pointers into the vector's own
// strings, which stay alive for the call. Usage text is captured and dropped. Returns -1 when
// parsing produced options, so a run would go on; otherwise it returns the status the parser set.
int parseStatus(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"quillmere", "undo"});
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int status = -1;
    const std::optional<UndoOptions> parsed = ParseUndoCommandLine(static_cast<int>(argv.size()), argv.data(), status);
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    return parsed ? -1 : status;
}

// A plain file replaced as a back end saves it, its original kept by `recorder`.
void replaceKeeping(undo::RunRecorder& recorder, const std::string& path, const std::string& content)
{
    // Acts like a back end's save of a plain file. The replacement is written at offset 0 through
    // its descriptor. It is committed with the recorder's keep step, so the original is kept
    // before it is replaced, and then the path is recorded as saved. A short write stops the
    // helper through ASSERT.
    const userfile::UserFile original(path);
    userfile::Replacement replacement = original.beginReplacement();
    ASSERT_EQ(::pwrite(replacement.descriptor(), content.data(), content.size(), 0),
              static_cast<ssize_t>(content.size()));
    replacement.commit(recorder.keepStep());
    recorder.saved(path);
}

class UndoCommandTest : public ::testing::Test {
protected:
    // Points XDG_STATE_HOME at a folder owned by the test before any store is made. The tests rely
    // on this to start each case with no kept runs.
    void SetUp() override { ::setenv("XDG_STATE_HOME", state.path().c_str(), 1); }
    undo::RunStore store() const { return undo::RunStore(undo::RunStore::DefaultFolder()); }
    // Empties both streams and runs undo against a store built afresh from the default folder.
    int undo(const UndoOptions& options = {})
    {
        out.str({});
        err.str({});
        return RunUndo(store(), options, out, err);
    }
    std::string workbook(const std::string& name)
    {
        FixtureSheet sheet{"Data", {Num(1, 1, 3.14159), Num(2, 1, 2.71828)}};
        const std::string path = files.file(name);
        test::WriteWorkbook(path, FixtureBook{{sheet}});
        return path;
    }
    // Restoring by the undo commands is tested here on non-workbook bytes written through
    // replaceKeeping.
    std::string plainFile(const std::string& name, const std::string& content)
    {
        const std::string path = files.file(name);
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    test::TemporaryFolder state;
    test::TemporaryFolder files;
    std::ostringstream out;
    std::ostringstream err;
};

TEST(UndoCommandLine, UsageErrorsExitWithTwoAndHelpWithZero)
{
    // An id together with --list, an unknown flag, and two positional arguments are usage errors
    // (2). --help exits with 0. No arguments, --list alone, or an id alone parse to options.
    EXPECT_EQ(parseStatus({"--list", "20261207-143005-1"}), 2);
    EXPECT_EQ(parseStatus({"--bogus"}), 2);
    EXPECT_EQ(parseStatus({"a", "b"}), 2);
    EXPECT_EQ(parseStatus({"--help"}), 0);
    EXPECT_EQ(parseStatus({}), -1);
    EXPECT_EQ(parseStatus({"--list"}), -1);
    EXPECT_EQ(parseStatus({"20261207-143005-1"}), -1);
}

TEST_F(UndoCommandTest, UndoAfterACommandLineRunRestoresTheOriginalsByteForByte)
{
    const std::string a = workbook("a.xlsx"), b = workbook("b.xlsx");
    const std::string beforeA = test::FileBytes(a), beforeB = test::FileBytes(b);
    RoundOptions options;
    options.paths = {a, b};
    options.quiet = true;
    std::ostringstream roundOut, roundErr;
    ASSERT_EQ(RunRound(options, roundOut, roundErr, false), 0) << roundErr.str();
    ASSERT_NE(test::FileBytes(a), beforeA);

    const std::vector<undo::RunRecord> runs = store().runs();
    // One run is kept for both files, marked as coming from the command line.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].description.from, "command line");
    EXPECT_EQ(undo(), 0) << err.str();
    EXPECT_EQ(out.str(),
              "Restored 2 workbooks changed by the run of " + runs[0].startedText() + " (" + runs[0].id + ").\n");
    EXPECT_EQ(test::FileBytes(a), beforeA);
    EXPECT_EQ(test::FileBytes(b), beforeB);
    // The run just restored is no longer offered, so a second undo has nothing to do.
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(out.str(), "Nothing to undo.\n");
}

TEST_F(UndoCommandTest, NoBackupKeepsNothing)
{
    const std::string a = workbook("a.xlsx");
    RoundOptions options;
    options.paths = {a};
    options.quiet = true;
    options.noBackup = true;
    std::ostringstream roundOut, roundErr;
    ASSERT_EQ(RunRound(options, roundOut, roundErr, false), 0) << roundErr.str();
    // With noBackup set, no run is kept at all.
    EXPECT_TRUE(store().runs().empty());
    EXPECT_EQ(undo(), 0);
    EXPECT_EQ(out.str(), "Nothing to undo.\n");

    std::string program = "quillmere", command = "round", flag = "--no-backup";
    // The same flag given on the command line sets noBackup in the parsed options.
    char* argv[] = {program.data(), command.data(), flag.data(), const_cast<char*>(a.c_str())};
    const ParsedCommandLine parsed = ParseRoundCommandLine(4, argv);
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->noBackup);
}

TEST_F(UndoCommandTest, AFileChangedSinceIsNamedAndLeftWhileTheOthersAreRestored)
{
    // b is recorded by the relative name "./b.xlsx" while the working folder is `files`. The
    // working folder is put back before the recorder goes out of scope.
    const std::string a = plainFile("a.xlsx", "original a"), b = plainFile("b.xlsx", "original b");
    // b named relative to the run's folder; undo runs from another and still names it whole.
    const std::filesystem::path home = std::filesystem::current_path();
    {
        undo::RunRecorder recorder(store(), {"command line", "Entire workbook", "3"});
        replaceKeeping(recorder, a, "rounded a");
        std::filesystem::current_path(files.path());
        replaceKeeping(recorder, "./b.xlsx", "rounded b");
        std::filesystem::current_path(home);
    }
    std::ofstream(b, std::ios::binary) << "edited since";
    // b changed after the run, so it is named by its full path and left alone. a is still
    // restored, and the status is 1.
    EXPECT_EQ(undo(), 1);
    EXPECT_EQ(err.str(), "quillmere: Cannot restore " + b + ": it was changed since the run; left as it is\n");
    EXPECT_EQ(out.str().rfind("Restored 1 of 2 workbooks changed by the run of ", 0), 0u) << out.str();
    EXPECT_EQ(test::FileBytes(a), "original a");
    EXPECT_EQ(test::FileBytes(b), "edited since");
}

TEST_F(UndoCommandTest, ListShowsTheRunsNewestFirstAndAGivenRunIsUndone)
{
    // With no runs kept, listing succeeds and says so.
    EXPECT_EQ(undo({true, {}}), 0);
    EXPECT_EQ(out.str(), "No runs are kept.\n");

    const std::string a = plainFile("a.xlsx", "v0");
    std::string first, second;
    {
        undo::RunRecorder recorder(store(), {"window", "Active sheet", "2.5"});
        replaceKeeping(recorder, a, "v1");
        first = recorder.runId();
    }
    {
        undo::RunRecorder recorder(store(), {"command line", "Entire workbook", "3"});
        replaceKeeping(recorder, a, "v2");
        second = recorder.runId();
    }
    // An id that is not kept fails with its own message.
    EXPECT_EQ(undo({false, "20000101-000000-1"}), 1);
    EXPECT_EQ(err.str(), "quillmere: No run 20000101-000000-1 is kept.\n");

    // The older run, by its id: its file has changed since (the newer run changed it again).
    EXPECT_EQ(undo({false, first}), 1);
    EXPECT_EQ(test::FileBytes(a), "v2");
    // Without an id, the newest run is undone, which brings back the file's state before that run.
    EXPECT_EQ(undo(), 0); // the newest
    EXPECT_EQ(test::FileBytes(a), "v1");

    EXPECT_EQ(undo({true, {}}), 0);
    std::vector<std::string> lines;
    std::istringstream listed(out.str());
    for (std::string line; std::getline(listed, line);)
        lines.push_back(line);
    // A header line, then one line per run.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("RUN", 0), 0u);
    EXPECT_NE(lines[0].find("FILES"), std::string::npos);
    const std::vector<undo::RunRecord> runs = store().runs();
    // store().runs() lists the oldest run first while the listing shows the newest first, hence
    // runs[1] beside `second`. Both rows are expected to end with "(undone)".
    EXPECT_EQ(lines[1], second + "   " + runs[1].startedText() + "      1  Entire workbook          3  (undone)");
    EXPECT_EQ(lines[2], first + "   " + runs[0].startedText() + "      1  Active sheet             2.5  (undone)");
}

} // namespace
} // namespace quill::cli
