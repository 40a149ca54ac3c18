#include "userfile/UserFile.h"
#include "userfile/TemporaryFiles.h"
#include "userfile/internal/Steps.h"
#include "userfile/internal/Temporaries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

namespace userfile {

namespace {

bool isOwnGroup(gid_t group)
{
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(count > 0 ? count : 0));
    const int got = groups.empty() ? 0 : ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group)
            return true;
    return false;
}

} // namespace

UserFile::UserFile(std::string path, Access access)
    : m_path(std::move(path))
    , m_access(access)
{
    resolve();
    openTarget();
    if (m_access == Access::Replace)
        removeStaleTemporariesOnce(m_folderFd.get(), m_folder);
}

void UserFile::refuse(const std::string& reason) const { throw UserFileError("Cannot open " + m_path + ": " + reason); }

// The final target of every symbolic link on the way, relative links taken from the link's
// own folder; the target is what gets replaced, so the links stay links.
void UserFile::resolve()
{
    if (m_path.empty())
        refuse("no such file");
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(m_path.c_str(), nullptr), &std::free);
    if (!resolved) {
        const int error = errno;
        struct stat link { };
        if (error == ENOENT && ::lstat(m_path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            refuse("no such file (a symbolic link to a file that does not exist)");
        if (error == ENOENT || error == ENOTDIR)
            refuse("no such file");
        if (error == ELOOP)
            refuse("its symbolic links form a loop");
        refuse("cannot be reached (" + systemText(error) + ")");
    }
    m_target = resolved.get();
    const auto slash = m_target.rfind('/');
    m_folder = slash == 0 ? std::string("/") : m_target.substr(0, slash);
    m_name = m_target.substr(slash + 1);
    if (m_name.empty())
        refuse("is a folder");
}

void UserFile::openTarget()
{
    m_folderFd.reset(::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_folderFd && errno == EACCES) // a folder that may be entered but not listed
        m_folderFd.reset(::open(m_folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_folderFd)
        refuse("cannot open its folder " + m_folder + " (" + systemText(errno) + ")");
    // Not following a link here: one that appeared since the path was resolved is refused.
    // Not blocking: a named pipe must be refused, not waited on.
    m_file.reset(::openat(m_folderFd.get(), m_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!m_file) {
        const int error = errno;
        if (error == ENOENT)
            refuse("no such file");
        if (error == EACCES)
            refuse("this user may not read it (permission denied)");
        refuse("cannot be read (" + systemText(error) + ")");
    }
    struct stat status { };
    if (::fstat(m_file.get(), &status) != 0)
        refuse("cannot be read (" + systemText(errno) + ")");
    if (S_ISDIR(status.st_mode))
        refuse("is a folder");
    if (!S_ISREG(status.st_mode))
        refuse("is not a regular file");
    ::fcntl(m_file.get(), F_SETFL, ::fcntl(m_file.get(), F_GETFL) & ~O_NONBLOCK);
    m_identity = FileIdentity::of(status);
    if (m_access == Access::Replace)
        refuseUnlessReplaceable(status);
}

void UserFile::refuseUnlessReplaceable(const struct stat& status) const
{
    if (status.st_nlink > 1)
        refuse("has other names (hard links); rounding it would split them");
    // No write permission bit for anyone marks a read-only file, also when root runs us: root
    // may write anything, but the user made this file read-only and a rewrite would undo that
    // silently. Otherwise the system decides, ACLs included, for the effective user.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        refuse("the file is read-only");
    if (::faccessat(m_folderFd.get(), m_name.c_str(), W_OK, AT_EACCESS) != 0) {
        const int error = errno;
        if (error == EACCES)
            refuse("this user may not change it (permission denied)");
        if (error == EROFS)
            refuse("it is on a read-only file system");
        refuse("it cannot be changed (" + systemText(error) + ")");
    }
    if (::faccessat(m_folderFd.get(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        refuse("no new file can be made in its folder " + m_folder + " (" + systemText(errno) + ")");
    // The replacement is a new file made by this user: only root may give it another owner,
    // and only a member of a group that group. Say so now rather than after the work.
    if (::geteuid() != 0) {
        if (status.st_uid != ::geteuid())
            refuse("it belongs to another user, and a replacement could not keep its owner");
        if (!isOwnGroup(status.st_gid))
            refuse("it belongs to a group this user is not in, and a replacement could not keep its group");
    }
}

std::string UserFile::readPath() const { return "/proc/self/fd/" + std::to_string(m_file.get()); }

Replacement UserFile::beginReplacement(TemporaryKind kind) const
{
    if (m_access == Access::Read)
        throw UserFileError("Cannot save " + m_path + ": it was opened for reading only");
    return Replacement(*this, kind);
}

} // namespace userfile
