/*
 * Reads and replaces the settings of an OpenDocument file, in either of its two forms, chosen by
 * whether the file starts with the zip signature. A zipped file has its settings.xml part read
 * out, or the whole package copied entry by entry with only that part swapped. A flat XML file has
 * the span from the opening office:settings tag through its closing tag read or replaced as text.
 * Both replacements write the new file to the scratch path and then rename it over the original,
 * removing the scratch file when anything fails.
 */
#include "xlsx/package/OpenDocumentSettings.h"

#include "xlsx/package/WorkbookError.h"
#include "xlsx/package/ZipArchive.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace xlsx {

namespace {

const char* const kPart = "settings.xml";
// Left without '>' so that the match also covers an opening tag that carries attributes.
const char* const kOpen = "<office:settings";
const char* const kClose = "</office:settings>";
// Parts of an OpenDocument file are small; this only keeps a hostile one from exhausting memory.
constexpr ZipLimits kLimits{std::uint64_t{256} << 20, 1000};

// Only the first two bytes are looked at. A file that cannot be opened, or is shorter, leaves them
// zero and counts as not zipped, so the flat path then reports it as unreadable.
bool isZip(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    char head[2] = {};
    in.read(head, 2);
    return head[0] == 'P' && head[1] == 'K';
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw WorkbookError("Cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void replaceFlat(const std::string& path, const std::string& settings, const std::string& rewritten)
{
    std::string text = fileText(path);
    const std::size_t open = text.find(kOpen);
    if (open != std::string::npos) {
        const std::size_t close = text.find(kClose, open);
        if (close == std::string::npos)
            throw WorkbookError(path + ": its settings element is not closed");
        // Cuts from the '<' of the opening tag through the last byte of the closing tag, the same
        // span ReadOpenDocumentSettings returns.
        text.replace(open, close + std::string(kClose).size() - open, settings);
    } else {
        // Settings follow the metadata, or open the document.
        std::size_t at = text.find("</office:meta>");
        // When neither tag is found, find('>') returns npos and npos + 1 wraps to 0, which the
        // check below catches.
        at = at != std::string::npos ? at + std::string("</office:meta>").size()
                                     : text.find('>', text.find("<office:document")) + 1;
        if (at == std::string::npos || at == 0)
            throw WorkbookError(path + ": no place for the settings");
        text.insert(at, settings);
    }
    {
        std::ofstream out(rewritten, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::remove(rewritten.c_str());
            throw WorkbookError("Cannot write " + path);
        }
    }
    if (std::rename(rewritten.c_str(), path.c_str()) != 0) {
        std::remove(rewritten.c_str());
        throw WorkbookError("Cannot write " + path);
    }
}

void replaceZipped(const std::string& path, const std::string& settings, const std::string& rewritten)
{
    try {
        // Reader and writer live inside the try, so both files are closed before the rename below.
        ZipReader reader(path, kLimits);
        ZipWriter writer(rewritten, path);
        bool replaced = false;
        for (ZipEntry entry : reader.entries()) {
            if (entry.name != kPart) {
                // Other entries are copied in their stored, compressed form, not recompressed.
                writer.addRaw(entry, reader.readRaw(entry));
                continue;
            }
            const std::string compressed = deflateRaw(settings);
            // Method 8 is deflate; the sizes and the CRC are those of the new text.
            entry.method = 8;
            entry.uncompressedSize = settings.size();
            entry.compressedSize = compressed.size();
            entry.crc = crc32Of(settings);
            writer.addRaw(entry, compressed);
            replaced = true;
        }
        if (!replaced)
            throw WorkbookError(path + ": the package has no settings part to replace");
        writer.close();
    } catch (...) {
        std::remove(rewritten.c_str());
        throw;
    }
    if (std::rename(rewritten.c_str(), path.c_str()) != 0) {
        std::remove(rewritten.c_str());
        throw WorkbookError("Cannot write " + path);
    }
}

} // namespace

std::optional<std::string> ReadOpenDocumentSettings(const std::string& path)
{
    if (isZip(path)) {
        ZipReader reader(path, kLimits);
        const long index = reader.find(kPart);
        if (index < 0)
            return std::nullopt;
        // This returns the whole settings.xml part, while a flat file yields only the element, so
        // settings go back only to a file of the same kind.
        return reader.readExpandedString(reader.entries()[static_cast<std::size_t>(index)]);
    }
    const std::string text = fileText(path);
    const std::size_t open = text.find(kOpen);
    const std::size_t close = open == std::string::npos ? open : text.find(kClose, open);
    if (close == std::string::npos)
        return std::nullopt;
    return text.substr(open, close + std::string(kClose).size() - open);
}

void ReplaceOpenDocumentSettings(const std::string& path, const std::string& settings, const std::string& scratch)
{
    if (isZip(path))
        replaceZipped(path, settings, scratch);
    else
        replaceFlat(path, settings, scratch);
}

} // namespace xlsx
