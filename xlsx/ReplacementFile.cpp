/*
 * Creates a temporary file beside a file to be replaced and offers the steps of replacing it.
 * Callers sync the new data, copy the original's permission bits and owner, rename over the
 * original, then sync the folder so the rename lasts. The mkstemp descriptor is closed at once, so
 * content has to be written through the temporary path. The destructor removes the temporary file
 * unless the rename succeeded.
 */
#include "xlsx/internal/ReplacementFile.h"

#include "xlsx/package/WorkbookError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace xlsx {

namespace {

// Opens read-only just to fsync. For a file, a failed fsync throws; for a folder, only a failed
// open throws.
void syncPath(const std::string& path, bool directory)
{
    const int fd = ::open(path.c_str(), (directory ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error(std::strerror(errno));
    const int result = ::fsync(fd);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (result != 0 && !directory)
        throw std::runtime_error(std::strerror(error));
}

} // namespace

ReplacementFile::ReplacementFile(const std::string& original, const std::string& failure)
    : m_original(original)
{
    const std::filesystem::path target(original);
    m_folder = target.parent_path().empty() ? std::string(".") : target.parent_path().string();
    // For "book.xlsx" this is "./.book.xlsx.saving-XXXXXX". mkstemp rewrites the Xs in place,
    // which is why m_path.data() is passed.
    m_path = m_folder + "/." + target.filename().string() + ".saving-XXXXXX";
    const int fd = ::mkstemp(m_path.data());
    if (fd < 0)
        throw WorkbookError(failure + "cannot create a temporary file in " + m_folder + " (" + std::strerror(errno)
                            + ")");
    ::close(fd);
}

ReplacementFile::~ReplacementFile()
{
    if (!m_replaced)
        ::unlink(m_path.c_str());
}

void ReplacementFile::sync() const { syncPath(m_path, false); }

void ReplacementFile::takeModeAndOwner() const
{
    // If the original cannot be stat'ed, the temporary file keeps the mode mkstemp gave it,
    // readable and writable by its owner only.
    struct stat original { };
    if (::stat(m_original.c_str(), &original) == 0) {
        ::chmod(m_path.c_str(), original.st_mode & 07777);
        if (::chown(m_path.c_str(), original.st_uid, original.st_gid) != 0) {
            // Only the owner's group may differ; the file stays the user's.
        }
    }
}

void ReplacementFile::replaceOriginal()
{
    if (::rename(m_path.c_str(), m_original.c_str()) != 0)
        throw std::runtime_error(std::string("cannot replace the file (") + std::strerror(errno) + ")");
    // Set only after a successful rename, since the temporary name then no longer exists and the
    // destructor must not act on it.
    m_replaced = true;
}

void ReplacementFile::syncFolder() const noexcept
{
    try {
        syncPath(m_folder, true);
    } catch (const std::exception&) {
        // The rename is done; a folder that cannot be synced changes nothing for the user.
    }
}

} // namespace xlsx
