/*
 * Checks what opening a UserFile accepts, refuses and resolves. Opening follows symbolic links and
 * reports the canonical path, name and inode of the target. A replacement lands on that target
 * while the links stay links. Opening for writing refuses missing, hard-linked, read-only and
 * non-regular files before anything changes. Access::Read takes the linked and read-only files and
 * refuses only when a replacement begins. openFailure turns a constructor exception into its
 * message so the whole refusal text can be compared.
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

std::string openFailure(const std::string& path)
{
    // The UserFile is destroyed at once; only whether construction throws matters.
    try {
        UserFile file(path);
    } catch (const UserFileError& error) {
        return error.what();
    }
    return "opened";
}

} // namespace

TEST(UserFileOpen, FollowsSymbolicLinksToTheirTarget)
{
    TestFolder folder;
    std::filesystem::create_directories(folder.path("books"));
    std::filesystem::create_directories(folder.path("links"));
    const std::string target = folder.write("books/book.xlsx", "original");
    ASSERT_EQ(0, ::symlink(target.c_str(), folder.path("links/absolute.xlsx").c_str()));
    // Relative, so it resolves against the links folder to ../books/book.xlsx.
    ASSERT_EQ(0, ::symlink("../books/book.xlsx", folder.path("links/relative.xlsx").c_str()));
    // A link to a link, two hops away from the file.
    ASSERT_EQ(0, ::symlink("relative.xlsx", folder.path("links/chain.xlsx").c_str()));

    // canonical resolves every link, including any in the temporary folder's own path, so target()
    // is compared with a fully resolved path.
    const std::string canonical = std::filesystem::canonical(target).string();
    for (const char* link : {"links/absolute.xlsx", "links/relative.xlsx", "links/chain.xlsx"}) {
        SCOPED_TRACE(link);
        UserFile file(folder.path(link));
        // path() keeps the name the file was opened by, while target(), name() and the inode come
        // from the file at the end of the chain.
        EXPECT_EQ(folder.path(link), file.path());
        EXPECT_EQ(canonical, file.target());
        EXPECT_EQ("book.xlsx", file.name());
        EXPECT_EQ(statOf(target).st_ino, file.identity().inode);
    }
}

TEST(UserFileOpen, ReplacingThroughALinkChainReplacesTheTargetAndKeepsTheLinks)
{
    TestFolder folder;
    std::filesystem::create_directories(folder.path("books"));
    const std::string target = folder.write("books/book.xlsx", "original");
    ASSERT_EQ(0, ::symlink("books/book.xlsx", folder.path("first.xlsx").c_str()));
    ASSERT_EQ(0, ::symlink("first.xlsx", folder.path("second.xlsx").c_str()));

    UserFile file(folder.path("second.xlsx"));
    Replacement replacement = file.beginReplacement();
    writeAll(replacement.descriptor(), "rounded");
    replacement.commit();

    // The new content is at the target itself, which is still a regular file and not a link.
    EXPECT_EQ("rounded", readFile(target));
    EXPECT_TRUE(S_ISREG(lstatOf(target).st_mode));
    EXPECT_TRUE(S_ISLNK(lstatOf(folder.path("first.xlsx")).st_mode));
    EXPECT_TRUE(S_ISLNK(lstatOf(folder.path("second.xlsx")).st_mode));
    // The second link still points at the first by its relative name.
    EXPECT_EQ("first.xlsx", std::filesystem::read_symlink(folder.path("second.xlsx")).string());
    EXPECT_EQ((std::vector<std::string>{"books", "first.xlsx", "second.xlsx"}), folder.names());
    // No temporary is left beside the target after the commit.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path("books")))
        EXPECT_EQ("book.xlsx", entry.path().filename().string()) << "nothing left beside the target";
}

TEST(UserFileOpen, RefusesWhatItMayNotReplaceBeforeAnyWork)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    // With a second name, both book.xlsx and other name.xlsx are refused below.
    ASSERT_EQ(0, ::link(book.c_str(), folder.path("other name.xlsx").c_str()));
    folder.write("read-only.xlsx", "original", 0444);
    ASSERT_EQ(0, ::symlink("gone.xlsx", folder.path("dangling.xlsx").c_str()));
    ASSERT_EQ(0, ::mkfifo(folder.path("pipe.xlsx").c_str(), 0644));
    std::filesystem::create_directories(folder.path("folder.xlsx"));

    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.xlsx", "no such file"},
        {"missing/book.xlsx", "no such file"},
        {"dangling.xlsx", "no such file (a symbolic link to a file that does not exist)"},
        {"book.xlsx", "has other names (hard links); rounding it would split them"},
        {"other name.xlsx", "has other names (hard links); rounding it would split them"},
        // Also when root runs this: the user marked it read-only.
        {"read-only.xlsx", "the file is read-only"},
        {"pipe.xlsx", "is not a regular file"},
        {"folder.xlsx", "is a folder"},
    };
    for (const auto& refused : cases) {
        const std::string path = folder.path(refused.name);
        EXPECT_EQ("Cannot open " + path + ": " + refused.reason, openFailure(path));
    }
    // An empty path is reported as a missing file.
    EXPECT_EQ("Cannot open : no such file", openFailure(""));
    EXPECT_EQ("original", readFile(book));
    // The refusals did no work: the content and the link count of two are unchanged.
    EXPECT_EQ(2u, statOf(book).st_nlink);
}

TEST(UserFileOpen, ForReadingOnlyTakesWhatItCouldNotReplaceAndRefusesToSave)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    ASSERT_EQ(0, ::link(book.c_str(), folder.path("other name.xlsx").c_str()));
    const std::string readOnly = folder.write("read-only.xlsx", "kept", 0444);
    for (const std::string& path : {book, readOnly}) {
        // Access::Read opens both the hard-linked book and the read-only file that the default
        // access refuses.
        const userfile::UserFile file(path, userfile::Access::Read);
        try {
            file.beginReplacement();
            ADD_FAILURE() << "a file opened for reading was replaced: " << path;
        } catch (const userfile::UserFileError& error) {
            // beginReplacement refuses with this message, and the files and the hard link stay as
            // they were.
            EXPECT_EQ("Cannot save " + path + ": it was opened for reading only", std::string(error.what()));
        }
    }
    EXPECT_EQ("kept", readFile(readOnly));
    EXPECT_EQ(2u, statOf(book).st_nlink);
}
