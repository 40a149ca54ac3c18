#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

// Reads the root directory and the streams of an OLE2 compound file, the
// container of .xls workbooks and of password-encrypted Office Open XML
// packages. Every chain and index is checked, so a truncated or hostile file
// fails with WorkbookError instead of looping or reading out of bounds.
class CompoundFile {
public:
    // Is `head` (the first bytes of a file) the compound-file signature?
    static bool hasSignature(std::string_view head);

    // Throws WorkbookError "<path>: …" when the file is no readable compound file.
    explicit CompoundFile(const std::string& path);

    // The names of the streams directly in the root storage, in directory order.
    const std::vector<std::string>& rootStreams() const { return m_rootStreamNames; }
    // Is there a stream of this name in the root storage (ASCII case ignored)?
    bool hasRootStream(std::string_view name) const;
    // The first `maxBytes` bytes (or fewer) of a root stream; throws WorkbookError when absent.
    std::string readRootStream(std::string_view name, std::size_t maxBytes);

private:
    struct Entry {
        std::string name; // ASCII-folded from UTF-16
        int type = 0; // 1 storage, 2 stream, 5 root
        std::uint32_t left = 0, right = 0, child = 0;
        std::uint32_t start = 0;
        std::uint64_t size = 0;
    };

    void readHeader();
    void readFat(const std::string& header);
    void readDirectory(std::uint32_t firstSector);
    void collectRootStreams();
    std::vector<std::uint32_t> chain(std::uint32_t start, const std::vector<std::uint32_t>& table) const;
    std::string readSector(std::uint32_t sector);
    std::string readChain(std::uint32_t start, const std::vector<std::uint32_t>& table, std::size_t sectorSize,
                          std::size_t maxBytes, bool mini);
    [[noreturn]] void fail(const std::string& problem) const;

    std::string m_path;
    std::ifstream m_file;
    std::uint64_t m_fileSize = 0;
    std::uint32_t m_sectorSize = 512;
    std::uint32_t m_miniSectorSize = 64;
    std::uint32_t m_miniCutoff = 4096;
    std::uint32_t m_firstMiniFat = 0;
    std::uint32_t m_miniFatSectors = 0;
    std::vector<std::uint32_t> m_fat;
    std::vector<std::uint32_t> m_miniFat;
    std::vector<Entry> m_entries;
    std::vector<std::string> m_rootStreamNames;
    std::vector<std::size_t> m_rootStreams; // indexes into m_entries
};

} // namespace xlsx
