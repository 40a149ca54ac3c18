#pragma once

#include "undo/RunRecord.h"
#include "undo/RunStore.h"
#include "userfile/Descriptor.h"
#include "userfile/FileIdentity.h"
#include "userfile/Replacement.h"

#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace userfile {
class UserFile;
}

namespace quill::undo {

// Keeps the originals of the files one run changes, as the back ends replace them. The run
// and its folder are made when the first original is kept, so a run that changes nothing
// leaves nothing. Each original is kept (a hard link to its data where the file system
// allows, a copy otherwise) and written to the manifest before its file is replaced; the
// result's checksum follows once it is. A run cut short is thus recorded with every file
// it changed. Jobs may use one recorder at the same time.
class RunRecorder {
public:
    // Made before the run opens its first file (it repairs what a killed run left).
    RunRecorder(RunStore store, RunDescription description);
    RunRecorder(const RunRecorder&) = delete;
    RunRecorder& operator=(const RunRecorder&) = delete;

    // For SpreadsheetHost::setKeepStep; the recorder must outlive every save that runs it.
    userfile::KeepStep keepStep();
    // Throws UndoError ("Cannot save <path>: cannot keep the original: not enough space;
    // use --no-backup"), and then the file is not replaced.
    void keep(const userfile::UserFile& original);
    // Starts the checksum of the file at `path` on a thread of its own, before the file is
    // opened, so that keeping it does not wait for it (a core is half idle while a
    // workbook is read). Used only for the very file it was taken of (same device, inode,
    // size and time of change); anything else is hashed when kept. Never throws.
    void prepare(const std::string& path);

    // After the save of the workbook at `path`: it went through, or it failed, and then the
    // original kept for it goes (unless the file was replaced after all). Nothing happens
    // for a file whose original was not kept. saved() throws UndoError when it cannot record.
    void saved(const std::string& path);
    void notSaved(const std::string& path);

    // The run's id once it has kept a file; empty before.
    std::string runId() const;

private:
    int beginKeep();
    std::uint64_t copyOriginal(const userfile::UserFile& original, const std::string& keptName);
    void keepOriginal(const userfile::UserFile& original);
    std::optional<KeptFile> takePending(const std::string& path);
    std::string checksumOf(const userfile::UserFile& original);
    void recordResult(const KeptFile& file);

    RunStore m_store;
    RunDescription m_description;
    mutable std::mutex m_mutex;
    userfile::Descriptor m_storeLock;
    std::optional<OpenRun> m_run;
    int m_kept = 0;
    std::uint64_t m_copying = 0; // bytes of copies made but not yet in the manifest
    std::map<std::string, KeptFile> m_pending; // by target: kept, not yet saved
    struct Prepared {
        userfile::FileIdentity identity;
        std::shared_future<std::string> sha256;
        std::uint64_t order = 0; // when it was started, among all
    };
    // More than the files a run has under way at once (its jobs).
    static constexpr std::size_t kPreparedKept = 300;
    std::mutex m_preparedMutex;
    std::map<std::string, Prepared> m_prepared; // by target; waited for when the recorder goes
    std::uint64_t m_preparedCount = 0;
};

} // namespace quill::undo
