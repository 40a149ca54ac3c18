#pragma once

#include "xlsx/package/DeflateBlocks.h"

#include <zlib.h>

#include <optional>
#include <string_view>
#include <vector>

namespace fixtures {

// The last block of a raw deflate stream as zlib's inflate finds it, stopping at every
// block boundary; nothing when zlib cannot read the stream whole, to its last byte.
inline std::optional<xlsx::LastDeflateBlock> zlibLastBlock(std::string_view stream)
{
    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    inflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    inflater.avail_in = static_cast<uInt>(stream.size());
    std::vector<Bytef> scratch(1 << 16);
    xlsx::LastDeflateBlock last;
    bool whole = false;
    for (;;) {
        inflater.next_out = scratch.data();
        inflater.avail_out = static_cast<uInt>(scratch.size());
        const int status = inflate(&inflater, Z_BLOCK);
        if (status == Z_STREAM_END) {
            whole = inflater.avail_in == 0;
            break;
        }
        if (status != Z_OK)
            break; // damaged, or cut short (no progress left to make)
        const int unused = inflater.data_type & 7;
        if ((inflater.data_type & 128) && (inflater.data_type & 64)) {
            last.unusedBits = unused;
        } else if (inflater.data_type & 128) {
            last.byte = inflater.total_in - (unused ? 1 : 0);
            last.bit = unused ? 8 - unused : 0;
        }
    }
    inflateEnd(&inflater);
    if (!whole)
        return std::nullopt;
    return last;
}

} // namespace fixtures
