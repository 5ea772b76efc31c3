#pragma once

// The view-state records the renderer draws from: one RenderItem per
// drawable entity, one LightItem per light, one CameraItem per scene camera,
// and the CameraView of one frame. Plain values, equal when every field is
// (a mesh by its shared object); fields keep the order in which the view
// state and the draw path list them.

#include "engine/core/ids/stable_id.hpp"
#include "engine/world/runtime_components.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tovel {
struct MeshGeometry;
} // namespace tovel

namespace tovel::runtime {

// Decoded CPU mesh data (engine/core/mesh) and its draw description (the
// asset side's).
struct MeshDrawMetadata;

struct TextureBinding {
    std::uint32_t channel = 0; // 0 default, 1..4 pick R, G, B, A
    bool inverted = false;
    float scale = 1.0f;
    float bias = 0.0f;
    std::array<float, 2> uv_scale{1.0f, 1.0f};
    std::array<float, 2> uv_offset{0.0f, 0.0f};
    float uv_rotation = 0.0f;

    friend bool operator==(const TextureBinding&, const TextureBinding&) = default;
};

// Channel selector 4 for the base colour, normal and emissive slots.
[[nodiscard]] std::array<TextureBinding, 6> default_texture_bindings();

// One layer of a layered-lit material: its textures and the two uniform
// records the shader reads (`uv` = scale xy, offset zw; `params` = normal
// scale, opacity or weight factor, smoothness-is-inverted flag, unused).
struct MaterialLayer {
    StableAssetId base_color_texture{};
    StableAssetId normal_texture{};
    StableAssetId mask_texture{};
    std::uint64_t base_color_hash = 0;
    std::uint64_t normal_hash = 0;
    std::uint64_t mask_hash = 0;
    std::array<float, 4> uv{1.0f, 1.0f, 0.0f, 0.0f};
    std::array<float, 4> params{1.0f, 0.0f, 1.0f, 0.0f};

    friend bool operator==(const MaterialLayer&, const MaterialLayer&) = default;
};

// The modes a MaterialBlock carries. The block stores them as the cooked
// material's numbers (what the stream and the payloads hold, unchecked); these
// name the numbers, and the block's accessors read them.
enum class TransparencyMode : std::uint32_t { opaque = 0, mask = 1, decal_cutout = 2, decal_blend = 3, blend = 4 };
enum class AlphaMode : std::uint32_t { opaque = 0, mask = 1, blend = 2 };
enum class VertexColorMode : std::uint8_t { tint = 0, ignore = 1, layer_mask = 2 };
// "lit" and "toon" are lit; a shader model the renderer does not know is pbr.
enum class SurfaceModel : std::uint32_t { lit = 0, pbr = 1, unlit = 2, layered_lit = 3 };

// What a material contributes to a draw: colours, surface and alpha modes,
// textures with their bindings, and the layers. A render item carries its own
// block, and each material slot carries one that replaces it when the slot is
// drawn (render_item_for_material_slot).
struct MaterialBlock {
    std::array<float, 4> base_color{0.1f, 0.55f, 1.0f, 1.0f};
    std::uint32_t surface_model = 0;
    float roughness = 0.55f;
    float metallic = 0.0f;
    Vec3 emissive_color{0.0f, 0.0f, 0.0f};
    float normal_scale = 1.0f;
    std::uint8_t vertex_color_mode = 0;
    std::uint32_t alpha_mode = 0;
    float alpha_cutoff = 0.5f;
    std::uint32_t transparency_mode = 0;
    std::int32_t decal_order = 0;
    std::array<StableAssetId, 6> texture_asset_ids{};
    std::array<TextureBinding, 6> texture_bindings = default_texture_bindings();
    float occlusion_strength = 1.0f;
    std::array<std::uint64_t, 6> texture_content_hashes{};
    std::array<MaterialLayer, 2> material_layers{};

    [[nodiscard]] TransparencyMode transparency() const { return static_cast<TransparencyMode>(transparency_mode); }
    [[nodiscard]] AlphaMode alpha() const { return static_cast<AlphaMode>(alpha_mode); }
    [[nodiscard]] VertexColorMode vertex_colors() const { return static_cast<VertexColorMode>(vertex_color_mode); }
    [[nodiscard]] SurfaceModel surface() const { return static_cast<SurfaceModel>(surface_model); }
    // Decals are drawn in their own passes, layer by layer (decal_order).
    [[nodiscard]] bool is_decal() const {
        return transparency() == TransparencyMode::decal_cutout || transparency() == TransparencyMode::decal_blend;
    }

    friend bool operator==(const MaterialBlock&, const MaterialBlock&) = default;
};

struct RenderMaterial {
    bool valid = false;
    StableAssetId material_asset_id{};
    std::uint64_t material_content_hash = 0;
    MaterialBlock material;

    friend bool operator==(const RenderMaterial&, const RenderMaterial&) = default;
};

struct RenderItem {
    StableEntityId entity_id{};
    std::string entity_path;
    std::uint32_t shape_kind = 0;
    std::shared_ptr<const MeshGeometry> mesh_geometry;
    std::shared_ptr<const MeshDrawMetadata> mesh_draw_metadata;
    StableAssetId mesh_asset_id{};
    std::uint64_t mesh_content_hash = 0;
    bool mesh_geometry_ready = false;
    bool skinned = false;
    StableAssetId material_asset_id{};
    std::uint64_t material_content_hash = 0;
    bool is_mesh = false;
    bool mesh_pending = false;
    // The mesh's load failed for this content and none is running: its shell
    // is drawn still, since nothing is coming.
    bool mesh_unavailable = false;
    bool from_store = false;
    std::string display_name = "entity";
    Vec3 local_translation{0.0f, 0.0f, 0.0f};
    Vec3 authored_translation{0.0f, 0.0f, 0.0f};
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    Vec3 bounds_center{0.0f, 0.0f, 0.0f};
    Vec3 bounds_size{0.0f, 0.0f, 0.0f};
    Vec3 proxy_dimensions{1.0f, 1.0f, 1.0f};
    Vec3 shape_dimensions{1.0f, 1.0f, 1.0f};
    bool has_rigid_body = false;
    std::uint32_t collider_kind = 0;
    Vec3 collider_dimensions{0.0f, 0.0f, 0.0f};
    MaterialBlock material;
    bool has_material_binding = false;
    std::vector<RenderMaterial> material_slots;
    float simulation_time = -1.0f;
    bool has_animation = false;
    std::uint32_t start_frame = 0;
    std::uint32_t end_frame = 0;
    float frames_per_second = 30.0f;
    float elapsed_seconds = 0.0f;
    bool loop = true;
    std::uint64_t clip_id = 0;
    std::uint64_t previous_clip_id = 0;
    bool clip_range_enabled = false;
    std::uint32_t clip_start_frame = 0;
    std::uint32_t clip_end_frame = 0;
    bool previous_clip_range_enabled = false;
    std::uint32_t previous_clip_start_frame = 0;
    std::uint32_t previous_clip_end_frame = 0;
    float previous_elapsed_seconds = 0.0f;
    float transition_elapsed_seconds = 0.0f;
    float transition_duration_seconds = 0.0f;
    float speed = 1.0f;
    std::array<float, 2> uv_offset{0.0f, 0.0f};
    std::array<float, 2> uv_scale{1.0f, 1.0f};
    float uv_rotation = 0.0f;

    friend bool operator==(const RenderItem&, const RenderItem&) = default;
};

enum class LightKind : std::uint32_t { positioned = 0, directional = 1 };

struct LightItem {
    StableEntityId entity_id{};
    std::string entity_path;
    std::uint32_t kind = 0; // a LightKind
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 direction{0.0f, 0.0f, 1.0f}; // toward the light, for directional lights
    Vec3 color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 4.0f;
    bool casts_shadows = true;

    // Any kind but directional lights from its position.
    [[nodiscard]] bool directional() const { return kind == static_cast<std::uint32_t>(LightKind::directional); }

    friend bool operator==(const LightItem&, const LightItem&) = default;
};

struct CameraItem {
    StableEntityId entity_id{};
    std::string entity_path;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float fov_degrees = 55.0f;
    float near_plane = 0.01f;
    float far_plane = 1000.0f;
    bool primary = true;

    friend bool operator==(const CameraItem&, const CameraItem&) = default;
};

struct CameraView {
    Vec3 position{1.6f, 1.15f, 2.6f};
    Vec3 target{0.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    float fov_degrees = 55.0f;
    float near_plane = 0.01f;
    float far_plane = 1000.0f;
    bool orthographic = false;
    float orthographic_half_height = 1.0f;
};

} // namespace tovel::runtime
