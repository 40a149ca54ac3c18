#pragma once

#include <string>

namespace quill::host {

// A private LibreOffice user profile that no other office process uses at
// the same time: profile folders are numbered, kept in the cache folder and
// reused (a second start on a profile is fast), and each is held with a lock
// for as long as its office process runs.
class ProfileSlot {
public:
    // `cacheFolder` empty: $XDG_CACHE_HOME/Quillmere. Throws HostError.
    explicit ProfileSlot(const std::string& cacheFolder);
    ~ProfileSlot();
    ProfileSlot(const ProfileSlot&) = delete;
    ProfileSlot& operator=(const ProfileSlot&) = delete;

    // The profile folder, for -env:UserInstallation.
    const std::string& profile() const { return m_profile; }
    // An empty folder of this slot for exported files.
    const std::string& work() const { return m_work; }
    int number() const { return m_number; }

private:
    std::string m_profile;
    std::string m_work;
    int m_number = -1;
    int m_lock = -1;
};

} // namespace quill::host
