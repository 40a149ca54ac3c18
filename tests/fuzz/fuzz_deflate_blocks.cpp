// Any byte string as a raw deflate stream: the walk to its last block must refuse it
// with std::runtime_error or find the last block where zlib's inflate does, never
// crash or read past it.

#include "xlsx/package/DeflateBlocks.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// zlib's last block of a stream it reads whole, to its last byte; false otherwise.
bool zlibLastBlock(std::string_view stream, xlsx::LastDeflateBlock& last)
{
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
        std::abort();
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    inflater.avail_in = static_cast<uInt>(stream.size());
    std::vector<Bytef> scratch(1 << 16);
    bool whole = false;
    for (;;) {
        inflater.next_out = scratch.data();
        inflater.avail_out = static_cast<uInt>(scratch.size());
        const int status = inflate(&inflater, Z_BLOCK);
        if (status == Z_STREAM_END) {
            whole = inflater.avail_in == 0;
            break;
        }
        if (status != Z_OK || (inflater.avail_in == 0 && inflater.avail_out != 0))
            break;
        const int unused = inflater.data_type & 7;
        if ((inflater.data_type & 128) && (inflater.data_type & 64)) {
            last.unusedBits = unused;
        } else if (inflater.data_type & 128) {
            last.byte = inflater.total_in - (unused ? 1 : 0);
            last.bit = unused ? 8 - unused : 0;
        }
    }
    inflateEnd(&inflater);
    return whole;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    xlsx::LastDeflateBlock found;
    bool read = true;
    try {
        found = xlsx::findLastDeflateBlock(stream);
    } catch (const std::runtime_error&) {
        read = false;
    }
    xlsx::LastDeflateBlock expected;
    // zlib refuses some streams the walk takes (incomplete codes); where zlib reads a
    // stream to its last byte, the walk must agree.
    if (zlibLastBlock(stream, expected)) {
        if (!read || found.byte != expected.byte || found.bit != expected.bit
            || found.unusedBits != expected.unusedBits)
            std::abort();
    }
    return 0;
}
