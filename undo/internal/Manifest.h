#pragma once

#include "undo/RunRecord.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

// A run's manifest: one line per event, appended as it happens, so that a run cut short
// still tells what it did; a last line cut off in the middle is ignored. Fields are
// separated by tabs, with backslash, tab, line feed and carriage return escaped, so that
// a path of any bytes comes back as it was.
//
//   run      1  <id> <started ms> <from> <scope> <digits>
//   kept     <n> <device> <inode> <size> <modified s> <modified ns> link|copy <sha256> <kept name> <path> <target>
//   saved    <n> <size> <sha256, empty when unreadable>
//   dropped  <n>
//   undone   <ms>
namespace quill::undo {

inline constexpr const char* kManifestName = "manifest";

std::string HeaderLine(const std::string& id, std::int64_t startedMs, const RunDescription& description);
std::string KeptLine(const KeptFile& file);
std::string SavedLine(int number, std::int64_t size, const std::string& sha256);
std::string DroppedLine(int number);
std::string UndoneLine(std::int64_t ms);

// The complete lines of a manifest, each split into its fields.
std::vector<std::vector<std::string>> ParseManifest(const std::string& text);

// Appends one line in one write and flushes it to disk; throws UndoError.
void AppendLine(int manifest, const std::string& line);

std::int64_t NowMs();

// Whether `now` (a stat of the file's target) is still the original that was kept: the
// file was never replaced.
inline bool IsStillOriginal(const KeptFile& file, const struct stat& now)
{
    return now.st_dev == file.device && now.st_ino == file.inode && now.st_size == file.size
        && now.st_mtim.tv_sec == file.modifiedSeconds && now.st_mtim.tv_nsec == file.modifiedNanoseconds;
}

} // namespace quill::undo
