#include "tests/userfile/TestFolder.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace userfile;
using namespace userfile_test;

// Another user's file in a folder this user may write: run as the unprivileged user
// "nobody" in a shared folder (mode 1777), the way a user meets it.
TEST(UserFileOtherUser, FilesAnUnprivilegedUserMayNotReplaceAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make files of other users and to run the check as user nobody (65534)";
    TestFolder folder;
    ASSERT_EQ(0, ::chmod(folder.path().c_str(), 01777));
    const auto make = [&](const std::string& name, uid_t owner, gid_t group, mode_t mode) {
        const std::string path = folder.write(name, "original", mode);
        if (::chown(path.c_str(), owner, group) != 0)
            throw std::runtime_error("chown failed");
        return path;
    };
    std::filesystem::create_directories(folder.path("locked"));
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {make("roots.xlsx", 0, 0, 0644), "this user may not change it (permission denied)"},
        {make("roots but writable.xlsx", 0, 0, 0666),
         "it belongs to another user, and a replacement could not keep its owner"},
        {make("foreign group.xlsx", 65534, 0, 0664),
         "it belongs to a group this user is not in, and a replacement could not keep its group"},
        {make("locked/own.xlsx", 65534, 65534, 0644),
         "no new file can be made in its folder " + folder.path("locked") + " (Permission denied)"},
        {make("read-only own.xlsx", 65534, 65534, 0444), "the file is read-only"},
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.path);
        const ChildResult child = runInChild(
            [&] {
                UserFile file(refused.path);
                return std::string("opened");
            },
            true);
        if (child.exitCode == 77)
            GTEST_SKIP() << "cannot switch to user nobody (65534)";
        EXPECT_EQ("Cannot open " + refused.path + ": " + refused.reason, child.report);
        EXPECT_EQ("original", readFile(refused.path));
    }

    // The same user may replace a file of its own beside them.
    const std::string own = make("own.xlsx", 65534, 65534, 0640);
    const ChildResult child = runInChild(
        [&] {
            UserFile file(own);
            Replacement replacement = file.beginReplacement();
            writeAll(replacement.descriptor(), "rounded");
            replacement.commit();
            return std::string("replaced");
        },
        true);
    EXPECT_EQ("replaced", child.report);
    EXPECT_EQ("rounded", readFile(own));
    EXPECT_EQ(65534u, statOf(own).st_uid);
    EXPECT_EQ(0640u, statOf(own).st_mode & 07777);
}
