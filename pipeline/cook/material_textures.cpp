/*
 * Links the texture slots of material payloads to texture assets. The scene's textures are first
 * indexed under several spellings; each material is then decoded, its slots are looked up one
 * after another, and it is encoded again only where a slot changed. A readable file that no asset
 * declares becomes a new asset, which the resolver indexes at once so that later slots share it,
 * and which enters the scene only after the last material.
 */
#include "pipeline/cook/material_textures.hpp"

#include "pipeline/cook/cook_recipes.hpp"

#include "engine/core/scene/material_payload.hpp"
#include "libs/usd/ar/resolver.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <unordered_map>

namespace tovel {
namespace {

namespace fs = std::filesystem;

enum class ColorSpace { srgb, linear };

// Serves one pass over a scene: the index is taken at construction and grows only through resolve,
// so a texture added to the scene by other means meanwhile is not found.
class SlotResolver {
public:
    explicit SlotResolver(const SourceScene& scene) {
        for (const StableAssetId id : scene.asset_ids()) {
            const SourceAsset& asset = *scene.find_asset(id);
            if (asset.kind != AssetKind::texture) continue;
            for (const std::string* text : {&asset.path, &asset.source, &asset.resolved_path}) {
                if (text->empty()) continue;
                // One asset answers to several spellings: "./tex/a.png" is also found as
                // "tex/a.png". Where two assets share a spelling, the one visited later takes it.
                index_[*text] = id;
                index_[fs::path(*text).lexically_normal().string()] = id;
                index_[canonical_asset_source_identity(*text)] = id;
            }
        }
    }

    // Tries the path as written, then normalised, then as its identity; the first hit sets the id
    // and rewrites the path to the identity. `changed` is set but never cleared, so one flag can
    // serve all slots of a material. An empty path, or one neither indexed nor readable, leaves
    // the slot as it was.
    void resolve(std::string& path, StableAssetId& id, ColorSpace space, bool& changed) {
        if (path.empty()) return;
        const std::string normal = fs::path(path).lexically_normal().string();
        const std::string identity = canonical_asset_source_identity(normal);
        for (const std::string* key : {static_cast<const std::string*>(&path), &normal, &identity}) {
            const auto found = index_.find(*key);
            if (found == index_.end()) continue;
            if (id != found->second) {
                id = found->second;
                changed = true;
            }
            if (path != identity) {
                path = identity;
                changed = true;
            }
            return;
        }
        if (!resolved_asset_is_readable(path) && !resolved_asset_is_readable(normal)) return;
        const StableAssetId created = make_stable_asset_id(identity);
        id = created;
        // All three spellings are indexed, so a second slot naming this file finds the same asset;
        // the colour space stays that of the slot that came first.
        index_[path] = created;
        index_[normal] = created;
        index_[identity] = created;
        SourceAsset texture;
        texture.id = created;
        texture.kind = AssetKind::texture;
        texture.name = fs::path(normal).stem().string();
        texture.path = identity;
        texture.source = identity;
        texture.store_uri = space == ColorSpace::srgb ? "vorn-texture:srgb" : "vorn-texture:linear";
        texture.resolved_path = normal;
        texture.dependency_generation_complete = true;
        texture.active = true;
        created_.push_back(std::move(texture));
        path = identity;
        changed = true;
    }

    std::vector<SourceAsset>& created() { return created_; }

private:
    std::unordered_map<std::string, StableAssetId> index_;
    std::vector<SourceAsset> created_;
};

}  // namespace

bool resolved_asset_is_readable(const std::string& text) {
    if (text.empty()) return false;
    std::error_code error;
    if (fs::is_regular_file(text, error)) return true;
    // A package member such as "set.usdz[wood.png]" is no file on disk and is left to the
    // resolver. A standard exception there counts as unreadable, so one bad name does not end the
    // pass.
    try {
        return usd::ArGetResolver().OpenAsset(text) != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

void resolve_material_texture_assets(SourceScene& scene) { (void)resolve_material_texture_assets(scene, scene.asset_ids()); }

std::vector<StableAssetId> resolve_material_texture_assets(SourceScene& scene, const std::vector<StableAssetId>& ids) {
    // The index of the scene's textures is built only for a material to resolve.
    const bool materials = std::any_of(ids.begin(), ids.end(), [&](StableAssetId id) {
        const SourceAsset* asset = scene.find_asset(id);
        return asset != nullptr && asset->kind == AssetKind::material && !asset->payload.empty();
    });
    if (!materials) return {};
    SlotResolver resolver(scene);
    for (const StableAssetId id : ids) {
        SourceAsset* found = scene.find_asset(id);
        if (found == nullptr) continue;
        SourceAsset& asset = *found;
        if (asset.kind != AssetKind::material || asset.payload.empty()) continue;
        Material material = decode_material_payload(asset.payload);
        bool changed = false;
        std::vector<StableAssetId> ids;
        const auto slot = [&](std::string& path, StableAssetId& texture, ColorSpace space) {
            resolver.resolve(path, texture, space, changed);
            // An id that was already set counts even when its path did not resolve, so that
            // dependency stays listed.
            if (texture.is_set()) ids.push_back(texture);
        };
        slot(material.base_color_texture, material.base_color_texture_id, ColorSpace::srgb);
        slot(material.normal_texture, material.normal_texture_id, ColorSpace::linear);
        slot(material.roughness_texture, material.roughness_texture_id, ColorSpace::linear);
        slot(material.metallic_texture, material.metallic_texture_id, ColorSpace::linear);
        slot(material.emissive_texture, material.emissive_texture_id, ColorSpace::srgb);
        slot(material.occlusion_texture, material.occlusion_texture_id, ColorSpace::linear);
        slot(material.layer_mask_texture, material.layer_mask_texture_id, ColorSpace::linear);
        for (Material::Layer& layer : material.layers) {
            slot(layer.base_color_texture, layer.base_color_texture_id, ColorSpace::srgb);
            slot(layer.normal_texture, layer.normal_texture_id, ColorSpace::linear);
            slot(layer.mask_texture, layer.mask_texture_id, ColorSpace::linear);
            slot(layer.detail_texture, layer.detail_texture_id, ColorSpace::linear);
        }
        // Sorting must come first, as unique drops only neighbouring repeats: 7, 3, 7 becomes 3,
        // 7. The result replaces the old dependency list even when the payload is unchanged.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        asset.dependencies = std::move(ids);
        if (changed) asset.payload = encode_material_payload(material);
    }
    std::vector<StableAssetId> created;
    for (SourceAsset& texture : resolver.created()) {
        // An id the scene already holds keeps its asset and is not reported as added.
        if (scene.find_asset(texture.id) != nullptr) continue;
        created.push_back(texture.id);
        scene.upsert_asset(std::move(texture));
    }
    std::sort(created.begin(), created.end());
    return created;
}

std::vector<SourceAsset> complete_leaf_asset_dependencies(std::vector<SourceAsset> assets) {
    SourceScene scene;
    // A local scene does the merging by id; its assets can be moved out below because it ends with
    // this call.
    for (SourceAsset& asset : assets) scene.upsert_asset(std::move(asset));
    resolve_material_texture_assets(scene);
    std::vector<SourceAsset> completed;
    for (const StableAssetId id : scene.asset_ids()) completed.push_back(std::move(*scene.find_asset(id)));
    return completed;
}

}  // namespace tovel
