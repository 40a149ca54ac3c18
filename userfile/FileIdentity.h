#pragma once

#include <sys/stat.h>

#include <cstdint>

namespace userfile {

// What tells the file that was read from any other: a replacement, a deletion or a
// change in place all show as a different identity.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    static FileIdentity of(const struct stat& status)
    {
        return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    }

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

} // namespace userfile
