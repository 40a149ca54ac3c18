#include "userfile/internal/Attributes.h"
#include "userfile/internal/Steps.h"

#include <sys/xattr.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace userfile {

namespace {

std::runtime_error failure(const std::string& what, int error)
{
    return std::runtime_error(what + " (" + systemText(error) + ")");
}

std::vector<std::string> attributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && errno == ENOTSUP)
            return {};
        if (size < 0)
            throw failure("cannot read its extended attributes", errno);
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) // more were added meanwhile
            continue;
        if (got < 0)
            throw failure("cannot read its extended attributes", errno);
        std::vector<std::string> names;
        for (std::size_t begin = 0; begin < static_cast<std::size_t>(got);) {
            const std::size_t end = list.find('\0', begin);
            names.emplace_back(list, begin, end - begin);
            begin = end + 1;
        }
        return names;
    }
}

// False when the attribute went away meanwhile.
bool readValue(int fd, const std::string& name, std::string& value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0 && errno == ENODATA)
            return false;
        if (size < 0)
            throw failure("cannot read the extended attribute " + name, errno);
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0 && errno == ENODATA)
            return false;
        if (got < 0)
            throw failure("cannot read the extended attribute " + name, errno);
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

// The security namespace belongs to the system's security modules, not to the file's
// content: a label (security.selinux, security.SMACK64) is set by policy on every new file
// and this user may not be allowed to change it; security.capability needs a privilege and
// means nothing on a document; security.ima and security.evm are kept by the kernel. Where
// one of these cannot be set or removed, the new file keeps what the system gave it, as
// copying tools do. Everything else (user.*, trusted.*, the ACLs) is kept or the save fails.
bool mayDiffer(const std::string& name) { return name.starts_with("security."); }

} // namespace

void copyExtendedAttributes(int from, int to)
{
    if (const int fault = runStepHook(Step::Attributes))
        throw failure("cannot keep its extended attributes", fault);
    const std::vector<std::string> wanted = attributeNames(from);
    for (const std::string& name : attributeNames(to)) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA && !mayDiffer(name))
            throw failure("cannot drop the extended attribute " + name + " from the new file", errno);
    }
    std::string value;
    for (const std::string& name : wanted) {
        if (!readValue(from, name, value))
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0 && !mayDiffer(name))
            throw failure("cannot keep the extended attribute " + name, errno);
    }
}

} // namespace userfile
