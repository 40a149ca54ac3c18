#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::undo {

// What a run says of itself when it starts.
struct RunDescription {
    std::string from; // "window" or "command line"
    std::string scope; // as the window names it: "Entire workbook", "Active sheet", "Block of specific cells"
    std::string digits; // the digit count, as the user gave it
};

// One original kept by a run, and what became of its file.
struct KeptFile {
    int number = 0; // 1, 2, ... in the order kept
    std::string path; // as the user gave it
    std::string target; // the file that was replaced, every symbolic link resolved
    std::string keptName; // the original's name in the run's folder
    bool linked = false; // a hard link to the original's data rather than a copy
    std::uint64_t device = 0; // the original's identity, to tell whether it was ever replaced
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;
    std::string originalSha256;
    bool saved = false; // the result replaced the file
    std::string resultSha256; // empty when the result could not be read back
    std::int64_t resultSize = 0;
    bool dropped = false; // the save failed before the file changed; nothing is kept
};

// A run as its manifest tells it.
struct RunRecord {
    std::string id;
    std::string folder;
    std::int64_t startedMs = 0; // since the epoch
    RunDescription description;
    std::vector<KeptFile> files;
    bool undone = false;

    // The files the run changed, or may have changed when it ended in the middle of a save.
    std::vector<const KeptFile*> changed() const;
    // The bytes of the originals kept as copies (hard links are not counted: they copy nothing).
    std::uint64_t copiedBytes() const;
    // "2026-12-07 14:30", in local time.
    std::string startedText() const;
};

// The run in `folder`, or nothing when its manifest has no readable first line.
std::optional<RunRecord> ReadRunRecord(const std::string& folder);

// A digit count as a run's description writes it: 3, 2.5 (shortest round trip).
std::string DigitsText(double digits);

// "2026-12-07 14:30" for a time in milliseconds since the epoch, in local time.
std::string FormatRunTime(std::int64_t ms);

} // namespace quill::undo
