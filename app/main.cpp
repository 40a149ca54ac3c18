#include "app/BlockDialogPicker.h"
#include "app/Form1.h"
#include "app/QtDialogs.h"
#include "appcore/SettingsStore.h"
#include "cli/RoundCommand.h"
#include "host/HostFactory.h"
#include "rounding/NumericText.h"

#include <QApplication>
#include <QIcon>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    // The command line needs no display.
    if (argc > 1 && std::strcmp(argv[1], "round") == 0)
        return quill::cli::runRound(argc, argv);

    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quillmere.png")));
    quill::SettingsStore settings;
    quill::QtDialogs dialogs;
    const std::unique_ptr<quill::host::AutoHost> backEnd
        = quill::host::MakeSpreadsheetHost({quill::SystemNumberLocale(), nullptr});
    quill::Form1 form({dialogs, settings, *backEnd, QCoreApplication::applicationDirPath(), {}, {}});
    dialogs.setParentWindow(&form);
    // Marking a block shows the block dialog over the main window.
    backEnd->setBlockPicker(std::make_shared<quill::BlockDialogPicker>(backEnd->numberLocale(), &form));
    form.Form_Load();
    form.show();
    return application.exec();
}
