/*
 * Finds the end of a raw HTTP request head and checks or reads its lines in place, copying
 * nothing. The line walkers first drop everything up to the first CRLF, which is the request line,
 * then take one line per turn. Returned values are views into the caller's buffer, so they last
 * only as long as its bytes stay put.
 */
#include "server/request_head.hpp"

#include <algorithm>
#include <cctype>

namespace tovel::server {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kHeadEnd = "\r\n\r\n";

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::size_t> request_head_end(std::string_view bytes, std::size_t searched) {
    // With 10 bytes searched the scan restarts at 7, so an end whose first three bytes sit at 7 to
    // 9 is still found.
    const std::size_t from = searched > kHeadEnd.size() ? searched - (kHeadEnd.size() - 1) : 0;
    const auto at = bytes.find(kHeadEnd, from);
    if (at == std::string_view::npos) return std::nullopt;
    return at + kHeadEnd.size();
}

bool has_bare_line_feed(std::string_view bytes, std::size_t from) {
    for (std::size_t at = bytes.find('\n', from); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        // The byte before may lie ahead of `from`, so a CRLF split between two reads passes.
        if (at == 0 || bytes[at - 1] != '\r') return true;
    }
    return false;
}

bool fields_are_well_formed(std::string_view head) {
    auto line_end = head.find(kLineEnd);
    while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + kLineEnd.size());
        line_end = head.find(kLineEnd);
        const std::string_view line = head.substr(0, line_end);
        if (line.empty()) return true;  // the blank line that ends the head
        if (line.front() == ' ' || line.front() == '\t') return false;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return false;
    }
    return true;
}

std::optional<std::string_view> raw_field_value(std::string_view head, std::string_view name) {
    // The request line comes first and is never a field.
    auto line_end = head.find(kLineEnd);
    while (line_end != std::string_view::npos) {
        head.remove_prefix(line_end + kLineEnd.size());
        line_end = head.find(kLineEnd);
        const std::string_view line = head.substr(0, line_end);
        const auto colon = line.find(':');
        // The name is compared untrimmed: "Host :" does not match "Host".
        if (colon == std::string_view::npos || !same_name(line.substr(0, colon), name)) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        // A field that is present but blank gives an empty view, not none.
        return value;
    }
    return std::nullopt;
}

}  // namespace tovel::server
