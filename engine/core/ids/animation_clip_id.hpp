#pragma once

#include <cstdint>
#include <string_view>

namespace tovel {

// The 64-bit id of an animation clip: the stable asset id of
// "animation-clip:" followed by the name with the ASCII letters A-Z lowered.
// Scripts name clips loosely ("Walk", "walk") while the cooker stores the
// authored spelling; lowering makes both sides meet on one id. Never 0.
[[nodiscard]] std::uint64_t make_animation_clip_id(std::string_view clip_name);

}  // namespace tovel
