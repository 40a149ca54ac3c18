#pragma once

#include <QString>

namespace quill {

// The program folder: where "Samples", "Splash", "HAND-M.CUR" and "x/o.cjs" are looked
// up. A build tree keeps them beside the executable; an installed program keeps them in
// its installation's data folder (bin/quillmere beside share/quillmere), which is shared
// by every user and read-only.
class ProgramFolder {
public:
    // The executable's own folder when "Samples" or "Splash" is there, else the data
    // folder of the installation the executable belongs to.
    static QString Locate(const QString& executableFolder);

    // Where the back-end plugin libraries are: beside the executable in a build tree,
    // the installation's plugin folder (lib/quillmere) otherwise.
    static QString PluginFolder(const QString& executableFolder);

    // True for an installation's data folder, false for a build tree.
    static bool IsInstalled(const QString& programFolder);

    // The folder that "Load Sample/Example Files" lists and opens: "Samples" in the
    // program folder of a build tree; for an installed program, the user's own copy
    // under the user's data folder ($XDG_DATA_HOME/Quillmere/Samples).
    static QString SamplesFolder(const QString& programFolder);

    // For an installed program, copies each shipped sample that the user's copy lacks
    // (all of them the first time), so the commands never write to the shared files;
    // samples already there are left as the user's rounding made them. Nothing to do
    // in a build tree. Throws when a copy cannot be made.
    static void ProvideSamples(const QString& programFolder);
};

} // namespace quill
