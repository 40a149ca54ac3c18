#include "undo/RunRecorder.h"

#include "undo/Checksum.h"
#include "undo/UndoError.h"
#include "undo/internal/Manifest.h"
#include "userfile/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

namespace quill::undo {

namespace {

// Left free on the disk besides a copy: a disk filled to the last byte by kept originals
// would make the next save fail instead.
constexpr std::uint64_t kDiskMargin = std::uint64_t{16} << 20;
constexpr std::size_t kMaxName = 255;

std::string keptNameFor(int number, const std::string& name)
{
    std::string kept = std::to_string(number) + "-" + name;
    return kept.size() <= kMaxName ? kept : std::to_string(number);
}

bool diskHasRoom(int folder, std::uint64_t bytes)
{
    struct statvfs disk { };
    if (::fstatvfs(folder, &disk) != 0)
        return true; // unknown: the copy itself will tell
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= bytes + kDiskMargin;
}

std::string resolved(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

} // namespace

RunRecorder::RunRecorder(RunStore store, RunDescription description)
    : m_store(std::move(store))
    , m_description(std::move(description))
{
    m_store.repairInterrupted();
}

userfile::KeepStep RunRecorder::keepStep()
{
    return [this](const userfile::UserFile& original) { keep(original); };
}

std::string RunRecorder::runId() const
{
    const std::lock_guard lock(m_mutex);
    return m_run ? m_run->id : std::string();
}

void RunRecorder::keep(const userfile::UserFile& original)
{
    try {
        keepOriginal(original);
    } catch (const std::exception& error) {
        throw UndoError("Cannot save " + original.path() + ": cannot keep the original: " + error.what()
                        + "; use --no-backup");
    }
}

int RunRecorder::beginKeep()
{
    const std::lock_guard lock(m_mutex);
    if (!m_run) {
        if (!m_storeLock)
            m_storeLock = m_store.lockForRun();
        m_run = m_store.createRun(m_description);
    }
    return ++m_kept;
}

void RunRecorder::keepOriginal(const userfile::UserFile& original)
{
    KeptFile file;
    file.number = beginKeep();
    // Named as given, but whole: undo may run from another folder, and its messages name it.
    file.path = std::filesystem::absolute(original.path()).lexically_normal().string();
    file.target = original.target();
    file.keptName = keptNameFor(file.number, original.name());
    const userfile::FileIdentity& identity = original.identity();
    file.device = identity.device;
    file.inode = identity.inode;
    file.size = identity.size;
    file.modifiedSeconds = identity.modifiedSeconds;
    file.modifiedNanoseconds = identity.modifiedNanoseconds;

    const int folder = m_run->folderFd.get();
    // A second name for the original's data costs nothing; only within one file system.
    file.linked = m_store.limits().hardLinks
        && ::linkat(AT_FDCWD, original.readPath().c_str(), folder, file.keptName.c_str(), AT_SYMLINK_FOLLOW) == 0;
    const std::uint64_t copied = file.linked ? 0 : copyOriginal(original, file.keptName);
    try {
        file.originalSha256 = checksumOf(original);
        // The kept original must be on disk before the file it stands for is replaced.
        if (::fsync(folder) != 0)
            throw UndoError(std::string("cannot write it to disk (") + std::strerror(errno) + ")");
        const std::lock_guard lock(m_mutex);
        AppendLine(m_run->manifest.get(), KeptLine(file));
        m_copying -= copied;
        m_pending[file.target] = file;
    } catch (...) {
        ::unlinkat(folder, file.keptName.c_str(), 0);
        const std::lock_guard lock(m_mutex);
        m_copying -= copied;
        throw;
    }
}

void RunRecorder::prepare(const std::string& path)
{
    try {
        auto file = std::make_shared<userfile::Descriptor>(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status { };
        if (!*file || ::fstat(file->get(), &status) != 0 || !S_ISREG(status.st_mode))
            return;
        // The task closes the file once read: a task is kept until its file is saved or it
        // is dropped, and all the files of a large run would otherwise stay open meanwhile.
        const auto hash = [file]() mutable {
            const std::shared_ptr<userfile::Descriptor> reading = std::move(file);
            return Sha256OfDescriptor(reading->get());
        };
        Prepared prepared{userfile::FileIdentity::of(status), std::async(std::launch::async, hash).share(), 0};
        const std::string target = resolved(path);
        Prepared dropped; // let go (its thread waited for) once the lock is released
        const std::lock_guard lock(m_preparedMutex);
        prepared.order = ++m_preparedCount;
        if (const auto found = m_prepared.find(target); found != m_prepared.end()) {
            dropped = std::exchange(found->second, std::move(prepared));
        } else {
            m_prepared.emplace(target, std::move(prepared));
            // Files in which nothing changes are never saved, and their checksums would
            // pile up over a large run (each holds its finished thread until waited for):
            // beyond the files any run has under way at once, the oldest goes, and
            // should its file be saved after all, it is hashed then.
            if (m_prepared.size() > kPreparedKept) {
                const auto oldest
                    = std::min_element(m_prepared.begin(), m_prepared.end(),
                                       [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
                dropped = std::move(oldest->second);
                m_prepared.erase(oldest);
            }
        }
    } catch (...) {
        // No thread to be had, or no memory: the original is hashed when it is kept.
    }
}

std::string RunRecorder::checksumOf(const userfile::UserFile& original)
{
    // Taken out under the lock, waited for (or let go, which waits too) outside it.
    Prepared started;
    {
        const std::lock_guard lock(m_preparedMutex);
        if (const auto found = m_prepared.find(original.target()); found != m_prepared.end()) {
            started = std::move(found->second);
            m_prepared.erase(found);
        }
    }
    if (started.sha256.valid() && started.identity == original.identity()) {
        try {
            return started.sha256.get();
        } catch (const std::exception&) {
            // Read again below, where a failure says what it was.
        }
    }
    return Sha256OfDescriptor(original.descriptor());
}

// Returns the bytes reserved for the copy; they count until the manifest holds it.
std::uint64_t RunRecorder::copyOriginal(const userfile::UserFile& original, const std::string& keptName)
{
    const int folder = m_run->folderFd.get();
    const auto bytes = static_cast<std::uint64_t>(original.identity().size > 0 ? original.identity().size : 0);
    {
        const std::lock_guard lock(m_mutex);
        if (!m_store.makeRoomForCopy(m_copying + bytes, m_run->id) || !diskHasRoom(folder, bytes))
            throw UndoError("not enough space");
        m_copying += bytes;
    }
    const std::string kept = m_run->folder + "/" + keptName;
    std::error_code error;
    std::filesystem::copy_file(original.readPath(), kept, error);
    userfile::Descriptor written(error ? -1 : ::open(kept.c_str(), O_RDONLY | O_CLOEXEC));
    if (!error && (!written || ::fsync(written.get()) != 0))
        error.assign(errno, std::generic_category());
    if (error) {
        ::unlinkat(folder, keptName.c_str(), 0);
        const std::lock_guard lock(m_mutex);
        m_copying -= bytes;
        if (error.value() == ENOSPC || error.value() == EDQUOT)
            throw UndoError("not enough space");
        throw UndoError("cannot copy it to " + m_run->folder + " (" + error.message() + ")");
    }
    return bytes;
}

std::optional<KeptFile> RunRecorder::takePending(const std::string& path)
{
    const std::string target = resolved(path);
    const std::lock_guard lock(m_mutex);
    const auto found = m_pending.find(target);
    if (found == m_pending.end())
        return std::nullopt;
    KeptFile file = std::move(found->second);
    m_pending.erase(found);
    return file;
}

void RunRecorder::saved(const std::string& path)
{
    if (const std::optional<KeptFile> file = takePending(path))
        recordResult(*file);
}

// The result as it is on disk now; one that cannot be read is recorded without a checksum,
// and undo then leaves that file alone.
void RunRecorder::recordResult(const KeptFile& file)
{
    std::string sha;
    struct stat status { };
    const userfile::Descriptor result(::open(file.target.c_str(), O_RDONLY | O_CLOEXEC));
    if (result && ::fstat(result.get(), &status) == 0) {
        try {
            sha = Sha256OfDescriptor(result.get());
        } catch (const UndoError&) {
            sha.clear();
        }
    }
    const std::lock_guard lock(m_mutex);
    try {
        AppendLine(m_run->manifest.get(), SavedLine(file.number, status.st_size, sha));
    } catch (const UndoError& error) {
        throw UndoError(file.path + " was saved, but cannot be undone: " + error.what());
    }
}

void RunRecorder::notSaved(const std::string& path)
{
    const std::optional<KeptFile> file = takePending(path);
    if (!file)
        return;
    struct stat now { };
    if (::stat(file->target.c_str(), &now) == 0 && !IsStillOriginal(*file, now)) {
        recordResult(*file); // replaced after all: the save failed after its last step
        return;
    }
    const std::lock_guard lock(m_mutex);
    // A hard link left behind would give the unchanged file a second name.
    if (::unlinkat(m_run->folderFd.get(), file->keptName.c_str(), 0) != 0 && errno != ENOENT)
        return; // the next run's repair drops it
    try {
        AppendLine(m_run->manifest.get(), DroppedLine(file->number));
    } catch (const UndoError&) {
        // The save's own failure is what the user hears of; without this line the entry
        // stays unfinished, and the next run's repair finds the file unchanged and drops it.
    }
}

} // namespace quill::undo
