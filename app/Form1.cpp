/*
 * Builds the main window in twips: the file list, four list buttons, the digits combo, three scope
 * options and the start button. The constructor creates the controls, tab order, handlers and undo
 * command, then the helpers that act on the list; Form_Load, called separately, applies the skin
 * and restores the saved scope and digits. Clicks are passed on to FileListCommands, BatchRun and
 * UndoLastRun, and a run reads the list, digits and scope through BatchInputs callbacks when it
 * needs them. Mouse moves over buttons, frames, the list and its header reach pointerOver, which
 * shows a hand or the default pointer unless a command is busy. Option and combo choices are saved
 * to the settings as soon as they change.
 */
#include "app/Form1.h"

#include "app/CursorFile.h"
#include "app/ProgramEnd.h"
#include "app/RunProgress.h"
#include "app/StartupSteps.h"
#include "app/UndoLastRun.h"
#include "filelist/FileList.h"
#include "filelist/FileListCommands.h"
#include "host/PresenceChecks.h"
#include "splash/Splash.h"
#include "widgets/Background.h"
#include "widgets/CenterOnScreen.h"
#include "widgets/FileExists.h"
#include "widgets/Twips.h"
#include "widgets/WindowFont.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalBlocker>

#include <optional>
#include <stdexcept>
#include <utility>

namespace quill {

namespace {

// Settings keys: kTypeKey holds the scope's number and kComboKey the combo entry's text.
const QString kTypeKey = QStringLiteral("Type");
const QString kComboKey = QStringLiteral("Combo");
// Entry i from 0 to 4 means i + 1 digits. The text itself is stored, so changing these strings
// makes stored choices match nothing, and they fall back to the default entry.
const QStringList kDigitsEntries = {
    QStringLiteral("Round Selected Cells to 1 Significant Digit"),
    QStringLiteral("Round Selected Cells to 2 Significant Digit"),
    QStringLiteral("Round Selected Cells to 3 Significant Digit"),
    QStringLiteral("Round Selected Cells to 4 Significant Digit"),
    QStringLiteral("Round Selected Cells to 5 Significant Digit"),
    QStringLiteral("Round Selected Cells to x Significant Digit"),
};
// The 3-digit entry.
const QString kDefaultDigitsEntry = kDigitsEntries[2];
// The entry whose digit count is asked for when the run starts.
constexpr int kAskForXEntry = 5;
// The scope order in which restoreScope and batchInputs check the options.
constexpr ScopeMode kScopes[] = {ScopeMode::EntireWorkbook, ScopeMode::ActiveSheet, ScopeMode::Block};
const QString kListToolTip = QStringLiteral("Drag and drop files here. Double-click item to remove it. Move bar to "
                                            "right and out of window to reveal full names.");
// Narrower than the list itself, whose width is 7800 twips.
constexpr int kListColumnTwips = 7000;

QPushButton* makePushButton(QWidget* parent, const QString& name, const QString& caption, QRect twips)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    // The white button palette is set explicitly here rather than inherited from the window.
    button->setFont(arialBold(11.25));
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, Qt::white);
    button->setPalette(palette);
    // Tracking lets moves without a pressed mouse button reach Form1's event filter for the hand
    // pointer.
    button->setMouseTracking(true);
    // The button's own move handler passes hover moves on; the window must not see them as its own.
    button->setAttribute(Qt::WA_NoMousePropagation);
    return button;
}

QRadioButton* makeOption(QWidget* frame, const QString& name, const QString& caption, QRect twips)
{
    auto* option = new QRadioButton(caption, frame);
    option->setObjectName(name);
    option->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    // Buttons fill with the button colour by default; an option shows the background colour.
    option->setBackgroundRole(QPalette::Window);
    setBackground(*option, Qt::white);
    // Moving over an option leaves the pointer as it is, so the move stops here.
    option->setAttribute(Qt::WA_NoMousePropagation);
    return option;
}

// A stored text read as a number; nothing when it is no number.
std::optional<double> readNumber(const QString& text)
{
    bool isNumber = false;
    // The C locale reads "1.5" the same under every user locale; surrounding spaces are trimmed,
    // and text such as "abc" gives nothing.
    const double value = QLocale::c().toDouble(text.trimmed(), &isNumber);
    return isNumber ? std::optional<double>(value) : std::nullopt;
}

} // namespace

// The fixed-size hint together with setFixedSize keeps the window from being resized.
Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_services(std::move(services))
    , m_pointer(*this)
    , m_runs(undo::RunStore::DefaultFolder())
{
    // Missing hooks get defaults, so later calls never invoke an empty std::function.
    if (!m_services.homePageDraw)
        m_services.homePageDraw = drawOneToHundred;
    if (!m_services.endProgram)
        m_services.endProgram = endProgramAtOnce;

    setObjectName(QStringLiteral("Form1"));
    // 8040 by 5070 twips, converted to pixels for this screen.
    setFixedSize(twipsToPixels(8040), twipsToPixels(5070));
    setFont(arialBold(9));
    setBackground(*this, Qt::white);
    setMouseTracking(true);

    createControls();
    arrangeTabOrder();
    connectHandlers();
    createUndoCommand();

    m_splash = new Splash(m_services.settings, m_services.programFolder, this);
    // Created after createControls because both helpers work on ListView1 and the pointer, which
    // must already exist.
    m_fileListCommands = std::make_unique<FileListCommands>(*ListView1, m_services.dialogs, m_services.settings,
                                                            m_pointer, m_services.programFolder);
    m_batchRun = std::make_unique<BatchRun>(m_services.host, m_services.dialogs, m_pointer, &m_runs);
}

Form1::~Form1() = default;

void Form1::createControls()
{
    ListView1 = new FileList(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setGeometry(twipsRect(120, 120, 7800, 1575));
    ListView1->setFont(arialBold(9));
    ListView1->setToolTip(kListToolTip);
    // Shows the header whose column the user drags to see full names, as the list's tooltip says.
    ListView1->setHeaderHidden(false);
    // The column keeps its width; the user drags its divider to see long names.
    ListView1->header()->setStretchLastSection(false);
    ListView1->viewport()->setMouseTracking(true);
    // The column header is part of the list for the pointer rule.
    ListView1->header()->viewport()->setMouseTracking(true);
    // Header moves reach eventFilter, which treats them as moves over the list.
    ListView1->header()->viewport()->installEventFilter(this);

    PushButton1 = makePushButton(this, QStringLiteral("PushButton1"), QStringLiteral("Add Excel Files"),
                                 QRect(120, 1790, 3840, 400));
    PushButton5 = makePushButton(this, QStringLiteral("PushButton5"), QStringLiteral("Add All Excel Files In Folder"),
                                 QRect(4080, 1785, 3840, 405));
    PushButton7 = makePushButton(this, QStringLiteral("PushButton7"), QStringLiteral("Clear List"),
                                 QRect(120, 2300, 3840, 405));
    PushButton3 = makePushButton(this, QStringLiteral("PushButton3"), QStringLiteral("Load Sample/Example Files"),
                                 QRect(4080, 2300, 3840, 405));

    Frame1 = new QGroupBox(QStringLiteral("Options"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(twipsRect(120, 2775, 7800, 855));
    setBackground(*Frame1, Qt::white);
    Frame1->setMouseTracking(true);

    Combo1 = new QComboBox(Frame1);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setEditable(false);
    Combo1->setGeometry(twipsRect(240, 330, 7370, 345));
    // Moves over the combo stop at it, so they do not reach the window's move handler.
    Combo1->setAttribute(Qt::WA_NoMousePropagation);

    Frame2 = new QGroupBox(QStringLiteral("Apply Changes To"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Frame2->setGeometry(twipsRect(120, 3690, 7800, 720));
    setBackground(*Frame2, Qt::white);
    Frame2->setMouseTracking(true);

    Option3
        = makeOption(Frame2, QStringLiteral("Option3"), QStringLiteral("Entire workbook"), QRect(240, 300, 1860, 255));
    Option4
        = makeOption(Frame2, QStringLiteral("Option4"), QStringLiteral("Active sheet"), QRect(2160, 300, 1545, 255));
    Option5 = makeOption(Frame2, QStringLiteral("Option5"), QStringLiteral("Block of specific cells"),
                         QRect(3720, 300, 2175, 255));
    // The design-time choice; restoreScope may check another option later.
    Option3->setChecked(true);

    PushButton2 = makePushButton(this, QStringLiteral("PushButton2"), QStringLiteral("Start Applying Changes"),
                                 QRect(120, 4545, 7800, 405));

    // Each watched widget's moves are routed to its own handler in eventFilter.
    for (QWidget* watched :
         {static_cast<QWidget*>(PushButton1), static_cast<QWidget*>(PushButton2), static_cast<QWidget*>(PushButton3),
          static_cast<QWidget*>(PushButton5), static_cast<QWidget*>(PushButton7), static_cast<QWidget*>(Frame1),
          static_cast<QWidget*>(Frame2)})
        watched->installEventFilter(this);
}

void Form1::arrangeTabOrder()
{
    // The frames take no focus; of the options only the selected one is reached by Tab.
    const QList<QWidget*> order = {ListView1,   Option5,     Option4,     Option3,     Combo1,
                                   PushButton1, PushButton5, PushButton7, PushButton2, PushButton3};
    // Chains consecutive pairs, so Tab runs through the list in this order.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void Form1::connectHandlers()
{
    // Only the selected option is a tab stop, as in a native option group.
    for (QRadioButton* option : {Option3, Option4, Option5}) {
        // Set once for the current state and again on every toggle, so focus follows whichever
        // option is checked.
        option->setFocusPolicy(option->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
        connect(option, &QRadioButton::toggled, option,
                [option](bool checked) { option->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); });
    }
    connect(Option3, &QRadioButton::clicked, this, &Form1::Option3_Click);
    connect(Option4, &QRadioButton::clicked, this, &Form1::Option4_Click);
    connect(Option5, &QRadioButton::clicked, this, &Form1::Option5_Click);
    // activated fires on user picks, while currentTextChanged also fires on programmatic changes;
    // both save the same text.
    connect(Combo1, &QComboBox::activated, this, &Form1::Combo1_Click);
    connect(Combo1, &QComboBox::currentTextChanged, this, &Form1::Combo1_Change);

    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);

    // FileList reports its events through these callbacks, which pass them on to FileListCommands.
    ListView1->onKeyDown = [this](int keyCode) { ListView1_KeyDown(keyCode); };
    ListView1->onDoubleClick = [this] { ListView1_DblClick(); };
    ListView1->onMouseMove = [this] { ListView1_MouseMove(); };
    ListView1->onDragOver = [this](const QMimeData* dragged) { return ListView1_OLEDragOver(dragged); };
    ListView1->onDrop = [this](const QMimeData* dropped) { ListView1_OLEDragDrop(dropped); };
}

void Form1::createUndoCommand()
{
    m_undoAction = new QAction(QStringLiteral("Undo Last Run"), this);
    m_undoAction->setObjectName(QStringLiteral("UndoLastRun"));
    // The platform's Undo shortcut works anywhere in the window, and the same action is in the
    // list's context menu.
    m_undoAction->setShortcut(QKeySequence::Undo);
    m_undoAction->setShortcutContext(Qt::WindowShortcut);
    addAction(m_undoAction);
    connect(m_undoAction, &QAction::triggered, this, &Form1::UndoLastRun_Click);

    m_listMenu = new QMenu(this);
    m_listMenu->addAction(m_undoAction);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](QPoint at) { m_listMenu->popup(ListView1->viewport()->mapToGlobal(at)); });
}

void Form1::Form_Load()
{
    // Skin, position and hand cursor are set up before the home page and the splash are shown.
    ApplySkin(*this, m_services.programFolder);
    CenterOnScreen(*this);
    loadHandCursor();
    OpenHomePageByChance(m_services.dialogs, m_services.homePageDraw);
    m_splash->SplashShow();

    setWindowTitle(kApplicationTitle);
    setWindowIcon(QApplication::windowIcon());

    ListView1->setHeaderLabels({QStringLiteral("Excel File(s)")});
    // Resized after the header labels are set, so the single column exists.
    ListView1->header()->resizeSection(0, twipsToPixels(kListColumnTwips));

    restoreScope();
    restoreDigits();
    ListView1->setFocus();

    // Checked last, once the window's state is restored.
    CheckExcelInstalled(m_services.host, m_services.dialogs);
}

void Form1::loadHandCursor()
{
    const QString path = QDir(m_services.programFolder).filePath(QStringLiteral("HAND-M.CUR"));
    // Without the file, the hand state keeps whatever cursor m_pointer already has.
    if (!FileExists(path))
        return;
    // An unreadable cursor file leaves the arrow in the hand state.
    if (const std::optional<QCursor> hand = loadCursorFile(path))
        m_pointer.setHandCursor(*hand);
}

void Form1::restoreScope()
{
    const QString text = m_services.settings.GetSetting(kSettingsApp, kSettingsSection, kTypeKey, QStringLiteral("1"));
    // A text that is no number counts as the default scope; an unknown number keeps the design-time choice.
    const double stored = readNumber(text).value_or(static_cast<int>(ScopeMode::EntireWorkbook));
    for (const ScopeMode scope : kScopes)
        if (stored == static_cast<int>(scope))
            scopeOption(scope)->setChecked(true);
}

QRadioButton* Form1::scopeOption(ScopeMode scope) const
{
    switch (scope) {
    case ScopeMode::EntireWorkbook:
        return Option3;
    case ScopeMode::ActiveSheet:
        return Option4;
    case ScopeMode::Block:
        return Option5;
    }
    // Only reached for a value outside the three scopes.
    return nullptr;
}

void Form1::restoreDigits()
{
    // Start-up writes no setting, so the entries go in without the change handlers hearing.
    const QSignalBlocker quiet(Combo1);
    Combo1->addItems(kDigitsEntries);
    const QString stored
        = m_services.settings.GetSetting(kSettingsApp, kSettingsSection, kComboKey, kDefaultDigitsEntry);
    // Matching is exact and case-sensitive, so a stored text differing only in case falls back to
    // the default entry.
    int index = Combo1->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A text that matches no entry falls back to the default entry.
    if (index < 0)
        index = Combo1->findText(kDefaultDigitsEntry, Qt::MatchExactly | Qt::MatchCaseSensitive);
    Combo1->setCurrentIndex(index);
}

// Closing the window ends the program through the endProgram hook with code 0.
void Form1::Form_Unload() { m_services.endProgram(0); }

void Form1::closeEvent(QCloseEvent* event)
{
    // The close is accepted before the program ends.
    event->accept();
    Form_Unload();
}

void Form1::pointerOver(PointerState wanted)
{
    // Hovering never hides the hourglass of a running command.
    if (m_pointer.state() == PointerState::Busy)
        return;
    m_pointer.set(wanted);
}

void Form1::Form_MouseMove() { pointerOver(PointerState::Default); }
void Form1::Frame1_MouseMove() { pointerOver(PointerState::Default); }
void Form1::Frame2_MouseMove() { pointerOver(PointerState::Default); }
void Form1::ListView1_MouseMove() { pointerOver(PointerState::Default); }
void Form1::PushButton1_MouseMove() { pointerOver(PointerState::Hand); }
void Form1::PushButton2_MouseMove() { pointerOver(PointerState::Hand); }
void Form1::PushButton3_MouseMove() { pointerOver(PointerState::Hand); }
void Form1::PushButton5_MouseMove() { pointerOver(PointerState::Hand); }
void Form1::PushButton7_MouseMove() { pointerOver(PointerState::Hand); }

// Reached only by moves over the window itself and widgets that let them propagate; buttons,
// options and the combo stop theirs.
void Form1::mouseMoveEvent(QMouseEvent* event)
{
    Form_MouseMove();
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        if (watched == PushButton1)
            PushButton1_MouseMove();
        else if (watched == PushButton2)
            PushButton2_MouseMove();
        else if (watched == PushButton3)
            PushButton3_MouseMove();
        else if (watched == PushButton5)
            PushButton5_MouseMove();
        else if (watched == PushButton7)
            PushButton7_MouseMove();
        else if (watched == Frame1)
            Frame1_MouseMove();
        else if (watched == Frame2)
            Frame2_MouseMove();
        else if (watched == ListView1->header()->viewport())
            ListView1_MouseMove();
    }
    // Passing the event on after the handler lets the watched widget handle it as well.
    return QWidget::eventFilter(watched, event);
}

void Form1::saveChoice(const QString& key, const QString& value)
{
    try {
        // The setting is written as soon as the choice changes; no value is kept back for a later
        // save.
        m_services.settings.SaveSetting(kSettingsApp, kSettingsSection, key, value);
    } catch (const std::exception&) {
        // The store refused the write: the choice shown in the window still holds for
        // this run; it is only not remembered for the next start.
    }
}

// Stored as the scope's integer text, which restoreScope reads back.
void Form1::saveScope(ScopeMode scope) { saveChoice(kTypeKey, QString::number(static_cast<int>(scope))); }

void Form1::Option3_Click() { saveScope(ScopeMode::EntireWorkbook); }
void Form1::Option4_Click() { saveScope(ScopeMode::ActiveSheet); }
void Form1::Option5_Click() { saveScope(ScopeMode::Block); }
void Form1::Combo1_Click() { saveChoice(kComboKey, Combo1->currentText()); }
// Also fires for programmatic changes after start-up, which therefore are saved as well.
void Form1::Combo1_Change() { saveChoice(kComboKey, Combo1->currentText()); }

void Form1::PushButton1_Click() { m_fileListCommands->PushButton1_Click(); }
void Form1::PushButton3_Click() { m_fileListCommands->PushButton3_Click(); }
void Form1::PushButton5_Click() { m_fileListCommands->PushButton5_Click(); }
void Form1::PushButton7_Click() { m_fileListCommands->PushButton7_Click(); }
void Form1::PushButton2_Click()
{
    // The run lets window events through; a second click meanwhile does nothing.
    if (m_running)
        return;
    m_running = true;
    // The guard clears the flag however the run ends, including by an exception.
    const auto done = qScopeGuard([this] { m_running = false; });
    // The progress display exists only while this call runs.
    RunProgress progress(*this);
    m_batchRun->PushButton2_Click(batchInputs(), &progress);
}

void Form1::UndoLastRun_Click()
{
    // An undo is refused while a run is in progress.
    if (m_running)
        return;
    UndoLastRun(m_runs, m_services.dialogs, m_pointer).run();
}

void Form1::ListView1_KeyDown(int keyCode) { m_fileListCommands->ListView1_KeyDown(keyCode); }
void Form1::ListView1_DblClick() { m_fileListCommands->ListView1_DblClick(); }

bool Form1::ListView1_OLEDragOver(const QMimeData* dragged)
{
    return m_fileListCommands->ListView1_OLEDragOver(dragged);
}

void Form1::ListView1_OLEDragDrop(const QMimeData* dropped) { m_fileListCommands->ListView1_OLEDragDrop(dropped); }

// Each callback captures this and reads the controls only when called, so the run sees their state
// at that moment; the inputs must not outlive the window.
BatchInputs Form1::batchInputs() const
{
    BatchInputs inputs;
    inputs.itemCount = [this] { return ListView1->count(); };
    inputs.itemText = [this](int position) { return ListView1->entryAt(position); };
    inputs.digits = [this] {
        const int entry = Combo1->currentIndex();
        // The "x digits" entry asks for the count at run time; its 0 is not a digit count.
        if (entry == kAskForXEntry)
            return DigitsChoice{true, 0};
        // Entries 0 to 4 give 1 to 5 digits; no entry selected (-1) gives 0.
        return DigitsChoice{false, entry + 1.0};
    };
    inputs.scope = [this]() -> std::optional<ScopeMode> {
        for (const ScopeMode scope : kScopes)
            if (scopeOption(scope)->isChecked())
                return scope;
        // Given when no option is checked.
        return std::nullopt;
    };
    return inputs;
}

} // namespace quill
