/*
 * Builds and reads a run's manifest lines. The Line functions turn their values into fields,
 * escape each one and join them with tabs. ParseManifest splits text into complete lines and
 * unescapes each field. AppendLine writes one line to an open manifest and flushes it to disk.
 * NowMs gives wall-clock milliseconds since the Unix epoch.
 */
#include "undo/internal/Manifest.h"

#include "undo/UndoError.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quill::undo {

namespace {

// The backslash is escaped too, so a field holding a tab becomes backslash-t and a tab in a line
// always separates fields.
std::string escaped(const std::string& field)
{
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string line(const std::vector<std::string>& fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += '\t';
        out += escaped(fields[i]);
    }
    return out + '\n';
}

// Reverses escaped: t, n and r after a backslash give tab, line feed and carriage return, and any
// other character comes through as it is. A backslash that ends the text is kept literally.
// Starting with one empty field means an empty line yields one empty field, and "a\t" yields two.
std::vector<std::string> fieldsOf(std::string_view text)
{
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\t') {
            fields.emplace_back();
        } else if (c == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            fields.back() += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

} // namespace

std::string HeaderLine(const std::string& id, std::int64_t startedMs, const RunDescription& description)
{
    return line({"run", "1", id, std::to_string(startedMs), description.from, description.scope, description.digits});
}

std::string KeptLine(const KeptFile& file)
{
    return line({"kept", std::to_string(file.number), std::to_string(file.device), std::to_string(file.inode),
                 std::to_string(file.size), std::to_string(file.modifiedSeconds),
                 std::to_string(file.modifiedNanoseconds), file.linked ? "link" : "copy", file.originalSha256,
                 file.keptName, file.path, file.target});
}

std::string SavedLine(int number, std::int64_t size, const std::string& sha256)
{
    return line({"saved", std::to_string(number), std::to_string(size), sha256});
}

std::string DroppedLine(int number) { return line({"dropped", std::to_string(number)}); }

std::string UndoneLine(std::int64_t ms) { return line({"undone", std::to_string(ms)}); }

std::vector<std::vector<std::string>> ParseManifest(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::size_t start = 0;
    // Only text ended by a line feed becomes a line: for "run…\nkept…" the loop stops after
    // "run…", so a half-written last line is dropped. Empty text gives no lines.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        lines.push_back(fieldsOf(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

void AppendLine(int manifest, const std::string& text)
{
    // O_APPEND and one write: two writers never interleave within a line.
    ssize_t written = -1;
    // A short count is thrown as an error rather than finished with a second write, which could
    // let another writer's line land inside this one.
    do
        written = ::write(manifest, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(text.size()))
        throw UndoError(std::string("cannot write the run's manifest (")
                        + (written < 0 ? std::strerror(errno) : "short write") + ")");
    // The line is on disk before this returns, so a run killed afterwards still shows it.
    if (::fdatasync(manifest) != 0)
        throw UndoError(std::string("cannot write the run's manifest to disk (") + std::strerror(errno) + ")");
}

std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace quill::undo
