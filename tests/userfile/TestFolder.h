#pragma once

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

// What a child process did: its exit code (or -1 when killed), the signal that ended it,
// and what it reported.
struct ChildResult {
    int exitCode = -1;
    int signal = 0;
    std::string report;
};

// Runs `body` in a forked child; what it returns, or the message of what it throws, is the
// report. As `nobody` the child first drops to user and group 65534 and exits with 77 when
// it cannot.
ChildResult runInChild(const std::function<std::string()>& body, bool asNobody = false);

} // namespace userfile_test
