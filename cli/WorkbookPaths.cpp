/*
 * Expands command-line paths into workbook files, in argument order. Each folder argument is
 * walked with FolderWalk for names matching "*." plus the extension, and every other argument is
 * kept unchanged.
 */
#include "cli/WorkbookPaths.h"

#include <QDir>
#include <QString>

#include <filesystem>

namespace quill::cli {

std::vector<std::string> ExpandPaths(const std::vector<std::string>& arguments, const std::string& extension,
                                     FolderWalk::LinkedFolders linked)
{
    const QString pattern = QStringLiteral("*.") + QString::fromStdString(extension);
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // The error_code overload does not throw. A path that cannot be examined counts as not a
        // folder and is kept as given.
        if (!std::filesystem::is_directory(argument, error)) {
            files.push_back(argument);
            continue;
        }
        FolderWalk::ForEachFileInTree(
            QString::fromStdString(argument), pattern,
            [&](const QString& path) {
                // As the user wrote the folder, tidied: "./a.xlsx" is "a.xlsx".
                const std::filesystem::path file(QDir::toNativeSeparators(path).toStdString());
                files.push_back(file.lexically_normal().string());
            },
            linked);
    }
    return files;
}

} // namespace quill::cli
