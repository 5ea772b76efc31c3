/*
 * Describes the plain and skinned pick shaders and repeats their normal encoding on the CPU. Both
 * descriptions start from pick_desc, and the skinned one adds its own uniform block and storage
 * view. octahedral_encode follows the GLSL function step by step, so a change to either must be
 * made in both.
 */
#include "engine/render/pipelines/pick_shader.hpp"

#include "engine/render/pipelines/world_lit_shader.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

// A zero normal is replaced by +Z before encoding, since normalizing it would divide by zero.
const char* const kPickFragment = R"(#version 450 core
in vec3 v_normal;
layout(location = 0) out vec4 frag_color;
layout(std140, binding = 1) uniform PickUniforms {
    vec4 token;
} pick;

vec2 octahedral(vec3 n) {
    n /= max(abs(n.x) + abs(n.y) + abs(n.z), 0.000001);
    vec2 e = n.xy;
    if (n.z < 0.0) {
        e = (vec2(1.0) - abs(n.yx)) * vec2(n.x >= 0.0 ? 1.0 : -1.0, n.y >= 0.0 ? 1.0 : -1.0);
    }
    return e * 0.5 + vec2(0.5);
}

void main() {
    vec3 n = dot(v_normal, v_normal) > 0.0 ? normalize(v_normal) : vec3(0.0, 0.0, 1.0);
    frag_color = vec4(pick.token.x, gl_FragCoord.z, octahedral(n));
}
)";

sg_shader_desc pick_desc(const char* vertex, const char* label) {
    sg_shader_desc d{};
    d.vertex_func.source = vertex;
    d.fragment_func.source = kPickFragment;
    d.uniform_blocks[0] = {SG_SHADERSTAGE_VERTEX, 1088};
    d.uniform_blocks[1] = {SG_SHADERSTAGE_FRAGMENT, sizeof(PickUniforms)};
    d.label = label;
    return d;
}

} // namespace

sg_shader_desc make_pick_shader_desc(const char* label) { return pick_desc(world_lit_vertex_source().c_str(), label); }

sg_shader_desc make_pick_skinned_shader_desc(const char* label) {
    sg_shader_desc d = pick_desc(world_lit_skinned_vertex_source().c_str(), label);
    d.uniform_blocks[2] = {SG_SHADERSTAGE_VERTEX, 48};
    d.views[7].storage_buffer = {SG_SHADERSTAGE_VERTEX, true};
    return d;
}

// For example, (0, 0, 1) encodes to (0.5, 0.5), while (0, 0, -1) folds to (1, 1).
std::array<float, 2> octahedral_encode(std::array<float, 3> n) {
    const float l1 = std::max(std::abs(n[0]) + std::abs(n[1]) + std::abs(n[2]), 0.000001f);
    float x = n[0] / l1;
    float y = n[1] / l1;
    if (n[2] / l1 < 0.0f) {
        // Both folded values need the unfolded x and y, so neither is overwritten until both are
        // computed.
        const float fx = (1.0f - std::abs(y)) * (x >= 0.0f ? 1.0f : -1.0f);
        const float fy = (1.0f - std::abs(x)) * (y >= 0.0f ? 1.0f : -1.0f);
        x = fx;
        y = fy;
    }
    return {x * 0.5f + 0.5f, y * 0.5f + 0.5f};
}

} // namespace tovel::runtime
