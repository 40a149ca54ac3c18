/*
 * Reads a few facts from a binary BIFF workbook stream: the version, whether it is encrypted, the
 * active sheet tab, the file-sharing flags, and the boolean results saved with formulas. The
 * stream is a run of records, each a little-endian 16-bit type and 16-bit length followed by that
 * many body bytes. ReadBiffHeader looks only at a bounded number of records after the first BOF.
 * ReadBiffBooleanFormulas walks the whole stream and gives each sheet's BOF the index of the
 * BOUNDSHEET entry that holds its offset.
 */
#include "xlsx/package/BiffHeader.h"

#include <algorithm>
#include <cstdint>

namespace xlsx {

namespace {

constexpr std::uint16_t kFilePass = 0x002F;
constexpr std::uint16_t kFileSharing = 0x005B;
constexpr std::uint16_t kWindow1 = 0x003D;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kEof = 0x000A;
// Records looked at: FILEPASS comes right after the BOF, FILESHARING and
// WINDOW1 before the sheet entries; a bound for damaged streams.
constexpr int kRecordsScanned = 256;

// Little-endian with no bounds check: the caller must make sure two bytes exist at `at`, as every
// call below does.
std::uint16_t u16(std::string_view data, std::size_t at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t u32(std::string_view data, std::size_t at)
{
    return u16(data, at) | std::uint32_t{u16(data, at + 2)} << 16;
}

// Returns 0 for an unknown BOF type and for a BIFF5/8 BOF too short to hold its version field.
int versionOf(std::uint16_t bofType, std::string_view body)
{
    switch (bofType) {
    case 0x0009:
        return 2;
    case 0x0209:
        return 3;
    case 0x0409:
        return 4;
    case 0x0809:
        if (body.size() < 2)
            return 0;
        // BIFF5 and BIFF8 share the record; the version field tells them apart.
        return u16(body, 0) >= 0x0600 ? 8 : 5;
    default:
        return 0;
    }
}

} // namespace

BiffHeader ReadBiffHeader(std::string_view stream)
{
    BiffHeader header;
    if (stream.size() < 4)
        return header;
    // substr shortens the body when the stream ends before the declared length, so versionOf sees
    // only the bytes present.
    const std::uint16_t bofLength = u16(stream, 2);
    const std::string_view bofBody = stream.substr(4, bofLength);
    header.version = versionOf(u16(stream, 0), bofBody);
    if (header.version == 0)
        return header;
    std::size_t at = 4 + std::size_t{bofLength};
    for (int i = 0; i < kRecordsScanned && at + 4 <= stream.size(); ++i) {
        const std::uint16_t type = u16(stream, at);
        const std::uint16_t length = u16(stream, at + 2);
        if (type == kFilePass) {
            header.encrypted = true;
            break;
        }
        // WINDOW1's active-tab field sits at body offset 10 (at + 4 + 10), which is why a body of
        // at least 12 bytes is required.
        if (type == kWindow1 && length >= 12 && at + 16 <= stream.size())
            header.activeSheet = u16(stream, at + 14);
        // The FILESHARING body starts with the read-only-recommended flag, followed by a password
        // hash: a nonzero hash means a write password is set.
        if (type == kFileSharing && at + 8 <= stream.size()) {
            header.readOnlyRecommended = u16(stream, at + 4) != 0;
            header.writePassword = u16(stream, at + 6) != 0;
        }
        if (type == kBoundSheet || type == kEof)
            break;
        at += 4 + std::size_t{length};
    }
    return header;
}

std::vector<BiffBooleanFormula> ReadBiffBooleanFormulas(std::string_view stream, int& sheetCount)
{
    std::vector<BiffBooleanFormula> found;
    std::vector<std::uint32_t> sheetStarts; // where each sheet's substream begins
    int sheet = -1;
    for (std::size_t at = 0; at + 4 <= stream.size();) {
        const std::uint16_t type = u16(stream, at);
        const std::size_t length = u16(stream, at + 2);
        const std::size_t body = at + 4;
        if (body + length > stream.size())
            break;
        // Sheet offsets are collected only outside any sheet substream, that is, while `sheet` is
        // still -1.
        if (type == kBoundSheet && length >= 4 && sheet < 0) {
            sheetStarts.push_back(u32(stream, body));
        } else if (type == kBof) {
            const auto start = std::find(sheetStarts.begin(), sheetStarts.end(), static_cast<std::uint32_t>(at));
            // For example, if the sheet starts are {0x1200, 0x3400}, a BOF at 0x3400 gives sheet
            // 1, and a BOF at any offset not in the list gives -1.
            sheet = start == sheetStarts.end() ? -1 : static_cast<int>(start - sheetStarts.begin());
            if (at == 0)
                sheet = -1; // the workbook's own substream
        } else if (type == kFormula && sheet >= 0 && length >= 14) {
            // The saved result: 0xFFFF in its last two bytes marks a non-number, its first byte 1 a truth value.
            if (u16(stream, body + 12) == 0xFFFF && static_cast<unsigned char>(stream[body + 6]) == 1)
                found.push_back({sheet, u16(stream, body), u16(stream, body + 2),
                                 static_cast<unsigned char>(stream[body + 8]) != 0});
        }
        at = body + length;
    }
    sheetCount = static_cast<int>(sheetStarts.size());
    return found;
}

} // namespace xlsx
