#include "app/BlockDialogPicker.h"
#include "app/Form1.h"
#include "app/ProgramArguments.h"
#include "app/QtDialogs.h"
#include "appcore/ProgramFolder.h"
#include "appcore/SettingsStore.h"
#include "cli/RoundCommand.h"
#include "cli/UndoCommand.h"
#include "host/HostFactory.h"
#include "rounding/NumericText.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMimeData>

#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

// The sub-commands: each runs without a display and takes the rest of the command line.
const Command kCommands[] = {
    {"round", "round workbooks from the command line, without a window", &quill::cli::runRound},
    {"undo", "restore the workbooks changed by the last run (or a given run)", &quill::cli::runUndo},
};

QString helpText()
{
    std::vector<quill::ProgramCommand> commands;
    for (const Command& command : kCommands)
        commands.push_back({QString::fromUtf8(command.name), QString::fromUtf8(command.summary)});
    return quill::ProgramArguments::HelpText(commands);
}

QStringList rawArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    for (const Command& command : kCommands) {
        if (argc > 1 && std::strcmp(argv[1], command.name) == 0)
            return command.run(argc, argv);
    }
    // Help and version are answered before Qt looks for a display.
    const QString currentFolder = QDir::currentPath();
    const auto early = quill::ProgramArguments::Parse(rawArguments(argc, argv), currentFolder, false);
    if (early.request == quill::ProgramArguments::Request::Help) {
        std::cout << helpText().toStdString();
        return 0;
    }
    if (early.request == quill::ProgramArguments::Request::Version) {
        std::cout << "quillmere " QUILLMERE_VERSION "\n";
        return 0;
    }

    QApplication application(argc, argv);
    // What is left once Qt has taken its own options.
    const auto arguments = quill::ProgramArguments::Parse(QApplication::arguments().mid(1), currentFolder, true);
    if (arguments.request == quill::ProgramArguments::Request::Refused) {
        std::cerr << "quillmere: " << arguments.problem.toStdString() << "\nTry \"quillmere --help\".\n";
        return 2;
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere.png")));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.dunmarrow.Quillmere"));
    quill::SettingsStore settings;
    quill::QtDialogs dialogs;
    const std::unique_ptr<quill::host::AutoHost> backEnd
        = quill::host::MakeSpreadsheetHost({quill::SystemNumberLocale(), nullptr});
    const QString programFolder = quill::ProgramFolder::Locate(QCoreApplication::applicationDirPath());
    quill::Form1 form({dialogs, settings, *backEnd, programFolder, {}, {}});
    dialogs.setParentWindow(&form);
    // Marking a block shows the block dialog over the main window.
    backEnd->setBlockPicker(std::make_shared<quill::BlockDialogPicker>(backEnd->numberLocale(), &form));
    form.Form_Load();
    form.show();
    // Files named on the command line ("Open with" from a file manager) join the list as a drop would.
    if (!arguments.files.isEmpty())
        form.ListView1_OLEDragDrop(arguments.asDrop().get());
    return application.exec();
}
