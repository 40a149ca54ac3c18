#pragma once

#include "appcore/Dialogs.h"
#include "appcore/SettingsStore.h"
#include "appcore/WindowPointer.h"
#include "filelist/FileList.h"

#include <QString>

class QMimeData;

namespace quill {

// The commands that fill and empty the file list.
class FileListCommands {
public:
    FileListCommands(FileList& list, Dialogs& dialogs, SettingsStore& settings, WindowPointer& pointer,
                     QString programFolder);

    void PushButton1_Click(); // "Add Excel Files"
    void PushButton3_Click(); // "Load Sample/Example Files"
    void PushButton5_Click(); // "Add All Excel Files In Folder"
    void PushButton7_Click(); // "Clear List"
    void ListView1_KeyDown(int keyCode);
    void ListView1_DblClick();
    // False when the drag offers no local files: no drop is possible.
    bool ListView1_OLEDragOver(const QMimeData* data);
    void ListView1_OLEDragDrop(const QMimeData* data);

private:
    void removeSelectedQuietly();

    FileList& m_list;
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    WindowPointer& m_pointer;
    QString m_programFolder;
};

} // namespace quill
