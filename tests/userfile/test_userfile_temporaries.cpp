/*
 * Checks three things about the temporaries that UserFile uses while replacing a file. Their names
 * are recognised by isOwnTemporaryName and match no workbook glob. A save killed at any step
 * leaves either the original or the complete new content, plus at most one such temporary.
 * removeStaleTemporaries, and also opening a UserFile, deletes a temporary only once the process
 * that wrote it is gone. Kills happen in child processes through SIGKILL, so no destructors run
 * and the folder is inspected exactly as a crash leaves it.
 */
#include "tests/userfile/TestFolder.h"
#include "userfile/StepHook.h"
#include "userfile/TemporaryFiles.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <fnmatch.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

using namespace userfile;
using namespace userfile_test;

namespace {

// The patterns the folder walks use for workbooks: "*." and an extension the user typed.
constexpr const char* kWorkbookPatterns[] = {"*.xl*", "*.xls*", "*.xlsx", "*.xlsm", "*.xltx", "*.ods", "*.csv"};

// Matching ignores case, so "BOOK.XLSX" counts as a workbook. Without FNM_PERIOD, "*" also matches
// a leading dot, so a name like ".x.xlsx" would still match: being hidden alone does not keep a
// temporary out of a walk.
bool takenForAWorkbook(const std::string& name)
{
    for (const char* pattern : kWorkbookPatterns)
        if (::fnmatch(pattern, name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

// Only the final path component is tested, because the patterns are matched against names inside a
// folder.
std::string temporaryNameOf(const Replacement& replacement)
{
    return std::filesystem::path(replacement.path()).filename().string();
}

} // namespace

TEST(UserFileTemporaries, TheirNamesAreRecognisedAndTakenByNoWorkbookPattern)
{
    TestFolder folder;
    UserFile file(folder.write("Book.XLSX", "original"));
    // Three replacements, each destroyed at the end of its iteration, so the checks cover more
    // than one generated name.
    for (int i = 0; i < 3; ++i) {
        const Replacement replacement = file.beginReplacement(TemporaryKind::Named);
        const std::string name = temporaryNameOf(replacement);
        EXPECT_TRUE(isOwnTemporaryName(name)) << name;
        EXPECT_EQ('.', name.front()) << "hidden";
        EXPECT_FALSE(takenForAWorkbook(name)) << name;
    }
    // Names that only resemble a temporary must be rejected, or cleanup would delete a user's
    // file. These are a plain workbook, a differently formed saving name, a shorter or longer hex
    // tail, an empty number field, an added extension and upper-case hex.
    for (const char* name :
         {"book.xlsx", ".book.xlsx.saving-Ab12Cd", ".quillmere-saving-12-abcdef0", ".quillmere-saving-12-abcdef012",
          ".quillmere-saving--abcdef01", ".quillmere-saving-12-abcdef01.xlsx", ".quillmere-saving-12-ABCDEF01"})
        EXPECT_FALSE(isOwnTemporaryName(name)) << name;
}

// A run killed at any moment of a save leaves the original or the complete new file, and
// at most a temporary that no walk takes for a workbook and that the next run removes.
TEST(UserFileTemporaries, AKilledSaveLeavesNothingAWalkTakesAndTheNextRunCleansUp)
{
    const std::string original = "original";
    // The content is more than 64 KiB, so each half is a sizeable write, and a kill between the
    // halves leaves a partial temporary.
    const std::string rounded = "rounded " + std::string(1 << 16, 'x');
    // std::nullopt kills after only the first half is written and before commit; every other entry
    // kills commit at that hook step.
    const std::optional<Step> points[]
        = {std::nullopt, Step::Owner, Step::Sync, Step::Check, Step::Keep, Step::Name, Step::Rename, Step::SyncFolder};
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named})
        for (const std::optional<Step> point : points) {
            if (kind == TemporaryKind::Named && point == Step::Name)
                continue; // a named temporary has its name from the start
            const bool named = kind == TemporaryKind::Named;
            // Labels each failure with its case, such as "while writing, unnamed".
            SCOPED_TRACE(std::string(point ? stepName(*point) : "while writing") + (named ? ", named" : ", unnamed"));
            TestFolder folder;
            const std::string book = folder.write("book.xlsx", original);
            // The body runs in another process, so SIGKILL ends only that child and the test goes
            // on to inspect what it left.
            const ChildResult child = runInChild([&] {
                UserFile file(book);
                Replacement replacement = file.beginReplacement(kind);
                writeAll(replacement.descriptor(), rounded.substr(0, rounded.size() / 2));
                if (!point)
                    ::raise(SIGKILL);
                writeAll(replacement.descriptor(), rounded.substr(rounded.size() / 2));
                // The hook returns 0 for every other step, so commit continues; at the chosen step
                // it raises SIGKILL and commit stops there.
                setStepHook([&](Step step) { return step == *point ? ::raise(SIGKILL) : 0; });
                replacement.commit();
                return std::string("not killed");
            });
            ASSERT_EQ(SIGKILL, child.signal) << child.report;

            // Only a kill at SyncFolder, which comes after the rename, finds the new content in
            // place; every earlier kill must leave the original bytes.
            EXPECT_EQ(point == Step::SyncFolder ? rounded : original, readFile(book));
            std::vector<std::string> left = folder.names();
            std::erase(left, "book.xlsx");
            // A named temporary exists from the start and disappears with the rename. An unnamed
            // one becomes visible only for a kill at Rename, after Name has run. So named with
            // Rename leaves 1, named with SyncFolder leaves 0, unnamed with Rename leaves 1, and
            // unnamed with Keep leaves 0.
            const bool expectLeft = named ? point != Step::SyncFolder : point == Step::Rename;
            EXPECT_EQ(expectLeft ? 1u : 0u, left.size());
            for (const std::string& name : left) {
                EXPECT_TRUE(isOwnTemporaryName(name)) << name;
                EXPECT_FALSE(takenForAWorkbook(name)) << name;
            }
            // The writer is dead, so every leftover is stale; the returned count must equal the
            // number left, and only the book remains afterwards.
            EXPECT_EQ(left.size(), removeStaleTemporaries(folder.path()));
            EXPECT_EQ(std::vector<std::string>{"book.xlsx"}, folder.names());
        }
}

TEST(UserFileTemporaries, OpeningAFileRemovesStaleTemporariesBesideIt)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    folder.write("other.xlsx", "other");
    // The child leaves a named temporary beside other.xlsx and dies without removing it.
    const ChildResult child = runInChild([&] {
        UserFile file(folder.path("other.xlsx"));
        const Replacement replacement = file.beginReplacement(TemporaryKind::Named);
        ::raise(SIGKILL);
        return std::string("not killed");
    });
    ASSERT_EQ(SIGKILL, child.signal);
    // Both books plus the dead child's temporary.
    ASSERT_EQ(3u, folder.names().size());
    // Opening book.xlsx removes a temporary that belongs to other.xlsx, so the cleanup covers the
    // whole folder, not only the opened file.
    const UserFile file(book);
    EXPECT_EQ((std::vector<std::string>{"book.xlsx", "other.xlsx"}), folder.names());
}

TEST(UserFileTemporaries, ATemporaryIsRemovedOnlyOnceItsWriterIsGone)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    {
        UserFile file(book);
        const Replacement replacement = file.beginReplacement(TemporaryKind::Named);
        // A replacement still alive in this process keeps its temporary; none is removed and the
        // folder holds the book plus that file.
        EXPECT_EQ(0u, removeStaleTemporaries(folder.path())) << "a writer in this process";
        EXPECT_EQ(2u, folder.names().size());
    }

    // The "ready" pipe tells the parent that the child's temporary exists. The "release" pipe
    // holds the child until the parent closes its write end.
    int ready[2], release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    const pid_t writer = ::fork();
    ASSERT_LE(0, writer);
    if (writer == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        UserFile file(book);
        const Replacement replacement = file.beginReplacement(TemporaryKind::Named);
        char byte = 0;
        // The read returns 0 at end of file once the parent closes release[1], so ">= 0" counts
        // that as the release.
        const bool told = ::write(ready[1], "x", 1) == 1 && ::read(release[0], &byte, 1) >= 0;
        ::_exit(told ? 0 : 1); // without its destructors: the temporary stays behind
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    // Waiting for the byte ensures the temporary exists before the cleanup is tried.
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    EXPECT_EQ(0u, removeStaleTemporaries(folder.path())) << "a writer in another process";
    EXPECT_EQ(2u, folder.names().size());
    ::close(release[1]);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ::close(ready[0]);
    // Exactly the one temporary the child left is removed.
    EXPECT_EQ(1u, removeStaleTemporaries(folder.path()));
    EXPECT_EQ(std::vector<std::string>{"book.xlsx"}, folder.names());
}
