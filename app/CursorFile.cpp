#include "app/CursorFile.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace quill {

namespace {

constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;

quint16 readWord(const QByteArray& bytes, int offset)
{
    return static_cast<quint16>(static_cast<quint8>(bytes[offset]) | (static_cast<quint8>(bytes[offset + 1]) << 8));
}

} // namespace

std::optional<QCursor> loadCursorFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    // A cursor file is an icon file with type 2 whose first entry carries the hot spot
    // where an icon keeps its planes and bit count.
    if (bytes.size() < kDirectorySize + kEntrySize || readWord(bytes, 0) != 0)
        return std::nullopt;
    const quint16 type = readWord(bytes, 2);
    if (type != 1 && type != 2)
        return std::nullopt;
    const int hotX = type == 2 ? readWord(bytes, kDirectorySize + 4) : 0;
    const int hotY = type == 2 ? readWord(bytes, kDirectorySize + 6) : 0;
    // Qt's icon reader decodes the images; present the file to it as an icon.
    bytes[2] = 1;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

} // namespace quill
