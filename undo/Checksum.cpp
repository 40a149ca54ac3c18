#include "undo/Checksum.h"

#include "undo/UndoError.h"
#include "userfile/Descriptor.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace quill::undo {

std::string Sha256OfDescriptor(int fd)
{
    // OpenSSL's digest uses the processor's SHA instructions where it has them:
    // about ten times Qt's own on a workbook, and a run hashes each file twice.
    // The state OpenSSL keeps for this thread goes with the digest: a worker of
    // the pool may outlive OpenSSL's own clean-up at exit, which would then leak it.
    struct ThreadStateEnd {
        ~ThreadStateEnd() { OPENSSL_thread_stop(); }
    } threadStateEnd;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw UndoError("cannot compute its checksum (no SHA-256 digest)");
    std::vector<char> buffer(std::size_t{1} << 20);
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw UndoError(std::string("cannot read it (") + std::strerror(errno) + ")");
        if (got == 0)
            break;
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
        offset += got;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw UndoError("cannot compute its checksum");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

std::string Sha256OfFile(const std::string& path)
{
    const userfile::Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        throw UndoError(std::string("cannot read it (") + std::strerror(errno) + ")");
    return Sha256OfDescriptor(file.get());
}

} // namespace quill::undo
