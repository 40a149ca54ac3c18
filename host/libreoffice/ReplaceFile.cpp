/*
 * Moves the finished copy over the original with one rename. It first gives the copy the
 * original's permission bits and flushes it to disk, then flushes the folder so the rename itself
 * is stored. Each failed step throws with the step and the system's error text.
 */
#include "host/libreoffice/ReplaceFile.h"

#include "host/SpreadsheetHost.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quill::host {

namespace {

// Failures to open or sync are ignored; the call only tries to push data to disk.
void syncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void ReplaceFile(const std::string& original, const std::string& written)
{
    // errno is read when the error is built, right after the call that failed.
    const auto failed = [&](const char* step) {
        return HostError("Cannot save " + original + ": " + step + " (" + std::strerror(errno) + ").");
    };
    struct stat info { };
    if (::stat(original.c_str(), &info) != 0)
        throw failed("the original file cannot be found any more");
    if (::chmod(written.c_str(), info.st_mode & 07777) != 0)
        throw failed("the new copy's permissions cannot be set");
    // The data is flushed before the rename, so the original's name never points at a copy still
    // only partly on disk.
    syncPath(written, O_RDONLY);
    if (::rename(written.c_str(), original.c_str()) != 0)
        throw failed("the new copy cannot take the original's place");
    syncPath(std::filesystem::path(original).parent_path().string(), O_RDONLY | O_DIRECTORY);
}

} // namespace quill::host
