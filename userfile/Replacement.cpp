#include "userfile/Replacement.h"
#include "userfile/TemporaryFiles.h"
#include "userfile/UserFile.h"
#include "userfile/internal/Attributes.h"
#include "userfile/internal/Steps.h"
#include "userfile/internal/Temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace userfile {

namespace {

constexpr int kNameTries = 100;

const std::string kChanged = "changed by another program while it was being rounded; left as it is";

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Copies with the kernel where it can (no bytes through this process, and shared blocks
// where the file system has them), else through one bounded buffer.
bool copyContent(int from, int to)
{
    off_t in = 0, out = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(from, &in, to, &out, std::size_t{1} << 30, 0);
        if (copied == 0)
            return true;
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (in == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            break;
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), in);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, buffer.data() + done, static_cast<std::size_t>(got - done), out);
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0)
                return false;
            done += put;
            out += put;
        }
        in += got;
    }
}

} // namespace

Replacement::Replacement(const UserFile& original, TemporaryKind kind)
    : m_original(&original)
    , m_kind(kind)
{
    if (m_kind == TemporaryKind::Unnamed)
        createUnnamed(); // may fall back to a named one
    if (m_kind == TemporaryKind::Named)
        createNamed();
}

Replacement::Replacement(Replacement&& other) noexcept
    : m_original(other.m_original)
    , m_kind(other.m_kind)
    , m_fd(std::move(other.m_fd))
    , m_path(std::move(other.m_path))
    , m_tempName(std::move(other.m_tempName))
    , m_done(std::exchange(other.m_done, true))
{
    other.m_tempName.clear();
}

Replacement::~Replacement()
{
    if (!m_done)
        discard();
}

void Replacement::discard() noexcept
{
    if (!m_tempName.empty())
        ::unlinkat(m_original->folderDescriptor(), m_tempName.c_str(), 0);
    m_tempName.clear();
    m_fd.reset();
    m_done = true;
}

void Replacement::fail(const std::string& reason)
{
    discard();
    throw UserFileError("Cannot save " + m_original->path() + ": " + reason);
}

void Replacement::createUnnamed()
{
    // An unnamed file is reached through its /proc link, both by writers and by the link
    // that names it at the end; without /proc it cannot be used.
    if (::access("/proc/self/fd", X_OK) != 0) {
        m_kind = TemporaryKind::Named;
        return;
    }
    const int folder = m_original->folderDescriptor();
    const int fd = attempt(Step::CreateUnnamed,
                           [&] { return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR); });
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        m_kind = TemporaryKind::Named; // this file system has no unnamed files
        return;
    }
    if (fd < 0)
        fail("cannot create a temporary file in " + m_original->folder() + " (" + systemText(errno) + ")");
    m_fd.reset(fd);
    // Held from the start, so that the instant it has a name no cleanup takes it for stale.
    lockTemporary(fd);
    m_path = "/proc/self/fd/" + std::to_string(fd);
}

void Replacement::createNamed()
{
    const int folder = m_original->folderDescriptor();
    for (int tries = 0; tries < kNameTries; ++tries) {
        const std::string name = newTemporaryName();
        Descriptor fd(attempt(Step::CreateNamed, [&] {
            return ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
        }));
        if (!fd && errno == EEXIST)
            continue;
        if (!fd)
            fail("cannot create a temporary file in " + m_original->folder() + " (" + systemText(errno) + ")");
        // A cleanup elsewhere may have probed it before the lock was taken; it removes it.
        struct stat held {
        }, named{};
        if (!lockTemporary(fd.get()) || ::fstat(fd.get(), &held) != 0
            || ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameInode(held, named))
            continue;
        m_fd = std::move(fd);
        m_tempName = name;
        m_path = m_original->folder() + (m_original->folder() == "/" ? "" : "/") + name;
        return;
    }
    fail("cannot create a temporary file in " + m_original->folder() + " (every name tried was taken)");
}

void Replacement::copyFrom(const std::string& source)
{
    if (m_done)
        throw std::logic_error("copyFrom on a finished replacement");
    const Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!from)
        fail("cannot read the new content from " + source + " (" + systemText(errno) + ")");
    if (attempt(Step::Copy, [&] { return ::ftruncate(m_fd.get(), 0); }) != 0 || !copyContent(from.get(), m_fd.get()))
        fail("cannot write the new content (" + systemText(errno) + ")");
}

// A writer in another process may have replaced the named temporary with a file of its own
// instead of writing into it: what is at the name now is the new content.
void Replacement::adoptNamedContent()
{
    const int folder = m_original->folderDescriptor();
    struct stat held {
    }, named{};
    if (::fstatat(folder, m_tempName.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        fail("the new content was removed before it could replace the file");
    if (::fstat(m_fd.get(), &held) == 0 && sameInode(held, named))
        return;
    if (!S_ISREG(named.st_mode) || named.st_nlink != 1)
        fail("the new content is not a plain file");
    Descriptor fd(::openat(folder, m_tempName.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &held) != 0 || !sameInode(held, named))
        fail("the new content was replaced before it could replace the file");
    lockTemporary(fd.get());
    m_fd = std::move(fd);
}

void Replacement::copyMetadata(const struct stat& original)
{
    const int fd = m_fd.get();
    if (attempt(Step::Owner, [&] { return ::fchown(fd, original.st_uid, original.st_gid); }) != 0)
        fail("a replacement could not keep its owner and group (" + systemText(errno) + "); left as it is");
    try {
        copyExtendedAttributes(m_original->descriptor(), fd);
    } catch (const std::runtime_error& error) {
        fail(error.what());
    }
    // After the owner, whose change clears the set-user-ID and set-group-ID bits.
    if (attempt(Step::Mode, [&] { return ::fchmod(fd, original.st_mode & 07777); }) != 0)
        fail("a replacement could not keep its permissions (" + systemText(errno) + ")");
}

void Replacement::checkOriginal()
{
    struct stat now { };
    if (attempt(Step::Check,
                [&] {
                    return ::fstatat(m_original->folderDescriptor(), m_original->name().c_str(), &now,
                                     AT_SYMLINK_NOFOLLOW);
                })
        != 0)
        fail(errno == ENOENT ? kChanged : "cannot check the file (" + systemText(errno) + ")");
    if (FileIdentity::of(now) != m_original->identity())
        fail(kChanged);
    if (now.st_nlink > 1)
        fail("has other names (hard links); rounding it would split them");
}

// An unnamed file gets a name for the instant of the rename: there is no call that links
// it over an existing name.
void Replacement::giveName()
{
    const int folder = m_original->folderDescriptor();
    for (int tries = 0; tries < kNameTries; ++tries) {
        const std::string name = newTemporaryName();
        if (attempt(Step::Name,
                    [&] { return ::linkat(AT_FDCWD, m_path.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW); })
            == 0) {
            m_tempName = name;
            return;
        }
        if (errno != EEXIST)
            fail("cannot replace the file (" + systemText(errno) + ")");
    }
    fail("cannot replace the file (every temporary name tried was taken)");
}

void Replacement::commit(const KeepStep& keep)
{
    if (m_done)
        throw std::logic_error("commit on a finished replacement");
    struct stat original { };
    if (::fstat(m_original->descriptor(), &original) != 0)
        fail("cannot read the original's owner and permissions (" + systemText(errno) + ")");
    if (m_kind == TemporaryKind::Named)
        adoptNamedContent();
    copyMetadata(original);
    if (attempt(Step::Sync, [&] { return ::fsync(m_fd.get()); }) != 0)
        fail("cannot write the new content to disk (" + systemText(errno) + ")");

    checkOriginal();
    if (const int fault = runStepHook(Step::Keep))
        fail("cannot keep the original (" + systemText(fault) + ")");
    if (keep) {
        try {
            keep(*m_original);
        } catch (...) {
            discard();
            throw;
        }
    }
    if (m_kind == TemporaryKind::Unnamed)
        giveName();
    const int folder = m_original->folderDescriptor();
    if (attempt(Step::Rename,
                [&] { return ::renameat(folder, m_tempName.c_str(), folder, m_original->name().c_str()); })
        != 0)
        fail("cannot replace the file (" + systemText(errno) + ")");
    m_tempName.clear();
    m_fd.reset();
    m_done = true;
    // The rename is done and the user's file is whole either way; a folder that cannot be
    // synced leaves the new name to the system's own flush.
    attempt(Step::SyncFolder, [&] { return ::fsync(folder); });
}

} // namespace userfile
