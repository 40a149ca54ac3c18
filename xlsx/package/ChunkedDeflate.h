#pragma once

#include "xlsx/package/ByteBuffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx {

class ThreadPool;

// A part deflated for a zip entry: the raw deflate stream and the CRC-32 of the input.
struct DeflatedPart {
    ByteBuffer data;
    std::uint32_t crc = 0;
};

// Deflates a large part in fixed-size chunks on a thread pool and joins them into
// one raw deflate stream, so that compressing one big sheet uses every core. The
// output depends only on the input and the chunk size, never on the thread count.
class ChunkedDeflate {
public:
    static constexpr std::size_t defaultChunkSize = std::size_t{1} << 20;

    explicit ChunkedDeflate(ThreadPool& pool, std::size_t chunkSize = defaultChunkSize);

    // Throws std::runtime_error when the compressor fails (out of memory).
    DeflatedPart compress(std::string_view data) const;

    // Deflates a part made of `count` pieces, each written by piece(index, out) on the
    // pool and cut into chunks of equal length, none longer than the chunk size. Pieces
    // are made and compressed on every thread at once, and no whole copy of the part is
    // ever held. The output depends on the pieces and the chunk size, never on the
    // thread count. `size` receives the part's length. What `piece` throws comes out
    // (that of the lowest index).
    DeflatedPart compressPieces(std::size_t count, const std::function<void(std::size_t, std::string&)>& piece,
                                std::uint64_t& size) const;

private:
    // The deflate streams of a stretch of the part, in order, with its CRC and length.
    struct Piece {
        std::vector<std::string> streams;
        std::uint32_t crc = 0;
        std::size_t length = 0;
    };
    static DeflatedPart join(std::vector<Piece>& pieces);

    ThreadPool& m_pool;
    std::size_t m_chunkSize;
};

// The deflate stream of one chunk: its last block is left open unless `last`,
// and then the stream ends on a byte boundary, ready for the next chunk.
std::string deflateChunk(std::string_view chunk, bool last);

} // namespace xlsx
