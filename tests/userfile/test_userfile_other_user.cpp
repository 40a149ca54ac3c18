/*
 * Checks refusals caused by ownership and permissions, as seen by an unprivileged user.
 * openUnprivileged runs the open, and optionally a full replacement, in a child process that
 * switches to user nobody when the test runs as root. SharedFolder makes a sticky, world-writable
 * folder and, under root, gives each file the requested owner and group. The same folder therefore
 * serves both the root-only refusal test and the test that runs as any user.
 */
#include "tests/userfile/TestFolder.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace userfile;
using namespace userfile_test;

namespace {

// The uid of user nobody, used both as a file owner and as the identity the child takes.
constexpr uid_t kNobody = 65534;

// These checks mean something only for a user without privileges: under root they run in a
// child process as user nobody, otherwise as this user. The report is "opened" or the message.
ChildResult openUnprivileged(const std::string& path, bool replace = false)
{
    return runInChild(
        [&] {
            UserFile file(path);
            if (!replace)
                return std::string("opened");
            Replacement replacement = file.beginReplacement();
            writeAll(replacement.descriptor(), "rounded");
            replacement.commit();
            return std::string("replaced");
        },
        {.asNobody = ::geteuid() == 0});
}

// A shared folder (mode 1777) that user nobody may write, with files made as `owner`.
class SharedFolder : public TestFolder {
public:
    SharedFolder()
    {
        // Mode 01777 lets any user create files here, while the sticky bit keeps users from
        // removing each other's files.
        if (::chmod(path().c_str(), 01777) != 0)
            throw std::runtime_error("chmod failed");
    }
    std::string make(const std::string& name, uid_t owner, gid_t group, mode_t mode) const
    {
        const std::string file = write(name, "original", mode);
        // Only root may give a file away; otherwise the file stays with the running user.
        if (::geteuid() == 0 && ::chown(file.c_str(), owner, group) != 0)
            throw std::runtime_error("chown failed");
        return file;
    }
};

} // namespace

TEST(UserFileOtherUser, AnotherUsersFileIsRefusedEvenInAFolderTheUserMayWrite)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of another user and to run the check as user nobody (65534)";
    const SharedFolder folder;
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {folder.make("roots.xlsx", 0, 0, 0644), "this user may not change it (permission denied)"},
        {folder.make("roots but writable.xlsx", 0, 0, 0666),
         "it belongs to another user, and a replacement could not keep its owner"},
        {folder.make("foreign group.xlsx", kNobody, 0, 0664),
         "it belongs to a group this user is not in, and a replacement could not keep its group"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.path);
        // Exit code 77 from the child is taken as a failed switch to nobody, and the test is
        // skipped.
        const ChildResult child = openUnprivileged(refused.path);
        if (child.exitCode == 77)
            GTEST_SKIP() << "cannot switch to user nobody (65534)";
        EXPECT_EQ("Cannot open " + refused.path + ": " + refused.reason, child.report);
        // Each refusal happens at open and leaves the content untouched.
        EXPECT_EQ("original", readFile(refused.path));
    }
}

TEST(UserFileOtherUser, AnUnprivilegedUserReplacesOwnFilesOnlyInFoldersItMayWrite)
{
    const SharedFolder folder;
    // Under root the files belong to nobody, the user the child becomes; otherwise they belong to
    // the running user.
    const uid_t user = ::geteuid() == 0 ? kNobody : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? kNobody : ::getegid();
    std::filesystem::create_directories(folder.path("locked"));
    const std::string locked = folder.make("locked/own.xlsx", user, group, 0644);
    // The folder is locked after the file is made, so the file exists but no temporary can be
    // created beside it.
    ASSERT_EQ(0, ::chmod(folder.path("locked").c_str(), 0555));
    const std::string readOnly = folder.make("read-only.xlsx", user, group, 0444);
    const std::string own = folder.make("own.xlsx", user, group, 0640);

    const ChildResult lockedChild = openUnprivileged(locked);
    if (lockedChild.exitCode == 77)
        GTEST_SKIP() << "cannot switch to user nobody (65534)";
    EXPECT_EQ("Cannot open " + locked + ": no new file can be made in its folder " + folder.path("locked")
                  + " (Permission denied)",
              lockedChild.report);
    EXPECT_EQ("Cannot open " + readOnly + ": the file is read-only", openUnprivileged(readOnly).report);

    // A file of one's own in a writable folder is replaced and keeps its owner and its 0640 mode.
    EXPECT_EQ("replaced", openUnprivileged(own, true).report);
    EXPECT_EQ("rounded", readFile(own));
    EXPECT_EQ(user, statOf(own).st_uid);
    EXPECT_EQ(0640u, statOf(own).st_mode & 07777);
    ::chmod(folder.path("locked").c_str(), 0755);
}
