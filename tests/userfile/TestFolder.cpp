/*
 * Gives each test its own empty folder under the system temporary directory, plus helpers for
 * reading, writing and inspecting files there. The folder is made in the constructor and deleted
 * with everything in it by the destructor. TestFolder cannot be copied, so no second object
 * removes the same folder. The helpers that make system calls throw std::runtime_error when a call
 * fails.
 */
#include "tests/userfile/TestFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace userfile_test {

TestFolder::TestFolder()
{
    // mkdtemp replaces the trailing XXXXXX inside the buffer with a unique suffix and creates the
    // directory with mode 0700, so afterwards the string holds the final path.
    std::string pattern = (std::filesystem::temp_directory_path() / "quill-userfile-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TestFolder::~TestFolder()
{
    // Errors are collected rather than thrown, so a folder that cannot be fully removed never
    // makes the destructor throw.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TestFolder::write(const std::string& name, const std::string& content, mode_t mode) const
{
    const std::string file = path(name);
    // An existing file of that name is truncated; the chmod afterwards sets the exact mode,
    // whatever umask applied when the file was created.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    if (::chmod(file.c_str(), mode) != 0)
        throw std::runtime_error("chmod failed");
    return file;
}

std::vector<std::string> TestFolder::names() const
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    // directory_iterator yields entries in no set order, so sorting lets tests compare against a
    // fixed vector.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(int fd, const std::string& content)
{
    // A short write counts as a failure, the same as -1.
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        throw std::runtime_error("write failed");
}

struct stat statOf(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        throw std::runtime_error("stat failed: " + path);
    return status;
}

// Unlike statOf, this reports on a symbolic link itself rather than on what it points to.
struct stat lstatOf(const std::string& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        throw std::runtime_error("lstat failed: " + path);
    return status;
}

} // namespace userfile_test
