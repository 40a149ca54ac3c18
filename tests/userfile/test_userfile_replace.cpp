/*
 * Checks replacements that succeed: how new content may reach the temporary, which metadata moves
 * over to the new file, and where the keep callback runs. aclBytes builds a POSIX ACL in its
 * binary form for setxattr, and attribute reads an extended attribute back. replaceWith does a
 * whole open, write and commit. Each test then compares the saved file with what it was before.
 */
#include "tests/userfile/TestFolder.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

using namespace userfile;
using namespace userfile_test;

namespace {

// The kernel's binary form of a POSIX ACL, as system.posix_acl_* holds it.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xffffffffu;

// Lays the ACL out little-endian: a 4-byte version, then 8 bytes per entry for tag, permissions
// and id, so five entries give 4 + 5 × 8 = 44 bytes.
std::string aclBytes(std::initializer_list<AclEntry> entries)
{
    std::string bytes;
    const auto put = [&bytes](std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put(2, 4); // version
    for (const AclEntry& entry : entries) {
        put(entry.tag, 2);
        put(entry.permissions, 2);
        put(entry.id, 4);
    }
    return bytes;
}

// The value of an extended attribute, or "(none)".
std::string attribute(const std::string& path, const char* name)
{
    // A missing attribute and a value longer than 1024 bytes both come back as (none), because
    // getxattr returns -1 in both cases.
    char value[1024];
    const ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(size));
}

void replaceWith(const std::string& path, const std::string& content)
{
    UserFile file(path);
    Replacement replacement = file.beginReplacement();
    writeAll(replacement.descriptor(), content);
    replacement.commit();
}

} // namespace

TEST(UserFileReplace, NewContentArrivesThroughEveryKindOfWriter)
{
    // 3 << 20 = 3145728 x's after the 8-byte prefix, 3145736 bytes in all.
    const std::string rounded = "rounded " + std::string(3 << 20, 'x');
    const struct {
        const char* name;
        TemporaryKind kind;
        std::function<void(Replacement&, const TestFolder&)> write;
    } writers[] = {
        {"through the descriptor", TemporaryKind::Unnamed,
         [&](Replacement& r, const TestFolder&) { writeAll(r.descriptor(), rounded); }},
        // As a zip writer that opens its output with fopen(path, "wb") does.
        {"through the path, in this process", TemporaryKind::Unnamed,
         [&](Replacement& r, const TestFolder&) { std::ofstream(r.path(), std::ios::binary) << rounded; }},
        {"through the path, by another process", TemporaryKind::Named,
         [&](Replacement& r, const TestFolder&) {
             // A named temporary, because a separate process writes to it by path.
             runInChild([&] {
                 std::ofstream(r.path(), std::ios::binary) << rounded;
                 return std::string();
             });
         }},
        // As an office application that stores to its own file and renames that into place.
        {"replaced at the path by another process", TemporaryKind::Named,
         [&](Replacement& r, const TestFolder& folder) {
             // The child renames its own file over the temporary's path, and the commit then takes
             // whatever is at that path.
             runInChild([&] {
                 std::ofstream(folder.path("stored"), std::ios::binary) << rounded;
                 return std::string(::rename(folder.path("stored").c_str(), r.path().c_str()) == 0 ? "" : "failed");
             });
         }},
        {"copied from a finished file", TemporaryKind::Unnamed,
         [&](Replacement& r, const TestFolder&) {
             // The source folder is removed when this lambda returns, so copyFrom must be finished
             // with it by then.
             TestFolder elsewhere;
             r.copyFrom(elsewhere.write("finished.xlsx", rounded));
         }},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        TestFolder folder;
        const std::string book = folder.write("book.xlsx", "original", 0640);
        const ino_t before = statOf(book).st_ino;
        UserFile file(book);
        Replacement replacement = file.beginReplacement(writer.kind);
        EXPECT_EQ(writer.kind == TemporaryKind::Named, replacement.isNamed());
        writer.write(replacement, folder);
        replacement.commit();
        // EXPECT_TRUE on == keeps gtest from printing both 3 MiB strings when the check fails.
        EXPECT_TRUE(readFile(book) == rounded);
        // A different inode: the book was replaced by a new file, not rewritten.
        EXPECT_NE(before, statOf(book).st_ino);
        EXPECT_EQ(0640u, statOf(book).st_mode & 07777);
        EXPECT_EQ(std::vector<std::string>{"book.xlsx"}, folder.names());
    }
}

TEST(UserFileReplace, KeepsOwnerGroupModeExtendedAttributesAndAcl)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original", 0604);
    // Seven bytes starting with a NUL, so the value has to be copied by length, not as a C string.
    const std::string binary("\0\1\2 tag", 7);
    ASSERT_EQ(0, ::setxattr(book.c_str(), "user.origin", "mail", 4, 0)) << "user attributes not supported here";
    ASSERT_EQ(0, ::setxattr(book.c_str(), "user.binary", binary.data(), binary.size(), 0));
    const std::string acl = aclBytes(
        {{kUserObj, 6, kNoId}, {kUser, 4, 65534}, {kGroupObj, 4, kNoId}, {kMask, 6, kNoId}, {kOther, 0, kNoId}});
    // The ACL is optional; where the file system refuses it, the other checks still run.
    const bool hasAcl = ::setxattr(book.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    if (!hasAcl)
        std::cout << "ACLs are not supported in " << folder.path() << "; only the other attributes are checked\n";
    const bool root = ::geteuid() == 0;
    if (root) {
        // Under root the file is given to 65534, so keeping the owner means more than keeping the
        // running user.
        ASSERT_EQ(0, ::chown(book.c_str(), 65534, 65534));
    }
    const struct stat before = statOf(book);
    const std::string aclBefore = attribute(book, "system.posix_acl_access");

    replaceWith(book, "rounded");

    const struct stat after = statOf(book);
    EXPECT_EQ("rounded", readFile(book));
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(before.st_uid, after.st_uid);
    EXPECT_EQ(before.st_gid, after.st_gid);
    EXPECT_EQ(root ? 65534u : ::geteuid(), after.st_uid);
    EXPECT_EQ("mail", attribute(book, "user.origin"));
    EXPECT_EQ(binary, attribute(book, "user.binary"));
    // Compared even without ACL support, in which case both sides are (none).
    EXPECT_EQ(aclBefore, attribute(book, "system.posix_acl_access"));
    if (hasAcl) {
        EXPECT_NE("(none)", aclBefore);
    }
}

TEST(UserFileReplace, DropsAnAclTheFolderHandsDownWhenTheOriginalHasNone)
{
    TestFolder folder;
    const std::string shared = folder.path("shared");
    std::filesystem::create_directories(shared);
    const std::string inherited = aclBytes(
        {{kUserObj, 7, kNoId}, {kUser, 7, 65534}, {kGroupObj, 5, kNoId}, {kMask, 7, kNoId}, {kOther, 5, kNoId}});
    // A default ACL on the folder is handed down to files created in it, and that includes the
    // temporary.
    if (::setxattr(shared.c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "ACLs are not supported in " << folder.path();
    const std::string book = shared + "/book.xlsx";
    std::ofstream(book) << "original";
    ::removexattr(book.c_str(), "system.posix_acl_access");
    ASSERT_EQ(0, ::chmod(book.c_str(), 0640));
    ASSERT_EQ("(none)", attribute(book, "system.posix_acl_access"));

    replaceWith(book, "rounded");

    // The inherited ACL did not come over with the temporary, and the mode is the original's 0640.
    EXPECT_EQ("(none)", attribute(book, "system.posix_acl_access"));
    EXPECT_EQ(0640u, statOf(book).st_mode & 07777);
}

TEST(UserFileReplace, KeepStepRunsBetweenTheCheckAndTheRename)
{
    TestFolder folder;
    std::filesystem::create_directories(folder.path("kept"));
    const std::string book = folder.write("book.xlsx", "original");
    const std::string kept = folder.path("kept/book.xlsx");
    UserFile file(book);
    Replacement replacement = file.beginReplacement();
    writeAll(replacement.descriptor(), "rounded");
    bool keepRan = false;
    replacement.commit([&](const UserFile& original) {
        // During the callback the target still holds the old data: the check is done, but the
        // rename has not happened yet.
        EXPECT_EQ("original", readFile(original.target()));
        // Undo's way of keeping: a hard link to exactly the data that was read. The check
        // is behind it, so the second name does not count as a change.
        ASSERT_EQ(0, ::linkat(AT_FDCWD, original.readPath().c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW));
        keepRan = true;
    });
    EXPECT_TRUE(keepRan);
    EXPECT_EQ("rounded", readFile(book));
    EXPECT_EQ("original", readFile(kept));
    // Once the book is replaced, the kept link is the only name left for the old data.
    EXPECT_EQ(1u, statOf(kept).st_nlink);
}

TEST(UserFileReplace, AFailingKeepStepChangesNothing)
{
    TestFolder folder;
    const std::string book = folder.write("book.xlsx", "original");
    const struct stat before = statOf(book);
    UserFile file(book);
    Replacement replacement = file.beginReplacement(TemporaryKind::Named);
    writeAll(replacement.descriptor(), "rounded");
    struct NoRoom : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    // An exception of any type thrown by the callback comes out of commit unchanged.
    EXPECT_THROW(replacement.commit([](const UserFile&) { throw NoRoom("not enough space"); }), NoRoom);
    EXPECT_EQ("original", readFile(book));
    // The inode is unchanged and no named temporary is left, so the failing callback stopped the
    // rename and the temporary was removed.
    EXPECT_EQ(before.st_ino, statOf(book).st_ino);
    EXPECT_EQ(std::vector<std::string>{"book.xlsx"}, folder.names());
}
