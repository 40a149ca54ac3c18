#pragma once

// The one temporary folder of the tests. Plain C++, so that tests without Qt use it too.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quill::test {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "quill-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("Cannot make a temporary folder in " + pattern);
        m_path = pattern;
    }
    ~TemporaryFolder()
    {
        // A test may have made the folder read-only; removing it must still work.
        std::error_code error;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     error);
        std::filesystem::remove_all(m_path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // The path of a name (or a relative path) inside the folder.
    std::string file(const std::string& relative) const { return (m_path / relative).string(); }

private:
    std::filesystem::path m_path;
};

} // namespace quill::test
