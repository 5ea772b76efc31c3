/*
 * Inflates a gzip file into a reply body file in fixed-size pieces, so neither the coded nor the
 * unpacked body is held whole in memory. The outer loop reads coded bytes, and the inner one
 * inflates them and appends the output. The first failure text stops both loops, and the checks
 * after them run only while it is still empty.
 */
#include "apps/usd_editor/model/refresh/gzip_body.hpp"

#include <zlib.h>

#include <fstream>
#include <vector>

namespace tovel::editor {

GunzippedBody gunzipFile(const std::string& codedPath, ReplyBodyFile& plain, std::uint64_t cap) {
    std::ifstream coded(codedPath, std::ios::binary);
    if (!coded) return {"the coded body could not be read back", false, 0};
    z_stream stream{};
    // 16 + MAX_WBITS: the gzip wrapper only.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {"zlib could not start", false, 0};
    std::vector<char> in(1 << 16);
    std::vector<char> out(1 << 18);
    bool ended = false;  // the last member read ended its stream
    GunzippedBody result;
    while (result.failure.empty()) {
        coded.read(in.data(), static_cast<std::streamsize>(in.size()));
        const auto got = static_cast<uInt>(coded.gcount());
        if (got == 0) break;
        stream.next_in = reinterpret_cast<Bytef*>(in.data());
        stream.avail_in = got;
        while (stream.avail_in > 0 && result.failure.empty()) {
            // Reset only when more bytes follow, so `ended` stays true after the final member.
            // Trailing bytes that are no gzip header then fail in inflate().
            if (ended) {
                // Another member follows (a gzip body may be several).
                if (inflateReset(&stream) != Z_OK) result.failure = "zlib could not read the next member";
                ended = false;
            }
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            const int status = inflate(&stream, Z_NO_FLUSH);
            // With room to write and bytes to read, no progress (Z_BUF_ERROR)
            // is a body that does not decode too.
            if (status != Z_OK && status != Z_STREAM_END) {
                result.failure = stream.msg ? std::string("the gzip body is not valid: ") + stream.msg
                                            : std::string("the gzip body is not valid");
                break;
            }
            const std::size_t made = out.size() - stream.avail_out;
            result.bytes += made;
            // Checked before the append, so `plain` never passes `cap`, though `bytes` also counts
            // the dropped piece. With a cap of 300000, a first piece of 262144 is written and a
            // second of 40000 is not.
            if (result.bytes > cap) {
                result.overCap = true;
                result.failure = "the unpacked body passed its bound";
                break;
            }
            plain.append(out.data(), made);
            if (status == Z_STREAM_END) ended = true;
        }
    }
    inflateEnd(&stream);
    // A read of nothing also ends the loop on a disk error; only eof shows the file was read
    // through.
    if (result.failure.empty() && !coded.eof()) result.failure = "the coded body could not be read back";
    // An empty file fails here too, since `ended` starts false.
    if (result.failure.empty() && !ended) result.failure = "the gzip body ends before its end";
    if (result.failure.empty() && !plain.finish()) result.failure = "the unpacked body could not be stored in " + plain.path();
    return result;
}

}  // namespace tovel::editor
