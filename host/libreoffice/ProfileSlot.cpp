/*
 * Claims the lowest-numbered profile slot whose lock file it can lock at once. It keeps the file
 * descriptor open so the flock lasts as long as the object, then empties the slot's work folder.
 * The destructor removes the work folder and closes the descriptor, which releases the lock for
 * the next process. Slots that other processes hold are skipped rather than waited for.
 */
#include "host/libreoffice/ProfileSlot.h"

#include "host/SpreadsheetHost.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace quill::host {

namespace {

constexpr int kMaxSlots = 512;

std::filesystem::path defaultCacheFolder()
{
    // An environment folder counts only if it is an absolute path; otherwise the next choice is
    // tried.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return std::filesystem::path(cache) / "Quillmere";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return std::filesystem::path(home) / ".cache" / "Quillmere";
    // The user id in the name keeps users on one machine apart in the shared temporary folder.
    return std::filesystem::temp_directory_path() / ("quillmere-" + std::to_string(::getuid()));
}

} // namespace

ProfileSlot::ProfileSlot(const std::string& cacheFolder)
{
    const std::filesystem::path base
        = (cacheFolder.empty() ? defaultCacheFolder() : std::filesystem::path(cacheFolder)) / "libreoffice-profile";
    std::error_code error;
    std::filesystem::create_directories(base, error);
    if (error)
        throw HostError("Cannot make the folder for LibreOffice's private profile, " + base.string() + ": "
                        + error.message());
    for (int number = 0; number < kMaxSlots; ++number) {
        const std::filesystem::path lockFile = base / (std::to_string(number) + ".lock");
        // O_CLOEXEC keeps the lock descriptor from being passed on to programs this process
        // executes.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            throw HostError("Cannot use the folder for LibreOffice's private profile, " + base.string() + ".");
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd); // another office process of ours uses this one
            continue;
        }
        m_lock = fd;
        m_number = number;
        m_profile = (base / std::to_string(number)).string();
        const std::filesystem::path work = base / (std::to_string(number) + ".work");
        // Anything an earlier holder of this slot left behind is removed, so work() starts empty;
        // errors here are not reported.
        std::filesystem::remove_all(work, error);
        std::filesystem::create_directories(work, error);
        m_work = work.string();
        return;
    }
    throw HostError("Too many LibreOffice processes of this program run already (" + std::to_string(kMaxSlots) + ").");
}

ProfileSlot::~ProfileSlot()
{
    std::error_code error;
    std::filesystem::remove_all(m_work, error);
    if (m_lock >= 0)
        ::close(m_lock);
}

} // namespace quill::host
