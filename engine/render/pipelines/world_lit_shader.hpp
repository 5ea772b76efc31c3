#pragma once

// The world-lit shader: one shading model for every lit draw of the scene.
//
// Bind points: vertex attributes 0-5 (position, normal, colour, material,
// texcoord, tangent; 6-7 joints and weights in the skinned variant); uniform
// slot 0 (vertex) and slot 1 (fragment) both take WorldLitUniforms; texture
// views 0-6 and 8-14 as the material slot table lists them (7 is the joint
// palette of the skinned variant); samplers 0 shadow, 1 occlusion, 2-6 and 8
// the material sampler (2 also samples the layer textures); slot 2 of the
// skinned variant's uniforms is SkinUniforms.

#include "libs/varev/gfx.h"

#include <cstdint>
#include <string>

namespace tovel::runtime {

// Texture view slots of the world-lit shader.
enum WorldLitTextureSlot : int {
    kShadowMapSlot = 0,
    kAmbientOcclusionSlot = 1,
    kBaseColorSlot = 2,
    kNormalSlot = 3,
    kRoughnessSlot = 4,
    kMetallicSlot = 5,
    kEmissiveSlot = 6,
    kJointPaletteSlot = 7,
    kOcclusionSlot = 8,
    kLayer1BaseColorSlot = 9,
    kLayer1NormalSlot = 10,
    kLayer1MaskSlot = 11,
    kLayer2BaseColorSlot = 12,
    kLayer2NormalSlot = 13,
    kLayer2MaskSlot = 14,
};

// The parts of the fragment stage a draw may leave out. On the software
// rasteriser every branch of a shader runs for every pixel, its result
// masked off where not taken, so a part a draw cannot use still costs its
// full price unless a variant compiled without it draws instead. A variant
// leaves a part out only where the full shader's result would be the same:
// a frame without the occlusion target or a shadow light, a surface that
// is not layered, a material slot bound to its white or black fallback.
enum WorldLitFeature : std::uint32_t {
    kScreenOcclusionFeature = 1u << 0, // the occlusion target's filtered read
    kShadowsFeature = 1u << 1,         // the shadow light's lookup
    kShadowCascadesFeature = 1u << 2,  // the cascade choice and blend (with kShadowsFeature)
    kLayersFeature = 1u << 3,          // the two layers of layered lit
    kBaseColorMapFeature = 1u << 4,    // each material slot read from its texture
    kRoughnessMapFeature = 1u << 5,    // (the normal slot always is)
    kMetallicMapFeature = 1u << 6,
    kEmissiveMapFeature = 1u << 7,
    kOcclusionMapFeature = 1u << 8,
};
inline constexpr std::uint32_t kWorldLitFeatureCount = 9;
// A set of WorldLitFeature bits.
using WorldLitVariant = std::uint32_t;
inline constexpr WorldLitVariant kFullWorldLitVariant = (1u << kWorldLitFeatureCount) - 1u;

[[nodiscard]] sg_shader_desc make_world_lit_shader_desc(WorldLitVariant variant = kFullWorldLitVariant);

// The plain and skinned world-lit vertex stages on their own, for passes that
// pair them with a fragment stage of their own. Outputs v_world, v_normal,
// v_color, v_material, v_texcoord, v_tangent; WorldUniformsVertex at uniform
// binding 0; the skinned stage adds SkinUniforms at 2 and the joint palette
// at storage binding 7. The strings live as long as the process.
[[nodiscard]] const std::string& world_lit_vertex_source();

// GLSL of the WorldLitUniforms block (instance `u`) at a uniform binding.
[[nodiscard]] std::string world_uniform_block_glsl(int binding, const char* block_name);
// GLSL of the SkinUniforms block (instance `skin`) at a uniform binding, the
// joint palette at storage binding 7, animated(joint, v) and
// skinned_point(bind position, joints, weights).
[[nodiscard]] std::string skinning_glsl(int uniform_binding);
[[nodiscard]] const std::string& world_lit_skinned_vertex_source();
[[nodiscard]] sg_shader_desc make_world_lit_skinned_shader_desc(WorldLitVariant variant = kFullWorldLitVariant);

// The fullscreen triangle every fullscreen draw shares: vertex ids 0, 1, 2 at
// clip (-1, -1), (3, -1), (-1, 3); uv = ((x + 1) / 2, (1 - y) / 2), v = 0 at the top.
extern const char* const kFullscreenVertexSource;

// Scene colour plus bloom, exposure, ACES tone map and gamma.
[[nodiscard]] sg_shader_desc make_scene_display_shader_desc();

// One authored colour channel (sRGB-encoded, as the editor shows it) in the
// linear light the scene is drawn in: the CPU side of the lit shader's decode
// of vertex and material colours, for colours the CPU hands to the GPU.
// Values above 1 (intensities beyond white) are kept as they stand.
[[nodiscard]] float authored_color_to_linear(float channel);

} // namespace tovel::runtime
