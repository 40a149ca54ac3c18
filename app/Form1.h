#pragma once

#include "app/QtWindowPointer.h"
#include "appcore/Dialogs.h"
#include "appcore/SettingsStore.h"
#include "host/SpreadsheetHost.h"
#include "rounding/BatchRun.h"
#include "undo/RunStore.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QGroupBox;
class QMenu;
class QMimeData;
class QPushButton;
class QRadioButton;

namespace quill {

class FileList;
class FileListCommands;
class Splash;

// What the main window works with from outside; tests put their own in.
struct Form1Services {
    Dialogs& dialogs;
    SettingsStore& settings;
    host::SpreadsheetHost& host;
    QString programFolder;
    std::function<int()> homePageDraw; // 1..100; empty: a draw seeded from the time of day
    std::function<void(int)> endProgram; // empty: end the process at once
};

// The main window: the file list, the list commands, the digits and scope choices
// and the run button, at fixed places in a window of fixed size.
class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up, before the window is first shown.
    void Form_Load();
    // Closing the window ends the program, whatever runs.
    void Form_Unload();

    // The pointer rule: the hand over the push buttons, the default pointer over
    // the background, the frames and the list; neither while the pointer is busy.
    void Form_MouseMove();
    void Frame1_MouseMove();
    void Frame2_MouseMove();
    void ListView1_MouseMove();
    void PushButton1_MouseMove();
    void PushButton2_MouseMove();
    void PushButton3_MouseMove();
    void PushButton5_MouseMove();
    void PushButton7_MouseMove();

    // Choices are saved the moment they change.
    void Option3_Click();
    void Option4_Click();
    void Option5_Click();
    void Combo1_Click();
    void Combo1_Change();

    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton3_Click();
    void PushButton5_Click();
    void PushButton7_Click();
    // "Undo Last Run": the list's right-click menu and Ctrl+Z.
    void UndoLastRun_Click();
    void ListView1_KeyDown(int keyCode);
    void ListView1_DblClick();
    bool ListView1_OLEDragOver(const QMimeData* data);
    void ListView1_OLEDragDrop(const QMimeData* data);

    WindowPointer& pointer() { return m_pointer; }
    // Whether a run is going (the window's other commands are ignored meanwhile).
    bool isRunning() const { return m_running; }
    QAction* undoAction() const { return m_undoAction; }
    QMenu* listMenu() const { return m_listMenu; }
    Splash& splash() { return *m_splash; }
    // What the run reads from the window's controls.
    BatchInputs batchInputs() const;

    FileList* ListView1 = nullptr;
    QPushButton* PushButton1 = nullptr;
    QPushButton* PushButton5 = nullptr;
    QPushButton* PushButton7 = nullptr;
    QPushButton* PushButton3 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QComboBox* Combo1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QRadioButton* Option5 = nullptr;
    QPushButton* PushButton2 = nullptr;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void arrangeTabOrder();
    void connectHandlers();
    void createUndoCommand();
    void loadHandCursor();
    void restoreScope();
    void restoreDigits();
    // The option button of a scope.
    QRadioButton* scopeOption(ScopeMode scope) const;
    void saveChoice(const QString& key, const QString& value);
    void saveScope(ScopeMode scope);
    void pointerOver(PointerState wanted);

    Form1Services m_services;
    QtWindowPointer m_pointer;
    Splash* m_splash = nullptr;
    std::unique_ptr<FileListCommands> m_fileListCommands;
    // Where runs keep the originals of the files they change.
    undo::RunStore m_runs;
    std::unique_ptr<BatchRun> m_batchRun;
    bool m_running = false;
    QAction* m_undoAction = nullptr;
    QMenu* m_listMenu = nullptr;
};

} // namespace quill
