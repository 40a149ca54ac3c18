/*
 * Reads a run's manifest from its folder into a RunRecord and derives figures from it. The first
 * manifest line must be a seven-field header ("run", "1", id, start time in milliseconds, three
 * description fields). Each later line is an event applied in file order: "kept" adds a file,
 * "saved" and "dropped" mark an already kept file by its number, and "undone" marks the whole run.
 * Malformed event lines are skipped. Only a missing manifest or a bad header makes the read give
 * nothing.
 */
#include "undo/RunRecord.h"

#include "undo/internal/Manifest.h"

#include <charconv>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quill::undo {

namespace {

// Yields the whole text as a signed integer, or -1 when anything is left over or it cannot be
// parsed: "12x" stops after 2 of 3 characters and gives -1. Empty, non-numeric and out-of-range
// text make std::stoll throw invalid_argument or out_of_range, which are both logic_error.
std::int64_t number(const std::string& text)
{
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        return used == text.size() ? value : -1;
    } catch (const std::logic_error&) {
        return -1;
    }
}

KeptFile* fileNumbered(RunRecord& run, const std::vector<std::string>& fields)
{
    // A line with no number field looks for -1, which no kept file can have because readKept keeps
    // only numbers above 0. With duplicate numbers, the first file read wins.
    const std::int64_t wanted = fields.size() > 1 ? number(fields[1]) : -1;
    for (KeptFile& file : run.files)
        if (file.number == wanted)
            return &file;
    return nullptr;
}

void readKept(RunRecord& run, const std::vector<std::string>& fields)
{
    // A kept line has exactly twelve fields: kind, number, device, inode, size, modification
    // seconds and nanoseconds, "link" or not, original SHA-256, kept name, path and target. Any
    // other count drops the line.
    if (fields.size() != 12)
        return;
    KeptFile file;
    file.number = static_cast<int>(number(fields[1]));
    file.device = static_cast<std::uint64_t>(number(fields[2]));
    file.inode = static_cast<std::uint64_t>(number(fields[3]));
    file.size = number(fields[4]);
    file.modifiedSeconds = number(fields[5]);
    file.modifiedNanoseconds = number(fields[6]);
    file.linked = fields[7] == "link";
    file.originalSha256 = fields[8];
    file.keptName = fields[9];
    file.path = fields[10];
    file.target = fields[11];
    // The kept name must be non-empty and contain no '/', so it names a single entry inside the
    // run folder.
    if (file.number > 0 && !file.keptName.empty() && file.keptName.find('/') == std::string::npos)
        run.files.push_back(std::move(file));
}

void readEvent(RunRecord& run, const std::vector<std::string>& fields)
{
    const std::string& kind = fields[0];
    if (kind == "kept") {
        readKept(run, fields);
    } else if (kind == "saved" && fields.size() == 4) {
        // A "saved" or "dropped" line only finds a file whose "kept" line came earlier in the
        // manifest; one naming an unknown number changes nothing.
        if (KeptFile* file = fileNumbered(run, fields)) {
            file->saved = true;
            file->resultSize = number(fields[2]);
            file->resultSha256 = fields[3];
        }
    } else if (kind == "dropped") {
        if (KeptFile* file = fileNumbered(run, fields))
            file->dropped = true;
    } else if (kind == "undone") {
        run.undone = true;
    }
}

} // namespace

// The pointers point into files and stay valid only while that vector is not changed.
std::vector<const KeptFile*> RunRecord::changed() const
{
    std::vector<const KeptFile*> found;
    for (const KeptFile& file : files)
        if (!file.dropped)
            found.push_back(&file);
    return found;
}

// Counts files kept as copies rather than links. Dropped ones are left out, and so are sizes of 0
// or the -1 that an unparsable size becomes.
std::uint64_t RunRecord::copiedBytes() const
{
    std::uint64_t bytes = 0;
    for (const KeptFile& file : files)
        if (!file.linked && !file.dropped && file.size > 0)
            bytes += static_cast<std::uint64_t>(file.size);
    return bytes;
}

std::string RunRecord::startedText() const { return FormatRunTime(startedMs); }

std::optional<RunRecord> ReadRunRecord(const std::string& folder)
{
    std::ifstream in(folder + "/" + kManifestName, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::vector<std::vector<std::string>> lines = ParseManifest(text);
    if (lines.empty() || lines[0].size() != 7 || lines[0][0] != "run" || lines[0][1] != "1")
        return std::nullopt;
    RunRecord run;
    run.folder = folder;
    run.id = lines[0][2];
    run.startedMs = number(lines[0][3]);
    run.description = {lines[0][4], lines[0][5], lines[0][6]};
    for (std::size_t i = 1; i < lines.size(); ++i)
        readEvent(run, lines[i]);
    return run;
}

// std::to_chars with no format gives the shortest text that reads back as the same double, e.g.
// 0.1 gives "0.1" and 1e21 gives "1e+21". 32 characters hold any such form.
std::string DigitsText(double digits)
{
    char text[32];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, digits);
    return std::string(text, written.ptr);
}

std::string FormatRunTime(std::int64_t ms)
{
    // Division truncates toward zero, so 1999 ms gives second 1. The time is then shown in the
    // local time zone to the minute.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    // strftime returns 0 if the text does not fit, which would give an empty string; the
    // 16-character form fits in 32.
    return std::string(text, length);
}

} // namespace quill::undo
