/*
 * Finds where the program's data and plugin libraries are and, for an installation, keeps a
 * writable per-user copy of the samples. A build tree is recognised by a Samples or Splash entry
 * beside the executable. Otherwise the relative paths passed by the build lead from the
 * executable's folder to the data and plugin folders. Whether a folder ends in the data path's
 * tail decides which samples folder is used and whether samples are copied.
 */
#include "appcore/ProgramFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <stdexcept>

namespace quill {

namespace {

// The build passes the installation's layout, relative to the executable's folder.
const QString kDataFromExecutable = QStringLiteral(QUILLMERE_DATA_FROM_BIN);
const QString kPluginsFromExecutable = QStringLiteral(QUILLMERE_PLUGINS_FROM_BIN);

// Either entry counts, file or folder, because QFileInfo::exists is true for both.
bool isBuildTree(const QString& executableFolder)
{
    const QDir beside(executableFolder);
    return QFileInfo::exists(beside.filePath(QStringLiteral("Samples")))
        || QFileInfo::exists(beside.filePath(QStringLiteral("Splash")));
}

// The data folder's own end, such as "share/quillmere": what "../share/quillmere" names.
QString installedTail()
{
    // Example: "../share/quillmere" stays as it is under cleanPath and loses its "../", leaving
    // "share/quillmere"; every leading "../" is removed.
    QString tail = QDir::cleanPath(kDataFromExecutable);
    while (tail.startsWith(QStringLiteral("../")))
        tail.remove(0, 3);
    return tail;
}

QString shippedSamples(const QString& programFolder) { return QDir(programFolder).filePath(QStringLiteral("Samples")); }

std::runtime_error copyFailure(const QString& from, const QString& to, const QString& why)
{
    return std::runtime_error(QStringLiteral("Cannot copy the sample %1 to %2: %3").arg(from, to, why).toStdString());
}

} // namespace

QString ProgramFolder::Locate(const QString& executableFolder)
{
    if (isBuildTree(executableFolder))
        return executableFolder;
    // cleanPath folds the "..": an executable folder /opt/q/bin with "../share/quillmere" gives
    // /opt/q/share/quillmere.
    return QDir::cleanPath(QDir(executableFolder).filePath(kDataFromExecutable));
}

QString ProgramFolder::PluginFolder(const QString& executableFolder)
{
    if (isBuildTree(executableFolder))
        return executableFolder;
    return QDir::cleanPath(QDir(executableFolder).filePath(kPluginsFromExecutable));
}

bool ProgramFolder::IsInstalled(const QString& programFolder)
{
    // The leading "/" makes the tail match whole folder names only, so /opt/myshare/quillmere is
    // not taken for an installation.
    return QDir::cleanPath(programFolder).endsWith(QLatin1Char('/') + installedTail());
}

QString ProgramFolder::SamplesFolder(const QString& programFolder)
{
    if (!IsInstalled(programFolder))
        return shippedSamples(programFolder);
    // GenericDataLocation is the user's own data home, so each user gets a separate set of
    // samples.
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(userData).filePath(QStringLiteral("Quillmere/Samples"));
}

void ProgramFolder::ProvideSamples(const QString& programFolder)
{
    if (!IsInstalled(programFolder))
        return;
    const QString target = SamplesFolder(programFolder);
    // mkpath also succeeds when the folder already exists, so later calls only fill in missing
    // samples.
    if (!QDir().mkpath(target))
        throw std::runtime_error(QStringLiteral("Cannot create the folder %1").arg(target).toStdString());
    // The same files the samples command lists: hidden ones too, no sub-folders.
    QDirIterator shipped(shippedSamples(programFolder), QDir::Files | QDir::Hidden | QDir::System);
    while (shipped.hasNext()) {
        const QString from = shipped.next();
        const QString to = QDir(target).filePath(shipped.fileName());
        // A link whose target is missing does not count as existing, so the isSymLink test also
        // skips such a link instead of copying onto its name.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink())
            continue;
        QFile source(from);
        // QFile::copy does not overwrite an existing file. A failure stops the remaining samples
        // and throws with the copy's error text.
        if (!source.copy(to))
            throw copyFailure(from, to, source.errorString());
        // The shipped file may be read-only; the user's copy is there to be rounded.
        if (!QFile::setPermissions(to, QFile::permissions(to) | QFile::ReadOwner | QFile::WriteOwner))
            throw copyFailure(from, to, QStringLiteral("its permissions cannot be set"));
    }
}

} // namespace quill
