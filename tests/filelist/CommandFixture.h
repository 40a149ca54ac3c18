/*
 * Test helpers for the file-list commands: RecordingPointer keeps each state it is set to,
 * FailingFileList throws from append for paths ending in failOn and throws from every
 * clearEntries, and CommandTest wires a FileListCommands to a list's key, double-click, drag-over
 * and drop callbacks. The commands get scripted dialogs, a plain settings store and the recording
 * pointer, and tests read the list back through entries or entriesOf.
 */
#pragma once

#include "appcore/SettingsStore.h"
#include "appcore/WindowPointer.h"
#include "filelist/FileList.h"
#include "filelist/FileListCommands.h"
#include "tests/common/RefusingSettings.h"
#include "tests/common/ScriptedDialogs.h"

#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quill::test {

// A pointer that remembers every state it was set to.
class RecordingPointer final : public WindowPointer {
public:
    PointerState state() const override { return m_state; }
    void set(PointerState state) override
    {
        m_state = state;
        history.append(state);
    }
    QList<PointerState> history;

private:
    PointerState m_state = PointerState::Default;
};

// A file list whose appends can be made to fail from a given entry on.
class FailingFileList final : public FileList {
public:
    void append(const QString& path) override
    {
        if (path.endsWith(failOn))
            throw std::runtime_error("Out of memory");
        FileList::append(path);
    }
    void clearEntries() override { throw std::runtime_error("Cannot clear the list"); }
    // With this default, appends fail only for paths that end in this text.
    QString failOn = QStringLiteral("never");
};

// The commands wired to a list the way the main window wires them.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override { wire(list); }

    // Takes any list, so a test can route another list's events, such as a FailingFileList's, into
    // the same commands; these still act on the list they were built with. The callbacks capture
    // this, so the fixture must outlive the target.
    void wire(FileList& target)
    {
        target.onKeyDown = [this](int key) { commands.ListView1_KeyDown(key); };
        target.onDoubleClick = [this] { commands.ListView1_DblClick(); };
        target.onDragOver = [this](const QMimeData* data) { return commands.ListView1_OLEDragOver(data); };
        target.onDrop = [this](const QMimeData* data) { commands.ListView1_OLEDragDrop(data); };
    }

    QStringList entries() const { return entriesOf(list); }
    static QStringList entriesOf(const FileList& from)
    {
        QStringList result;
        // Entries are numbered from 1 through count.
        for (int i = 1; i <= from.count(); ++i)
            result.append(from.entryAt(i));
        return result;
    }

    FileList list;
    ScriptedDialogs dialogs;
    SettingsStore settings;
    RecordingPointer pointer;
    QString programFolder = QStringLiteral("/nonexistent-program-folder");
    // Declared after the list, dialogs, settings, pointer and folder, so all of them are
    // constructed before the commands take them.
    FileListCommands commands{list, dialogs, settings, pointer, programFolder};
};

} // namespace quill::test
