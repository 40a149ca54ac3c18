#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class ByteBuffer;

// One entry of a zip package, as its central directory describes it.
struct ZipEntry {
    std::string name;
    std::uint64_t offset = 0; // of the entry in the directory (for unzSetOffset64)
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    std::uint32_t dosDate = 0;
    int method = 0;
    unsigned flag = 0;
    unsigned versionMadeBy = 0;
    std::uint32_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::string comment;
};

struct ZipLimits {
    std::uint64_t maxPartSize = 0;
    std::uint64_t maxExpansionRatio = 0;
    // Parts whose compressed bytes exceed this are inflated as a stream, never with their
    // compressed and expanded bytes in memory at once (a million-cell sheet compresses to
    // about 12 MB and stays on the whole-buffer path, which is faster by a third).
    std::uint64_t streamAbove = std::uint64_t{32} << 20;
};

// Reads a zip package through minizip; entries come out raw (as stored) or
// expanded under the zip-bomb caps. The directory is checked before any part
// is read: no part larger than the file, no two parts of one name.
class ZipReader {
public:
    // Reads the file at `path`; messages name `displayName` (default: the path).
    // Throws WorkbookError "Cannot open <name>: …" when the zip directory is unreadable.
    ZipReader(const std::string& path, ZipLimits limits, const std::string& displayName = {});
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    const std::vector<ZipEntry>& entries() const { return m_entries; }
    // Index of the entry with this part name (case-insensitive, no leading "/"), or -1.
    long find(std::string_view partName) const;
    // The stored bytes of an entry (compressed as they are in the file).
    std::string readRaw(const ZipEntry& entry);
    // The expanded bytes, checked against the caps and the CRC.
    ByteBuffer readExpanded(const ZipEntry& entry);
    std::string readExpandedString(const ZipEntry& entry);

private:
    void readDirectory();
    void checkEntry(const ZipEntry& entry) const;
    void refuseDuplicateNames() const;
    void openEntryRaw(const ZipEntry& entry);
    // The stored bytes of an entry into `into`, which holds its compressed size.
    void readStored(const ZipEntry& entry, char* into);
    void inflateWhole(const ZipEntry& entry, ByteBuffer& out, const std::string& what);
    void inflateStreamed(const ZipEntry& entry, ByteBuffer& out, const std::string& what);
    std::string m_path;
    std::string m_name;
    std::uint64_t m_fileSize = 0;
    ZipLimits m_limits;
    void* m_unz = nullptr;
    int m_fd = -1; // the same file, for reading stored bytes in one go
    std::vector<ZipEntry> m_entries;
};

// Writes a new zip package entry by entry; every entry's data is given
// already deflated (or stored), so nothing is recompressed here.
class ZipWriter {
public:
    // `displayName` is the file the user knows (the temporary file is renamed to it).
    ZipWriter(const std::string& path, const std::string& displayName);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds an entry whose data is exactly `raw` (stored bytes of `entry.method`).
    void addRaw(const ZipEntry& entry, std::string_view raw);
    void close();

private:
    std::string m_name;
    void* m_zip = nullptr;
};

// Deflates with libdeflate at a level whose output is no larger than zlib's level 6.
std::string deflateRaw(std::string_view data);
ByteBuffer deflateRawBuffer(std::string_view data);
// Inflates a raw deflate stream that expands to exactly `size` bytes; throws
// std::runtime_error otherwise.
ByteBuffer inflateRawBuffer(std::string_view raw, std::size_t size);
std::uint32_t crc32Of(std::string_view data);

} // namespace xlsx
