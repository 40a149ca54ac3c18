/*
 * Names temporaries as the prefix, the process id, a dash and eight lowercase hex digits. A writer
 * holds an open-file-description write lock on its temporary. A sweep removes a matching name only
 * when it can take a read lock, meaning no writer holds it, and the name still leads to the locked
 * file. removeStaleTemporariesOnce sweeps each folder path once per process.
 */
#include "userfile/TemporaryFiles.h"
#include "userfile/Descriptor.h"
#include "userfile/internal/Temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>
#include <random>
#include <set>

namespace userfile {

namespace {

constexpr std::string_view kPrefix = ".quillmere-saving-";
constexpr std::size_t kRandomDigits = 8;

bool allOf(std::string_view text, bool (*accept)(char))
{
    for (const char c : text)
        if (!accept(c))
            return false;
    // Empty text fails, so a name ending in a bare dash is rejected.
    return !text.empty();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Only lowercase, which matches what to_chars writes in base 16.
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

// A whole-file lock of the given type without waiting, as an open-file-description lock:
// unlike a process's record locks it also conflicts between two descriptors of one
// process, so a cleanup in one thread sees the temporary of another.
bool tryLock(int fd, short type)
{
    // Zero-filled, so l_start and l_len 0 cover the whole file and l_pid is 0, as
    // open-file-description locks require.
    struct flock lock { };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool removeIfStale(int folder, const char* name)
{
    // O_NOFOLLOW refuses a symbolic link under the name. O_NONBLOCK keeps a FIFO from blocking the
    // open.
    const Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status { };
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // A read lock is refused while the writer holds its write lock.
    if (!tryLock(fd.get(), F_RDLCK))
        return false;
    struct stat named { };
    // The name may have been replaced between open and lock; unlinking only on a matching inode
    // removes just the file that was locked.
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != status.st_dev
        || named.st_ino != status.st_ino)
        return false;
    return ::unlinkat(folder, name, 0) == 0;
}

} // namespace

bool isOwnTemporaryName(std::string_view name)
{
    if (!name.starts_with(kPrefix))
        return false;
    name.remove_prefix(kPrefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos)
        return false;
    const std::string_view random = name.substr(dash + 1);
    // For example, ".quillmere-saving-4242-00ab12cd" passes: the process part is nonempty digits,
    // and the random part is exactly eight hex digits.
    return allOf(name.substr(0, dash), isDigit) && random.size() == kRandomDigits && allOf(random, isHexDigit);
}

std::string newTemporaryName()
{
    thread_local std::mt19937_64 generator{std::random_device{}()};
    char digits[24];
    std::string name(kPrefix);
    name.append(digits, std::to_chars(digits, digits + sizeof digits, ::getpid()).ptr);
    name += '-';
    // Masked to 32 bits, at most eight hex digits. 0xab12cd gives six, so two '0's are prepended
    // to make "00ab12cd".
    const std::uint64_t random = generator() & 0xffffffffu;
    const auto end = std::to_chars(digits, digits + sizeof digits, random, 16).ptr;
    name.append(kRandomDigits - static_cast<std::size_t>(end - digits), '0');
    name.append(digits, end);
    return name;
}

// Fails only on a lock conflict (EAGAIN or EACCES). Any other failure, such as a file system
// without these locks, counts as success so creation goes on unlocked.
bool lockTemporary(int fd) { return tryLock(fd, F_WRLCK) || (errno != EAGAIN && errno != EACCES); }

std::size_t removeStaleTemporariesAt(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return 0;
    // On success the stream owns listing, and closedir closes it.
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir))
        if (isOwnTemporaryName(entry->d_name) && removeIfStale(folder, entry->d_name))
            ++removed;
    ::closedir(dir);
    return removed;
}

std::size_t removeStaleTemporaries(const std::string& folder)
{
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened counts as zero removed.
    return fd ? removeStaleTemporariesAt(fd.get()) : 0;
}

void removeStaleTemporariesOnce(int folder, const std::string& folderPath)
{
    // These statics are shared by every thread of the process.
    static std::mutex mutex;
    static std::set<std::string> done;
    static pid_t doneBy = 0;
    {
        const std::lock_guard lock(mutex);
        // A forked process is a run of its own: what its parent cleaned may have been left since.
        if (doneBy != ::getpid()) {
            done.clear();
            doneBy = ::getpid();
        }
        // The path is recorded before the sweep, which runs outside the lock. A second caller for
        // the same path returns at once, even while the first is still sweeping.
        if (!done.insert(folderPath).second)
            return;
    }
    removeStaleTemporariesAt(folder);
}

} // namespace userfile
