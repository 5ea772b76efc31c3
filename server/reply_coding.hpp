#pragma once

// The content coding of HTTP replies. cpp-httplib codes a reply by itself
// whenever a client accepts brotli, at brotli's slowest quality: for a large
// stage reply that costs many times what producing the reply does. The route
// table keeps the client's Accept-Encoding from it and codes replies here
// instead: gzip at a fast level for a body large enough to gain from it, the
// body as it stands otherwise.

#include <cstddef>
#include <string_view>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace tovel::server {

// A body smaller than this goes as it stands: coding it saves less than the
// coding's own framing and the client's set-up cost.
inline constexpr std::size_t kMinCodedReplyBytes = 1024;

// Whether an Accept-Encoding value takes gzip, by its q-values
// ("gzip;q=0" refuses it; "*" takes it unless gzip is refused by name).
[[nodiscard]] bool accepts_gzip(std::string_view accept_encoding);

// Codes the finished `response` to `request` for a client whose
// Accept-Encoding was `accept_encoding`: a whole (not ranged) text or JSON
// body of at least kMinCodedReplyBytes, not coded yet, goes as gzip when the
// client takes it, with its Content-Length and Content-Encoding to match.
void code_reply(std::string_view accept_encoding, const httplib::Request& request, httplib::Response& response);

}  // namespace tovel::server
