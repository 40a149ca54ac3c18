/*
 * Loads the LibreOffice plugin once per process and hands out its back end. Each call first checks
 * the office program folder for soffice.bin and libsclo.so. Under a mutex it then returns the
 * cached back end, or tries each candidate path with dlopen and the plugin's entry symbol, keeping
 * the last problem for the final error.
 */
#include "host/LibreOfficeLoader.h"

#include "host/PluginCandidates.h"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace quill::host {

namespace {

const char* const kPluginName = "quillmere_libreoffice.so";

std::mutex g_mutex;
LibreOfficeBackend* g_backend = nullptr;

std::string missingCalc(const std::string& extension)
{
    return "LibreOffice Calc is needed to open " + extension + " files; install the package libreoffice-calc-nogui";
}

} // namespace

LibreOfficeBackend& LoadLibreOfficeBackend(const OfficeSettings& settings, const std::string& extension)
{
    // Looked at every time: LibreOffice may be removed while the program runs.
    std::error_code error;
    const std::filesystem::path folder(settings.programFolder);
    if (!std::filesystem::exists(folder / "soffice.bin", error)
        || !std::filesystem::exists(folder / "libsclo.so", error))
        throw HostError(missingCalc(extension));
    const std::lock_guard lock(g_mutex);
    // The cache is used only after the folder check passes, so a LibreOffice removed while the
    // program runs still gets the install hint.
    if (g_backend)
        return *g_backend;
    std::string problem = "it is not installed beside the program";
    for (const std::string& candidate : PluginCandidates(kPluginName)) {
        if (!std::filesystem::exists(candidate, error))
            continue;
        // Never closed: the UNO runtime it brings must outlive every office process.
        void* plugin = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!plugin) {
            problem = ::dlerror();
            // A library of LibreOffice's own is missing.
            if (problem.find("cannot open shared object file") != std::string::npos)
                throw HostError(missingCalc(extension));
            continue;
        }
        using Entry = LibreOfficeBackend* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(plugin, "quillmere_libreoffice_backend"));
        if (!entry) {
            problem = candidate + " is not Quillmere's LibreOffice plugin";
            continue;
        }
        g_backend = entry();
        return *g_backend;
    }
    throw HostError("Quillmere's LibreOffice back end (" + std::string(kPluginName) + ") cannot be loaded: " + problem
                    + ".");
}

LibreOfficeBackend* LoadedLibreOfficeBackend()
{
    const std::lock_guard lock(g_mutex);
    return g_backend;
}

} // namespace quill::host
