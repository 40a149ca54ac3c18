/*
 * Manages the folder of kept runs, where each run has a subfolder named by its id that holds a
 * manifest and its kept originals, and runs() reads them back sorted oldest first. A recording run
 * holds a shared lock on the store's .lock file, while undo needs it exclusively and fails instead
 * of waiting. Each run's manifest is held with an exclusive flock while it is written, and
 * removeRun and repairInterrupted try that lock without waiting, so they skip runs still in
 * progress. Old runs are pruned by count when a run is made, and by copied bytes when
 * makeRoomForCopy is asked for room.
 */
#include "undo/RunStore.h"

#include "undo/UndoError.h"
#include "undo/internal/Manifest.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace quill::undo {

namespace {

namespace fs = std::filesystem;

std::string systemText(int error) { return std::strerror(error); }

// Dashes must sit at index 8 and 15, and every other character must be a digit; the trailing
// counter may have any number of digits.
bool isRunId(const std::string& name)
{
    // yyyymmdd-hhmmss-n
    if (name.size() < 17 || name[8] != '-' || name[15] != '-')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != 8 && i != 15 && (name[i] < '0' || name[i] > '9'))
            return false;
    return true;
}

// The counter starts at index 16, just after the second dash.
long long idCounter(const std::string& id) { return std::atoll(id.c_str() + 16); }

std::string timeStamp(std::int64_t ms)
{
    // Milliseconds are cut to whole seconds, so runs started within the same second share a stamp
    // and differ only by counter.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    return std::string(text, std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local));
}

int flockRetrying(int fd, int operation)
{
    int result = 0;
    // A wait interrupted by a signal is retried; any other failure is returned with errno set.
    do
        result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// The run's manifest, locked for this caller alone; closed when no one else writes it.
userfile::Descriptor lockRunAlone(const std::string& runFolder)
{
    userfile::Descriptor manifest(
        ::open((runFolder + "/" + kManifestName).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    // LOCK_NB makes a manifest still locked by its writer give an empty descriptor at once; so
    // does one that cannot be opened.
    if (manifest && flockRetrying(manifest.get(), LOCK_EX | LOCK_NB) != 0)
        manifest.reset();
    return manifest;
}

// A half-made run's folder, after a failure that is reported instead.
void removeQuietly(const std::string& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

} // namespace

RunStore::RunStore(std::string folder, StoreLimits limits)
    : m_folder(std::move(folder))
    , m_limits(limits)
{
}

std::string RunStore::DefaultFolder()
{
    // XDG_STATE_HOME counts only when absolute; otherwise HOME is used, then the password entry,
    // then the root folder.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) {
            const struct passwd* user = ::getpwuid(::getuid());
            home = user ? user->pw_dir : "/";
        }
        base = std::string(home) + "/.local/state";
    }
    return base + "/Quillmere/runs";
}

void RunStore::ensureFolder() const
{
    std::error_code error;
    fs::create_directories(m_folder, error);
    // create_directories reports no error for a path that already exists, so is_directory catches
    // a plain file standing in its place.
    if (error || !fs::is_directory(m_folder))
        throw UndoError("cannot make the folder of kept originals " + m_folder + " ("
                        + (error ? error.message() : std::string("not a folder")) + ")");
    // The originals are the user's data: others have no business in them.
    ::chmod(m_folder.c_str(), S_IRWXU);
}

std::vector<RunRecord> RunStore::runs() const
{
    std::vector<RunRecord> found;
    std::error_code error;
    // A folder that cannot be listed, or fails partway, yields the runs read so far, possibly
    // none.
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!isRunId(name))
            continue;
        std::optional<RunRecord> run = ReadRunRecord(it->path().string());
        // A folder whose manifest has no readable header, or names another id, is skipped.
        if (run && run->id == name)
            found.push_back(std::move(*run));
    }
    // Ordered by start time, then by the stamp part of the id, then by counter as a number, so
    // counter 10 sorts after 9, which plain string order would reverse.
    std::sort(found.begin(), found.end(), [](const RunRecord& a, const RunRecord& b) {
        if (a.startedMs != b.startedMs)
            return a.startedMs < b.startedMs;
        if (a.id.compare(0, 15, b.id, 0, 15) != 0)
            return a.id < b.id;
        return idCounter(a.id) < idCounter(b.id);
    });
    return found;
}

userfile::Descriptor RunStore::lockForRun() const
{
    ensureFolder();
    userfile::Descriptor lock(::open((m_folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Shared and waiting: many runs may record at once, but each waits while an undo holds the
    // lock.
    if (!lock || flockRetrying(lock.get(), LOCK_SH) != 0)
        throw UndoError("cannot lock the folder of kept originals " + m_folder + " (" + systemText(errno) + ")");
    return lock;
}

userfile::Descriptor RunStore::lockForUndo() const
{
    ensureFolder();
    userfile::Descriptor lock(::open((m_folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock)
        throw UndoError("Cannot lock the folder of kept originals " + m_folder + " (" + systemText(errno) + ").");
    // Exclusive without waiting: any run holding the shared lock makes undo fail at once.
    if (flockRetrying(lock.get(), LOCK_EX | LOCK_NB) != 0)
        throw UndoError("Cannot undo now: a run is still changing files. Try again when it has finished.");
    return lock;
}

OpenRun RunStore::createRun(const RunDescription& description) const
{
    ensureFolder();
    const std::int64_t started = NowMs();
    std::string building = m_folder + "/.new-XXXXXX";
    if (!::mkdtemp(building.data()))
        throw UndoError("cannot make a run's folder in " + m_folder + " (" + systemText(errno) + ")");
    OpenRun run;
    run.manifest.reset(
        ::open((building + "/" + kManifestName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600));
    // The manifest is locked as soon as it exists and stays locked while run.manifest is open, so
    // other processes' repair and pruning skip this run.
    if (!run.manifest || flockRetrying(run.manifest.get(), LOCK_EX) != 0) {
        const int error = errno;
        removeQuietly(building);
        throw UndoError("cannot make a run's manifest in " + m_folder + " (" + systemText(error) + ")");
    }
    // Made whole under a hidden name, then named: every run seen under its id has its manifest.
    const std::string stamp = timeStamp(started);
    try {
        // Each try rewrites the header with the id tried, since runs() drops a folder whose
        // manifest names another id. rename fails with EEXIST or ENOTEMPTY when the id is taken;
        // the counter then climbs, for at most 10001 tries.
        for (int counter = 1; run.id.empty(); ++counter) {
            const std::string id = stamp + "-" + std::to_string(counter);
            if (::ftruncate(run.manifest.get(), 0) != 0)
                throw UndoError("cannot write a run's manifest (" + systemText(errno) + ")");
            AppendLine(run.manifest.get(), HeaderLine(id, started, description));
            if (::rename(building.c_str(), (m_folder + "/" + id).c_str()) == 0)
                run.id = id;
            else if ((errno != EEXIST && errno != ENOTEMPTY) || counter > 10000)
                throw UndoError("cannot name a run's folder in " + m_folder + " (" + systemText(errno) + ")");
        }
    } catch (...) {
        removeQuietly(building);
        throw;
    }
    run.folder = m_folder + "/" + run.id;
    run.folderFd.reset(::open(run.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!run.folderFd)
        throw UndoError("cannot open the run's folder " + run.folder + " (" + systemText(errno) + ")");
    // Syncing the store folder writes the new name to disk; failing to open or sync it is ignored.
    const userfile::Descriptor store(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (store)
        ::fsync(store.get());
    // Pruning comes after the run is named and gets its id, so the new run is never removed.
    pruneByCount(run.id);
    return run;
}

bool RunStore::removeRun(const std::string& id) const
{
    const std::string folder = m_folder + "/" + id;
    const userfile::Descriptor held = lockRunAlone(folder);
    // A manifest that exists but cannot be locked is taken as still being written; a folder
    // without one is removed anyway.
    if (!held && fs::exists(folder + "/" + kManifestName))
        return false; // being written
    std::error_code error;
    fs::remove_all(folder, error);
    return !error;
}

void RunStore::pruneByCount(const std::string& current) const
{
    const std::vector<RunRecord> all = runs();
    std::size_t count = all.size();
    // The newest run is never considered, and neither is the current one. Removals that fail leave
    // the count as it was: with maxRuns 3 and five removable runs, the two oldest go.
    for (std::size_t i = 0; i + 1 < all.size() && count > m_limits.maxRuns; ++i)
        if (all[i].id != current && removeRun(all[i].id))
            --count;
}

bool RunStore::makeRoomForCopy(std::uint64_t bytes, const std::string& current) const
{
    const std::vector<RunRecord> all = runs();
    std::uint64_t total = 0;
    for (const RunRecord& run : all)
        total += run.copiedBytes();
    // Only older runs holding copies are removed, oldest first: with a limit of 100, a total of 90
    // and a 20-byte copy, removing the oldest run that holds 30 leaves 60 + 20 ≤ 100.
    for (std::size_t i = 0; i + 1 < all.size() && total + bytes > m_limits.maxCopiedBytes; ++i) {
        const RunRecord& run = all[i];
        if (run.id != current && run.copiedBytes() > 0 && removeRun(run.id))
            total -= run.copiedBytes();
    }
    // This can still be false when the runs that could go do not free enough.
    return total + bytes <= m_limits.maxCopiedBytes;
}

void RunStore::repairInterrupted() const
{
    for (const RunRecord& listed : runs()) {
        bool unfinished = false;
        // An entry neither saved nor dropped marks a run cut short during a save.
        for (const KeptFile& file : listed.files)
            unfinished = unfinished || (!file.saved && !file.dropped);
        if (!unfinished)
            continue;
        // Read again under the run's own lock, since the listing may predate another process still
        // writing or finishing it.
        const userfile::Descriptor manifest = lockRunAlone(listed.folder);
        const std::optional<RunRecord> run = manifest ? ReadRunRecord(listed.folder) : std::nullopt;
        if (!run)
            continue; // still being written
        for (const KeptFile& file : run->files) {
            struct stat now { };
            // Only a file that can still be stat'd and is still its original gets dropped; any
            // other entry stays unfinished, and undo later refuses it unless the file already
            // holds its original.
            if (file.saved || file.dropped || ::stat(file.target.c_str(), &now) != 0 || !IsStillOriginal(file, now))
                continue;
            try {
                // ENOENT means the kept original is already gone, so the entry can still be
                // closed.
                if (::unlink((run->folder + "/" + file.keptName).c_str()) == 0 || errno == ENOENT)
                    AppendLine(manifest.get(), DroppedLine(file.number));
            } catch (const UndoError&) {
                // Left unfinished, so the next run tries again; this one goes on.
            }
        }
    }
}

} // namespace quill::undo
