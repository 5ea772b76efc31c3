/*
 * Turns composed USD prims into asset records. A declared asset goes through
 * source_asset_from_prim, which picks the kind, resolves the source path and, by kind, reads mesh
 * slots or encodes a material payload at once. A mesh found in the scene itself goes through
 * embedded_mesh_source_asset, which points back at the prim and adds a key under which equal
 * compositions can share one cook. Both derive the id from the prim path, so moving or renaming a
 * prim gives it another id. Nothing is kept between calls; the results depend on the prim, its
 * stage and the scene path.
 */
#include "pipeline/reader/source_assets.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/material_compiler.hpp"
#include "pipeline/cook/material_modes.hpp"
#include "pipeline/cook/material_texture_inputs.hpp"
#include "pipeline/prim/animation_selection.hpp"
#include "pipeline/prim/prim_readers.hpp"
#include "pipeline/stage_cache/layer_stack.hpp"

#include "engine/core/scene/material_payload.hpp"
#include "libs/usd/usd/prim_range.hpp"

#include <algorithm>
#include <charconv>

namespace tovel {

using usd::UsdPrim;

// Matches the lower-case and capitalised spellings only: "Mesh" is a mesh, "MESH" is unknown.
// source_asset_from_prim makes no asset of an unknown kind.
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

// Fills material_slots from attributes whose name is the prefix plus decimal digits. Slot numbers
// index the vector directly, so a slot skipped in between stays an empty string. Two spellings of
// one number, such as 1 and 01, write the same entry and the later attribute wins.
void read_material_slots(const UsdPrim& prim, SourceAsset& asset) {
    constexpr std::string_view prefix = "tovel:materialSlot";
    for (const usd::UsdAttribute& attribute : prim.GetAttributes()) {
        const std::string& name = attribute.GetName().GetString();
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string_view digits = std::string_view(name).substr(prefix.size());
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) continue;
        // Leading zeros are allowed; a long run of digits is just a large slot.
        const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
        // At most four significant digits reach the parse, so it cannot overflow. "007" has first
        // = 2 and gives slot 7; "00" has first = 2 as well, leaving nothing to parse, and slot
        // keeps its initial 0.
        if (digits.size() - first > 4) continue;
        unsigned slot = 0;
        std::from_chars(digits.data() + first, digits.data() + digits.size(), slot);
        // Bounds the resize below: however large the authored number, the vector never grows past
        // 4096 entries.
        if (slot > 4095) continue;
        if (asset.material_slots.size() < slot + 1) asset.material_slots.resize(slot + 1);
        std::string value;
        // A value that is not a string still claims its slot, as an empty entry.
        asset.material_slots[slot] = attribute.Get(&value) ? value : std::string();
    }
}

// Where the prim's relative asset paths are resolved from.
struct AssetContext {
    // Held by reference, so a context must not outlive the caller's string.
    const std::string& scene_path;
    // Set only when the stage's root layer is a derived workspace; see
    // composed_workspace_base_scene_directory.
    std::optional<std::filesystem::path> base_folder;
};

// An asset path resolved against the layer that authored it, the base
// scene's folder and the scene's folder.
std::string resolved_asset(const UsdPrim& prim, std::string_view name, const usd::SdfAssetPath& asset,
                           const AssetContext& context) {
    // The attribute is fetched again because the value alone does not tell which layer authored
    // it, and a relative path means something only against that layer's folder.
    const usd::UsdAttribute attribute = prim.GetAttribute(usd::TfToken(std::string(name)));
    return resolve_asset_uri(context.scene_path, asset, authored_layer_directory(attribute), context.base_folder);
}

// A texture slot: an asset path resolved as above, else a plain string.
std::string texture_slot(const UsdPrim& prim, std::string_view name, const AssetContext& context) {
    if (const auto asset = read_usd_asset_attr(prim, name)) return resolved_asset(prim, name, *asset, context);
    // The plain string is passed on as written, without resolving.
    return read_usd_string_attr(prim, name).value_or("");
}

// The material a prim describes with its own "tovel:" attributes.
Material material_from_attributes(const UsdPrim& prim, const AssetContext& context) {
    Material material;
    material.name = prim.GetPath().GetString();
    if (const auto model = read_usd_token_attr(prim, "tovel:shaderModel")) material.shader_model = model->GetString();
    if (const auto color = read_usd_float3_attr(prim, "tovel:baseColor")) {
        material.base_color = {(*color)[0], (*color)[1], (*color)[2], 1.0f};
    }
    material.roughness = read_usd_float_attr(prim, "tovel:roughness").value_or(0.55f);
    material.metallic = read_usd_float_attr(prim, "tovel:metallic").value_or(0.0f);
    material.alpha_cutoff = std::clamp(read_usd_float_attr(prim, "tovel:alphaCutoff").value_or(0.5f), 0.0f, 1.0f);
    const auto alpha = static_cast<std::uint32_t>(
        material_alpha_mode(read_usd_token_attr(prim, "tovel:alphaMode").value_or(usd::TfToken()).GetString()));
    // An authored surface mode wins; otherwise it is derived from the alpha mode, 1 giving 1, 2
    // giving 4 and the rest 0.
    if (const auto surface = read_usd_token_attr(prim, "tovel:surfaceMode")) {
        material.surface_mode = static_cast<std::uint32_t>(material_surface_mode(surface->GetString()));
    } else {
        material.surface_mode = alpha == 1 ? 1 : alpha == 2 ? 4 : 0;
    }
    const std::uint32_t mode = material.surface_mode;
    // Alpha follows the surface mode so that the two agree: surface mode 3 with no alpha blending
    // authored still ends as alpha mode 2. Surface modes outside 1 to 4 keep the authored alpha.
    material.alpha_mode = mode == 1 || mode == 2 ? 1 : mode == 3 || mode == 4 ? 2 : alpha;
    material.decal_layer = read_usd_int_attr(prim, "tovel:decalLayer").value_or(0);
    // Ties an attribute to the two members it fills, so a path and its id cannot be paired wrongly
    // in the loop.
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
        material.*slot.path = texture_slot(prim, slot.attribute, context);
        // The id is made from the resolved path, so materials naming the same file by different
        // relative paths can meet in one id. An empty slot keeps the default id instead of the id
        // of an empty string.
        if (!(material.*slot.path).empty()) material.*slot.id = make_stable_asset_id(material.*slot.path);
    }
    return material;
}

}  // namespace

std::optional<std::filesystem::path> composed_workspace_base_scene_directory(const usd::UsdStageRefPtr& stage) {
    if (!stage) return std::nullopt;
    const usd::SdfLayerHandle root = stage->GetRootLayer();
    if (!root) return std::nullopt;
    // A layer without a file on disk has no real path, so its identifier is tested instead.
    const std::string text = root->GetRealPath().empty() ? root->GetIdentifier() : root->GetRealPath();
    if (text.find("/.derived/workspaces/") == std::string::npos &&
        text.find("\\.derived\\workspaces\\") == std::string::npos)
        return std::nullopt;
    const std::vector<std::string> sublayers = root->GetSubLayerPaths();
    if (sublayers.empty()) return std::nullopt;
    // Sublayers are listed strongest first, so the last one is the weakest, the scene that the
    // workspace's other layers are laid over. Its folder is what relative paths are resolved from.
    return resolve_sublayer_path(root, sublayers.back()).parent_path();
}

std::optional<SourceAsset> source_asset_from_prim(const UsdPrim& prim, const std::string& scene_path) {
    const auto type = read_usd_token_attr(prim, "tovel:assetType");
    const auto source = read_usd_asset_attr(prim, "tovel:source");
    AssetKind kind = AssetKind::unknown;
    // An authored asset type decides alone: a Material prim with an unrecognised type is refused,
    // not read as a material. The prim's type name counts only when the attribute is absent.
    if (type) {
        kind = asset_kind_from_string(type->GetString());
        if (kind == AssetKind::unknown) return std::nullopt;
        // A material may be described wholly by its prim; other kinds need a source.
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
    const AssetContext context{scene_path, composed_workspace_base_scene_directory(prim.GetStage())};
    if (source) {
        asset.source = source->GetAssetPath();
        asset.resolved_path = resolved_asset(prim, "tovel:source", *source, context);
    } else {
        asset.source = asset.path;
    }
    asset.store_uri = read_usd_string_attr(prim, "tovel:storeUri").value_or("");
    asset.double_sided = read_usd_bool_attr(prim, "tovel:doubleSided").value_or(false);
    asset.active = prim.IsActive();
    asset.dependency_generation_complete = true;
    if (kind == AssetKind::mesh) {
        asset.recipe = animation_library_recipe_key(prim);
        read_material_slots(prim, asset);
    }
    if (kind == AssetKind::material) {
        // A compiled shading network takes precedence, and the prim's own attributes are the
        // fallback. Of those attributes only the shader model overrides a compiled result.
        std::optional<Material> material = compile_usd_shade_material(prim, scene_path, context.base_folder);
        if (material) {
            if (const auto model = read_usd_token_attr(prim, "tovel:shaderModel")) material->shader_model = model->GetString();
        } else {
            material = material_from_attributes(prim, context);
        }
        asset.payload = encode_material_payload(*material);
    }
    return asset;
}

namespace {

// Whether the mesh comes from composed content that other prims may share:
// an ancestor with references, payloads or instancing.
bool may_share_cook(const UsdPrim& prim) {
    // The walk begins at the prim itself, so its own reference or instancing counts too.
    for (UsdPrim walk = prim; walk && !walk.GetPath().IsAbsoluteRootPath(); walk = walk.GetParent()) {
        if (walk.HasAuthoredReferences() || walk.HasAuthoredPayloads() || walk.IsInstance() || walk.IsInstanceProxy())
            return true;
    }
    return false;
}

// The nearest skeleton root above the prim, stopping at a composition root.
UsdPrim sharing_root(const UsdPrim& prim) {
    for (UsdPrim walk = prim.GetParent(); walk && !walk.GetPath().IsAbsoluteRootPath(); walk = walk.GetParent()) {
        // Tested before the composition check, so a skeleton root that is itself a composition
        // root is still returned. When none is found, the prim stands as its own root.
        if (walk.GetTypeName().GetString() == "SkelRoot") return walk;
        if (is_usd_composition_root(walk)) break;
    }
    return prim;
}

}  // namespace

// Lists, in traversal and strength order, each layer and spec that contributes to the subtree, so
// prims composed from the same specs get the same key. An empty result means the cook is not
// shared.
std::string shared_cook_key(const UsdPrim& prim) {
    if (!may_share_cook(prim)) return {};
    const UsdPrim root = sharing_root(prim);
    const usd::SdfPath& root_path = root.GetPath();
    std::string key = "openusd-composed-mesh-v1";
    std::size_t specs = 0;
    // Instance proxies are included, since otherwise the contents of instances would be absent
    // from the key.
    for (const UsdPrim& each : usd::UsdPrimRange(root, usd::UsdTraverseInstanceProxies(usd::UsdPrimAllPrimsPredicate))) {
        if (!each || !each.IsActive()) continue;
        const std::string path = each.GetPath().GetString();
        if (path.find("/TovelComponents/") != std::string::npos) continue;
        // Paths are relative to the root so that placement drops out: a body under /World/A and
        // one under /World/B both read "Body".
        const std::string relative = each == root ? "." : each.GetPath().MakeRelativePath(root_path).GetString();
        for (const usd::SdfPrimSpec& spec : each.GetPrimStack()) {
            if (spec.IsDormant() || !spec.GetLayer()) continue;
            // Leaves out the specs that merely place the skeleton root. With /World/Hero
            // referencing /Hero of another layer, the spec at /World/Hero is skipped and the one
            // at /Hero counts. An override authored on a child is still listed, so an altered copy
            // gets its own key.
            if (root != prim && each == root &&
                (spec.GetPath() == root_path || spec.HasReferences() || spec.HasPayloads()))
                continue;
            const usd::SdfLayerHandle& layer = spec.GetLayer();
            std::string text = layer->GetRealPath().empty() ? layer->GetIdentifier() : layer->GetRealPath();
            // An anonymous layer lives only in memory and its identifier does not name lasting
            // content, so one such layer rules out sharing for the whole subtree.
            if (text.starts_with("anon:")) return {};
            if (is_package_relative_path(text)) text = outer_package_file(text);
            text = canonical_asset_source_identity(text);
            key += "|prim:" + relative + "|layer:" + text + "|spec:" + spec.GetPath().GetString();
            ++specs;
        }
    }
    return specs > 0 ? key : std::string();
}

SourceAsset embedded_mesh_source_asset(const UsdPrim& prim, const std::string& scene_path) {
    SourceAsset asset;
    asset.path = prim.GetPath().GetString();
    asset.id = make_stable_asset_id(asset.path);
    asset.kind = AssetKind::mesh;
    asset.name = prim.GetName().GetString();
    // With no source file of its own, the mesh names its prim as the source and the scene as the
    // file to open.
    asset.source = "usdprim:" + asset.path;
    asset.resolved_path = scene_path;
    asset.recipe = animation_library_recipe_key(prim);
    asset.dependency_generation_complete = true;
    asset.active = true;
    asset.shared_cook_key = shared_cook_key(prim);
    return asset;
}

}  // namespace tovel
