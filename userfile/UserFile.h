#pragma once

// The one way a back end opens, checks and replaces a user's file, in this order:
//
// 1. Open (UserFile): resolve symbolic links to their final target, which is the file read
//    and later replaced (the link stays a link); open it for reading and remember its
//    identity (device, inode, size, modification time). Refuse, before any work is done, a
//    file with other names (hard links), a read-only file, a file this user may not write,
//    a file whose owner or group a replacement could not keep, and a folder in which no new
//    file can be made.
// 2. Write (Replacement): the new content goes to a temporary file in the target's folder,
//    unnamed where the file system allows it, otherwise under a name every walk skips
//    (isOwnTemporaryName). Owner, group, extended attributes, ACLs and mode of the original
//    are copied onto it, and it is synced to disk.
// 3. Check: the file at the target's path must still be the one opened; if another program
//    replaced, deleted or changed it, nothing is written.
// 4. Keep: an optional step keeps the original (for undo). It comes after the check, so that
//    a hard link it makes does not trip the check, and before the rename, so that when it
//    fails nothing has changed yet.
// 5. Rename: the temporary takes the target's name in one step; the folder is synced.
//
// A failure at any step before the rename leaves the original exactly as it was and removes
// the temporary; a process killed at any moment leaves either the original or the complete
// new file, and at worst a temporary that the next run removes.

#include "userfile/Descriptor.h"
#include "userfile/FileIdentity.h"
#include "userfile/Replacement.h"
#include "userfile/UserFileError.h"

#include <string>

namespace userfile {

// What the file is opened for. Read skips the checks of step 1 that only a replacement
// needs (a read-only file, another user's file can be read) and refuses every replacement.
enum class Access { Replace, Read };

class UserFile {
public:
    // Opens `path` and checks that it may be replaced; throws UserFileError
    // ("Cannot open <path>: <reason>") otherwise.
    explicit UserFile(std::string path, Access access = Access::Replace);
    UserFile(const UserFile&) = delete;
    UserFile& operator=(const UserFile&) = delete;

    // The path as given, for messages.
    const std::string& path() const { return m_path; }
    // The regular file the path leads to, absolute, with every symbolic link resolved.
    const std::string& target() const { return m_target; }
    const std::string& folder() const { return m_folder; }
    const std::string& name() const { return m_name; }
    const FileIdentity& identity() const { return m_identity; }

    // The opened file, read-only. Reading through it (or through readPath(), which opens
    // the same file anew within this process) reads exactly the file whose identity is kept.
    int descriptor() const { return m_file.get(); }
    std::string readPath() const;
    // The target's folder, for steps that work beside the file (the keep step).
    int folderDescriptor() const { return m_folderFd.get(); }

    // Starts the new content: see Replacement. Unnamed falls back to Named where the file
    // system has no unnamed files. Throws UserFileError ("Cannot save <path>: ...").
    Replacement beginReplacement(TemporaryKind kind = TemporaryKind::Unnamed) const;

private:
    void resolve();
    void openTarget();
    void refuseUnlessReplaceable(const struct stat& status) const;
    [[noreturn]] void refuse(const std::string& reason) const;

    std::string m_path;
    Access m_access;
    std::string m_target;
    std::string m_folder;
    std::string m_name;
    Descriptor m_folderFd;
    Descriptor m_file;
    FileIdentity m_identity;
};

} // namespace userfile
