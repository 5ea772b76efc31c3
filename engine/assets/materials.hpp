#pragma once

// Material assets as the draw path binds them: each material decoded once per
// content hash, turned into the flat RenderMaterial a mesh slot stores (with
// the editor's live previews applied, texture slots resolved to content
// hashes and their textures requested), and counted in the frame's resource
// references so residency keeps what is drawn.
//
// Main thread, state mutex held.

#include "engine/assets/texture_requests.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/render/state/runtime_resource_key.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

namespace tovel::runtime {

struct MaterialCacheEntry {
    std::uint64_t content_hash = 0;
    Material material;
};

struct MaterialResidency {
    std::map<StableAssetId, MaterialCacheEntry> cache;
};

[[nodiscard]] MaterialResidency& material_residency();

// What a decoded material holds in memory: the record and its strings.
[[nodiscard]] std::uint64_t material_cpu_bytes(const Material& material);

// "lit" and "toon" 0, "unlit" 2, "layeredLit" 3, anything else 1.
[[nodiscard]] std::uint32_t material_surface_model(std::string_view shader_model);

// The decoded material, shared by every asset with the same content hash;
// none when the asset is not a material or its payload does not decode.
[[nodiscard]] std::optional<Material> material_for_asset_locked(const RuntimeAppState& state,
                                                                MaterialResidency& materials, StableAssetId asset);

// The record a mesh slot stores; `preview_key` (the material's name when
// empty) selects the state's material property previews. Requests every slot's texture at 64.
[[nodiscard]] std::optional<RenderMaterial> render_material_for_asset_locked(RuntimeAppState& state,
                                                                            MaterialResidency& materials,
                                                                            TextureResidency& textures,
                                                                            StableAssetId asset,
                                                                            const std::string& preview_key);
[[nodiscard]] MaterialLayer render_material_layer_locked(RuntimeAppState& state, TextureResidency& textures,
                                                         const Material::Layer& layer);

// The textures a draw with the material reads: its six slots' and its
// layers' (unset ones left out).
[[nodiscard]] std::vector<StableAssetId> material_texture_assets(const Material& material);

// Requests the six slot textures at `dimension`, opaque, with the slots' semantics.
void request_material_slot_textures_locked(RuntimeAppState& state, TextureResidency& textures,
                                           const Material& material, std::uint32_t dimension);

// A script's preload of an asset: a texture at 1024 as colour, a mesh's
// geometry, a sound's source, a material's six textures at 1024.
void preload_script_asset_locked(RuntimeAppState& state, StableAssetId asset);

// Counts the material {6, hash, 0} and its textures {1, hash, semantic + 1}.
void record_material_resource_references_locked(const RuntimeAppState& state, MaterialResidency& materials,
                                                const TextureResidency& textures, StableAssetId asset,
                                                RuntimeResourceReferenceCounts& counts);
void add_material_texture_references_locked(const RuntimeAppState& state, const TextureResidency& textures,
                                            const Material& material, RuntimeResourceReferenceCounts& counts);

} // namespace tovel::runtime
