#include "engine/core/binary/cooked_asset_compression.hpp"

#include <zlib.h>

#include <stdexcept>

namespace tovel {

namespace {

// Deflate cannot do better than about 1032:1 (a 258-byte match in two bits),
// so a declared size beyond that many times the stream is a lie that would
// otherwise buy a large allocation for a few bytes of input.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

[[noreturn]] void fail_decompress() { throw std::runtime_error("zlib failed to decompress cooked asset payload"); }

}  // namespace

std::vector<std::byte> compress_cooked_asset_payload(std::span<const std::byte> payload) {
    if (payload.empty()) return {};
    uLongf length = compressBound(static_cast<uLong>(payload.size()));
    std::vector<std::byte> out(length);
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &length,
                                 reinterpret_cast<const Bytef*>(payload.data()), static_cast<uLong>(payload.size()), 1);
    if (status != Z_OK) throw std::runtime_error("zlib failed to compress cooked asset payload");
    out.resize(length);
    return out;
}

std::vector<std::byte> decompress_cooked_asset_payload(const CookedAssetBlob& blob) {
    const std::uint64_t size = blob.uncompressed_size;
    if (size == 0) return {};
    const std::uint64_t stream = blob.compressed_payload.size();
    if (size > kMaxCookedAssetPayloadBytes || size / kMaxDeflateRatio > stream) fail_decompress();

    std::vector<std::byte> out(static_cast<std::size_t>(size));
    uLongf length = static_cast<uLongf>(size);
    const int status = uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                                  reinterpret_cast<const Bytef*>(blob.compressed_payload.data()), static_cast<uLong>(stream));
    if (status != Z_OK || length != size) fail_decompress();
    return out;
}

}  // namespace tovel
