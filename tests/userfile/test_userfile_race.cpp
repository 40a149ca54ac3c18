/*
 * Checks that a save notices when another program changes the file, and then leaves it alone. A
 * step hook acts when Step::Check is reached, replacing, deleting, appending to, rewriting or
 * hard-linking the book. The commit must then fail with the expected message and leave the path as
 * the other program made it. Each case runs with both temporary kinds, and no temporary name may
 * remain afterwards. The last test makes the change earlier, between the open and
 * beginReplacement.
 */
#include "tests/userfile/TestFolder.h"
#include "userfile/StepHook.h"
#include "userfile/TemporaryFiles.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using namespace userfile;
using namespace userfile_test;

namespace {

struct StepHookGuard {
    explicit StepHookGuard(std::function<int(Step)> hook) { setStepHook(std::move(hook)); }
    ~StepHookGuard() { setStepHook({}); }
};

void setModified(const std::string& path, std::int64_t seconds)
{
    // UTIME_OMIT leaves the access time alone, so only the modification time is set, to whole
    // seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

// The reason shared by every change except a new hard link.
const std::string kChanged = "changed by another program while it was being rounded; left as it is";

} // namespace

// Another program acts on the file after it was read and the new content was written, at
// the last moment before the check: nothing of ours may land on the path.
TEST(UserFileRace, AFileChangedWhileItWasBeingRoundedIsLeftAsTheOtherProgramLeftIt)
{
    const struct {
        const char* name;
        std::function<void(const TestFolder&, const std::string&)> act;
        const char* left; // what the path holds afterwards; null: nothing
        std::string reason;
    } changes[] = {
        {"replaced",
         [](const TestFolder& folder, const std::string& book) {
             ::rename(folder.write("theirs.xlsx", "theirs").c_str(), book.c_str());
         },
         "theirs", kChanged},
        {"deleted", [](const TestFolder&, const std::string& book) { ::unlink(book.c_str()); }, nullptr, kChanged},
        {"appended to", [](const TestFolder&, const std::string& book) { std::ofstream(book, std::ios::app) << "!"; },
         "original!", kChanged},
        {"rewritten in place, same size",
         [](const TestFolder&, const std::string& book) {
             // Opened for both input and output, so the file is not truncated: the 8 bytes of
             // ORIGINAL overwrite the 8 bytes of original, and the size stays the same.
             std::ofstream(book, std::ios::in | std::ios::out) << "ORIGINAL";
             // The modification time is then moved back to a fixed earlier time, so the change has
             // to be found by something other than a newer time.
             setModified(book, 1000000000);
         },
         "ORIGINAL", kChanged},
        {"given a second name",
         [](const TestFolder& folder, const std::string& book) {
             ::link(book.c_str(), folder.path("second.xlsx").c_str());
         },
         "original", "has other names (hard links); rounding it would split them"},
    };
    for (const TemporaryKind kind : {TemporaryKind::Unnamed, TemporaryKind::Named})
        for (const auto& change : changes) {
            SCOPED_TRACE(std::string(change.name) + (kind == TemporaryKind::Named ? ", named" : ", unnamed"));
            TestFolder folder;
            const std::string book = folder.write("book.xlsx", "original");
            UserFile file(book);
            Replacement replacement = file.beginReplacement(kind);
            writeAll(replacement.descriptor(), "rounded");
            std::string message;
            {
                // The change happens inside the hook for Check, and the hook is removed before the
                // results are examined.
                const StepHookGuard hook([&](Step step) {
                    if (step == Step::Check)
                        change.act(folder, book);
                    return 0;
                });
                try {
                    replacement.commit();
                } catch (const UserFileError& error) {
                    message = error.what();
                }
            }
            EXPECT_EQ("Cannot save " + book + ": " + change.reason, message);
            if (change.left) {
                EXPECT_EQ(change.left, readFile(book));
            } else {
                EXPECT_NE(0, ::access(book.c_str(), F_OK)) << "a deleted file does not come back";
            }
            // isOwnTemporaryName catches a temporary of either kind left in the folder.
            for (const std::string& name : folder.names())
                EXPECT_FALSE(isOwnTemporaryName(name)) << name;
        }
}

TEST(UserFileRace, AFileReplacedBeforeTheNewContentIsStartedIsNotOverwritten)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    UserFile file(book);
    // The book is swapped for another file after the open but before the replacement starts.
    ASSERT_EQ(0, ::rename(folder.write("theirs.xlsx", "theirs").c_str(), book.c_str()));
    Replacement replacement = file.beginReplacement();
    writeAll(replacement.descriptor(), "rounded");
    // The commit fails because the file at the path is no longer the one that was opened.
    EXPECT_THROW(replacement.commit(), UserFileError);
    EXPECT_EQ("theirs", readFile(book));
    EXPECT_EQ(std::vector<std::string>{"book.xlsx"}, folder.names());
}
