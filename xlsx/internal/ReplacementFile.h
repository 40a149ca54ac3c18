#pragma once

#include <string>

namespace xlsx {

// A temporary file beside the user's file that takes its place atomically:
// written by the caller, flushed to disk, given the original's mode and
// owner, then renamed over it. Removed again unless it replaced the original.
class ReplacementFile {
public:
    // `failure` starts the message of a failure ("Cannot save <file>: ").
    // Throws WorkbookError when no temporary file can be made in the folder.
    ReplacementFile(const std::string& original, const std::string& failure);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    const std::string& path() const { return m_path; }

    // Each throws std::runtime_error with the system's reason.
    void sync() const;
    void takeModeAndOwner() const;
    void replaceOriginal();

    // After the rename: a folder that cannot be synced changes nothing for the user.
    void syncFolder() const noexcept;

private:
    std::string m_original;
    std::string m_folder;
    std::string m_path;
    bool m_replaced = false;
};

} // namespace xlsx
