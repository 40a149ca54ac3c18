#pragma once

// Workbooks in the formats only LibreOffice writes, made at test time: the
// book is written as .xlsx by libxlsxwriter and stored as .xls or .ods by the
// LibreOffice back end itself.

#include "host/HostFactory.h"
#include "host/LibreOfficeLoader.h"
#include "tests/common/TemporaryFolder.h"
#include "tests/common/WorkbookFixture.h"
#include "xlsx/package/ZipArchive.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace quill::test {

// Every test process keeps its office profiles in one cache folder of its own,
// so that the office processes of a test are told apart from any other.
inline const host::OfficeSettings& TestOfficeSettings()
{
    static const host::OfficeSettings settings = [] {
        host::OfficeSettings made;
        made.cacheFolder = (std::filesystem::temp_directory_path() / "quillmere-test-office-cache").string();
        return made;
    }();
    return settings;
}

inline host::LibreOfficeBackend& OfficeBackend() { return host::LoadLibreOfficeBackend(TestOfficeSettings(), ".xls"); }

// A hidden office writes no view settings into an .ods; these name the active sheet.
inline void SetOdsActiveSheet(const std::string& path, const std::string& name)
{
    const std::string rewritten = path + ".new";
    {
        xlsx::ZipReader reader(path, {std::uint64_t{1} << 30, 1000});
        xlsx::ZipWriter writer(rewritten, path);
        for (xlsx::ZipEntry entry : reader.entries()) {
            if (entry.name != "settings.xml") {
                writer.addRaw(entry, reader.readRaw(entry));
                continue;
            }
            const std::string settings
                = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-settings "
                  "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:ooo=\"http://openoffice.org/2004/office\" "
                  "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\" office:version=\"1.3\">"
                  "<office:settings><config:config-item-set config:name=\"ooo:view-settings\">"
                  "<config:config-item-map-indexed config:name=\"Views\"><config:config-item-map-entry>"
                  "<config:config-item config:name=\"ViewId\" config:type=\"string\">view1</config:config-item>"
                  "<config:config-item config:name=\"ActiveTable\" config:type=\"string\">"
                + name
                + "</config:config-item></config:config-item-map-entry></config:config-item-map-indexed>"
                  "</config:config-item-set></office:settings></office:document-settings>";
            const std::string compressed = xlsx::deflateRaw(settings);
            entry.method = 8;
            entry.uncompressedSize = settings.size();
            entry.compressedSize = compressed.size();
            entry.crc = xlsx::crc32Of(settings);
            writer.addRaw(entry, compressed);
        }
        writer.close();
    }
    std::filesystem::rename(rewritten, path);
}

// `book` stored as `folder`/`stem``extension` (".xls", ".ods", ".fods", ".xlsx").
inline std::string MakeOfficeWorkbook(const TemporaryFolder& folder, const std::string& stem,
                                      const std::string& extension, const FixtureBook& book)
{
    const std::string source = folder.file(stem + ".source.xlsx");
    WriteWorkbook(source, book);
    const std::string target = folder.file(stem + extension);
    OfficeBackend().convert(TestOfficeSettings(), source, target);
    std::filesystem::remove(source);
    if (extension == ".ods")
        SetOdsActiveSheet(target, book.sheets.at(static_cast<std::size_t>(book.active)).name);
    return target;
}

inline host::HostOptions OfficeHostOptions(host::Engine engine = host::Engine::Auto)
{
    host::HostOptions options;
    options.engine = engine;
    options.office = TestOfficeSettings();
    return options;
}

// Process ids of running (not zombie) soffice.bin processes whose command line mentions `marker`.
inline std::set<int> OfficeProcessesMentioning(const std::string& marker)
{
    std::set<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line, pid, comm, state;
        try { // a process that ends meanwhile fails the read
            std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
            line.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
            std::ifstream stat(entry.path() / "stat");
            stat >> pid >> comm >> state;
        } catch (const std::ios_base::failure&) {
            continue;
        }
        if (state != "Z" && line.find("soffice.bin") != std::string::npos && line.find(marker) != std::string::npos)
            found.insert(std::stoi(name));
    }
    return found;
}

// The names in a folder, hidden ones included.
inline std::set<std::string> FolderNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace quill::test
