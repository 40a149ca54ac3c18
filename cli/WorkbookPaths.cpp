#include "cli/WorkbookPaths.h"

#include <QDir>
#include <QString>

#include <filesystem>

namespace quill::cli {

ExpandedPaths ExpandPaths(const std::vector<std::string>& arguments, const std::string& extension,
                          FolderWalk::LinkedFolders linked)
{
    const QString pattern = QStringLiteral("*.") + QString::fromStdString(extension);
    ExpandedPaths expanded;
    std::vector<std::string>& files = expanded.files;
    for (const std::string& argument : arguments) {
        std::error_code error;
        if (!std::filesystem::is_directory(argument, error)) {
            files.push_back(argument);
            continue;
        }
        const std::size_t before = files.size();
        FolderWalk::ForEachFileInTree(
            QString::fromStdString(argument), pattern,
            [&](const QString& path) {
                // As the user wrote the folder, tidied: "./a.xlsx" is "a.xlsx".
                const std::filesystem::path file(QDir::toNativeSeparators(path).toStdString());
                files.push_back(file.lexically_normal().string());
            },
            linked);
        if (files.size() == before)
            expanded.emptyFolders.push_back(argument);
    }
    return expanded;
}

} // namespace quill::cli
