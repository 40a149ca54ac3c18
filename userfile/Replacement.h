#pragma once

#include "userfile/Descriptor.h"

#include <sys/stat.h>

#include <functional>
#include <string>

namespace userfile {

class UserFile;

enum class TemporaryKind {
    // Made without a name (O_TMPFILE) and named only for the instant of the rename; its
    // path() can be opened by this process only.
    Unnamed,
    // Made under a name every walk skips, for a writer in another process (an office
    // application storing to a path): it writes to path(), or replaces the file there.
    Named,
};

// Keeps the original right after the check and right before the rename (for undo). It
// receives the original, still in place; an exception from it aborts the replacement,
// nothing changes, and the exception passes on as it is.
using KeepStep = std::function<void(const UserFile& original)>;

// The new content of a user's file, in a temporary file beside it, until commit() puts it
// in the original's place. Destroyed without a commit, it removes the temporary.
// The UserFile it was started from must outlive it.
class Replacement {
public:
    ~Replacement();
    Replacement(Replacement&& other) noexcept;
    Replacement& operator=(Replacement&& other) = delete;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // Read-write, at offset 0, on the temporary; the content may be written through it.
    int descriptor() const { return m_fd.get(); }
    // A path that opens the temporary for writing (fopen(path, "wb") included).
    const std::string& path() const { return m_path; }
    bool isNamed() const { return m_kind == TemporaryKind::Named; }

    // Makes the content a copy of a finished file elsewhere, streamed, never whole in memory.
    void copyFrom(const std::string& source);

    // Copies owner, group, extended attributes, ACLs and mode of the original onto the
    // new content, syncs it, checks that the original is still the file that was opened,
    // keeps it, and renames the new content over it. Throws UserFileError
    // ("Cannot save <path>: <reason>"), or what `keep` threw, with the original untouched.
    void commit(const KeepStep& keep = {});

private:
    friend class UserFile;
    Replacement(const UserFile& original, TemporaryKind kind);

    void createUnnamed();
    void createNamed();
    void adoptNamedContent();
    void copyMetadata(const struct stat& original);
    void checkOriginal();
    void giveName();
    void discard() noexcept;
    [[noreturn]] void fail(const std::string& reason);

    const UserFile* m_original;
    TemporaryKind m_kind;
    Descriptor m_fd;
    std::string m_path;
    // The temporary's name in the folder, while it has one.
    std::string m_tempName;
    bool m_done = false;
};

} // namespace userfile
