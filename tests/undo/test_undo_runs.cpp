// Keeping originals as files are replaced, and putting them back: the run store on a real
// file system, with files replaced through userfile as every back end replaces them.
#include "tests/common/TemporaryFolder.h"
#include "undo/Checksum.h"
#include "undo/RunRecorder.h"
#include "undo/RunRestore.h"
#include "undo/RunStore.h"
#include "undo/UndoError.h"
#include "userfile/StepHook.h"
#include "userfile/UserFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace quill::undo {
namespace {

std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

nlink_t linksOf(const std::string& path)
{
    struct stat status { };
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_nlink;
}

// Replaces the file as a back end saves it: check, keep, rename; then tells the recorder.
void save(RunRecorder& recorder, const std::string& path, const std::string& content)
{
    const userfile::UserFile original(path);
    userfile::Replacement replacement = original.beginReplacement();
    ASSERT_EQ(::pwrite(replacement.descriptor(), content.data(), content.size(), 0),
              static_cast<ssize_t>(content.size()));
    try {
        replacement.commit(recorder.keepStep());
    } catch (...) {
        recorder.notSaved(path);
        throw;
    }
    recorder.saved(path);
}

class UndoRunsTest : public ::testing::Test {
protected:
    RunStore store(StoreLimits limits = {}) const { return RunStore(state.file("runs"), limits); }
    std::string file(const std::string& name, const std::string& content) const
    {
        const std::string path = files.file(name);
        writeFile(path, content);
        return path;
    }
    static RunDescription window() { return {"window", "Entire workbook", "3"}; }

    test::TemporaryFolder state;
    test::TemporaryFolder files;
};

TEST_F(UndoRunsTest, UndoPutsBackTheOriginalsOfTheLastRunAndThenTheRunBefore)
{
    const std::string a = file("a.xlsx", "original a"), b = file("b.xlsx", "original b");
    {
        RunRecorder first(store(), window());
        save(first, a, "rounded a");
    }
    {
        RunRecorder second(store(), {"command line", "Active sheet", "2.5"});
        save(second, a, "rounded a twice");
        save(second, b, "rounded b");
        // Kept as a second name of the original's data, not a copy.
        EXPECT_EQ(store().runs().back().copiedBytes(), 0u);
    }
    // The kept originals gave the users' files no second name.
    EXPECT_EQ(linksOf(a), 1u);
    EXPECT_EQ(linksOf(b), 1u);

    const std::optional<RunRecord> last = LastRunToUndo(store());
    ASSERT_TRUE(last);
    EXPECT_EQ(last->description.digits, "2.5");
    EXPECT_EQ(last->changed().size(), 2u);
    const UndoResult undone = UndoRun(store(), last->id);
    EXPECT_TRUE(undone.errors().empty());
    EXPECT_EQ(undone.restoredCount(), 2u);
    EXPECT_EQ(contentOf(a), "rounded a");
    EXPECT_EQ(contentOf(b), "original b");

    // The second undo takes the run before; then there is nothing left.
    const std::optional<RunRecord> before = LastRunToUndo(store());
    ASSERT_TRUE(before);
    EXPECT_NE(before->id, last->id);
    EXPECT_TRUE(UndoRun(store(), before->id).errors().empty());
    EXPECT_EQ(contentOf(a), "original a");
    EXPECT_FALSE(LastRunToUndo(store()));
    EXPECT_EQ(store().runs().size(), 2u); // undone runs stay listed
}

TEST_F(UndoRunsTest, AFileChangedSinceTheRunIsLeftAsItIsAndTheOthersAreRestored)
{
    const std::string a = file("a.xlsx", "original a"), b = file("b.xlsx", "original b");
    std::string id;
    {
        RunRecorder recorder(store(), window());
        save(recorder, a, "rounded a");
        save(recorder, b, "rounded b");
        id = recorder.runId();
    }
    writeFile(b, "edited by the user");
    const UndoResult undone = UndoRun(store(), id);
    ASSERT_EQ(undone.errors().size(), 1u);
    EXPECT_EQ(undone.errors()[0], "Cannot restore " + b + ": it was changed since the run; left as it is");
    EXPECT_EQ(contentOf(a), "original a");
    EXPECT_EQ(contentOf(b), "edited by the user");
    // Undoing the same run again finds a already restored and b still changed.
    const UndoResult again = UndoRun(store(), id);
    EXPECT_EQ(again.restoredCount(), 1u);
    EXPECT_EQ(again.errors().size(), 1u);
}

TEST_F(UndoRunsTest, AChecksumStartedBeforeTheOpenServesOnlyTheFileItWasTakenOf)
{
    const std::string a = file("a.xlsx", "original a"), b = file("b.xlsx", "original b");
    const std::string c = file("c.xlsx", "original c");
    const std::string other = file("other.xlsx", "another program's b");
    std::string id;
    {
        RunRecorder recorder(store(), window());
        recorder.prepare(a);
        recorder.prepare(b);
        recorder.prepare(files.file("missing.xlsx")); // nothing there: nothing happens
        recorder.prepare(state.path().string()); // a folder: the same
        // After its checksum started and before it is opened, another program puts its own b there.
        ASSERT_EQ(std::rename(other.c_str(), b.c_str()), 0);
        save(recorder, a, "rounded a");
        save(recorder, b, "rounded b");
        save(recorder, c, "rounded c"); // kept without a checksum started before
        recorder.prepare(c); // started and never used: the recorder waits for it
        id = recorder.runId();
    }
    // Undo checks each kept original against its recorded checksum before it puts it back.
    const UndoResult undone = UndoRun(store(), id);
    EXPECT_TRUE(undone.errors().empty()) << (undone.errors().empty() ? "" : undone.errors()[0]);
    EXPECT_EQ(undone.restoredCount(), 3u);
    EXPECT_EQ(contentOf(a), "original a");
    EXPECT_EQ(contentOf(b), "another program's b");
    EXPECT_EQ(contentOf(c), "original c");
}

// A run over a large folder opens every file: a checksum started for a file that is
// never saved must not keep the file open until the run ends.
TEST_F(UndoRunsTest, AChecksumNeverUsedDoesNotKeepItsFileOpen)
{
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i)
        paths.push_back(file("f" + std::to_string(i) + ".xlsx", "nothing changes in " + std::to_string(i)));
    RunRecorder recorder(store(), window());
    const auto before = openFiles();
    for (const std::string& path : paths)
        recorder.prepare(path);
    // The checksums of forty small files take a few milliseconds; give them seconds.
    for (int wait = 0; wait < 500 && openFiles() > before; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(openFiles(), before);
}

// Checksums started for files that are never saved are not all held to the end of a
// run: past the files a run can have under way at once, the oldest goes, and its
// file, should it be saved after all, is hashed when it is kept.
TEST_F(UndoRunsTest, AChecksumStartedLongBeforeIsLetGo)
{
    const std::string a = file("a.xlsx", "original a");
    struct stat before { };
    ASSERT_EQ(::stat(a.c_str(), &before), 0);
    std::string id;
    {
        RunRecorder recorder(store(), window());
        recorder.prepare(a);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // its checksum is taken
        // Rewritten in place to the same size and time: a checksum still held would be taken
        // for this content, and undo would refuse the kept original as changed.
        writeFile(a, "0riginal a");
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
        for (int i = 0; i < 300; ++i)
            recorder.prepare(file("f" + std::to_string(i) + ".xlsx", "nothing changes"));
        save(recorder, a, "rounded a");
        id = recorder.runId();
    }
    const UndoResult undone = UndoRun(store(), id);
    EXPECT_TRUE(undone.errors().empty()) << (undone.errors().empty() ? "" : undone.errors()[0]);
    EXPECT_EQ(contentOf(a), "0riginal a");
}

TEST_F(UndoRunsTest, TheOldestRunsGoBeyondTheLimitAndTheNewestStays)
{
    const std::string a = file("a.xlsx", "v0");
    std::vector<std::string> ids;
    for (int run = 1; run <= 4; ++run) {
        RunRecorder recorder(store({3}), window());
        save(recorder, a, "v" + std::to_string(run));
        ids.push_back(recorder.runId());
    }
    std::vector<std::string> kept;
    for (const RunRecord& run : store().runs())
        kept.push_back(run.id);
    EXPECT_EQ(kept, std::vector<std::string>(ids.begin() + 1, ids.end()));
    // yyyymmdd-hhmmss-n: runs in the same second are told apart by the counter.
    for (const std::string& id : ids)
        EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]{8}-[0-9]{6}-[0-9]+"))) << id;
}

TEST_F(UndoRunsTest, CopiesStayUnderTheBudgetAndAFileWithoutRoomFailsBeforeItChanges)
{
    const StoreLimits limits{20, 100, false};
    const std::string a = file("a.xlsx", std::string(60, 'a')), b = file("b.xlsx", std::string(60, 'b'));
    std::string first;
    {
        RunRecorder recorder(store(limits), window());
        save(recorder, a, "rounded a");
        first = recorder.runId();
    }
    EXPECT_EQ(store().runs().back().copiedBytes(), 60u);
    {
        // 60 + 60 passes the budget: the oldest run goes to make room.
        RunRecorder recorder(store(limits), window());
        save(recorder, b, "rounded b");
    }
    ASSERT_EQ(store().runs().size(), 1u);
    EXPECT_NE(store().runs()[0].id, first);

    const std::string big = file("big.xlsx", std::string(150, 'x'));
    RunRecorder recorder(store(limits), window());
    try {
        save(recorder, big, "rounded big");
        FAIL() << "a copy larger than the budget was kept";
    } catch (const UndoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot save " + big + ": cannot keep the original: not enough space; use --no-backup");
    }
    EXPECT_EQ(contentOf(big), std::string(150, 'x'));
}

TEST_F(UndoRunsTest, ASaveThatFailsAfterTheKeepTakesTheKeepBack)
{
    const std::string a = file("a.xlsx", "original a");
    RunRecorder recorder(store(), window());
    userfile::setStepHook([](userfile::Step step) { return step == userfile::Step::Rename ? EIO : 0; });
    EXPECT_THROW(save(recorder, a, "rounded a"), userfile::UserFileError);
    userfile::setStepHook({});
    EXPECT_EQ(contentOf(a), "original a");
    EXPECT_EQ(linksOf(a), 1u); // a file with a second name could not be rounded again
    ASSERT_EQ(store().runs().size(), 1u);
    EXPECT_TRUE(store().runs()[0].changed().empty());
    EXPECT_FALSE(LastRunToUndo(store()));
}

TEST_F(UndoRunsTest, ARunKilledBetweenKeepAndRenameIsRepairedByTheNextOne)
{
    const std::string a = file("a.xlsx", "original a");
    {
        // The keep ran, and the process went before the rename or any word of it.
        RunRecorder recorder(store(), window());
        const userfile::UserFile original(a);
        recorder.keep(original);
    }
    EXPECT_EQ(linksOf(a), 2u);
    {
        RunRecorder next(store(), window());
        save(next, a, "rounded a");
    }
    EXPECT_EQ(linksOf(a), 1u);
    const std::vector<RunRecord> runs = store().runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].changed().empty());
    EXPECT_EQ(runs[1].changed().size(), 1u);
}

TEST_F(UndoRunsTest, UndoWaitsForNoRunAndTwoRunsAtOnceEachGetTheirOwn)
{
    const std::string a = file("a.xlsx", "original a"), b = file("b.xlsx", "original b");
    RunRecorder one(store(), window());
    RunRecorder two(store(), window());
    save(one, a, "rounded a");
    save(two, b, "rounded b");
    EXPECT_NE(one.runId(), two.runId());
    try {
        UndoRun(store(), one.runId());
        FAIL() << "undo ran while runs were writing";
    } catch (const UndoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot undo now: a run is still changing files. Try again when it has finished.");
    }
    EXPECT_EQ(contentOf(a), "rounded a");
}

TEST_F(UndoRunsTest, PathsOfAnyCharactersComeBackAsTheyWere)
{
    const std::string odd = file("tab\there\nline\\back.xlsx", "original");
    std::string id;
    {
        RunRecorder recorder(store(), window());
        save(recorder, odd, "rounded");
        id = recorder.runId();
    }
    const std::vector<RunRecord> runs = store().runs();
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].files.size(), 1u);
    EXPECT_EQ(runs[0].files[0].path, odd);
    EXPECT_TRUE(UndoRun(store(), id).errors().empty());
    EXPECT_EQ(contentOf(odd), "original");
}

// Runs kept by earlier versions name their files by these same digests.
TEST(UndoChecksum, IsTheStandardSha256InLowerCaseHex)
{
    test::TemporaryFolder folder;
    const std::string empty = folder.file("empty");
    const std::string abc = folder.file("abc");
    const std::string large = folder.file("large");
    writeFile(empty, "");
    writeFile(abc, "abc");
    std::string bytes;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        bytes += static_cast<char>(i * 7 % 251);
    writeFile(large, bytes);
    EXPECT_EQ(Sha256OfFile(empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256OfFile(abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Read in several pieces: the same digest as the system's own tool gives.
    FILE* tool = ::popen(("sha256sum '" + large + "'").c_str(), "r");
    ASSERT_NE(tool, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, tool), nullptr);
    ::pclose(tool);
    EXPECT_EQ(Sha256OfFile(large), std::string(line, 64));
    EXPECT_THROW(Sha256OfFile(folder.file("missing")), UndoError);
}

TEST_F(UndoRunsTest, AnUnknownRunIsRefused)
{
    EXPECT_THROW(UndoRun(store(), "20260101-000000-1"), UndoError);
    EXPECT_FALSE(LastRunToUndo(store()));
}

} // namespace
} // namespace quill::undo
