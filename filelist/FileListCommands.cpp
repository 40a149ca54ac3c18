/*
 * Carries out the window's file-list commands: adding picked files, the sample files, or a folder
 * tree filtered by an extension; clearing the list; removing the selected entry by the Delete key
 * or a double-click; and taking dragged files and folders. The button handlers run each action
 * through a numbered ErrorReport step. Each decision flag starts with the value that ends the
 * handler, so the handler stops unless a step sets it otherwise. Paths reach the list with native
 * separators.
 */
#include "filelist/FileListCommands.h"

#include "appcore/ErrorReport.h"
#include "appcore/EventYield.h"
#include "appcore/FolderWalk.h"
#include "appcore/ProgramFolder.h"
#include "filelist/AddFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

#include <utility>

namespace quill {

namespace {

const QString kOpenTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
const QString kOpenFilter = QStringLiteral("Excel Files (*.xl*)");
const QString kExtensionPrompt = QStringLiteral("Enter file extension to load:") + QStringLiteral("\r\r")
    + QStringLiteral("(* for all files, txt for all txt files, doc for all doc files, etc.)");
const QString kProposedExtension = QStringLiteral("xl*");
const QString kFolderPrompt = QStringLiteral("Please select folder:");
const QString kOpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that you can "
    "view them before working with them)?");
// Matches the code FileList::keyCode gives for Qt::Key_Delete. The full stop arrives as 190, so it
// never removes an entry.
constexpr int kDeleteKeyCode = 46;

// The local paths of a drag, in the order the drag source gives them.
QStringList localPaths(const QMimeData* data)
{
    QStringList paths;
    // Null data or a drag without URLs gives no paths, and non-local URLs are left out, so a drag
    // of web links alone is refused.
    if (data == nullptr || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

// A dropped path is walked only when it is a folder that a listing shows, so a
// hidden folder is listed as one entry of its own.
bool isVisibleFolder(const QString& path)
{
    // cleanPath drops a trailing separator, so the check applies to the folder itself.
    const QFileInfo info(QDir::cleanPath(path));
    return info.isDir() && !info.isHidden();
}

} // namespace

FileListCommands::FileListCommands(FileList& list, Dialogs& dialogs, SettingsStore& settings, WindowPointer& pointer,
                                   QString programFolder)
    : m_list(list)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_pointer(pointer)
    , m_programFolder(std::move(programFolder))
{
}

void FileListCommands::PushButton1_Click()
{
    ErrorReport report(m_dialogs, QStringLiteral("PushButton1_Click"));
    // The dialog is set up afresh on each use (steps 100 to 106) and returns full paths.
    QStringList picked;
    report.step(108, [&] { picked = m_dialogs.openFileNames(kOpenTitle, kOpenFilter); });
    bool cancelled = true;
    // Also true when the dialog was cancelled and returned no names.
    report.step(110, [&] { cancelled = picked.isEmpty(); });
    if (cancelled)
        return;
    bool single = true;
    report.step(114, [&] { single = picked.size() == 1; });
    // One path and many paths end in the same appends; they differ only in their step numbers.
    if (single) {
        QString path;
        report.step(116, [&] { path = QDir::toNativeSeparators(picked.value(0)); });
        report.step(118, [&] { m_list.append(path); });
        return;
    }
    for (const QString& pickedPath : std::as_const(picked)) {
        QString path;
        report.step(128, [&] { path = QDir::toNativeSeparators(pickedPath); });
        report.step(132, [&] { m_list.append(path); });
    }
}

void FileListCommands::PushButton3_Click()
{
    ErrorReport report(m_dialogs, QStringLiteral("PushButton3_Click"));
    const QString samples = ProgramFolder::SamplesFolder(m_programFolder);
    QStringList names;
    // The samples are provided before the folder is listed, so the listing can include them.
    report.step(100, [&] {
        ProgramFolder::ProvideSamples(m_programFolder);
        names = FolderWalk::ListFiles(samples, QStringLiteral("*.*"));
    });
    for (const QString& name : std::as_const(names))
        report.step(104, [&] { m_list.append(QDir::toNativeSeparators(FolderWalk::JoinPath(samples, name))); });
    bool open = false;
    report.step(106, [&] { open = m_dialogs.askYesNo(kOpenSamplesQuestion); });
    // The folder is opened, as a local URL with a trailing '/', only when the user answers yes.
    if (open)
        report.step(108, [&] { m_dialogs.openUrl(QUrl::fromLocalFile(samples + QLatin1Char('/'))); });
}

void FileListCommands::PushButton5_Click()
{
    ErrorReport report(m_dialogs, QStringLiteral("PushButton5_Click"));
    QString extension;
    report.step(100, [&] { extension = m_dialogs.inputBox(kExtensionPrompt, kProposedExtension); });
    bool end = true;
    // An empty answer ends the command before anything is saved, whether the user cancelled or
    // cleared the box.
    report.step(102, [&] { end = extension.isEmpty(); });
    if (end)
        return;
    // The extension is saved before the folder is asked for, so it is kept even when the browser
    // is cancelled.
    report.step(
        104, [&] { m_settings.SaveSetting(kSettingsApp, kSettingsSection, QStringLiteral("Extension"), extension); });
    QString folder;
    report.step(106, [&] { folder = AddFolder::BrowseForFolder(m_dialogs, kFolderPrompt); });
    end = true;
    report.step(108, [&] { end = folder.isEmpty(); });
    if (end)
        return;
    // The busy pointer is set only once both answers are in, and it is reset after the walk.
    report.step(110, [&] { m_pointer.set(PointerState::Busy); });
    QStringList folders;
    report.step(112, [&] { folders = QStringList{FolderWalk::FolderElement(folder)}; });
    // Adds the subfolders of the chosen folder to the list, after the folder itself.
    report.step(114, [&] { FolderWalk::CollectSubfolders(folders, true); });
    // With the proposed "xl*", the pattern reads "*.xl*".
    const QString pattern = QStringLiteral("*.") + extension;
    // Listing and appending a large tree takes long enough to freeze the window; it yields too.
    EventYield yield;
    for (const QString& element : std::as_const(folders)) {
        QString current;
        // Each element carries one trailing character, which is cut off here to give the folder
        // path.
        report.step(118, [&] { current = element.chopped(1); });
        QStringList names;
        report.step(120, [&] { names = FolderWalk::ListFiles(current, pattern); });
        for (const QString& name : std::as_const(names)) {
            yield();
            bool skip = true;
            // Names that FolderWalk::SkipsName rejects are not added.
            report.step(124, [&] { skip = FolderWalk::SkipsName(name); });
            if (skip)
                continue;
            QString path;
            report.step(126, [&] { path = FolderWalk::JoinPath(current, name); });
            report.step(128, [&] { m_list.append(QDir::toNativeSeparators(path)); });
        }
    }
    report.step(132, [&] { m_pointer.set(PointerState::Default); });
}

void FileListCommands::PushButton7_Click()
{
    ErrorReport report(m_dialogs, QStringLiteral("PushButton7_Click"));
    report.step(100, [&] { m_list.clearEntries(); });
}

void FileListCommands::ListView1_KeyDown(int keyCode)
{
    // Only code 46 removes an entry; every other key is ignored.
    if (keyCode != kDeleteKeyCode)
        return;
    removeSelectedQuietly();
}

void FileListCommands::ListView1_DblClick() { removeSelectedQuietly(); }

// A drag is accepted when it brings at least one local path.
bool FileListCommands::ListView1_OLEDragOver(const QMimeData* data) { return !localPaths(data).isEmpty(); }

void FileListCommands::ListView1_OLEDragDrop(const QMimeData* data)
{
    for (const QString& dropped : localPaths(data)) {
        // Files and hidden folders go in as single entries, while visible folders are walked for
        // every file matching "*.*".
        if (!isVisibleFolder(dropped)) {
            m_list.append(QDir::toNativeSeparators(dropped));
            continue;
        }
        FolderWalk::ForEachFileInTree(dropped, QStringLiteral("*.*"),
                                      [&](const QString& path) { m_list.append(QDir::toNativeSeparators(path)); });
    }
}

// The removal handlers ignore every failure: a removal that cannot be done leaves the list as it is.
void FileListCommands::removeSelectedQuietly()
{
    try {
        m_list.removeSelected();
    } catch (...) {
    }
}

} // namespace quill
