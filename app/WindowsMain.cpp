#include "app/BlockDialogPicker.h"
#include "app/Form1.h"
#include "app/ProgramArguments.h"
#include "app/QtDialogs.h"
#include "appcore/ProgramFolder.h"
#include "appcore/SettingsStore.h"
#include "host/HostFactory.h"
#include "rounding/NumericText.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMimeData>

#include <iostream>
#include <memory>

// The windows of the program, in a library of their own that the program loads
// only when it opens them: the command line then starts without Qt's widget and
// display libraries, which take most of a short run's time.
extern "C" __attribute__((visibility("default"))) int quillmere_windows_main(int argc, char** argv)
{
    const QString currentFolder = QDir::currentPath();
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
