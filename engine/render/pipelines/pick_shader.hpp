#pragma once

// The pick fragment stage over the world-lit vertex stages: every fragment
// writes (token, window depth, octahedral world normal). The GPU pick pass
// draws tokens with it; the retained selection masks draw token 1.
//
// Uniform slots: 0 world-lit uniforms (vertex), 1 PickUniforms (fragment),
// 2 SkinUniforms (skinned variant, vertex); storage view 7 the joint palette.

#include "libs/varev/gfx.h"

#include <array>

namespace tovel::runtime {

struct PickUniforms {
    std::array<float, 4> token{0.0f, 0.0f, 0.0f, 0.0f}; // x = the token
};

[[nodiscard]] sg_shader_desc make_pick_shader_desc(const char* label);
[[nodiscard]] sg_shader_desc make_pick_skinned_shader_desc(const char* label);

// The octahedral encoding the pick texel and the occlusion targets store:
// n divided by its L1 norm, the lower hemisphere folded (zero counts as
// positive), mapped to 0..1.
[[nodiscard]] std::array<float, 2> octahedral_encode(std::array<float, 3> n);

} // namespace tovel::runtime
