/*
 * Decodes material assets, resolves them into the values a draw uses and requests the textures
 * they name. Decoded materials are cached per asset and shared between assets of equal content
 * hash; rendering works on a copy, lays property previews over it and only then derives hashes and
 * requests. The arrays of assets, mappings, bindings and semantics share one slot order, so an
 * index must mean the same slot in all of them. Rendering, preloading and reference counting
 * derive semantics through the same helper, which keeps their texture keys in agreement. The
 * functions ending in _locked rely on the caller holding the state lock.
 */
#include "engine/assets/materials.hpp"

#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/sound_sources.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"

#include <algorithm>

namespace tovel::runtime {
namespace {

// The semantic for packed channel textures, used by the roughness, metallic and occlusion slots
// when they select a channel and by the mask texture of a layer.
constexpr std::uint32_t kMaskSemantic = 5;

const CookedAssetBlob* material_record(const RuntimeAppState& state, StableAssetId asset) {
    const CookedAssetBlob* record = state.world.asset(asset);
    return record != nullptr && record->kind == AssetKind::material ? record : nullptr;
}

// This order defines the slot indices: 0 base color, 1 normal, 2 roughness, 3 metallic, 4
// emissive, 5 occlusion. slot_mappings, slot_semantics and the preview names depend on it, so a
// reordering has to be made in all of them.
std::array<StableAssetId, 6> slot_assets(const Material& m) {
    return {m.base_color_texture_id, m.normal_texture_id,   m.roughness_texture_id,
            m.metallic_texture_id,   m.emissive_texture_id, m.occlusion_texture_id};
}

std::array<const Material::TextureMapping*, 6> slot_mappings(const Material& m) {
    return {&m.base_color_mapping, &m.normal_mapping,   &m.roughness_mapping,
            &m.metallic_mapping,   &m.emissive_mapping, &m.occlusion_mapping};
}

TextureBinding binding_from(const Material::TextureMapping& mapping) {
    TextureBinding binding;
    binding.channel = static_cast<std::uint32_t>(mapping.channel);
    binding.inverted = mapping.invert;
    binding.scale = mapping.scale;
    binding.bias = mapping.bias;
    binding.uv_scale = mapping.uv_scale;
    binding.uv_offset = mapping.uv_offset;
    binding.uv_rotation = mapping.uv_rotation;
    return binding;
}

// The semantics of the six slots; roughness, metallic and occlusion read a
// packed channel ("mask") when their channel selector is not 0.
std::array<std::uint32_t, 6> slot_semantics(const std::array<TextureBinding, 6>& bindings) {
    const auto packed_or = [&](std::size_t slot, std::uint32_t semantic) {
        return bindings[slot].channel != 0 ? kMaskSemantic : semantic;
    };
    // Slot index and semantic are different numbers: emissive is slot 4 with semantic 7, occlusion
    // slot 5 with semantic 4. With a channel selected for roughness only, the result is {0, 1, 5,
    // 3, 7, 4}.
    return {0, 1, packed_or(2, 2), packed_or(3, 3), 7, packed_or(5, 4)};
}

// Material alpha 1 (cut-out) asks for coverage, 2 (blend) for straight alpha.
std::uint32_t requested_alpha(std::uint32_t material_alpha_mode) {
    if (material_alpha_mode == 1) return static_cast<std::uint32_t>(TextureArtifactAlphaMode::coverage);
    if (material_alpha_mode == 2) return static_cast<std::uint32_t>(TextureArtifactAlphaMode::straight);
    // Any other mode makes no alpha demand; 0 is also what the slots other than base color pass.
    return 0;
}

// The position in this list is the slot index a preview overwrites. Occlusion, slot 5, has no name
// here, so a preview cannot replace its texture.
constexpr std::array<const char*, 5> kPreviewTextureNames = {"baseColorTexture", "normalTexture", "roughnessTexture",
                                                             "metallicTexture", "emissiveTexture"};

} // namespace

MaterialResidency& material_residency() {
    static MaterialResidency materials;
    return materials;
}

// Names are compared exactly, case included. "toon" shares model 0 with "lit", and any unlisted
// text, such as "Lit" or an empty string, gives 1.
std::uint32_t material_surface_model(std::string_view shader_model) {
    if (shader_model == "lit" || shader_model == "toon") return 0;
    if (shader_model == "unlit") return 2;
    if (shader_model == "layeredLit") return 3;
    return 1;
}

// Tries the asset's own cache entry, then another asset's entry with the same content hash, and
// decodes the payload last. The caller receives a copy, so later cache changes do not reach it.
std::optional<Material> material_for_asset_locked(const RuntimeAppState& state, MaterialResidency& materials,
                                                  StableAssetId asset) {
    const CookedAssetBlob* record = material_record(state, asset);
    if (record == nullptr) {
        // The asset is gone or is no longer a material, so its decoded form must not stay behind.
        materials.cache.erase(asset);
        return std::nullopt;
    }
    const std::uint64_t hash = record->content_hash;
    if (const auto cached = materials.cache.find(asset);
        cached != materials.cache.end() && cached->second.content_hash == hash) {
        return cached->second.material;
    }
    // A hash of 0 does not identify content, so two assets that both have 0 must not share a
    // decoded material.
    if (hash != 0) {
        for (const auto& [other, entry] : materials.cache) {
            if (entry.content_hash != hash) continue;
            // Copied before the cache is written, since `entry` refers into the container that the
            // next line changes. Returning straight after also means the loop never advances on an
            // iterator the insert may have invalidated.
            Material shared = entry.material;
            materials.cache[asset] = {hash, shared};
            return shared;
        }
    }
    try {
        Material decoded = decode_material_payload(decompress_cooked_asset_payload(*record));
        materials.cache[asset] = {hash, decoded};
        return decoded;
    } catch (const std::exception&) {
        // An undecodable material draws with the defaults of its slots.
        materials.cache.erase(asset);
        // A material that decoded earlier is dropped as well, so a broken replacement does not
        // keep drawing the old one. As nothing is cached, the next call tries the payload again.
        return std::nullopt;
    }
}

MaterialLayer render_material_layer_locked(RuntimeAppState& state, TextureResidency& textures,
                                           const Material::Layer& layer) {
    MaterialLayer out;
    out.base_color_texture = layer.base_color_texture_id;
    out.normal_texture = layer.normal_texture_id;
    out.mask_texture = layer.mask_texture_id;
    // Each hash is looked up under the semantic that the matching request below uses; the two have
    // to stay in step, or the draw would look for a variant that was not requested.
    out.base_color_hash = texture_content_hash_locked(state, textures, out.base_color_texture, 0);
    out.normal_hash = texture_content_hash_locked(state, textures, out.normal_texture, 1);
    out.mask_hash = texture_content_hash_locked(state, textures, out.mask_texture, kMaskSemantic);
    // The layer carries a single UV transform, taken from its base color mapping and packed as
    // scale then offset: scale {2, 2} with offset {0.5, 0} becomes {2, 2, 0.5, 0}.
    const Material::TextureMapping& uv = layer.base_color_mapping;
    out.uv = {uv.uv_scale[0], uv.uv_scale[1], uv.uv_offset[0], uv.uv_offset[1]};
    // NaN factors compare false and fall to the lower bound.
    const float normal_scale = layer.normal_scale >= 0.0f ? layer.normal_scale : 0.0f;
    // Opacity is held to 0..1, so 1.5 becomes 1 and -0.2 becomes 0, while the normal scale above
    // has no upper limit.
    const float opacity = layer.opacity >= 0.0f ? std::min(layer.opacity, 1.0f) : 0.0f;
    out.params = {normal_scale, opacity, layer.smoothness_mapping.invert ? 1.0f : 0.0f, 0.0f};
    request_texture_asset_locked(state, textures, out.base_color_texture, 0, 64, 0);
    request_texture_asset_locked(state, textures, out.normal_texture, 1, 64, 0);
    request_texture_asset_locked(state, textures, out.mask_texture, kMaskSemantic, 64, 0);
    return out;
}

// Gives no value for an unset asset, a missing record or a payload that does not decode. Previewed
// numbers replace the local copies before the limits are applied, so they are bounded like stored
// ones, and the cached material is left unchanged.
std::optional<RenderMaterial> render_material_for_asset_locked(RuntimeAppState& state, MaterialResidency& materials,
                                                               TextureResidency& textures, StableAssetId asset,
                                                               const std::string& preview_key) {
    if (!asset.is_set()) return std::nullopt;
    const std::optional<Material> found = material_for_asset_locked(state, materials, asset);
    if (!found) return std::nullopt;
    const Material& m = *found;

    RenderMaterial out;
    out.material_asset_id = asset;
    // The record cannot be null here: material_for_asset_locked returns a material only when the
    // same lookup succeeded, and the lock keeps the world unchanged in between.
    out.material_content_hash = material_record(state, asset)->content_hash;
    out.material.base_color = m.base_color;
    std::string shader_model = m.shader_model;
    float roughness = m.roughness;
    float metallic = m.metallic;
    out.material.texture_asset_ids = slot_assets(m);
    const auto mappings = slot_mappings(m);
    for (std::size_t i = 0; i < mappings.size(); ++i) out.material.texture_bindings[i] = binding_from(*mappings[i]);

    // With an empty preview key the material's name is used, so materials of the same name then
    // share one preview.
    const std::string& key = preview_key.empty() ? m.name : preview_key;
    const auto& previews = state.interaction.property_previews.materials;
    if (const auto preview = previews.find(key); preview != previews.end()) {
        const MaterialPropertyPreview& p = preview->second;
        if (p.base_color) std::copy(p.base_color->begin(), p.base_color->end(), out.material.base_color.begin());
        if (p.roughness) roughness = *p.roughness;
        if (p.metallic) metallic = *p.metallic;
        if (p.shader_model) shader_model = *p.shader_model;
        for (std::size_t i = 0; i < kPreviewTextureNames.size(); ++i) {
            if (const auto texture = p.textures.find(kPreviewTextureNames[i]); texture != p.textures.end()) {
                // Only the texture id is replaced. The binding keeps the stored mapping, so the
                // slot's semantic still follows the material's own channel selector.
                out.material.texture_asset_ids[i] = texture->second;
            }
        }
    }
    out.material.surface_model = material_surface_model(shader_model);
    // std::clamp keeps a NaN; the comparisons below send it to the lower bound.
    out.material.roughness = roughness >= 0.04f ? std::min(roughness, 1.0f) : 0.04f;
    // The lower limits differ: a previewed roughness of 0 becomes 0.04, while metallic may reach
    // 0. A metallic of 1.7 becomes 1.
    out.material.metallic = metallic >= 0.0f ? std::min(metallic, 1.0f) : 0.0f;
    out.material.emissive_color = {m.emissive_color[0], m.emissive_color[1], m.emissive_color[2]};
    out.material.normal_scale = m.normal_scale;
    out.material.vertex_color_mode = m.vertex_color_mode;
    out.material.alpha_mode = m.alpha_mode;
    out.material.alpha_cutoff = m.alpha_cutoff;
    out.material.transparency_mode = m.surface_mode;
    out.material.decal_order = m.decal_layer;
    out.material.occlusion_strength = m.occlusion_strength;

    const auto semantics = slot_semantics(out.material.texture_bindings);
    // This has to follow the previews, so that hashes and requests go to the textures that will be
    // drawn. Only slot 0 passes an alpha demand, because the material's alpha mode concerns base
    // color.
    for (std::size_t i = 0; i < semantics.size(); ++i) {
        const StableAssetId texture = out.material.texture_asset_ids[i];
        out.material.texture_content_hashes[i] = texture_content_hash_locked(state, textures, texture, semantics[i]);
        request_texture_asset_locked(state, textures, texture, semantics[i], 64, i == 0 ? requested_alpha(m.alpha_mode) : 0);
    }
    // Layer 0 is not read here; layers 1 and 2 fill the two render layers and later ones are
    // ignored. With exactly two layers, the second render layer keeps its defaults.
    if (m.layers.size() >= 2) out.material.material_layers[0] = render_material_layer_locked(state, textures, m.layers[1]);
    if (m.layers.size() >= 3) out.material.material_layers[1] = render_material_layer_locked(state, textures, m.layers[2]);
    out.valid = true;
    return out;
}

// Duplicates are kept: a texture used for both roughness and metallic appears twice. Unset ids are
// left out.
std::vector<StableAssetId> material_texture_assets(const Material& material) {
    std::vector<StableAssetId> out;
    for (const StableAssetId texture : slot_assets(material)) {
        if (texture.is_set()) out.push_back(texture);
    }
    for (const Material::Layer& layer : material.layers) {
        for (const StableAssetId texture : {layer.base_color_texture_id, layer.normal_texture_id,
                                            layer.mask_texture_id, layer.detail_texture_id}) {
            if (texture.is_set()) out.push_back(texture);
        }
    }
    return out;
}

// Works from the stored material alone, without previews or layers, and makes no alpha demand for
// any slot.
void request_material_slot_textures_locked(RuntimeAppState& state, TextureResidency& textures,
                                           const Material& material, std::uint32_t dimension) {
    std::array<TextureBinding, 6> bindings;
    const auto mappings = slot_mappings(material);
    for (std::size_t i = 0; i < mappings.size(); ++i) bindings[i] = binding_from(*mappings[i]);
    const auto semantics = slot_semantics(bindings);
    const auto assets = slot_assets(material);
    for (std::size_t i = 0; i < assets.size(); ++i) {
        request_texture_asset_locked(state, textures, assets[i], semantics[i], dimension, 0);
    }
}

// An estimate built from text lengths, not string capacities. Two layers without texture names add
// exactly 2 * sizeof(Material::Layer).
std::uint64_t material_cpu_bytes(const Material& m) {
    std::uint64_t bytes = sizeof(Material);
    for (const std::string* text : {&m.name, &m.shader_model, &m.base_color_texture, &m.normal_texture,
                                    &m.roughness_texture, &m.metallic_texture, &m.emissive_texture,
                                    &m.occlusion_texture, &m.layer_mask_texture}) {
        bytes += text->size();
    }
    for (const Material::Layer& layer : m.layers) {
        bytes += sizeof(Material::Layer) + layer.base_color_texture.size() + layer.normal_texture.size() +
                 layer.mask_texture.size() + layer.detail_texture.size();
    }
    return bytes;
}

void preload_script_asset_locked(RuntimeAppState& state, StableAssetId asset) {
    const CookedAssetBlob* record = state.world.asset(asset);
    if (record == nullptr) return;
    switch (record->kind) {
        case AssetKind::texture:
            // A bare texture has no slot to derive a semantic from, so it is requested under 0,
            // the semantic of base color.
            request_texture_asset_locked(state, texture_residency(), asset, 0, 1024, 0);
            break;
        case AssetKind::mesh:
            (void)mesh_geometry_for_asset_locked(state, mesh_residency(), asset, true, mesh_residency().current_frame);
            break;
        case AssetKind::sound:
            (void)audio_source_for_asset_locked(state, sound_residency(), asset);
            break;
        case AssetKind::material:
            // The slot textures can only be requested once the material decodes, since their ids
            // are inside its payload.
            if (const auto material = material_for_asset_locked(state, material_residency(), asset)) {
                request_material_slot_textures_locked(state, texture_residency(), *material, 1024);
            }
            break;
        default:
            break;
    }
}

void add_material_texture_references_locked(const RuntimeAppState& state, const TextureResidency& textures,
                                            const Material& material, RuntimeResourceReferenceCounts& counts) {
    const auto assets = slot_assets(material);
    std::array<TextureBinding, 6> bindings;
    const auto mappings = slot_mappings(material);
    for (std::size_t i = 0; i < mappings.size(); ++i) bindings[i] = binding_from(*mappings[i]);
    const auto semantics = slot_semantics(bindings);
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const CookedAssetBlob* record = state.world.asset(assets[i]);
        // Slots that are unset, unknown to the world or pointing at another kind of asset add no
        // reference.
        if (record == nullptr || record->kind != AssetKind::texture) continue;
        std::uint64_t hash = record->content_hash;
        if (hash == 0) {
            // Any semantic's known hash: the first found for the asset.
            const auto known = textures.known_content_hashes.lower_bound({assets[i], 0});
            // lower_bound may land on the next asset, hence the comparison: with nothing known for
            // asset 7 but an entry {9, 1}, the search for {7, 0} finds asset 9, whose hash must
            // not be used.
            if (known != textures.known_content_hashes.end() && known->first.asset == assets[i]) hash = known->second;
        }
        if (hash == 0) continue;
        // The last key part is the semantic plus one: base color counts under 1 and a mask under
        // 6, while a material's own reference uses 0. One mask texture in three slots adds the
        // same key three times.
        add_resource_reference(counts, {static_cast<std::uint32_t>(AssetKind::texture), hash, semantics[i] + 1ull});
    }
}

void record_material_resource_references_locked(const RuntimeAppState& state, MaterialResidency& materials,
                                                const TextureResidency& textures, StableAssetId asset,
                                                RuntimeResourceReferenceCounts& counts) {
    if (!asset.is_set()) return;
    // A material without a content hash adds no reference of its own, but its textures are still
    // counted below.
    if (const CookedAssetBlob* record = material_record(state, asset); record != nullptr && record->content_hash != 0) {
        add_resource_reference(counts, {static_cast<std::uint32_t>(AssetKind::material), record->content_hash, 0});
    }
    // This may decode the payload and fill the cache, which is why `materials` is not const
    // although the function only counts.
    if (const auto material = material_for_asset_locked(state, materials, asset)) {
        add_material_texture_references_locked(state, textures, *material, counts);
    }
}

} // namespace tovel::runtime
