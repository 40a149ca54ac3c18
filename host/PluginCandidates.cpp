/*
 * Locates a run-time library of the program by resolving the running program's own path and
 * building candidate paths from its folder.
 */
#include "host/PluginCandidates.h"

#include <filesystem>

namespace quill::host {

std::vector<std::string> PluginCandidates(const std::string& fileName)
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {fileName};
    const std::filesystem::path folder = program.parent_path();
    // For /opt/q/bin/prog and x.so this gives /opt/q/bin/x.so, then /opt/q/lib/quillmere/x.so.
    return {(folder / fileName).string(),
            (folder.parent_path() / "lib" / "quillmere" / fileName).lexically_normal().string()};
}

} // namespace quill::host
