#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QMimeData;

namespace quill {

// A sub-command of the program, such as `quillmere round`, as the help lists it.
struct ProgramCommand {
    QString name;
    QString summary;
};

// The program's command line when it opens the window: `quillmere [FILE...]`, plus
// --help and --version, which are answered without a display.
struct ProgramArguments {
    enum class Request { Window, Help, Version, Refused };

    // arguments: the command line without the program's name. Qt's own options
    // (-platform, -style, ...) are still in it before Qt has read them, so only a
    // call made after that refuses options it does not know. Files are made absolute
    // against currentFolder, in the order given.
    static ProgramArguments Parse(const QStringList& arguments, const QString& currentFolder, bool refuseUnknown);

    // The text --help prints.
    static QString HelpText(const std::vector<ProgramCommand>& commands);

    // The files as a drop of local files, so that the file list takes them as it takes a drop.
    std::unique_ptr<QMimeData> asDrop() const;

    Request request = Request::Window;
    QStringList files;
    QString problem; // what was refused
};

} // namespace quill
