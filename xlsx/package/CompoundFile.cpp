/*
 * Reads an OLE2 compound file through one ifstream. The constructor reads everything at once: the
 * header, then the allocation table through the header's list and the DIFAT chain, then the
 * directory, then the mini allocation table, and finally the list of streams directly under the
 * root. After that, readRootStream walks a stream's sector chain, either in the regular table or
 * inside the root entry's mini stream, and stops at the requested byte count. Every sector number
 * and link is checked against the file size or the table size, and any problem throws
 * WorkbookError with the path.
 */
#include "xlsx/package/CompoundFile.h"

#include "xlsx/package/WorkbookError.h"

#include <algorithm>
#include <cstring>

namespace xlsx {

namespace {

// Table values above kMaxRegularSector are markers, not sector numbers; this one ends a chain.
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFA;
// Marks a missing sibling or child in a directory entry.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The header itself lists the first 109 allocation-table sectors; any more are listed through
// DIFAT sectors.
constexpr std::size_t kHeaderDifatEntries = 109;
constexpr std::size_t kEntrySize = 128;

// Little-endian; a read past the end yields 0 instead of throwing.
std::uint32_t u32(std::string_view data, std::size_t at)
{
    if (at + 4 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t u16(std::string_view data, std::size_t at)
{
    if (at + 2 > data.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Folds ASCII letters only; every other byte is compared as it stands.
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldAscii(x) == foldAscii(y); });
}

} // namespace

bool CompoundFile::hasSignature(std::string_view head)
{
    return head.starts_with(std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
}

CompoundFile::CompoundFile(const std::string& path)
    : m_path(path)
    , m_file(path, std::ios::binary)
{
    if (!m_file)
        fail("the file cannot be read");
    // The file size bounds sector offsets, allocation counts and how far chains are read.
    m_file.seekg(0, std::ios::end);
    m_fileSize = static_cast<std::uint64_t>(m_file.tellg());
    m_file.seekg(0);
    readHeader();
    collectRootStreams();
}

void CompoundFile::fail(const std::string& problem) const { throw WorkbookError(m_path + ": " + problem); }

void CompoundFile::readHeader()
{
    std::string header(512, '\0');
    m_file.read(header.data(), static_cast<std::streamsize>(header.size()));
    if (m_file.gcount() != 512 || !hasSignature(header))
        fail("not a compound file (its header is missing or cut short)");
    // A shift of 9 gives 512-byte sectors and 12 gives 4096; mini sectors must be 64 bytes.
    const unsigned sectorShift = u16(header, 0x1E);
    const unsigned miniShift = u16(header, 0x20);
    if ((sectorShift != 9 && sectorShift != 12) || miniShift != 6)
        fail("the compound file's sector sizes are invalid");
    m_sectorSize = 1u << sectorShift;
    m_miniSectorSize = 1u << miniShift;
    // Streams smaller than this cutoff live in the mini stream and use the mini table.
    m_miniCutoff = u32(header, 0x38);
    m_firstMiniFat = u32(header, 0x3C);
    m_miniFatSectors = u32(header, 0x40);
    readFat(header);
    readDirectory(u32(header, 0x30));
    // The mini table is a regular chain; the file size as limit reads all of it.
    if (m_miniFatSectors > 0 && m_firstMiniFat <= kMaxRegularSector) {
        const std::string bytes = readChain(m_firstMiniFat, m_fat, m_sectorSize, m_fileSize, false);
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
            m_miniFat.push_back(u32(bytes, at));
    }
}

void CompoundFile::readFat(const std::string& header)
{
    // The sectors of the allocation table are listed by the header and then by a chain of DIFAT sectors.
    const std::uint64_t sectorCount = m_fileSize / m_sectorSize;
    // A count above what the file can hold is refused before fatList could grow with it.
    const std::uint64_t fatSectors = u32(header, 0x2C);
    if (fatSectors > sectorCount + 1)
        fail("the compound file claims more allocation sectors than it holds");
    std::vector<std::uint32_t> fatList;
    for (std::size_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(u32(header, 0x4C + 4 * i));
    std::uint32_t difat = u32(header, 0x44);
    std::uint64_t steps = 0;
    // More steps than the file has sectors can only mean the chain loops.
    while (fatList.size() < fatSectors && difat <= kMaxRegularSector) {
        if (++steps > sectorCount)
            fail("the compound file's allocation list loops");
        const std::string sector = readSector(difat);
        // The last word of a DIFAT sector links to the next one: a 512-byte sector holds 127
        // entries and the link.
        const std::size_t perSector = m_sectorSize / 4 - 1;
        for (std::size_t i = 0; i < perSector && fatList.size() < fatSectors; ++i)
            fatList.push_back(u32(sector, 4 * i));
        difat = u32(sector, 4 * perSector);
    }
    m_fat.reserve(fatList.size() * (m_sectorSize / 4));
    for (const std::uint32_t sector : fatList) {
        // The list ends at the first marker value.
        if (sector > kMaxRegularSector)
            break;
        const std::string bytes = readSector(sector);
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4)
            m_fat.push_back(u32(bytes, at));
    }
}

// Follows the table from start until the end marker: with table[3] = 7 and table[7] at the end
// marker, start 3 gives {3, 7}. Any other value outside the table, markers included, fails, and a
// chain longer than the table must revisit a sector.
std::vector<std::uint32_t> CompoundFile::chain(std::uint32_t start, const std::vector<std::uint32_t>& table) const
{
    std::vector<std::uint32_t> sectors;
    for (std::uint32_t sector = start; sector != kEndOfChain;) {
        if (sector >= table.size())
            fail("a sector chain of the compound file leaves its allocation table");
        if (sectors.size() >= table.size())
            fail("a sector chain of the compound file loops");
        sectors.push_back(sector);
        sector = table[sector];
    }
    return sectors;
}

std::string CompoundFile::readSector(std::uint32_t sector)
{
    // The header takes the first sector-sized slot, so sector n starts at (n + 1) times the sector
    // size; with 512-byte sectors, sector 0 is at 512.
    const std::uint64_t offset = (std::uint64_t{sector} + 1) * m_sectorSize;
    if (offset >= m_fileSize)
        fail("a sector of the compound file lies beyond its end");
    std::string bytes(m_sectorSize, '\0');
    // Clears the end-of-file state a short read may have left, so that the seek takes effect.
    m_file.clear();
    m_file.seekg(static_cast<std::streamoff>(offset));
    m_file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A last sector cut short reads as far as the file goes, as spreadsheet applications do.
    bytes.resize(static_cast<std::size_t>(m_file.gcount()));
    return bytes;
}

// Joins the chain's sectors up to maxBytes and trims the excess. For mini chains, the root entry's
// regular chain is walked first on each call, since that is where mini sectors are stored.
std::string CompoundFile::readChain(std::uint32_t start, const std::vector<std::uint32_t>& table,
                                    std::size_t sectorSize, std::size_t maxBytes, bool mini)
{
    std::string out;
    if (maxBytes == 0)
        return out;
    std::vector<std::uint32_t> miniStream;
    if (mini) {
        if (m_entries.empty())
            fail("the compound file has no root entry");
        miniStream = chain(m_entries[0].start, m_fat);
    }
    const std::size_t perSector = m_sectorSize / sectorSize;
    for (const std::uint32_t sector : chain(start, table)) {
        if (!mini) {
            out += readSector(sector);
        } else {
            // A mini sector lives inside a sector of the root entry's stream.
            const std::size_t container = sector / perSector;
            if (container >= miniStream.size())
                fail("a small stream of the compound file lies beyond its container");
            const std::string bytes = readSector(miniStream[container]);
            const std::size_t at = (sector % perSector) * sectorSize;
            if (at < bytes.size())
                out.append(bytes, at, std::min(sectorSize, bytes.size() - at));
        }
        // Stops early so that a short read of a long stream reads no more sectors than it needs.
        if (out.size() >= maxBytes)
            break;
    }
    if (out.size() > maxBytes)
        out.resize(maxBytes);
    return out;
}

// Each 128-byte slot of the directory chain becomes one entry. The name length is in bytes
// including the terminator, capped at 64 (32 UTF-16 units), and units at 0x80 or above become '?'.
// The size's high word counts only with 4096-byte sectors. Entry 0 must be the root.
void CompoundFile::readDirectory(std::uint32_t firstSector)
{
    const std::string bytes = readChain(firstSector, m_fat, m_sectorSize, m_fileSize, false);
    for (std::size_t at = 0; at + kEntrySize <= bytes.size(); at += kEntrySize) {
        const std::string_view raw(bytes.data() + at, kEntrySize);
        Entry entry;
        const std::size_t nameBytes = std::min<std::size_t>(u16(raw, 0x40), 64);
        for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
            const std::uint16_t unit = u16(raw, i);
            if (unit == 0)
                break;
            entry.name.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
        }
        entry.type = static_cast<unsigned char>(raw[0x42]);
        entry.left = u32(raw, 0x44);
        entry.right = u32(raw, 0x48);
        entry.child = u32(raw, 0x4C);
        entry.start = u32(raw, 0x74);
        entry.size = u32(raw, 0x78);
        if (m_sectorSize == 4096)
            entry.size |= std::uint64_t{u32(raw, 0x7C)} << 32;
        m_entries.push_back(std::move(entry));
    }
    if (m_entries.empty() || m_entries[0].type != 5)
        fail("the compound file has no root entry");
}

// Walks the root's child tree with a stack, taking the left subtree before the right one. seen
// stops cycles, and links out of range or to no entry are skipped. Storages are visited but not
// entered, so only streams directly under the root are kept.
void CompoundFile::collectRootStreams()
{
    // The root's children form a tree through their left and right links.
    std::vector<std::uint32_t> pending{m_entries[0].child};
    std::vector<bool> seen(m_entries.size(), false);
    while (!pending.empty()) {
        const std::uint32_t index = pending.back();
        pending.pop_back();
        if (index == kNoStream || index >= m_entries.size() || seen[index])
            continue;
        seen[index] = true;
        const Entry& entry = m_entries[index];
        if (entry.type == 2) {
            m_rootStreams.push_back(index);
            m_rootStreamNames.push_back(entry.name);
        }
        pending.push_back(entry.right);
        pending.push_back(entry.left);
    }
}

bool CompoundFile::hasRootStream(std::string_view name) const
{
    return std::any_of(m_rootStreamNames.begin(), m_rootStreamNames.end(),
                       [&](const std::string& candidate) { return sameName(candidate, name); });
}

// The first stream of that name wins, ASCII case ignored. Streams under the cutoff are read from
// the mini stream, the others from regular sectors.
std::string CompoundFile::readRootStream(std::string_view name, std::size_t maxBytes)
{
    for (const std::size_t index : m_rootStreams) {
        const Entry& entry = m_entries[index];
        if (!sameName(entry.name, name))
            continue;
        const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, maxBytes));
        if (entry.size < m_miniCutoff)
            return readChain(entry.start, m_miniFat, m_miniSectorSize, wanted, true);
        return readChain(entry.start, m_fat, m_sectorSize, wanted, false);
    }
    fail("the compound file has no stream " + std::string(name));
}

} // namespace xlsx
