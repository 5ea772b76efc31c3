#include "tools/usd_inspector/reader/source_assets.hpp"

#include "tools/usd_inspector/reader/prim_readers.hpp"

#include <charconv>

namespace tovel {

using usd::UsdPrim;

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

void read_material_slots(const UsdPrim& prim, SourceAsset& asset) {
    constexpr std::string_view prefix = "tovel:materialSlot";
    for (const usd::UsdAttribute& attribute : prim.GetAttributes()) {
        const std::string& name = attribute.GetName().GetString();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        // Leading zeros are allowed; a long run of digits is just a large slot.
        const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
        if (digits.size() - first > 4) continue;
        unsigned slot = 0;
        std::from_chars(digits.data() + first, digits.data() + digits.size(), slot);
        if (slot > 4095) continue;
        if (asset.material_slots.size() < slot + 1) asset.material_slots.resize(slot + 1);
        std::string value;
        asset.material_slots[slot] = attribute.Get(&value) ? value : std::string();
    }
}

}  // namespace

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
        if (!asset.source.starts_with("tovel-store://")) asset.resolved_path = source->GetResolvedPath();
    } else {
        asset.source = asset.path;
    }
    asset.store_uri = read_usd_string_attr(prim, "tovel:storeUri").value_or("");
    asset.double_sided = read_usd_bool_attr(prim, "tovel:doubleSided").value_or(false);
    asset.active = prim.IsActive();
    asset.dependency_generation_complete = true;
    if (kind == AssetKind::mesh) read_material_slots(prim, asset);
    return asset;
}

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
