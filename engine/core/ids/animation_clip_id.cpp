#include "engine/core/ids/animation_clip_id.hpp"

#include "engine/core/ids/stable_id.hpp"

#include <string>

namespace tovel {

std::uint64_t make_animation_clip_id(std::string_view clip_name) {
    std::string text = "animation-clip:";
    text.reserve(text.size() + clip_name.size());
    for (char c : clip_name) {
        // Only A-Z: bytes of UTF-8 sequences must stay as they are.
        text.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return make_stable_asset_id(text).value;
}

}  // namespace tovel
