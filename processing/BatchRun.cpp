/*
 * Runs one click of the batch button against a spreadsheet host. It first checks that files are
 * listed and that the run may go on, then settles the significant-digit count. For each listed
 * file it creates a fresh application instance, opens the file, takes its workbook, rounds the
 * scope the option buttons choose, saves and quits. Every statement goes through report.step under
 * its own number. The locals declared before the branches carry values from step to step and
 * across files.
 */
#include "processing/BatchRun.h"

#include "processing/CellWalks.h"
#include "processing/ErrorReport.h"
#include "processing/NumericText.h"
#include "processing/PresenceChecks.h"

#include <memory>
#include <string>

namespace quill {

const QString BatchRun::kBlockPrompt = QStringLiteral("Highlight a block of cells with mouse");

namespace {

// What a statement that uses an object the run does not hold yet reports.
template <typename T>
T& held(const std::shared_ptr<T>& object, const char* missing)
{
    // A null object becomes a HostError with the given message, so a step that needs an object an
    // earlier step failed to produce reports that instead of dereferencing null.
    if (!object)
        throw host::HostError(missing);
    return *object;
}

constexpr const char* kNoApplication = "No spreadsheet application is open.";
constexpr const char* kNoWorkbook = "No workbook is open.";
constexpr const char* kNoBlock = "No block of cells is marked.";

} // namespace

BatchRun::BatchRun(host::SpreadsheetHost& host, Dialogs& dialogs, WindowPointer& pointer)
    : m_host(host)
    , m_dialogs(dialogs)
    , m_pointer(pointer)
{
}

void BatchRun::PushButton2_Click(const BatchInputs& inputs)
{
    ErrorReport report(m_dialogs, QStringLiteral("PushButton2_Click"));
    // Setting the busy pointer is a numbered step of its own, so a failure there is reported like
    // any other statement.
    const auto busy = [&](int line) { report.step(line, [&] { m_pointer.set(PointerState::Busy); }); };

    // Held for the whole run; a statement that fails leaves the previous value in place.
    double digits = 0;
    std::string path;
    std::shared_ptr<host::Application> application;
    std::shared_ptr<host::Workbook> workbook;
    std::shared_ptr<host::Range> range;

    // A condition whose test fails takes its first branch, hence the initial values.
    bool nothingListed = true;
    report.step(102, [&] { nothingListed = inputs.itemCount() == 0; });
    if (nothingListed) {
        report.step(168, [&] { m_dialogs.message(QStringLiteral("No files added.")); });
        // This returns before the pointer was ever set busy, so there is nothing to reset.
        return;
    }

    busy(104);
    bool stop = true;
    // When this step fails, stop keeps true and the run skips to the pointer reset.
    report.step(106, [&] { stop = ConfirmExcelClosed(m_host, m_dialogs); });
    if (!stop) {
        bool askForX = true;
        report.step(108, [&] { askForX = inputs.comboIndex() == 5; });
        if (askForX) {
            QString answer;
            // The only way out of the loop is a numeric answer: it ends only when step 112 sets
            // numeric.
            for (bool numeric = false; !numeric;) {
                report.step(110, [&] { answer = m_dialogs.inputBox(QStringLiteral("Enter x:")); });
                // A failing test takes its branch: back to the prompt.
                report.step(112, [&] { numeric = IsNumeric(answer); });
            }
            report.step(114, [&] { digits = NumericValue(answer); });
        } else {
            // Combo entries 0 to 4 give 1 to 5 digits; for example, index 2 rounds to 3
            // significant digits.
            report.step(116, [&] { digits = inputs.comboIndex() + 1; });
        }

        int count = 0;
        report.step(118, [&] { count = inputs.itemCount(); });
        for (int i = 1; i <= count; ++i) {
            report.step(120, [&] { path = inputs.itemText(i).toStdString(); });
            busy(122);
            report.step(124, [&] {
                std::shared_ptr<host::Application> fresh = m_host.createInstance();
                // A host that yields no instance makes this step fail with kNoApplication, and
                // application keeps its earlier value.
                held(fresh, kNoApplication);
                try {
                    fresh->open(path);
                } catch (...) {
                    // The new instance goes before the report; the previous one stays current.
                    try {
                        fresh->quit();
                    } catch (...) {
                    }
                    throw;
                }
                application = std::move(fresh);
            });
            busy(126);
            report.step(128, [&] {
                host::Application& app = held(application, kNoApplication);
                // Takes the workbook at index workbooksCount(), the last one the instance holds,
                // as the file just opened.
                workbook = app.workbook(app.workbooksCount());
            });
            busy(130);

            bool allSheets = true;
            report.step(132, [&] { allSheets = inputs.option3(); });
            if (allSheets) {
                report.step(134, [&] { RoundAllSheets(m_host, held(workbook, kNoWorkbook), digits); });
            } else {
                bool activeSheet = true;
                report.step(136, [&] { activeSheet = inputs.option4(); });
                if (activeSheet) {
                    busy(138);
                    report.step(140, [&] { RoundActiveSheet(m_host, held(workbook, kNoWorkbook), digits); });
                } else {
                    bool block = true;
                    report.step(142, [&] { block = inputs.option5(); });
                    if (block) {
                        busy(144);
                        // The instance is made visible first so the user can mark the block in it.
                        report.step(146, [&] { held(application, kNoApplication).setVisible(true); });
                        report.step(148, [&] {
                            std::shared_ptr<host::Range> marked
                                = held(application, kNoApplication).inputBoxRange(kBlockPrompt.toStdString());
                            // A cancelled prompt is turned into an error for the report instead of
                            // storing a null range.
                            if (!marked)
                                throw host::HostError("The block prompt was cancelled: no block of cells was marked.");
                            range = std::move(marked);
                        });
                        report.step(150, [&] { RoundBlock(m_host, held(range, kNoBlock), digits); });
                    }
                }
            }

            // Save and quit are separate steps, so the instance is quit even when the save fails.
            report.step(152, [&] { held(workbook, kNoWorkbook).save(); });
            report.step(154, [&] { held(application, kNoApplication).quit(); });
        }
        report.step(164, [&] { m_dialogs.message(QStringLiteral("Done.")); });
    }
    // Reached both after "Done." and after a stopped run, so the pointer returns to normal either
    // way.
    report.step(166, [&] { m_pointer.set(PointerState::Default); });
}

} // namespace quill
