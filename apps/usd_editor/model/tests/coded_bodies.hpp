#pragma once

// HTTP bodies in the content codings a client may ask for, written the way
// a server would send them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor::testing {

// `body` in `coding` ("gzip", "deflate" in its zlib wrapper, "br", "zstd");
// none for a coding this helper cannot write.
std::optional<std::string> codedBody(std::string_view coding, std::string_view body);

// The codings of an Accept-Encoding value in their order, without weights.
std::vector<std::string> listedCodings(std::string_view acceptEncoding);

}  // namespace tovel::editor::testing
