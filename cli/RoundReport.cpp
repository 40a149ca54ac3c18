/*
 * Prints the progress and results of a round run to two streams. Per-file lines and dry-run cell
 * changes go to the output stream; failures and the progress bar go to the error stream; a JSON
 * summary is printed at the end when asked for. The bar is drawn at construction, cleared before
 * any other text is written, and redrawn after each file but the last, so no line lands in the
 * middle of it. FailureLine gives the failure text that fileDone writes.
 */
#include "cli/RoundReport.h"

#include "numfmt/TypedNumber.h"
#include "rounding/CellReference.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace quill::cli {

namespace {

// Width of the bar in characters, between the brackets.
constexpr int kBarWidth = 30;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Builds a one-cell reference whose range starts and ends at the same row and column, so the name
// reads as a single cell on the progress's sheet.
std::string cellName(const WalkProgress& at)
{
    const auto row = static_cast<std::int32_t>(at.row);
    const auto column = static_cast<std::int32_t>(at.column);
    return CellReference{at.sheet, {row, column, row, column}}.toString();
}

QJsonObject fileJson(const FileOutcome& outcome)
{
    QJsonObject file;
    file.insert(QStringLiteral("path"), qt(outcome.path));
    file.insert(QStringLiteral("cells_rounded"), static_cast<qint64>(outcome.cellsRounded));
    file.insert(QStringLiteral("cells_changed"), static_cast<qint64>(outcome.cellsChanged));
    file.insert(QStringLiteral("saved"), outcome.saved);
    // A file without an error still gets the key, with JSON null.
    file.insert(QStringLiteral("error"), outcome.error ? QJsonValue(qt(*outcome.error)) : QJsonValue());
    // sheet and cell are written only when the outcome names them.
    if (!outcome.sheet.empty())
        file.insert(QStringLiteral("sheet"), qt(outcome.sheet));
    if (!outcome.cell.empty())
        file.insert(QStringLiteral("cell"), qt(outcome.cell));
    return file;
}

} // namespace

std::string FailureLine(const FileOutcome& outcome)
{
    std::string line = outcome.path + ": ";
    if (!outcome.cell.empty()) {
        // The outcome's cell text is parsed and given the outcome's sheet, so the line shows the
        // sheet name the way a reference writes it.
        CellReference where = CellReference::parse(outcome.cell);
        where.sheet = outcome.sheet;
        line += where.toString() + ": ";
    } else if (!outcome.sheet.empty()) {
        // The sheet alone, written as a reference writes it ("'My sheet'!A1" less the cell).
        CellReference where;
        where.sheet = outcome.sheet;
        const std::string named = where.toString();
        // Drops everything from the last '!' on, keeping only the sheet part of the reference
        // text.
        line += named.substr(0, named.rfind('!')) + ": ";
    }
    // With no error, the line ends after the location.
    return line + outcome.error.value_or("");
}

RoundReport::RoundReport(const RoundOptions& options, std::ostream& out, std::ostream& err, bool terminal,
                         std::size_t fileCount)
    : m_options(options)
    , m_out(out)
    , m_err(err)
    , m_showBar(terminal && !options.quiet)
    , m_fileCount(fileCount)
{
    // Starts the bar at 0 of fileCount before any file ends.
    if (m_showBar)
        drawBar({});
}

void RoundReport::fileDone(const FileOutcome& outcome)
{
    ++m_done;
    clearBar();
    // Failures go to the error stream even when quiet, each flushed at once.
    if (outcome.error)
        m_err << "quillmere round: " << FailureLine(outcome) << '\n' << std::flush;
    if (!m_options.quiet && !m_options.json) {
        m_out << outcome.path << ": " << outcome.cellsRounded
              << (m_options.dryRun ? " cells would be rounded, " : " cells rounded, ") << outcome.cellsChanged
              << (m_options.dryRun ? " would change" : " changed") << (outcome.error ? " (failed)" : "") << '\n'
              << std::flush;
    }
    // No redraw after the last file, so the bar stays cleared for whatever finish prints.
    if (m_showBar && m_done < m_fileCount)
        drawBar(outcome.path);
}

void RoundReport::cellChanged(const std::string& path, const WalkProgress& at, const std::string& before,
                              const std::string& after)
{
    // Only a dry run lists cells, and only the ones whose number would change.
    if (!m_options.dryRun || m_options.quiet || m_options.json || before == after
        || numfmt::parseTypedNumber(before, m_options.locale) == numfmt::parseTypedNumber(after, m_options.locale))
        return;
    // Texts that differ but parse to the same typed number were skipped above. The bar is removed
    // before the change line so the two never share a line; the next fileDone redraws it.
    clearBar();
    m_out << path << ": " << cellName(at) << ": " << before << " -> " << after << '\n';
}

void RoundReport::finish(const std::vector<FileOutcome>& outcomes)
{
    clearBar();
    // Without --json, finish only clears the bar, since the per-file lines were already printed.
    if (!m_options.json)
        return;
    QJsonArray files;
    int failed = 0;
    for (const FileOutcome& outcome : outcomes) {
        files.append(fileJson(outcome));
        // failed counts the outcomes that carry an error. dry_run, digits and the file list
        // complete the summary.
        failed += outcome.error ? 1 : 0;
    }
    QJsonObject summary;
    summary.insert(QStringLiteral("dry_run"), m_options.dryRun);
    summary.insert(QStringLiteral("digits"), m_options.digits);
    summary.insert(QStringLiteral("files"), files);
    summary.insert(QStringLiteral("failed"), failed);
    m_out << QJsonDocument(summary).toJson(QJsonDocument::Indented).toStdString() << std::flush;
}

void RoundReport::clearBar()
{
    if (!m_barShown)
        return;
    // "\r" returns to the start of the line and "\033[K" erases it, so the next text starts on a
    // clean line.
    m_err << "\r\033[K" << std::flush;
    m_barShown = false;
}

void RoundReport::drawBar(const std::string& lastPath)
{
    // filled is the finished share of kBarWidth, rounded down: 7 of 10 files gives 7*30/10 = 21
    // '#' and 9 '.'. With no files the bar shows full.
    const int filled = m_fileCount == 0 ? kBarWidth : static_cast<int>(m_done * kBarWidth / m_fileCount);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
    // Only the part after the last '/' is shown. A name longer than 40 characters is cut to 37
    // plus "...".
    std::string name
        = lastPath.substr(lastPath.find_last_of('/') == std::string::npos ? 0 : lastPath.find_last_of('/') + 1);
    if (name.size() > 40)
        name = name.substr(0, 37) + "...";
    // The trailing "\033[K" erases whatever an older, longer bar left to the right.
    m_err << "\r[" << bar << "] " << m_done << '/' << m_fileCount << ' ' << name << "\033[K" << std::flush;
    m_barShown = true;
}

} // namespace quill::cli
