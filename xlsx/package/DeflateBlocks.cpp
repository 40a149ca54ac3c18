#include "xlsx/package/DeflateBlocks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

// Joining deflate chunks needs the place of each chunk's last block, and only a walk
// through all its codes finds it. zlib's inflate did that walk for 6 % of a large
// workbook's rounding, writing out every byte the codes stand for; this walk only
// decodes the codes, in about half the time (measured on the rounded sheets of the
// five-sheet benchmark workbook). The format is RFC 1951.

namespace xlsx {

namespace {

[[noreturn]] void damaged() { throw std::runtime_error("deflate produced a stream that cannot be read back"); }

// The stream's bits, least significant first, with a 64-bit buffer refilled a word at a time.
class Bits {
public:
    explicit Bits(std::string_view data)
        : m_data(reinterpret_cast<const unsigned char*>(data.data()))
        , m_size(data.size())
    {
    }

    // At least 56 bits in the buffer, or all that is left of the stream.
    void refill()
    {
        if (m_size - m_pos >= 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, m_data + m_pos, 8); // little-endian machines only, as the package layer
            m_buffer |= word << m_count;
            m_pos += static_cast<std::size_t>((63 - m_count) >> 3);
            m_count |= 56;
            return;
        }
        while (m_count <= 56 && m_pos < m_size) {
            m_buffer |= static_cast<std::uint64_t>(m_data[m_pos++]) << m_count;
            m_count += 8;
        }
    }
    std::uint64_t peek() const { return m_buffer; }
    int available() const { return m_count; }
    void drop(int bits)
    {
        if (bits > m_count)
            damaged();
        m_buffer >>= bits;
        m_count -= bits;
    }
    // At most 32 bits.
    std::uint32_t take(int bits)
    {
        if (m_count < bits)
            refill();
        const auto value = static_cast<std::uint32_t>(m_buffer & ((std::uint64_t{1} << bits) - 1));
        drop(bits);
        return value;
    }
    // The bit the next read starts at, from the stream's start.
    std::size_t position() const { return m_pos * 8 - static_cast<std::size_t>(m_count); }
    void skipToByte() { drop(m_count & 7); }
    // Skips whole bytes, from a byte boundary.
    void skipBytes(std::size_t bytes)
    {
        const std::size_t at = position() / 8 + bytes;
        if (at > m_size)
            damaged();
        m_pos = at;
        m_buffer = 0;
        m_count = 0;
    }
    std::size_t size() const { return m_size; }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint64_t m_buffer = 0;
    int m_count = 0;
};

constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> kLengthCodeOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

// What a code stands for, as far as a walk through the codes cares.
enum class Kind : std::uint8_t { None, Literal, Length, End, Distance, Symbol };

// A canonical Huffman code as a table indexed by the next bits of the stream (up to
// kTableBits of them; longer codes, rare, are decoded bit by bit). Each entry holds
// what the code stands for and how many bits it takes with the extra bits after it,
// which the walk skips unread.
class Code {
public:
    static constexpr int kTableBits = 11;
    struct Entry {
        std::uint8_t bits = 0; // the code and its extra bits; 0 where no code leads
        Kind kind = Kind::None;
        std::uint16_t symbol = 0;
    };

    // `kinds` tells what the code's symbols are: literals and lengths, distances, or
    // plain symbols (the code of the code lengths, whose extra bits are read apart).
    // Lengths of 0 mean no code. An over-subscribed set of lengths is refused; an
    // incomplete one is not (a single distance code is allowed).
    void build(const std::uint8_t* lengths, std::size_t count, Kind kinds)
    {
        m_perLength.fill(0);
        for (std::size_t s = 0; s < count; ++s)
            ++m_perLength[lengths[s]];
        m_perLength[0] = 0;
        int longest = 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left = left * 2 - m_perLength[static_cast<std::size_t>(len)];
            if (left < 0)
                damaged();
            if (m_perLength[static_cast<std::size_t>(len)] > 0)
                longest = len;
        }
        m_bits = std::min(longest, kTableBits);
        m_table.assign(std::size_t{1} << m_bits, Entry{});
        // The symbols by code, for the codes longer than the table.
        std::array<std::uint16_t, 16> offsets{};
        for (std::size_t len = 1; len < 16; ++len)
            offsets[len] = static_cast<std::uint16_t>(offsets[len - 1] + m_perLength[len - 1]);
        m_sorted.assign(count, 0);
        std::array<std::uint32_t, 16> next{};
        std::uint32_t code = 0;
        for (std::size_t len = 1; len <= 15; ++len) {
            code = (code + static_cast<std::uint32_t>(m_perLength[len - 1])) << 1;
            next[len] = code;
        }
        for (std::size_t s = 0; s < count; ++s) {
            const int len = lengths[s];
            if (len == 0)
                continue;
            m_sorted[offsets[static_cast<std::size_t>(len)]++] = static_cast<std::uint16_t>(s);
            const std::uint32_t assigned = next[static_cast<std::size_t>(len)]++;
            if (len > m_bits)
                continue;
            // Codes are sent most significant bit first: the table is indexed by them reversed.
            std::uint32_t reversed = 0;
            for (int b = 0; b < len; ++b)
                reversed |= ((assigned >> b) & 1u) << (len - 1 - b);
            const Entry entry = entryOf(static_cast<unsigned>(s), len, kinds);
            for (std::size_t i = reversed; i < m_table.size(); i += std::size_t{1} << len)
                m_table[i] = entry;
        }
        m_kinds = kinds;
        m_count = count;
    }

    // The next code's entry, its bits not yet dropped; the stream must hold its bits.
    Entry lookup(Bits& bits) const
    {
        const Entry& entry = m_table[bits.peek() & ((std::uint64_t{1} << m_bits) - 1)];
        if (entry.bits > 0 || m_bits < kTableBits)
            return entry;
        return longCode(bits);
    }

private:
    static Entry entryOf(unsigned symbol, int len, Kind kinds)
    {
        Entry entry;
        entry.symbol = static_cast<std::uint16_t>(symbol);
        entry.bits = static_cast<std::uint8_t>(len);
        if (kinds == Kind::Symbol) {
            entry.kind = Kind::Symbol;
        } else if (kinds == Kind::Distance) {
            entry.kind = symbol < kDistanceExtra.size() ? Kind::Distance : Kind::None;
            if (entry.kind == Kind::Distance)
                entry.bits = static_cast<std::uint8_t>(entry.bits + kDistanceExtra[symbol]);
        } else if (symbol < 256) {
            entry.kind = Kind::Literal;
        } else if (symbol == 256) {
            entry.kind = Kind::End;
        } else if (symbol <= 285) {
            entry.kind = Kind::Length;
            entry.bits = static_cast<std::uint8_t>(entry.bits + kLengthExtra[symbol - 257]);
        } else {
            entry.kind = Kind::None;
        }
        if (entry.kind == Kind::None)
            entry.bits = 1; // a code that stands for nothing: found, then refused
        return entry;
    }

    // A code longer than the table, read a bit at a time (RFC 1951's canonical order).
    Entry longCode(const Bits& bits) const
    {
        const std::uint64_t peeked = bits.peek();
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len <= 15; ++len) {
            code |= static_cast<int>((peeked >> (len - 1)) & 1u);
            const int count = m_perLength[static_cast<std::size_t>(len)];
            if (code - count < first)
                return entryOf(m_sorted[static_cast<std::size_t>(index + (code - first))], len, m_kinds);
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return Entry{};
    }

    std::vector<Entry> m_table;
    std::array<int, 16> m_perLength{};
    std::vector<std::uint16_t> m_sorted;
    std::size_t m_count = 0;
    int m_bits = 0;
    Kind m_kinds = Kind::Symbol;
};

// Decodes the codes of one compressed block up to its end code. A code and its extra
// bits take at most 15 + 13 bits: with 56 bits in the buffer, a literal or a length and
// its distance need one refill.
void skipCodes(Bits& bits, const Code& literals, const Code& distances)
{
    for (;;) {
        bits.refill();
        const Code::Entry entry = literals.lookup(bits);
        if (entry.kind == Kind::Literal) {
            bits.drop(entry.bits);
            continue;
        }
        if (entry.kind == Kind::End) {
            bits.drop(entry.bits);
            return;
        }
        if (entry.kind != Kind::Length || entry.bits == 0)
            damaged();
        bits.drop(entry.bits);
        if (bits.available() < 28)
            bits.refill();
        const Code::Entry distance = distances.lookup(bits);
        if (distance.kind != Kind::Distance)
            damaged();
        bits.drop(distance.bits);
    }
}

void readDynamicCodes(Bits& bits, Code& literals, Code& distances)
{
    const std::uint32_t literalCount = bits.take(5) + 257;
    const std::uint32_t distanceCount = bits.take(5) + 1;
    const std::uint32_t lengthCodeCount = bits.take(4) + 4;
    if (literalCount > 286 || distanceCount > 30)
        damaged();
    std::array<std::uint8_t, 19> lengthCodeLengths{};
    for (std::uint32_t i = 0; i < lengthCodeCount; ++i)
        lengthCodeLengths[kLengthCodeOrder[i]] = static_cast<std::uint8_t>(bits.take(3));
    Code lengthCode;
    lengthCode.build(lengthCodeLengths.data(), lengthCodeLengths.size(), Kind::Symbol);
    std::array<std::uint8_t, 286 + 30> lengths{};
    const std::uint32_t total = literalCount + distanceCount;
    for (std::uint32_t i = 0; i < total;) {
        bits.refill();
        const Code::Entry entry = lengthCode.lookup(bits);
        if (entry.bits == 0)
            damaged();
        bits.drop(entry.bits);
        const unsigned symbol = entry.symbol;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        std::uint32_t times = 0;
        if (symbol == 16) {
            if (i == 0)
                damaged();
            repeated = lengths[i - 1];
            times = 3 + bits.take(2);
        } else if (symbol == 17) {
            times = 3 + bits.take(3);
        } else {
            times = 11 + bits.take(7);
        }
        if (i + times > total)
            damaged();
        for (; times > 0; --times)
            lengths[i++] = repeated;
    }
    if (lengths[256] == 0)
        damaged(); // no end code
    literals.build(lengths.data(), literalCount, Kind::Literal);
    distances.build(lengths.data() + literalCount, distanceCount, Kind::Distance);
}

} // namespace

LastDeflateBlock findLastDeflateBlock(std::string_view stream)
{
    static const std::array<Code, 2> fixed = [] {
        std::array<std::uint8_t, 288> literalLengths{};
        for (std::size_t s = 0; s < literalLengths.size(); ++s)
            literalLengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        std::array<std::uint8_t, 30> distanceLengths{};
        distanceLengths.fill(5);
        std::array<Code, 2> codes;
        codes[0].build(literalLengths.data(), literalLengths.size(), Kind::Literal);
        codes[1].build(distanceLengths.data(), distanceLengths.size(), Kind::Distance);
        return codes;
    }();
    Bits bits(stream);
    Code literals;
    Code distances;
    for (;;) {
        const std::size_t header = bits.position();
        const std::uint32_t final = bits.take(1);
        const std::uint32_t type = bits.take(2);
        if (type == 0) {
            bits.skipToByte();
            const std::uint32_t length = bits.take(16);
            if ((length ^ 0xffffu) != bits.take(16))
                damaged();
            bits.skipBytes(length);
        } else if (type == 1) {
            skipCodes(bits, fixed[0], fixed[1]);
        } else if (type == 2) {
            readDynamicCodes(bits, literals, distances);
            skipCodes(bits, literals, distances);
        } else {
            damaged();
        }
        if (final != 0) {
            const std::size_t end = bits.position();
            // The stream ends with its last block.
            if ((end + 7) / 8 != bits.size())
                damaged();
            return {header / 8, static_cast<int>(header % 8), static_cast<int>((8 - end % 8) % 8)};
        }
    }
}

} // namespace xlsx
