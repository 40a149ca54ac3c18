/*
 * Undoes one recorded run. UndoRun takes the store's exclusive lock, repairs unfinished runs,
 * finds the run by id and walks its changed files newest first. Each file goes through
 * restoreFile, and restored turns a thrown reason into an error for that file instead of stopping
 * the undo. A file is put back only when its content still hashes to the run's recorded result,
 * and the kept original's copy is checked against the original's checksum before it is committed.
 * The run is then marked undone in its manifest, and a failure there is reported as one more
 * entry.
 */
#include "undo/RunRestore.h"

#include "undo/Checksum.h"
#include "undo/UndoError.h"
#include "undo/internal/Manifest.h"
#include "userfile/UserFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quill::undo {

namespace {

// Throws the reason a file is left as it is.
void restoreFile(const RunRecord& run, const KeptFile& file)
{
    const std::string kept = run.folder + "/" + file.keptName;
    struct stat keptStatus { };
    if (::stat(kept.c_str(), &keptStatus) != 0)
        throw UndoError("its kept original is gone; left as it is");
    const userfile::UserFile current(file.target);
    const std::string now = Sha256OfDescriptor(current.descriptor());
    // Checked before the saved flag, so a file already holding its original counts as restored
    // even when the run ended mid-save and recorded no result checksum.
    if (current.target() == file.target && now == file.originalSha256)
        return; // already the original
    if (!file.saved || file.resultSha256.empty())
        throw UndoError("the run ended while saving it, so it cannot be told whether it changed since; left as it is");
    // A different target means a symbolic link now leads elsewhere, so the file is no longer the
    // one the run replaced.
    if (current.target() != file.target || now != file.resultSha256)
        throw UndoError("it was changed since the run; left as it is");
    userfile::Replacement replacement = current.beginReplacement();
    replacement.copyFrom(kept);
    // The copy is hashed before commit, so a kept original whose bytes differ never reaches
    // commit.
    if (Sha256OfDescriptor(replacement.descriptor()) != file.originalSha256)
        throw UndoError("its kept original is damaged; left as it is");
    replacement.commit();
}

RestoredFile restored(const RunRecord& run, const KeptFile& file)
{
    RestoredFile outcome{file.path, std::nullopt};
    try {
        restoreFile(run, file);
    } catch (const UndoError& error) {
        outcome.error = "Cannot restore " + file.path + ": " + error.what();
    } catch (const std::exception& error) {
        outcome.error = error.what(); // userfile's own message names the file
    }
    return outcome;
}

} // namespace

std::size_t UndoResult::restoredCount() const
{
    return static_cast<std::size_t>(
        std::count_if(files.begin(), files.end(), [](const RestoredFile& file) { return !file.error; }));
}

std::vector<std::string> UndoResult::errors() const
{
    std::vector<std::string> found;
    for (const RestoredFile& file : files)
        if (file.error)
            found.push_back(*file.error);
    return found;
}

std::optional<RunRecord> LastRunToUndo(const RunStore& store)
{
    std::vector<RunRecord> runs = store.runs();
    // runs() comes sorted oldest first, so walking backwards yields the newest run that is not
    // undone and has changed files.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run)
        if (!run->undone && !run->changed().empty())
            return std::move(*run);
    return std::nullopt;
}

UndoResult UndoRun(const RunStore& store, const std::string& id)
{
    const userfile::Descriptor lock = store.lockForUndo();
    // Repair runs under the undo lock, so unfinished entries on files still unchanged are marked
    // dropped before changed() is taken.
    store.repairInterrupted();
    std::optional<RunRecord> run;
    for (RunRecord& candidate : store.runs())
        if (candidate.id == id)
            run = std::move(candidate);
    if (!run)
        throw UndoError("No run " + id + " is kept.");

    UndoResult result{*run, {}};
    // Last change first: a file the run changed twice goes back through both.
    const std::vector<const KeptFile*> changed = run->changed();
    // Restored newest first, then reversed into the run's order: changes A, B, A are restored as
    // A(2), B, A(1) and reported as A(1), B, A(2).
    for (auto file = changed.rbegin(); file != changed.rend(); ++file)
        result.files.push_back(restored(*run, **file));
    std::reverse(result.files.begin(), result.files.end());

    const userfile::Descriptor manifest(
        ::open((run->folder + "/" + kManifestName).c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    try {
        if (!manifest)
            throw UndoError(std::strerror(errno));
        AppendLine(manifest.get(), UndoneLine(NowMs()));
    } catch (const UndoError& error) {
        // The run's folder fills the path field, and the entry carries an error, so
        // restoredCount() leaves it out and errors() reports it.
        result.files.push_back(
            {run->folder, "Cannot mark the run " + run->id + " as undone: " + std::string(error.what())});
    }
    return result;
}

} // namespace quill::undo
