/*
 * Compresses a whole body in one of four content codings and splits an Accept-Encoding value into
 * coding names. The two functions share no state; a name from the second can be passed to the
 * first. Names are matched exactly, so "GZIP" gives none.
 */
#include "apps/usd_editor/model/tests/coded_bodies.hpp"

#include "libs/base/deflate_bytes.hpp"

#include <brotli/encode.h>
#include <zstd.h>

#include <cstdint>

namespace tovel::editor::testing {
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> codedBody(std::string_view coding, std::string_view body) {
    if (coding == "gzip") return deflate_bytes(body, 6, DeflateWrapper::gzip);
    if (coding == "deflate") return deflate_bytes(body, 6, DeflateWrapper::zlib);
    if (coding == "br") {
        // Sized for the worst case. `size` goes in as the room available and comes back as the
        // bytes written, to which the string is then cut.
        std::string out(BrotliEncoderMaxCompressedSize(body.size()), '\0');
        std::size_t size = out.size();
        if (BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, body.size(),
                                  reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                                  reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_TRUE) {
            return std::nullopt;
        }
        out.resize(size);
        return out;
    }
    if (coding == "zstd") {
        std::string out(ZSTD_compressBound(body.size()), '\0');
        const std::size_t size = ZSTD_compress(out.data(), out.size(), body.data(), body.size(), 3);
        if (ZSTD_isError(size)) return std::nullopt;
        out.resize(size);
        return out;
    }
    return std::nullopt;
}

std::vector<std::string> listedCodings(std::string_view acceptEncoding) {
    std::vector<std::string> codings;
    while (!acceptEncoding.empty()) {
        const std::size_t comma = acceptEncoding.find(',');
        const std::string_view element = acceptEncoding.substr(0, comma);
        // Without the npos case, comma + 1 would wrap to 0 and the loop would never end.
        // "gzip;q=0.5, br" leaves " br", then nothing, and gives "gzip" and "br".
        acceptEncoding = comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
        const std::string_view coding = trimmed(element.substr(0, element.find(';')));
        if (!coding.empty()) codings.emplace_back(coding);
    }
    return codings;
}

}  // namespace tovel::editor::testing
