#pragma once

#include <string_view>

namespace tovel {

// Whether the text names a built-in store item: at least "tovel-store://"
// (the bare prefix counts).
[[nodiscard]] inline bool is_store_uri(std::string_view text) { return text.starts_with("tovel-store://"); }

}  // namespace tovel
