/*
 * Tests what saving a workbook over a user's file leaves on disk. They cover another program
 * changing the file mid-save, a later save after the file was swapped, symbolic links, files that
 * cannot be replaced as they are, kept mode, owner and attributes, and a process killed at any
 * step. The tests step into the save through the global step hook, directly or through StepAction,
 * which installs a hook for one step and clears it when it goes out of scope. A save reports a
 * check step before its name and rename steps, and a refused or killed save must leave no stray
 * file behind. Cases that need a kill or another user run the save in a child process, so neither
 * reaches the test runner.
 */
#include "tests/common/ChildProcess.h"
#include "tests/xlsx/Fixtures.h"
#include "userfile/StepHook.h"
#include "userfile/TemporaryFiles.h"
#include "userfile/UserFile.h"
#include "xlsx/Workbook.h"
#include "xlsx/internal/WorkbookImpl.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using xlsx::Workbook;
using xlsx::WorkbookError;
namespace fs = std::filesystem;

namespace {

// The reason a refused save gives after "Cannot save <path>: ". Every race below expects exactly
// this suffix, whatever the other program did.
const std::string kChanged = "changed by another program while it was being rounded; left as it is";

// Reads the file as raw bytes, so a comparison catches any change to the file, not only a changed
// cell.
std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Sorted entry names, so a test can compare the whole folder with one exact vector and notice any
// temporary a save left behind.
std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Opens the file afresh and reads A1, so the result shows what is on disk rather than what a book
// in memory holds.
std::string firstCell(const std::string& path) { return Workbook::open(path)->worksheet(0).cellText(1, 1); }

// Opens the book, changes A1 to 7 and saves; the report is "saved" or the message.
std::string roundA1(const std::string& path, const userfile::KeepStep& keep = {})
{
    // Only a WorkbookError becomes the returned text, whether it comes from the open or the save.
    // Any other exception still propagates out of this helper.
    try {
        auto book = Workbook::open(path);
        book->worksheet(0).setCellValue(1, 1, "7");
        book->save(keep);
        return "saved";
    } catch (const WorkbookError& error) {
        return error.what();
    }
}

// Runs `action` when the save reaches `step`.
class StepAction {
public:
    // The hook returns 0 for every step, the watched one included, so the save carries on after
    // `action` runs. The step is captured by value and the action is moved into the hook.
    StepAction(userfile::Step step, std::function<void()> action)
    {
        userfile::setStepHook([step, action = std::move(action)](userfile::Step now) {
            if (now == step)
                action();
            return 0;
        });
    }
    // Clearing the hook here keeps the action from firing in later saves, in this test or in later
    // ones.
    ~StepAction() { userfile::setStepHook({}); }
    // Copying is deleted: a copy's destructor would clear the hook while the original still
    // expects it to be installed.
    StepAction(const StepAction&) = delete;
    StepAction& operator=(const StepAction&) = delete;
};

} // namespace

TEST(WorkbookUserFile, AFileReplacedChangedOrDeletedDuringTheSaveIsLeftAsTheOtherProgramLeftIt)
{
    fixtures::TempDir dir;
    const std::string path = dir.file("book.xlsx");
    const std::string other = fixtures::writeNumberGrid(dir.file("other.xlsx"), 1, 1);
    const std::string otherBytes = fileBytes(other);
    // Each case pairs what the other program does when the save reaches its check with the bytes
    // that must then be at the path, if any.
    const struct {
        const char* what;
        std::function<void()> act;
        std::function<std::optional<std::string>(const std::string&)> left; // nullopt: no file
    } cases[] = {
        {"replaced", [&] { fs::copy_file(other, path + ".new"), fs::rename(path + ".new", path); },
         [&](const std::string&) { return std::optional(otherBytes); }},
        {"deleted", [&] { fs::remove(path); }, [](const std::string&) { return std::optional<std::string>(); }},
        {"changed in place", [&] { std::ofstream(path, std::ios::app) << "!"; },
         [](const std::string& original) { return std::optional(original + "!"); }},
    };
    // Each pass writes a fresh 2x2 book, because the previous pass left the path swapped, grown or
    // gone.
    for (const auto& c : cases) {
        fixtures::writeNumberGrid(path, 2, 2);
        const std::string original = fileBytes(path);
        std::string result;
        {
            // The action fires at the check, before the name and rename steps. The inner block
            // removes the hook before the file is inspected.
            const StepAction race(userfile::Step::Check, c.act);
            result = roundA1(path);
        }
        // All three cases must be refused with the same message, whether the file was swapped,
        // removed or appended to.
        EXPECT_EQ(result, "Cannot save " + path + ": " + kChanged) << c.what;
        // A value from `left` gives the exact bytes expected. nullopt means the path must still be
        // gone, so the save did not recreate it.
        if (const auto left = c.left(original))
            EXPECT_EQ(fileBytes(path), *left) << c.what;
        else
            EXPECT_FALSE(fs::exists(path)) << c.what;
        // Only the fixtures may remain: the book, where it still exists, and other.xlsx. Anything
        // the refused save wrote must be gone.
        EXPECT_EQ(namesIn(dir.path()),
                  (fs::exists(path) ? std::vector<std::string>{"book.xlsx", "other.xlsx"}
                                    : std::vector<std::string>{"other.xlsx"}))
            << c.what;
    }
}

TEST(WorkbookUserFile, AFileReplacedAfterASaveIsNotTakenForTheOneSaved)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("book.xlsx"), 2, 2);
    const std::string other = fixtures::writeNumberGrid(dir.file("other.xlsx"), 1, 1);
    const std::string otherBytes = fileBytes(other);
    auto book = Workbook::open(path);
    book->worksheet(0).setCellValue(1, 1, "7");
    book->save();
    // Another program puts its own file at the path before anything is read again.
    fs::copy_file(other, path + ".new");
    fs::rename(path + ".new", path);
    // This edit comes after the outside swap. A1 still reads 7 from the book's own state, not from
    // the 1x1 file now at the path.
    book->worksheet(0).setCellValue(2, 2, "8");
    EXPECT_EQ(book->worksheet(0).cellText(1, 1), "7"); // what this book saved, read back
    // The second save must notice that the path no longer holds what its first save produced, and
    // refuse instead of taking its own earlier result as the original.
    try {
        book->save();
        ADD_FAILURE() << "saved over another program's file";
    } catch (const WorkbookError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot save " + path + ": " + kChanged);
    }
    // The other program's file is untouched, byte for byte.
    EXPECT_EQ(fileBytes(path), otherBytes);
}

TEST(WorkbookUserFile, ASymbolicLinkStaysALinkAndTheFileItLeadsToIsRounded)
{
    fixtures::TempDir dir;
    fs::create_directory(dir.file("real"));
    const std::string target = fixtures::writeNumberGrid(dir.file("real/book.xlsx"), 2, 2);
    const std::string link = dir.file("link.xlsx");
    // The link's target is relative, resolved from the link's own folder, so read_symlink below
    // must return this exact text.
    fs::create_symlink("real/book.xlsx", link);

    // The save goes through the link: the link stays a link with the same text, and the new book
    // lands in real/ with no other name left there.
    EXPECT_EQ(roundA1(link), "saved");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/book.xlsx");
    EXPECT_EQ(firstCell(target), "7");
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{"book.xlsx"});
}

TEST(WorkbookUserFile, FilesThatCannotBeReplacedSafelyAreRefusedBeforeAnyWork)
{
    fixtures::TempDir dir;
    const std::string linked = fixtures::writeNumberGrid(dir.file("linked.xlsx"), 1, 1);
    // A second name for the same file means the book has other names. The open is refused with the
    // reason the message gives.
    fs::create_hard_link(linked, dir.file("second-name.xlsx"));
    EXPECT_EQ(roundA1(linked),
              "Cannot open " + linked + ": has other names (hard links); rounding it would split them");

    const std::string readOnly = fixtures::writeNumberGrid(dir.file("read-only.xlsx"), 1, 1);
    ::chmod(readOnly.c_str(), 0444);
    // The bytes are taken after the chmod, so the comparison shows that the refused attempt wrote
    // nothing.
    const std::string before = fileBytes(readOnly);
    // The message begins "Cannot open", so the refusal comes from Workbook::open, before any edit
    // or save.
    EXPECT_EQ(roundA1(readOnly), "Cannot open " + readOnly + ": the file is read-only");
    EXPECT_EQ(fileBytes(readOnly), before);
}

TEST(WorkbookUserFile, AnotherUsersFileIsRefusedInAFolderThisUserMayWrite)
{
    // Giving a file to another owner and switching to user nobody both need effective uid 0, so
    // other users skip this test.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to make another user's file and to run the save as user nobody (65534)";
    fixtures::TempDir dir;
    ::chmod(dir.path().c_str(), 01777);
    // The folder has mode 01777, writable by all with the sticky bit, so nobody may create files
    // beside the books. The refusals below therefore come from each file's owner and mode, not
    // from the folder.
    const std::string writable = fixtures::writeNumberGrid(dir.file("writable-by-all.xlsx"), 1, 1);
    ::chmod(writable.c_str(), 0666);
    const std::string owners = fixtures::writeNumberGrid(dir.file("owners-only.xlsx"), 1, 1);
    ::chmod(owners.c_str(), 0644);
    // With asNobody set, runInChild runs the lambda in a child process as user 65534. The lambda's
    // returned string comes back as `report`.
    fixtures::ChildOptions nobody;
    nobody.asNobody = true;

    const auto first = fixtures::runInChild([&] { return roundA1(writable); }, nobody);
    // The assertion's message reads exit code 77 as the child failing to become nobody. The test
    // stops there, since the reports would then mean nothing.
    ASSERT_NE(first.exitCode, 77) << "cannot become user nobody";
    // The 0666 file is root's but writable by nobody. The message says a replacement could not
    // keep its owner, so the open is refused.
    EXPECT_EQ(first.report,
              "Cannot open " + writable + ": it belongs to another user, and a replacement could not keep its owner");
    const auto second = fixtures::runInChild([&] { return roundA1(owners); }, nobody);
    // The 0644 file is root's, so nobody has no write permission on it at all.
    EXPECT_EQ(second.report, "Cannot open " + owners + ": this user may not change it (permission denied)");
    // Both files keep the owner-write bit, so neither refusal changed their modes.
    for (const auto& path : {writable, owners})
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::owner_write, fs::perms::owner_write);
    // No file from either child is left in the shared folder.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"owners-only.xlsx", "writable-by-all.xlsx"}));
}

TEST(WorkbookUserFile, TheReplacementKeepsModeOwnerGroupAndExtendedAttributes)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("book.xlsx"), 2, 2);
    ::chmod(path.c_str(), 0640);
    // As root, the file is given to uid and gid 65534, so the save must carry a foreign owner
    // over. Otherwise the owner and group are the test user's own.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const std::string note = "kept";
    // The attribute check below runs only if setting the attribute succeeded here.
    const bool xattrs = ::setxattr(path.c_str(), "user.quillmere.note", note.data(), note.size(), 0) == 0;

    EXPECT_EQ(roundA1(path), "saved");
    struct stat status { };
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // Only the permission bits (mask 07777) are compared, because st_mode also holds the file-type
    // bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, root ? 65534u : ::geteuid());
    EXPECT_EQ(status.st_gid, root ? 65534u : ::getegid());
    if (xattrs) {
        char value[16] = {};
        // getxattr returns the value's length, 4 for "kept". The zeroed buffer gives the value a
        // terminator for the string comparison.
        EXPECT_EQ(::getxattr(path.c_str(), "user.quillmere.note", value, sizeof value), 4);
        EXPECT_EQ(std::string(value), note);
    }
    EXPECT_EQ(firstCell(path), "7");
}

TEST(WorkbookUserFile, TheKeepStepSeesTheCheckedOriginalAndItsFailureChangesNothing)
{
    fixtures::TempDir dir;
    const std::string path = fixtures::writeNumberGrid(dir.file("book.xlsx"), 2, 2);
    const std::string original = fileBytes(path);
    fs::create_directory(dir.file("kept"));
    std::vector<std::string> steps;
    // Records the name of each step the save reports, so their order can be checked afterwards.
    userfile::setStepHook([&](userfile::Step step) {
        steps.emplace_back(userfile::stepName(step));
        return 0;
    });
    // A hard link to the original, as an undo keeps it: it must not trip the check.
    const auto keep = [&](const userfile::UserFile& file) {
        steps.emplace_back("keep step");
        // The callback gets the checked original through file.target(). The hard link keeps the
        // pre-save bytes under kept/.
        fs::create_hard_link(file.target(), dir.file("kept/book.xlsx"));
    };
    EXPECT_EQ(roundA1(path, keep), "saved");
    userfile::setStepHook({});
    // Steps before the check are not compared. From the check on, the keep callback runs after the
    // keep step and before name and rename.
    const auto check = std::find(steps.begin(), steps.end(), "check");
    ASSERT_NE(check, steps.end());
    EXPECT_EQ(std::vector<std::string>(check, steps.end()),
              (std::vector<std::string>{"check", "keep", "keep step", "name", "rename", "sync folder"}));
    // kept/book.xlsx still holds the original bytes, so the rename replaced the path's entry and
    // left the old file alive under its second name.
    EXPECT_EQ(fileBytes(dir.file("kept/book.xlsx")), original);
    EXPECT_EQ(firstCell(path), "7");

    // Second half: a keep callback that throws must leave the file and the folder as they were.
    const std::string now = fileBytes(path);
    auto book = Workbook::open(path);
    book->worksheet(0).setCellValue(1, 1, "8");
    // The runtime_error from the callback propagates out of save as it is.
    EXPECT_THROW(book->save([](const userfile::UserFile&) { throw std::runtime_error("no room for undo"); }),
                 std::runtime_error);
    EXPECT_EQ(fileBytes(path), now);
    // Only the book and the kept folder remain: no file is left from the failed save.
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"book.xlsx", "kept"}));
}

TEST(WorkbookUserFile, AKilledSaveLeavesTheFileWholeAndNothingALaterRunTripsOn)
{
    fixtures::TempDir dir;
    const std::string path = dir.file("book.xlsx");
    const std::string original = fixtures::writeNumberGrid(dir.file("original.xlsx"), 2, 2);
    // The name of the package's first entry. The save's fault hook reports it as a step while the
    // package is written.
    const std::string firstPart = fixtures::rawEntries(original).front().first;
    // A kill point is a package step name or, when that name is empty, a file step. Both package
    // points leave fileStep at its default, and every file point sets one.
    struct Point {
        std::string packageStep;
        userfile::Step fileStep = userfile::Step::CreateUnnamed;
    };
    // The points run from writing the first part and closing the package, through each file step,
    // up to syncing the folder.
    const std::vector<Point> points = {{firstPart},
                                       {"close"},
                                       {{}, userfile::Step::Sync},
                                       {{}, userfile::Step::Check},
                                       {{}, userfile::Step::Name},
                                       {{}, userfile::Step::Rename},
                                       {{}, userfile::Step::SyncFolder}};
    for (const auto& point : points) {
        const std::string where
            = point.packageStep.empty() ? std::string(userfile::stepName(point.fileStep)) : point.packageStep;
        // Each point starts from a fresh copy of the 2x2 original, because an earlier kill may
        // have left the new book in place.
        fs::copy_file(original, path, fs::copy_options::overwrite_existing);
        // The save runs in a child process that sends itself SIGKILL at the chosen point, so none
        // of the save's own cleanup runs.
        const auto child = fixtures::runInChild([&] {
            if (point.packageStep.empty()) {
                userfile::setStepHook([&](userfile::Step step) {
                    if (step == point.fileStep)
                        ::raise(SIGKILL);
                    return 0;
                });
            } else {
                xlsx::setSaveFaultHook([&](std::string_view step) {
                    if (step == point.packageStep)
                        ::raise(SIGKILL);
                });
            }
            return roundA1(path);
        });
        // The child must die by SIGKILL. Any other outcome means the point was never reached.
        EXPECT_EQ(child.signal, SIGKILL) << where << ": " << child.report;
        // What a walk finds: the workbook, and at most a temporary whose name it skips.
        for (const auto& name : namesIn(dir.path()))
            EXPECT_TRUE(name == "book.xlsx" || name == "original.xlsx" || userfile::isOwnTemporaryName(name))
                << where << ": " << name;
        // The next run (a process of its own) finds the file whole, old or new, and clears
        // what was left.
        const std::string cell = fixtures::runInChild([&] { return firstCell(path); }).report;
        // firstCell(original) reads the untouched copy, which gives the old A1 text to compare
        // with.
        EXPECT_TRUE(cell == "7" || cell == firstCell(original)) << where << ": " << cell;
        // The exact listing: any temporary allowed above must be gone once the next process has
        // opened the book.
        EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"book.xlsx", "original.xlsx"})) << where;
    }
}
