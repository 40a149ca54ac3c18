#pragma once

#include "undo/RunRecord.h"
#include "userfile/Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::undo {

struct StoreLimits {
    std::size_t maxRuns = 20;
    std::uint64_t maxCopiedBytes = 2'000'000'000;
    // Originals are kept as hard links where the file system allows it; off, every one is
    // copied (for tests of the copy budget).
    bool hardLinks = true;
};

// A run being written: its folder, and its manifest, locked while it stays open.
struct OpenRun {
    std::string id;
    std::string folder;
    userfile::Descriptor folderFd;
    userfile::Descriptor manifest;
};

// The folder of the runs kept for undo: one sub-folder per run, named by its id
// ("20261207-143005-1": ids sort by time), with the originals and the manifest.
// Runs go oldest first once there are more than maxRuns, or when a copy needs
// room under maxCopiedBytes; the newest run and runs still being written stay.
class RunStore {
public:
    explicit RunStore(std::string folder, StoreLimits limits = {});

    // $XDG_STATE_HOME/Quillmere/runs, by default ~/.local/state/Quillmere/runs.
    static std::string DefaultFolder();

    const std::string& folder() const { return m_folder; }
    const StoreLimits& limits() const { return m_limits; }

    // Every run kept, oldest first.
    std::vector<RunRecord> runs() const;

    // Held by every run while it writes (runs do not keep each other out); undo takes it
    // alone. The first waits for an undo to end; the second throws UndoError while a run writes.
    userfile::Descriptor lockForRun() const;
    userfile::Descriptor lockForUndo() const;

    // A new run, its id after those of the runs before it; the oldest runs beyond
    // maxRuns go. Throws UndoError.
    OpenRun createRun(const RunDescription& description) const;

    // Removes the oldest runs that hold copies (never `current`, the newest, or one being
    // written) until a copy of `bytes` fits under maxCopiedBytes; false when it cannot.
    bool makeRoomForCopy(std::uint64_t bytes, const std::string& current) const;

    // A run that ended between keeping an original and replacing the file (a killed
    // process) left the original kept while the file was never changed: that keep is
    // dropped, so that a hard link does not give the user's file a second name (which
    // would keep it from being rounded). Every run does this before it opens a file.
    void repairInterrupted() const;

private:
    void ensureFolder() const;
    void pruneByCount(const std::string& current) const;
    bool removeRun(const std::string& id) const;

    std::string m_folder;
    StoreLimits m_limits;
};

} // namespace quill::undo
