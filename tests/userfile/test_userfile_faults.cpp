/*
 * Makes a save fail at one chosen step through the step hook, then checks what is left behind.
 * StepHookGuard installs a hook for the current thread and removes it at scope end. A hook returns
 * 0 to let a step go on, or an errno value that the step then fails with. replaceFailing drives a
 * whole open, copy and commit through such a hook and hands back the error message, so each test
 * compares messages and the file state afterwards. The last test covers the process-wide hook and
 * how it ranks against a thread's own hook.
 */
#include "tests/userfile/TestFolder.h"
#include "userfile/StepHook.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <thread>

using namespace userfile;
using namespace userfile_test;

namespace {

struct StepHookGuard {
    explicit StepHookGuard(std::function<int(Step)> hook) { setStepHook(std::move(hook)); }
    // Clearing the hook on scope exit keeps an injected failure from reaching later saves on the
    // same thread.
    ~StepHookGuard() { setStepHook({}); }
};

// Opens, fills (by a copy, so that the copy step runs too) and commits; the message of the
// failure, or "".
std::string replaceFailing(const std::string& book, const std::string& source, TemporaryKind kind, Step failing,
                           int error, bool& stepRan)
{
    const StepHookGuard hook([&](Step step) {
        // Every other step runs normally; only the chosen one fails, and stepRan shows the hook
        // was really reached for it.
        if (step != failing)
            return 0;
        stepRan = true;
        return error;
    });
    try {
        UserFile file(book);
        Replacement replacement = file.beginReplacement(kind);
        replacement.copyFrom(source);
        // The keep callback does nothing, but the commit still passes through Step::Keep, which
        // the step lists below also make fail.
        replacement.commit([](const UserFile&) {});
    } catch (const UserFileError& failure) {
        return failure.what();
    }
    // An empty string means the save went through.
    return "";
}

} // namespace

TEST(UserFileFaults, AFailureAtAnyStepLeavesTheOriginalAndNoTemporary)
{
    TestFolder sources;
    const std::string rounded = sources.write("rounded.xlsx", "rounded");
    // The unnamed kind has CreateUnnamed and a Name step before Rename; the named kind starts with
    // CreateNamed and has no Name step.
    const struct {
        TemporaryKind kind;
        std::vector<Step> steps;
    } kinds[] = {
        {TemporaryKind::Unnamed,
         {Step::CreateUnnamed, Step::Copy, Step::Owner, Step::Attributes, Step::Mode, Step::Sync, Step::Check,
          Step::Keep, Step::Name, Step::Rename}},
        {TemporaryKind::Named,
         {Step::CreateNamed, Step::Copy, Step::Owner, Step::Attributes, Step::Mode, Step::Sync, Step::Check, Step::Keep,
          Step::Rename}},
    };
    for (const auto& kind : kinds)
        for (const Step step : kind.steps) {
            SCOPED_TRACE(std::string(stepName(step)) + (kind.kind == TemporaryKind::Named ? ", named" : ", unnamed"));
            // A fresh folder for each case, so a temporary left by one case cannot cause or hide a
            // failure in the next.
            TestFolder folder;
            const std::string book = folder.write("book.xlsx", "original");
            // An extended attribute gives the Attributes step something to copy.
            ASSERT_EQ(0, ::setxattr(book.c_str(), "user.origin", "mail", 4, 0));
            const struct stat before = statOf(book);
            bool stepRan = false;
            const std::string message = replaceFailing(book, rounded, kind.kind, step, EIO, stepRan);
            EXPECT_TRUE(stepRan);
            // find returning 0 means the message starts with the prefix; EIO appears as its text
            // in parentheses.
            EXPECT_EQ(0u, message.find("Cannot save " + book + ": ")) << message;
            EXPECT_NE(std::string::npos, message.find("(Input/output error)")) << message;
            const struct stat after = statOf(book);
            EXPECT_EQ("original", readFile(book));
            // The inode and the nanoseconds of the modification time are unchanged, so the
            // original was neither replaced nor written to.
            EXPECT_EQ(before.st_ino, after.st_ino);
            EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
            // Only the book remains, so no temporary of either kind outlives the failure.
            EXPECT_EQ(std::vector<std::string>{"book.xlsx"}, folder.names());
        }
}

TEST(UserFileFaults, AnOwnerThatCannotBeKeptFailsTheSave)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    bool stepRan = false;
    // EPERM at the Owner step yields this exact message with the errno text in parentheses, and
    // the book keeps its content.
    EXPECT_EQ(
        "Cannot save " + book
            + ": a replacement could not keep its owner and group (Operation not permitted); left as it is",
        replaceFailing(book, folder.write("new", "rounded"), TemporaryKind::Unnamed, Step::Owner, EPERM, stepRan));
    EXPECT_EQ("original", readFile(book));
}

TEST(UserFileFaults, WithoutUnnamedFilesTheTemporaryIsNamed)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    // When CreateUnnamed fails with EOPNOTSUPP, beginReplacement falls back to a named temporary
    // instead of failing.
    const StepHookGuard hook([](Step step) { return step == Step::CreateUnnamed ? EOPNOTSUPP : 0; });
    UserFile file(book);
    Replacement replacement = file.beginReplacement();
    EXPECT_TRUE(replacement.isNamed());
    writeAll(replacement.descriptor(), "rounded");
    replacement.commit();
    EXPECT_EQ("rounded", readFile(book));
    // The named temporary was renamed onto the book, so nothing else is left in the folder.
    EXPECT_EQ(std::vector<std::string>{"book.xlsx"}, folder.names());
}

TEST(UserFileFaults, AFolderThatCannotBeSyncedAfterTheRenameStillSaves)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    bool stepRan = false;
    // A failure at SyncFolder, after the rename, is not reported: the message is empty and the
    // book already holds the new content.
    EXPECT_EQ(
        "",
        replaceFailing(book, folder.write("new", "rounded"), TemporaryKind::Unnamed, Step::SyncFolder, EIO, stepRan));
    EXPECT_TRUE(stepRan);
    EXPECT_EQ("rounded", readFile(book));
}

// Saves of several files at once run on worker threads: a process-wide hook reaches them,
// and a thread's own hook still comes first.
TEST(UserFileFaults, AProcessWideHookReachesEveryThreadWithoutAHookOfItsOwn)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    // Each call saves on a fresh thread, which has no hook of its own, and returns the error
    // message or an empty string.
    const auto commitOnAnotherThread = [&] {
        std::string message;
        std::thread([&] {
            try {
                UserFile file(book);
                Replacement replacement = file.beginReplacement();
                writeAll(replacement.descriptor(), "rounded");
                replacement.commit();
            } catch (const UserFileError& failure) {
                message = failure.what();
            }
        }).join();
        return message;
    };
    // From here Rename fails with EIO in every thread whose own hook is not set.
    setProcessStepHook([](Step step) { return step == Step::Rename ? EIO : 0; });
    EXPECT_EQ("Cannot save " + book + ": cannot replace the file (Input/output error)", commitOnAnotherThread());
    EXPECT_EQ("original", readFile(book));
    {
        // This thread's own hook (which lets every step run) is the one that counts here.
        const StepHookGuard own([](Step) { return 0; });
        UserFile file(book);
        Replacement replacement = file.beginReplacement();
        writeAll(replacement.descriptor(), "mine");
        replacement.commit();
    }
    EXPECT_EQ("mine", readFile(book));
    // Clearing the process-wide hook lets the next save on another thread go through.
    setProcessStepHook({});
    EXPECT_EQ("", commitOnAnotherThread());
    EXPECT_EQ("rounded", readFile(book));
}
