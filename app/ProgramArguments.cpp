/*
 * Turns the window's command line into a request and a list of files, writes the --help text, and
 * repackages the files as a drop of local-file URLs. Parse walks the arguments once. Plain
 * arguments, and everything after "--", become absolute, cleaned paths. --help and --version end
 * the walk at once. An unknown option is recorded as the problem only when refuseUnknown is set.
 * asDrop hands the collected files to the same path a drag onto the list takes.
 */
#include "app/ProgramArguments.h"

#include <QDir>
#include <QList>
#include <QMimeData>
#include <QUrl>

namespace quill {

ProgramArguments ProgramArguments::Parse(const QStringList& arguments, const QString& currentFolder, bool refuseUnknown)
{
    ProgramArguments parsed;
    const QDir current(currentFolder);
    // Once "--" sets this, every later argument is taken as a file, even one that starts with '-'.
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        // Empty arguments are skipped, so they neither add the current folder as a file nor count
        // as an option.
        if (argument.isEmpty())
            continue;
        const bool isOption = !optionsEnded && argument.startsWith(QLatin1Char('-'));
        if (!isOption) {
            // Relative paths resolve against currentFolder, and cleanPath drops "." and ".."
            // parts: "a/../b.xlsx" from /home/u becomes /home/u/b.xlsx.
            parsed.files.append(QDir::cleanPath(current.absoluteFilePath(argument)));
            continue;
        }
        if (argument == QStringLiteral("--")) {
            optionsEnded = true;
        } else if (argument == QStringLiteral("-h") || argument == QStringLiteral("--help")) {
            parsed.request = Request::Help;
            // Returns before any later argument is read, so the files and unknown options after it
            // are ignored and no problem is reported.
            return parsed;
        } else if (argument == QStringLiteral("--version")) {
            parsed.request = Request::Version;
            return parsed;
        } else if (refuseUnknown && parsed.problem.isEmpty()) {
            parsed.problem = QStringLiteral("unknown option %1").arg(argument);
        }
    }
    // A problem outranks the Window request but not Help or Version, which have already returned.
    if (!parsed.problem.isEmpty())
        parsed.request = Request::Refused;
    return parsed;
}

QString ProgramArguments::HelpText(const std::vector<ProgramCommand>& commands)
{
    QString text = QStringLiteral("Usage: quillmere [FILE]...\n"
                                  "  or:  quillmere COMMAND [OPTIONS] PATH...\n"
                                  "\n"
                                  "Rounds the numbers in spreadsheet workbooks to a chosen number of significant\n"
                                  "digits, in place.\n"
                                  "\n"
                                  "Without a command, opens the Quillmere window. Each FILE is appended to the\n"
                                  "file list in the order given, as if it had been dropped on the list: a folder\n"
                                  "adds the files of the folder and of all its sub-folders. Relative paths are\n"
                                  "taken from the current folder. In the window, choose the digits and what to\n"
                                  "round in each workbook, and press \"Start Applying Changes\".\n"
                                  "\n"
                                  "Options:\n"
                                  "  -h, --help     show this help and exit\n"
                                  "  --version      show the version and exit\n"
                                  "\n"
                                  "Commands:\n");
    for (const ProgramCommand& command : commands)
        text += QStringLiteral("  %1%2\n").arg(command.name.leftJustified(13), command.summary);
    text += QStringLiteral("\nRun \"quillmere COMMAND --help\" for the options of a command.\n");
    return text;
}

std::unique_ptr<QMimeData> ProgramArguments::asDrop() const
{
    QList<QUrl> urls;
    for (const QString& file : files)
        urls.append(QUrl::fromLocalFile(file));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

} // namespace quill
