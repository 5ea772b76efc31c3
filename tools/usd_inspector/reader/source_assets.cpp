/*
 * Turns USD prims into the scene's asset records. A prim qualifies through its authored asset
 * type, or by being a Material prim; meshes then gain their material slots, and materials gain an
 * encoded payload built from their own attributes. Meshes embedded in the scene take a separate
 * entry point that reads no asset attributes. Both routes derive the asset id from the prim path,
 * so renaming or moving a prim gives it a different identity.
 */
#include "tools/usd_inspector/reader/source_assets.hpp"

#include "tools/usd_inspector/prim/prim_readers.hpp"

#include "engine/core/scene/material_payload.hpp"

#include <algorithm>
#include <charconv>

namespace tovel {

using usd::UsdPrim;

// Matching is exact, so "TEXTURE" is unknown, and source_asset_from_prim rejects a prim whose
// authored type is unknown.
AssetKind asset_kind_from_string(std::string_view t) {
    if (t == "texture" || t == "Texture") return AssetKind::texture;
    if (t == "mesh" || t == "Mesh") return AssetKind::mesh;
    if (t == "sound" || t == "audio" || t == "Sound" || t == "Audio") return AssetKind::sound;
    if (t == "animation" || t == "Animation") return AssetKind::animation;
    if (t == "script" || t == "lua" || t == "Script" || t == "Lua") return AssetKind::script;
    if (t == "material" || t == "Material") return AssetKind::material;
    if (t == "font" || t == "Font" || t == "typeface" || t == "Typeface") return AssetKind::font;
    return AssetKind::unknown;
}

namespace {

// Fills the slot list from numbered attributes, whatever order they come in, because the list only
// ever grows. "tovel:materialSlot007" gives digits "007", skips two zeros, yields slot 7 and makes
// the list at least 8 long; slots with no attribute keep a default entry. Names with nothing or a
// non-digit after the prefix are ignored.
void read_material_slots(const UsdPrim& prim, SourceAsset& asset) {
    constexpr std::string_view prefix = "tovel:materialSlot";
    for (const usd::UsdAttribute& attribute : prim.GetAttributes()) {
        const std::string& name = attribute.GetName().GetString();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        // Leading zeros are allowed; a long run of digits is just a large slot.
        const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
        // Limits the number to four significant digits before it is parsed, so it cannot overflow
        // `slot`. For all zeros nothing is left to parse, and `slot` keeps its initial 0.
        if (digits.size() - first > 4) continue;
        unsigned slot = 0;
        std::from_chars(digits.data() + first, digits.data() + digits.size(), slot);
        // Caps the list at 4096 entries, so one attribute with a large number cannot force a huge
        // allocation.
        if (slot > 4095) continue;
        if (asset.material_slots.size() < slot + 1) asset.material_slots.resize(slot + 1);
        std::string value;
        // A value that cannot be read as a string leaves the slot empty instead of dropping it, so
        // later slots keep their index.
        asset.material_slots[slot] = attribute.Get(&value) ? value : std::string();
    }
}

// A texture slot: an asset path as the stage resolved it (the authored text
// when it did not resolve), else a plain string.
std::string texture_slot(const UsdPrim& prim, std::string_view name) {
    if (const auto asset = read_usd_asset_attr(prim, name)) {
        return asset->GetResolvedPath().empty() ? asset->GetAssetPath() : asset->GetResolvedPath();
    }
    return read_usd_string_attr(prim, name).value_or("");
}

// Missing or unrecognised text yields 0, which the caller also uses when no alpha mode is
// authored.
std::uint32_t alpha_mode_from(std::string_view text) {
    if (text == "mask" || text == "cutout") return 1;
    if (text == "blend" || text == "transparent") return 2;
    return 0;
}

// The material a prim describes with its own "tovel:" attributes.
Material material_from_attributes(const UsdPrim& prim) {
    Material material;
    material.name = prim.GetPath().GetString();
    if (const auto model = read_usd_token_attr(prim, "tovel:shaderModel")) material.shader_model = model->GetString();
    if (const auto color = read_usd_float3_attr(prim, "tovel:baseColor")) {
        material.base_color = {(*color)[0], (*color)[1], (*color)[2], 1.0f};
    }
    material.roughness = read_usd_float_attr(prim, "tovel:roughness").value_or(0.55f);
    material.metallic = read_usd_float_attr(prim, "tovel:metallic").value_or(0.0f);
    material.alpha_cutoff = std::clamp(read_usd_float_attr(prim, "tovel:alphaCutoff").value_or(0.5f), 0.0f, 1.0f);
    const std::uint32_t alpha = alpha_mode_from(read_usd_token_attr(prim, "tovel:alphaMode").value_or(usd::TfToken()).GetString());
    const auto surface = read_usd_token_attr(prim, "tovel:surfaceMode");
    if (surface) {
        const std::string& s = surface->GetString();
        // An authored surface mode takes precedence over the alpha mode; text not listed here
        // counts as 0.
        material.surface_mode = s == "cutout" ? 1 : s == "decalCutout" ? 2 : s == "decalBlend" ? 3 : s == "transparent" ? 4 : 0;
    } else {
        material.surface_mode = alpha == 1 ? 1 : alpha == 2 ? 4 : 0;
    }
    const std::uint32_t mode = material.surface_mode;
    // Recomputes alpha from the surface mode so the two agree: "decalBlend" gives surface 3 and
    // alpha 2, even if the prim's alpha mode says "mask". Surface mode 0 leaves the authored alpha
    // as it was.
    material.alpha_mode = mode == 1 || mode == 2 ? 1 : mode == 3 || mode == 4 ? 2 : alpha;
    material.decal_layer = read_usd_int_attr(prim, "tovel:decalLayer").value_or(0);
    // Member pointers keep each attribute tied to its path and id fields, so a new texture needs
    // just one more row in the table.
    struct Slot {
        const char* attribute;
        std::string Material::*path;
        StableAssetId Material::*id;
    };
    static constexpr Slot slots[] = {
        {"tovel:baseColorTexture", &Material::base_color_texture, &Material::base_color_texture_id},
        {"tovel:normalTexture", &Material::normal_texture, &Material::normal_texture_id},
        {"tovel:roughnessTexture", &Material::roughness_texture, &Material::roughness_texture_id},
        {"tovel:metallicTexture", &Material::metallic_texture, &Material::metallic_texture_id},
        {"tovel:emissiveTexture", &Material::emissive_texture, &Material::emissive_texture_id},
        {"tovel:occlusionTexture", &Material::occlusion_texture, &Material::occlusion_texture_id},
    };
    for (const Slot& slot : slots) {
        material.*slot.path = texture_slot(prim, slot.attribute);
        // The id is derived from the slot's text, so code that later rewrites the path must
        // recompute it. An empty slot keeps the default id.
        if (!(material.*slot.path).empty()) material.*slot.id = make_stable_asset_id(material.*slot.path);
    }
    return material;
}

}  // namespace

// Returns nothing for a prim that is not a usable asset. An authored type decides first: an
// unknown one rejects even a Material prim, and every kind except material also needs a source.
// Inactive prims are still returned, with `active` false.
std::optional<SourceAsset> source_asset_from_prim(const UsdPrim& prim, const std::string& /*scene_path*/) {
    const auto type = read_usd_token_attr(prim, "tovel:assetType");
    const auto source = read_usd_asset_attr(prim, "tovel:source");
    AssetKind kind = AssetKind::unknown;
    if (type) {
        kind = asset_kind_from_string(type->GetString());
        if (kind == AssetKind::unknown) return std::nullopt;
        if (kind != AssetKind::material && !source) return std::nullopt;
    } else if (prim.GetTypeName().GetString() == "Material") {
        kind = AssetKind::material;
    } else {
        return std::nullopt;
    }
    SourceAsset asset;
    asset.kind = kind;
    asset.name = read_usd_string_attr(prim, "tovel:name").value_or(prim.GetName().GetString());
    asset.path = prim.GetPath().GetString();
    asset.id = make_stable_asset_id(asset.path);
    if (source) {
        asset.source = source->GetAssetPath();
        // Store URIs are not file paths, so `resolved_path` is left unset for them.
        if (!asset.source.starts_with("tovel-store://")) asset.resolved_path = source->GetResolvedPath();
    } else {
        // Only materials get here without a source; their own prim path stands in for it.
        asset.source = asset.path;
    }
    asset.store_uri = read_usd_string_attr(prim, "tovel:storeUri").value_or("");
    asset.double_sided = read_usd_bool_attr(prim, "tovel:doubleSided").value_or(false);
    asset.active = prim.IsActive();
    asset.dependency_generation_complete = true;
    if (kind == AssetKind::mesh) read_material_slots(prim, asset);
    if (kind == AssetKind::material) asset.payload = encode_material_payload(material_from_attributes(prim));
    return asset;
}

// The caller must already know the prim is a mesh, since nothing here checks. For /World/Rock the
// source becomes "usdprim:/World/Rock", and the resolved path is the scene file itself, as no
// separate asset file is involved.
SourceAsset embedded_mesh_source_asset(const UsdPrim& prim, const std::string& scene_path) {
    SourceAsset asset;
    asset.path = prim.GetPath().GetString();
    asset.id = make_stable_asset_id(asset.path);
    asset.kind = AssetKind::mesh;
    asset.name = prim.GetName().GetString();
    asset.source = "usdprim:" + asset.path;
    asset.resolved_path = scene_path;
    asset.dependency_generation_complete = true;
    asset.active = true;
    return asset;
}

}  // namespace tovel
