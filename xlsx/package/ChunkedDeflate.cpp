#include "xlsx/package/ChunkedDeflate.h"

#include "xlsx/package/DeflateBlocks.h"
#include "xlsx/package/ThreadPool.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

// How the chunks are made, measured in CPU time on a million-cell sheet (45 MB of XML)
// against one zlib level-6 stream of it: zlib level 6 per chunk, primed with the
// previous 32 KiB (deflateSetDictionary) and joined by Z_SYNC_FLUSH, is as small but
// costs 1.1 to 1.3 times the CPU; libdeflate level 5 per unprimed 1 MiB chunk is 7.5 %
// smaller and costs about 60 % of it (1.3 times one libdeflate stream of the whole
// part, a third of that extra being the walk to the last block, findLastDeflateBlock).
// Libdeflate has neither flushes nor preset dictionaries, so its chunks are joined by
// clearing the final bit of each chunk's last block and closing the chunk with an
// empty stored block.

namespace xlsx {

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// libdeflate's level 5 is the fastest that is still no larger than zlib's level 6.
constexpr int kLevel = 5;

} // namespace

std::string deflateChunk(std::string_view chunk, bool last)
{
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(libdeflate_alloc_compressor(kLevel));
    if (!compressor)
        throw std::runtime_error("deflate failed: out of memory");
    // Compressed into a buffer of the worst case's size, kept by the thread, and copied out
    // at its real size: the streams of a large part wait for the join, and at the bound's
    // capacity they would take as much memory as the part itself.
    thread_local std::string scratch;
    scratch.resize(libdeflate_deflate_compress_bound(compressor.get(), chunk.size()));
    const std::size_t size
        = libdeflate_deflate_compress(compressor.get(), chunk.data(), chunk.size(), scratch.data(), scratch.size());
    if (size == 0)
        throw std::runtime_error("deflate failed");
    std::string out(scratch, 0, size);
    if (last)
        return out;
    const LastDeflateBlock block = findLastDeflateBlock(out);
    out[block.byte] = static_cast<char>(out[block.byte] & ~(1 << block.bit));
    // An empty stored block: three zero header bits (they fit in the zero padding of the
    // last byte when three bits are left), padding to the byte, then LEN 0 and NLEN ~0.
    if (block.unusedBits < 3)
        out.push_back('\0');
    out.append("\x00\x00\xff\xff", 4);
    return out;
}

ChunkedDeflate::ChunkedDeflate(ThreadPool& pool, std::size_t chunkSize)
    : m_pool(pool)
    , m_chunkSize(std::max<std::size_t>(chunkSize, 1))
{
}

DeflatedPart ChunkedDeflate::compress(std::string_view data) const
{
    const std::size_t count = std::max<std::size_t>((data.size() + m_chunkSize - 1) / m_chunkSize, 1);
    std::vector<Piece> chunks(count);
    m_pool.forEach(count, [&](std::size_t i) {
        const std::string_view chunk = data.substr(i * m_chunkSize, m_chunkSize);
        chunks[i].streams.push_back(deflateChunk(chunk, i + 1 == count));
        chunks[i].crc = static_cast<std::uint32_t>(libdeflate_crc32(0, chunk.data(), chunk.size()));
        chunks[i].length = chunk.size();
    });
    return join(chunks);
}

DeflatedPart ChunkedDeflate::compressPieces(std::size_t count,
                                            const std::function<void(std::size_t, std::string&)>& piece,
                                            std::uint64_t& size) const
{
    count = std::max<std::size_t>(count, 1);
    std::vector<Piece> pieces(count);
    m_pool.forEach(count, [&](std::size_t i) {
        std::string text;
        piece(i, text);
        Piece& result = pieces[i];
        result.length = text.size();
        result.crc = static_cast<std::uint32_t>(libdeflate_crc32(0, text.data(), text.size()));
        const bool lastPiece = i + 1 == count;
        const std::size_t chunks = (text.size() + m_chunkSize - 1) / m_chunkSize;
        if (chunks == 0) {
            if (lastPiece)
                result.streams.push_back(deflateChunk({}, true));
            return;
        }
        result.streams.resize(chunks);
        // Nested in this batch: a thread free of pieces helps with these chunks.
        m_pool.forEach(chunks, [&](std::size_t j) {
            const std::size_t begin = text.size() * j / chunks;
            const std::size_t end = text.size() * (j + 1) / chunks;
            result.streams[j]
                = deflateChunk(std::string_view(text).substr(begin, end - begin), lastPiece && j + 1 == chunks);
        });
    });
    size = 0;
    for (const Piece& p : pieces)
        size += p.length;
    return join(pieces);
}

DeflatedPart ChunkedDeflate::join(std::vector<Piece>& pieces)
{
    std::size_t total = 0;
    for (const Piece& piece : pieces)
        for (const std::string& stream : piece.streams)
            total += stream.size();
    DeflatedPart part{ByteBuffer(total), 0};
    uLong crc = crc32(0, nullptr, 0);
    for (Piece& piece : pieces) {
        for (std::string& stream : piece.streams) {
            part.data.append(stream);
            std::string().swap(stream);
        }
        crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.length));
    }
    part.crc = static_cast<std::uint32_t>(crc);
    return part;
}

} // namespace xlsx
