#pragma once

#include "tests/common/ChildProcess.h"

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

namespace userfile_test {

// A temporary folder on the real file system, removed with everything in it.
class TestFolder {
public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string path(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file and returns its path.
    std::string write(const std::string& name, const std::string& content, mode_t mode = 0644) const;
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string m_path;
};

std::string readFile(const std::string& path);
void writeAll(int fd, const std::string& content);
struct stat statOf(const std::string& path);
struct stat lstatOf(const std::string& path);

using fixtures::ChildOptions;
using fixtures::ChildResult;
using fixtures::runInChild;

} // namespace userfile_test
