/*
 * Runs one click of the batch button, split into helpers: settleDigits fixes the digit count, and
 * processFiles loops over the listed files. processFile opens, walks, saves and quits each file,
 * and walkScope picks the sheets or block to round. They share one Held record and one
 * ErrorReport, with each statement a numbered step. An optional RunObserver hears of files and
 * walk progress and may stop the run between files. When a RunStore is given, a RunRecorder keeps
 * each file's original before it is replaced, for undo.
 */
#include "rounding/BatchRun.h"

#include "appcore/ErrorReport.h"
#include "host/PresenceChecks.h"
#include "rounding/CellWalks.h"
#include "rounding/NumericText.h"
#include "rounding/RunObserver.h"

#include <memory>
#include <string>

namespace quill {

const QString BatchRun::kBlockPrompt = QStringLiteral("Highlight a block of cells with mouse");

namespace {

// What a statement that uses an object the run does not hold yet reports.
template <typename T>
T& required(const std::shared_ptr<T>& object, const char* missing)
{
    // A null object becomes a HostError with the given message, so a step needing an object that
    // an earlier step failed to produce reports that.
    if (!object)
        throw host::HostError(missing);
    return *object;
}

constexpr const char* kNoApplication = "No spreadsheet application is open.";
constexpr const char* kNoWorkbook = "No workbook is open.";
constexpr const char* kNoBlock = "No block of cells is marked.";

} // namespace

BatchRun::BatchRun(host::SpreadsheetHost& host, Dialogs& dialogs, WindowPointer& pointer, const undo::RunStore* runs)
    : m_host(host)
    , m_dialogs(dialogs)
    , m_pointer(pointer)
    , m_runs(runs)
{
}

BatchRun::~BatchRun() = default;

void BatchRun::PushButton2_Click(const BatchInputs& inputs, RunObserver* observer)
{
    ErrorReport report(m_dialogs, QStringLiteral("PushButton2_Click"));
    Held held;
    // Set for this click only, so the helpers reach the observer without it being passed along.
    m_observer = observer;

    // A condition whose test fails takes its first branch, hence the initial values.
    bool nothingListed = true;
    report.step(102, [&] { nothingListed = inputs.itemCount() == 0; });
    if (nothingListed) {
        report.step(168, [&] { m_dialogs.message(QStringLiteral("No files added.")); });
        return;
    }

    busy(report, 104);
    bool stop = true;
    report.step(106, [&] { stop = ConfirmExcelClosed(m_host, m_dialogs); });
    if (!stop) {
        settleDigits(report, inputs, held);
        int count = 0;
        report.step(118, [&] { count = inputs.itemCount(); });
        processFiles(report, inputs, count, held);
        report.step(164, [&] { m_dialogs.message(QStringLiteral("Done.")); });
    }
    report.step(166, [&] { m_pointer.set(PointerState::Default); });
    m_observer = nullptr;
}

void BatchRun::processFiles(ErrorReport& report, const BatchInputs& inputs, int count, Held& held)
{
    // A recorder exists only when a RunStore was given; its description starts with an empty scope
    // and the digits as text.
    if (m_runs) {
        undo::RunDescription description{"window", {}, undo::DigitsText(held.digits)};
        try {
            if (const std::optional<ScopeMode> scope = inputs.scope())
                description.scope = ScopeCaption(*scope);
        } catch (const std::exception&) {
            // The scope is read again, under its statement, for each file; the run's
            // record then names none.
        }
        m_recorder = std::make_unique<undo::RunRecorder>(*m_runs, std::move(description));
        // The recorder's keep step is handed to the host only while the files are processed and is
        // cleared again after the loop.
        m_host.setKeepStep(m_recorder->keepStep());
    }
    for (int position = 1; position <= count; ++position) {
        processFile(report, inputs, position, count, held);
        // The observer hears of each file once its steps are done, whether they failed or not, and
        // a stop request takes effect only between files.
        if (m_observer) {
            m_observer->fileFinished(position, count);
            if (m_observer->stopRequested())
                break;
        }
    }
    if (m_recorder) {
        m_host.setKeepStep({});
        m_recorder.reset();
    }
    if (m_observer)
        m_observer->runFinished();
}

void BatchRun::settleDigits(ErrorReport& report, const BatchInputs& inputs, Held& held)
{
    bool askForX = true;
    report.step(108, [&] { askForX = inputs.digits().askForX; });
    if (!askForX) {
        // digits() is read afresh for this step; when nothing is chosen, fixed is 0 and
        // held.digits becomes 0.
        report.step(116, [&] { held.digits = inputs.digits().fixed; });
        return;
    }
    QString answer;
    for (bool numeric = false; !numeric;) {
        report.step(110, [&] { answer = m_dialogs.inputBox(QStringLiteral("Enter x:")); });
        // A failing test takes its branch: back to the prompt.
        report.step(112, [&] { numeric = IsNumeric(answer.toStdString(), m_host.numberLocale()); });
    }
    report.step(114, [&] { held.digits = NumericValue(answer.toStdString(), m_host.numberLocale()); });
}

void BatchRun::processFile(ErrorReport& report, const BatchInputs& inputs, int position, int count, Held& held)
{
    report.step(120, [&] { held.path = inputs.itemText(position).toStdString(); });
    if (m_observer)
        m_observer->fileStarted(position, count, held.path);
    // The recorder is told of the path before the file is opened.
    if (m_recorder)
        m_recorder->prepare(held.path);
    busy(report, 122);
    report.step(124, [&] {
        std::shared_ptr<host::Application> fresh = m_host.createInstance();
        required(fresh, kNoApplication);
        try {
            fresh->open(held.path);
        } catch (...) {
            // The new instance goes before the report; the previous one stays current.
            try {
                fresh->quit();
            } catch (...) {
            }
            throw;
        }
        held.application = std::move(fresh);
    });
    busy(report, 126);
    report.step(128, [&] {
        host::Application& application = required(held.application, kNoApplication);
        held.workbook = application.workbook(application.workbooksCount());
    });
    busy(report, 130);
    walkScope(report, inputs, held);
    // Quitting closes the workbook without asking, even when the save failed.
    report.step(152, [&] { save(required(held.workbook, kNoWorkbook)); });
    report.step(154, [&] { required(held.application, kNoApplication).quit(); });
}

// The original is kept for undo right before the file is replaced; a save that fails
// takes that keep back, unless the file was replaced after all.
void BatchRun::save(host::Workbook& workbook)
{
    if (!m_recorder) {
        workbook.save();
        return;
    }
    // The path is taken before saving so that either outcome is reported under the same name.
    const std::string path = workbook.path();
    try {
        workbook.save();
    } catch (...) {
        m_recorder->notSaved(path);
        throw;
    }
    m_recorder->saved(path);
}

void BatchRun::walkScope(ErrorReport& report, const BatchInputs& inputs, Held& held)
{
    WalkProgress walked;
    // Without an observer the walks get a null progress; with one, each walk step is forwarded to
    // it.
    if (m_observer)
        walked.onStep = [this](const WalkProgress& progress) { m_observer->walked(progress); };
    WalkProgress* progress = m_observer ? &walked : nullptr;

    bool allSheets = true;
    // scope() gives an optional, and an empty one equals no ScopeMode. With no scope chosen, all
    // three tests are false and nothing is rounded, yet the file is still saved and quit.
    report.step(132, [&] { allSheets = inputs.scope() == ScopeMode::EntireWorkbook; });
    if (allSheets) {
        report.step(134, [&] { RoundAllSheets(m_host, required(held.workbook, kNoWorkbook), held.digits, progress); });
        return;
    }
    bool activeSheet = true;
    report.step(136, [&] { activeSheet = inputs.scope() == ScopeMode::ActiveSheet; });
    if (activeSheet) {
        busy(report, 138);
        report.step(140,
                    [&] { RoundActiveSheet(m_host, required(held.workbook, kNoWorkbook), held.digits, progress); });
        return;
    }
    bool block = true;
    report.step(142, [&] { block = inputs.scope() == ScopeMode::Block; });
    if (!block)
        return;
    busy(report, 144);
    // The application is made visible before the block prompt so the user can mark cells in it.
    report.step(146, [&] { required(held.application, kNoApplication).setVisible(true); });
    report.step(148, [&] {
        std::shared_ptr<host::Range> marked
            = required(held.application, kNoApplication).inputBoxRange(kBlockPrompt.toStdString());
        // A cancelled prompt becomes an error for the report rather than storing a null range.
        if (!marked)
            throw host::HostError("The block prompt was cancelled: no block of cells was marked.");
        held.range = std::move(marked);
    });
    report.step(150, [&] { RoundBlock(m_host, required(held.range, kNoBlock), held.digits, progress); });
}

void BatchRun::busy(ErrorReport& report, int line)
{
    // Setting the busy pointer is its own numbered step, so a failure there is reported like any
    // statement.
    report.step(line, [&] { m_pointer.set(PointerState::Busy); });
}

} // namespace quill
