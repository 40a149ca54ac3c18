// Any byte string as a raw deflate stream: the walk to its last block must refuse it
// with std::runtime_error or find the last block where zlib's inflate does, never
// crash or read past it.

#include "tests/xlsx/ZlibLastBlock.h"
#include "xlsx/package/DeflateBlocks.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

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
    // zlib refuses some streams the walk takes (incomplete codes); where zlib reads a
    // stream to its last byte, the walk must agree.
    if (const std::optional<xlsx::LastDeflateBlock> expected = fixtures::zlibLastBlock(stream)) {
        if (!read || found.byte != expected->byte || found.bit != expected->bit
            || found.unusedBits != expected->unusedBits)
            std::abort();
    }
    return 0;
}
