#pragma once

#include <cstddef>
#include <string_view>

namespace xlsx {

// Where the last block of a raw deflate stream begins: the byte and the bit of that
// byte that holds its final-block flag; and how many bits of the stream's last byte
// its last block leaves unused.
struct LastDeflateBlock {
    std::size_t byte = 0;
    int bit = 0;
    int unusedBits = 0;
};

// Walks the blocks of a complete raw deflate stream, decoding its codes without
// writing what they stand for. Throws std::runtime_error when the stream is not one
// whole valid stream.
LastDeflateBlock findLastDeflateBlock(std::string_view stream);

} // namespace xlsx
