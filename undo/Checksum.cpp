#include "undo/Checksum.h"

#include "undo/UndoError.h"
#include "userfile/Descriptor.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace quill::undo {

std::string Sha256OfDescriptor(int fd)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> buffer(std::size_t{1} << 20);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw UndoError(std::string("cannot read it (") + std::strerror(errno) + ")");
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), got));
        offset += got;
    }
    return hash.result().toHex().toStdString();
}

std::string Sha256OfFile(const std::string& path)
{
    const userfile::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        throw UndoError(std::string("cannot read it (") + std::strerror(errno) + ")");
    return Sha256OfDescriptor(file.get());
}

} // namespace quill::undo
