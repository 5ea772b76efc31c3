#pragma once

// Prim names of the prims the pipeline writes: the shared rule of
// libs/base, with "Asset" for an empty text, so a catalog record, a cooked
// asset prim and a created prim name a source alike.

#include <string>
#include <string_view>

#include "libs/base/prim_name.hpp"

namespace tovel {

[[nodiscard]] inline std::string asset_prim_name(std::string_view text) {
    return sanitize_prim_name(text.empty() ? std::string_view("Asset") : text);
}

}  // namespace tovel
