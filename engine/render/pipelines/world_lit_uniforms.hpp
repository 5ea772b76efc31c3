#pragma once

// The uniform block of the world-lit shader and its builders.
//
// WorldLitUniforms mirrors the shader block record for record (68 four-float
// records, 1,088 bytes, std140-compatible); the same bytes are applied as
// uniform slot 0 (vertex stage) and slot 1 (fragment stage). If a record is
// added or moved here, the GLSL block in world_lit_shader.cpp must follow
// (ORDER: WorldLitUniforms).

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/render/passes/shadow_frame.hpp"
#include "engine/render/state/render_records.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <span>

namespace tovel::runtime {

using Float4 = std::array<float, 4>;

struct GpuLight {
    Float4 position_kind{0.0f, 0.0f, 0.0f, 0.0f};
    Float4 direction_range{0.0f, 0.0f, 1.0f, 0.0f};
    Float4 color_intensity{1.0f, 1.0f, 1.0f, 0.0f};
};

inline constexpr int kMaxWorldLitLights = 8;
inline constexpr int kMaxShadowCascades = 4;

struct WorldLitUniforms {
    Float4 camera_eye{0.0f, 0.0f, 0.0f, 0.0f};
    Float4 camera_right_aspect{1.0f, 0.0f, 0.0f, 1.0f};
    Float4 camera_up_tan_half_fov{0.0f, 1.0f, 0.0f, 1.0f};
    Float4 camera_forward_near{0.0f, 0.0f, 1.0f, 0.01f};
    Float4 ambient_light_count{0.2f, 0.22f, 0.25f, 0.0f};
    Float4 clip_far{1000.0f, 0.0f, 0.0f, 0.0f};
    Float4 model_x{1.0f, 0.0f, 0.0f, 0.0f};
    Float4 model_y{0.0f, 1.0f, 0.0f, 0.0f};
    Float4 model_z{0.0f, 0.0f, 1.0f, 0.0f};
    Float4 model_origin{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 normal_x{1.0f, 0.0f, 0.0f, 0.0f};
    Float4 normal_y{0.0f, 1.0f, 0.0f, 0.0f};
    Float4 normal_z{0.0f, 0.0f, 1.0f, 0.0f};
    // In linear light (the item's authored colour decoded); alpha as authored.
    Float4 material_color{1.0f, 1.0f, 1.0f, 1.0f};
    Float4 material_params{0.0f, 0.55f, 0.0f, 0.0f};
    Float4 material_emissive_normal_scale{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 uv_transform{1.0f, 0.0f, 0.0f, 1.0f};
    Float4 uv_offset{0.0f, 0.0f, 0.0f, 0.0f};
    std::array<Float4, kMaxShadowCascades> shadow_right_extent{};
    std::array<Float4, kMaxShadowCascades> shadow_up_extent{};
    std::array<Float4, kMaxShadowCascades> shadow_forward_bias{};
    std::array<Float4, kMaxShadowCascades> shadow_origin_far{};
    Float4 shadow_splits{0.0f, 0.0f, 0.0f, 0.0f};
    Float4 shadow_params{0.0f, 0.0f, 0.0f, 0.55f};
    Float4 shadow_atlas{1.0f, 1.5f, 0.1f, 0.0f};
    Float4 ambient_occlusion_params{0.0f, 1.0f, 1.0f, 1.65f};
    std::array<GpuLight, kMaxWorldLitLights> lights{};
    Float4 scalar_texture_mapping{1.0f, 0.0f, 1.0f, 0.0f};
    Float4 material_occlusion{1.0f, 1.0f, 0.0f, 1.0f};
    Float4 layer1_uv{1.0f, 1.0f, 0.0f, 0.0f};
    Float4 layer2_uv{1.0f, 1.0f, 0.0f, 0.0f};
    Float4 layer1_params{1.0f, 0.0f, 1.0f, 0.0f};
    Float4 layer2_params{1.0f, 0.0f, 1.0f, 0.0f};
};

static_assert(sizeof(WorldLitUniforms) == 1088, "the shader block is 68 four-float records");

// What the camera uniforms take from the frame besides the camera and lights.
struct WorldLitFrameInputs {
    std::array<float, 3> ambient_color{0.16f, 0.16f, 0.16f};
    bool ambient_occlusion_available = false;
    bool ambient_occlusion_enabled = false;
    float ambient_occlusion_strength = 1.65f;
    int frame_width = 1;
    int frame_height = 1;
    // The frame's published shadow frame while it is fresh; null: no shadows.
    const ShadowFrame* shadow = nullptr;
};

// Camera, lighting and occlusion records over the defaults; the cascades of
// the shadow frame when one is handed in.
[[nodiscard]] WorldLitUniforms world_lit_uniforms_for_camera(const CameraView& camera, std::span<const LightItem> lights,
                                                             float aspect, const WorldLitFrameInputs& frame = {});

// The material parameters of the uniforms' material_params record, which
// streamed vertices carry too: the shader's kind (the surface model, plus 4
// when blended), roughness in [0.04, 1], metallic in [0, 1] and the vertex
// colour use (0 tint, 1 ignore, 2 layer mask, which only layered lit keeps).
[[nodiscard]] std::array<float, 4> world_lit_material_params(const MaterialBlock& material);

// `base` (normally the camera uniforms) with the item's transform and
// material written over it.
[[nodiscard]] WorldLitUniforms world_lit_uniforms_for_item(WorldLitUniforms base, const RenderItem& item);

// The material's texture slots in MaterialBlock::texture_asset_ids order, and
// the semantic each is fetched with: its own, except that a scalar slot
// (roughness, metallic, occlusion) whose binding picks one channel is fetched
// as a mask.
enum class MaterialTextureSlot : std::size_t { base_color = 0, normal, roughness, metallic, emissive, occlusion };
[[nodiscard]] TextureArtifactSemantic material_texture_semantic(const MaterialBlock& material, MaterialTextureSlot slot);

// While a set texture is requested but not resident and its average colour
// is known, the average stands in: base colour (not for cutout items),
// roughness, metallic and occlusion through their bindings, emissive added.
void apply_texture_averages_while_loading(WorldLitUniforms& uniforms, const RenderItem& item);

// A copy of `item` with material slot `slot` applied when it exists and is
// valid; the copy's slot list is always empty.
[[nodiscard]] RenderItem render_item_for_material_slot(const RenderItem& item, std::optional<std::uint32_t> slot);

// The surface pass an item belongs to: decal cutout, decal blend and blend
// have their own; every other transparency mode is opaque.
enum class RenderSurfacePass : std::uint32_t { Opaque = 0, DecalCutout = 1, DecalBlend = 2, Transparent = 3 };
[[nodiscard]] RenderSurfacePass surface_pass_for_item(const RenderItem& item);

} // namespace tovel::runtime
