/*
 * Ties a cooked mesh to its manifest and dependency list through one binary record, and copies
 * what that record certifies into a scene. Publishing takes the stored dependency record, refuses
 * it when the payload binds something it lacks, and writes the encoded result beside the cooked
 * mesh. Reading finds record and manifest from the same recipe and lets the decoder reject a pair
 * that disagrees. A refresh computes the mesh fingerprint once, uses it for that lookup, and then
 * reports which scene assets differ from the copies it took before writing.
 */
#include "pipeline/cook/cook_generation.hpp"

#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/dependency_bytes.hpp"
#include "pipeline/cook/mesh_payload_settings.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/cook/model_source.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/scene/material_payload.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <set>
#include <string>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// In bytes, 64 * 1024 * 1024; the decoder passes it as the limit for the embedded dependency
// block.
constexpr std::uint32_t kMaxGenerationDependencyRecord = 67108864;

std::string generation_path(const fs::path& cooked_file) { return cooked_file.string() + ".asset-generation-v1"; }

// Appends unset ids and repeats as they come; the completeness check skips the unset ones itself.
void collect_material_textures(const Material& material, std::vector<StableAssetId>& out) {
    for (StableAssetId id : {material.base_color_texture_id, material.normal_texture_id, material.roughness_texture_id,
                             material.metallic_texture_id, material.emissive_texture_id,
                             material.occlusion_texture_id, material.layer_mask_texture_id})
        out.push_back(id);
    for (const auto& layer : material.layers) {
        for (StableAssetId id : {layer.base_color_texture_id, layer.normal_texture_id, layer.mask_texture_id,
                                 layer.detail_texture_id})
            out.push_back(id);
    }
}

// The sort has to come before std::unique, which drops only neighbouring repeats: 7, unset, 3, 7
// becomes 3, 7.
std::vector<StableAssetId> sorted_unique_nonzero(std::vector<StableAssetId> ids) {
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](StableAssetId id) { return !id.is_set(); }), ids.end());
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

// The order of these calls is the file format, and the decoder reads the fields back in the same
// order. The two settings numbers are written even when they are zero, so a record made here ends
// in 16 bytes after the dependency block.
std::vector<std::byte> encode_cached_asset_generation(const AssetGenerationFields& fields) {
    std::vector<std::byte> out;
    append_dependency_bytes(out, std::as_bytes(std::span(kAssetGenerationTag.data(), kAssetGenerationTag.size())));
    append_dependency_u64(out, fields.content_hash);
    append_dependency_u64(out, fields.payload_size);
    append_dependency_bytes(out, fields.dependency_record);
    append_dependency_u64(out, fields.settings_content_hash);
    append_dependency_u64(out, fields.settings_payload_size);
    return out;
}

std::optional<CachedAssetGeneration> decode_cached_asset_generation(const SourceAsset& owner,
                                                                    std::span<const std::byte> bytes,
                                                                    const CachedAssetManifest& manifest) {
    std::size_t position = 0;
    auto tag = read_dependency_string(bytes, position);
    if (!tag || *tag != kAssetGenerationTag) return std::nullopt;
    auto content_hash = read_dependency_u64(bytes, position);
    auto payload_size = read_dependency_u64(bytes, position);
    if (!content_hash || !payload_size) return std::nullopt;
    // A record from another cook stops here: with a manifest of hash 9 and size 100, a record
    // saying 9 and 120 reads as none. Later steps can therefore take the bounds from the manifest,
    // since the record holds none.
    if (*content_hash != manifest.content_hash || *payload_size != manifest.payload_size) return std::nullopt;
    auto record = read_dependency_block(bytes, position, kMaxGenerationDependencyRecord);
    if (!record) return std::nullopt;
    CachedAssetGeneration generation;
    // The tail is either absent, which leaves both settings numbers at zero, or exactly two 8-byte
    // numbers, so the reads below have all their bytes. Any other length, such as 8, rejects the
    // record.
    const std::size_t rest = bytes.size() - position;
    if (rest == 16) {
        generation.settings_content_hash = *read_dependency_u64(bytes, position);
        generation.settings_payload_size = *read_dependency_u64(bytes, position);
    } else if (rest != 0) {
        return std::nullopt;
    }
    auto count = cached_model_dependencies_count(*record);
    if (!count) return std::nullopt;
    generation.dependencies = decode_cached_model_dependencies(owner, *record);
    // An empty list alone does not tell a failed decode from a mesh without dependencies, so the
    // count decides: count 0 with an empty list is valid, count 3 with an empty list is not.
    if (*count != 0 && generation.dependencies.empty()) return std::nullopt;
    // Hashing the whole record makes the generation move when only the dependencies or the
    // settings numbers change, even though the payload hash stays the same.
    generation.generation = cooked_asset_content_hash(bytes);
    generation.content_hash = *content_hash;
    generation.payload_size = *payload_size;
    generation.bounds_center = manifest.bounds_center;
    generation.bounds_dimensions = manifest.bounds_dimensions;
    return generation;
}

// Two sets are needed because a slot must find its id on a material, while a texture id only has
// to be present under some dependency. A slot bound to id 5 fails if the dependency with id 5 is a
// texture. Unset ids ask for nothing, so a mesh that binds no material passes with an empty list.
bool model_dependencies_complete_for_payload(std::span<const std::byte> payload,
                                             const std::vector<SourceAsset>& dependencies) {
    std::set<StableAssetId> all;
    std::set<StableAssetId> materials;
    for (const SourceAsset& dependency : dependencies) {
        all.insert(dependency.id);
        if (dependency.kind == AssetKind::material) materials.insert(dependency.id);
    }
    try {
        const MeshGeometry geometry = decode_mesh_geometry_payload(payload);
        for (const MeshMaterialSlot& slot : geometry.material_slots) {
            if (slot.material_id.is_set() && !materials.count(slot.material_id)) return false;
        }
        for (const SourceAsset& dependency : dependencies) {
            if (dependency.kind != AssetKind::material) continue;
            std::vector<StableAssetId> textures;
            collect_material_textures(decode_material_payload(dependency.payload), textures);
            for (StableAssetId texture : textures) {
                if (texture.is_set() && !all.count(texture)) return false;
            }
        }
    } catch (const std::exception&) {
        // A mesh or material payload that does not decode counts as incomplete, which keeps the
        // record from being published.
        return false;
    }
    return true;
}

void publish_cached_asset_generation(const SourceAsset& asset, std::span<const std::byte> payload,
                                     const std::vector<std::byte>* settings_payload) {
    if (payload.empty()) return;
    std::vector<std::byte> record;
    if (auto stored = cook::read_binary_file(cached_model_dependencies_path(asset))) {
        record = std::move(*stored);
    } else {
        // Without a stored record the dependencies of an OpenUSD model are unknown, so nothing is
        // certified. Other sources get an encoded empty list, which still has to pass the
        // completeness check below.
        if (is_openusd_model_source(asset_source_text(asset))) return;
        record = encode_cached_model_dependencies({});
    }
    const std::vector<SourceAsset> dependencies = decode_cached_model_dependencies(asset, record);
    if (!model_dependencies_complete_for_payload(payload, dependencies)) return;

    AssetGenerationFields fields;
    fields.content_hash = cooked_asset_content_hash(payload);
    fields.payload_size = payload.size();
    // This is a span into `record`, not a copy; `record` must stay alive and unchanged until the
    // fields are encoded at the end.
    fields.dependency_record = record;
    fields.settings_content_hash = fields.content_hash;
    fields.settings_payload_size = fields.payload_size;
    if (asset_has_mesh_settings(asset)) {
        try {
            // A caller that already has the payload with the settings applied passes it in and
            // spares the second computation; otherwise it is made from a copy of the payload.
            std::vector<std::byte> settled = settings_payload
                                                 ? *settings_payload
                                                 : mesh_payload_with_asset_settings(
                                                       std::vector<std::byte>(payload.begin(), payload.end()), asset);
            fields.settings_content_hash = cooked_asset_content_hash(settled);
            fields.settings_payload_size = settled.size();
        } catch (const std::exception&) {
            // Settings that cannot be applied do not stop publication; the record goes out with
            // zeros for these two numbers.
            fields.settings_content_hash = 0;
            fields.settings_payload_size = 0;
        }
    }
    (void)cook::write_binary_file_atomically(generation_path(cooked_mesh_cache_path(asset)),
                                       encode_cached_asset_generation(fields));
}

// The two files are read one after the other, so a cook may publish in between. The hash and size
// comparison in the decoder turns such a mixed pair into none.
std::optional<CachedAssetGeneration> read_cached_asset_generation(const SourceAsset& asset, std::string_view recipe) {
    const fs::path cooked = cooked_mesh_cache_path_for_recipe(asset, recipe);
    auto bytes = cook::read_binary_file(generation_path(cooked));
    if (!bytes) return std::nullopt;
    auto manifest = read_cached_asset_manifest(cooked);
    if (!manifest) return std::nullopt;
    return decode_cached_asset_generation(asset, *bytes, *manifest);
}

// With no record and a manifest of 120 bytes, the text is the recipe followed by "|none|120:", the
// seconds, a dot, the nanoseconds, a colon and the inode. The order is fixed, so it also shows
// which of the two files is absent.
std::string mesh_cooked_state(const SourceAsset& asset, const std::string& recipe) {
    const fs::path cooked = cooked_mesh_cache_path_for_recipe(asset, recipe);
    std::string stamp = recipe;
    for (const std::string& file : {generation_path(cooked), cached_asset_manifest_path(cooked).string()}) {
        struct stat info {};
        if (::stat(file.c_str(), &info) != 0) {
            stamp += "|none";
            continue;
        }
        // The inode tells a file renamed into place from the one it replaced, even when size and
        // time are equal.
        stamp += '|' + std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
                 std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ino);
    }
    return stamp;
}

namespace {
// Each field that a refresh writes has to be compared here; one left out would change in the scene
// without its id being reported.
bool same_refresh_state(const SourceAsset& a, const SourceAsset& b) {
    return a.id == b.id && a.kind == b.kind && a.name == b.name && a.path == b.path && a.source == b.source &&
           a.store_uri == b.store_uri && a.resolved_path == b.resolved_path && a.payload == b.payload &&
           a.source_recipe_hash == b.source_recipe_hash && a.content_hash == b.content_hash &&
           a.uncompressed_size == b.uncompressed_size && a.bounds_center == b.bounds_center &&
           a.bounds_dimensions == b.bounds_dimensions && a.dependencies == b.dependencies &&
           a.dependency_generation_complete == b.dependency_generation_complete &&
           a.dependency_generation == b.dependency_generation && a.material_slots == b.material_slots &&
           a.double_sided == b.double_sided && a.active == b.active;
}
}  // namespace

std::vector<StableAssetId> refresh_cached_asset_dependencies(SourceScene& scene, StableAssetId id) {
    SourceAsset* asset = scene.find_asset(id);
    if (!asset || asset->kind != AssetKind::mesh) return {};
    const std::string fingerprint = mesh_asset_source_fingerprint(*asset);
    auto generation = read_cached_asset_generation(*asset, fingerprint);
    if (!generation) return {};

    // These copies must be taken before the first write below. An id the scene does not hold yet
    // is remembered as empty, which later marks it as changed once it has been inserted.
    std::vector<std::pair<StableAssetId, std::optional<SourceAsset>>> before;
    before.emplace_back(asset->id, *asset);
    std::vector<StableAssetId> dependency_ids;
    for (const SourceAsset& dependency : generation->dependencies) {
        dependency_ids.push_back(dependency.id);
        const SourceAsset* existing = scene.find_asset(dependency.id);
        before.emplace_back(dependency.id, existing ? std::optional<SourceAsset>(*existing) : std::nullopt);
    }

    // Everything written through `asset` is written before the first upsert_asset call, and the
    // pointer is not used after it, so nothing here depends on the scene keeping its assets in
    // place.
    asset->source_recipe_hash = cook_cache_hash(fingerprint);
    asset->dependency_generation_complete = true;
    asset->dependency_generation = generation->generation;
    // An asset with mesh settings gets the numbers of the payload after those settings: for a
    // payload of 1000 bytes that settles to 800, its size becomes 800. The bounds come from the
    // manifest in both cases.
    const bool settled = asset_has_mesh_settings(*asset);
    asset->content_hash = settled ? generation->settings_content_hash : generation->content_hash;
    asset->uncompressed_size = settled ? generation->settings_payload_size : generation->payload_size;
    asset->bounds_center = generation->bounds_center;
    asset->bounds_dimensions = generation->bounds_dimensions;
    asset->dependencies = sorted_unique_nonzero(dependency_ids);

    for (const SourceAsset& dependency : generation->dependencies) {
        const SourceAsset* held = scene.find_asset(dependency.id);
        // The skipped material keeps its scene state, yet its id stays in the mesh's dependency
        // list.
        if (held != nullptr && material_read_elsewhere(*held, dependency)) continue;
        SourceAsset copy = dependency;
        // A texture or font listed without bytes takes hash and size from the manifest of its own
        // cook; when there is none, it keeps the values the record gave it.
        if (copy.payload.empty() && (copy.kind == AssetKind::texture || copy.kind == AssetKind::font)) {
            const CookedKind kind = copy.kind == AssetKind::texture ? CookedKind::texture : CookedKind::font;
            const fs::path cooked = kind == CookedKind::texture ? cooked_texture_cache_path(copy) : cooked_font_cache_path(copy);
            std::optional<CachedAssetManifest> manifest;
            {
                // The path is worked out before the lock is taken, and the inner block releases it
                // before the scene is touched, so it covers the manifest read alone.
                std::lock_guard lock(cooked_cache_mutex(kind));
                manifest = read_cached_asset_manifest(cooked);
            }
            if (manifest) {
                copy.content_hash = manifest->content_hash;
                copy.uncompressed_size = manifest->payload_size;
            }
        }
        scene.upsert_asset(std::move(copy));
    }

    std::vector<StableAssetId> candidates = dependency_ids;
    candidates.push_back(id);
    std::vector<StableAssetId> changed;
    for (StableAssetId candidate : sorted_unique_nonzero(candidates)) {
        const SourceAsset* now = scene.find_asset(candidate);
        if (!now) continue;
        const auto remembered = std::find_if(before.begin(), before.end(),
                                             [&](const auto& entry) { return entry.first == candidate; });
        // An empty remembered state means the asset is new to the scene. Sorting the candidates
        // first reports an id at most once, even when the record lists it twice.
        if (remembered == before.end() || !remembered->second || !same_refresh_state(*remembered->second, *now))
            changed.push_back(candidate);
    }
    return changed;
}

}  // namespace tovel
