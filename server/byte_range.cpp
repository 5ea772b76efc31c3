/*
 * Turns a Range header value and a body size into an offset and a length. Once the header holds
 * any text the result is set to unsatisfiable, and it becomes a range only after the checks have
 * passed, so each early return already carries its answer.
 */
#include "server/byte_range.hpp"

#include <charconv>
#include <optional>

namespace tovel::server {

namespace {

std::optional<std::uint64_t> read_position(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An overflowing number comes back as an error, and the end check refuses trailing text such
    // as "12x".
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

ByteRangeRequest read_byte_range(std::string_view header, std::uint64_t size) {
    ByteRangeRequest request;
    header = trim(header);
    if (header.empty()) return request;
    request.kind = ByteRangeRequest::Kind::unsatisfiable;
    constexpr std::string_view kUnit = "bytes=";
    if (!header.starts_with(kUnit)) return request;
    const std::string_view spec = trim(header.substr(kUnit.size()));
    if (spec.find(',') != std::string_view::npos) {
        request.kind = ByteRangeRequest::Kind::whole;
        return request;
    }
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return request;
    const auto first = read_position(trim(spec.substr(0, dash)));
    const std::string_view last_text = trim(spec.substr(dash + 1));
    if (!first) {
        // A suffix: the last n bytes.
        const auto suffix = read_position(last_text);
        // read_position also fails on text that is no number, so the part before the dash must
        // really be empty: "x-5" is refused here, not read as a suffix.
        if (!suffix || *suffix == 0 || size == 0 || !trim(spec.substr(0, dash)).empty()) return request;
        // With size 1000, "bytes=-200" gives offset 800 and length 200; "bytes=-5000" gives offset
        // 0 and length 1000.
        request.length = *suffix < size ? *suffix : size;
        request.offset = size - request.length;
        request.kind = ByteRangeRequest::Kind::range;
        return request;
    }
    std::uint64_t last = size == 0 ? 0 : size - 1;
    if (!last_text.empty()) {
        const auto named = read_position(last_text);
        if (!named || *named < *first) return request;
        if (*named < last) last = *named;
    }
    if (*first >= size) return request;
    request.offset = *first;
    // Both positions are inclusive, hence the added one: "bytes=0-99" has length 100.
    request.length = last - *first + 1;
    request.kind = ByteRangeRequest::Kind::range;
    return request;
}

}  // namespace tovel::server
