#include "filelist/FileListCommands.h"

#include <utility>

namespace quill {

FileListCommands::FileListCommands(FileList& list, Dialogs& dialogs, SettingsStore& settings,
                                   WindowPointer& pointer, QString programFolder)
    : m_list(list)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_pointer(pointer)
    , m_programFolder(std::move(programFolder))
{
}

void FileListCommands::PushButton1_Click() {}
void FileListCommands::PushButton3_Click() {}
void FileListCommands::PushButton5_Click() {}
void FileListCommands::PushButton7_Click() {}
void FileListCommands::ListView1_KeyDown(int) {}
void FileListCommands::ListView1_DblClick() {}
bool FileListCommands::ListView1_OLEDragOver(const QMimeData*)
{
    return true;
}
void FileListCommands::ListView1_OLEDragDrop(const QMimeData*) {}

} // namespace quill
