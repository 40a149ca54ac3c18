/*
 * Tests a path through QFileInfo's existence and time queries.
 */
#include "widgets/FileExists.h"

#include <QDir>
#include <QFileInfo>

namespace quill {

bool FileExists(const QString& path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator()))
        return false;
    const QFileInfo info(path);
    // An invalid modification time counts as absent.
    return info.exists() && info.lastModified().isValid();
}

} // namespace quill
