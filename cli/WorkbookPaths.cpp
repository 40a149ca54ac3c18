#include "cli/WorkbookPaths.h"

#include <cctype>
#include <filesystem>

namespace quill::cli {

namespace fs = std::filesystem;

namespace {

char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Sub-folders of one folder in listing order, without hidden ones or links.
std::vector<fs::path> subfolders(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        std::error_code kind;
        if (name.starts_with(".") || entry.is_symlink(kind) || !entry.is_directory(kind))
            continue;
        found.push_back(entry.path());
    }
    return found;
}

} // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern)
{
    if (pattern == "*.*")
        return true;
    // Greedy match with one backtrack point per star: linear in practice, never exponential.
    std::size_t n = 0, p = 0, starAt = std::string_view::npos, resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || folded(pattern[p]) == folded(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starAt = p++;
            resumeAt = n;
        } else if (starAt != std::string_view::npos) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<std::string> FilesInFolder(const std::string& folder, const std::string& extension)
{
    const std::string pattern = "*." + extension;
    // Level order: the folder, all its sub-folders, then one level deeper, ...
    std::vector<fs::path> folders{fs::path(folder)};
    for (std::size_t i = 0; i < folders.size(); ++i)
        for (fs::path& sub : subfolders(folders[i]))
            folders.push_back(std::move(sub));

    std::vector<std::string> files;
    for (const fs::path& current : folders) {
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(current, error)) {
            const std::string name = entry.path().filename().string();
            std::error_code kind;
            if (name.starts_with("~") || entry.is_directory(kind) || !MatchesWildcard(name, pattern))
                continue;
            files.push_back((current / name).lexically_normal().string());
        }
    }
    return files;
}

std::vector<std::string> ExpandPaths(const std::vector<std::string>& arguments, const std::string& extension)
{
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            for (std::string& file : FilesInFolder(argument, extension))
                files.push_back(std::move(file));
        } else {
            files.push_back(argument);
        }
    }
    return files;
}

} // namespace quill::cli
