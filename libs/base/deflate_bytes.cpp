#include "libs/base/deflate_bytes.hpp"

#include <zlib.h>

#include <limits>

namespace tovel {

std::optional<std::string> deflate_bytes(std::string_view bytes, int level, DeflateWrapper wrapper) {
    if (bytes.size() >= std::numeric_limits<uInt>::max()) return std::nullopt;
    z_stream stream{};
    // 15 window bits; 16 more ask for the gzip wrapper instead of zlib's.
    const int window_bits = wrapper == DeflateWrapper::gzip ? 15 + 16 : 15;
    if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
    std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // The output has room for the bound, so one call finishes the stream.
    const int ended = deflate(&stream, Z_FINISH);
    const std::size_t written = stream.total_out;
    deflateEnd(&stream);
    if (ended != Z_STREAM_END) return std::nullopt;
    out.resize(written);
    return out;
}

}  // namespace tovel
