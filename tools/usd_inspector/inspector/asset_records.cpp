/*
 * Turns the active assets of a loaded scene into flat records and writes a record as JSON.
 * asset_source_fingerprints first gives a table of size and time stamps, one per source path;
 * build_asset_records takes that table, decodes materials, reads script properties, gets mesh
 * bounds and slots, and puts the stamp into the cache key. append_asset_json then prints one
 * finished record. The table and the lookup in it must normalise paths in the same way, or the
 * stamps are not found.
 */
#include "tools/usd_inspector/inspector/asset_records.hpp"

#include "engine/core/ids/stable_id.hpp"
#include "engine/core/scene/material_payload.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "project/project_repository.hpp"
#include "pipeline/cook/mesh_asset_cook.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"
#include "tools/usd_inspector/inspector/script_schema.hpp"
#include "pipeline/reader/scene_loader.hpp"

#include <sys/stat.h>

#include <exception>
#include <filesystem>

namespace tovel {
namespace {

// The resolved path wins; the source as written is used only when nothing was resolved.
std::string source_path_of(const SourceAsset& asset) {
    return asset.resolved_path.empty() ? asset.source : asset.resolved_path;
}

std::string normalised(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

}  // namespace

// Uses the file's metadata and never its content. A file of 10 bytes changed 2 s and 5 ns after
// 1970 gives |size:10|mtime:2000000005. A symbolic link is followed to its target.
std::string source_fingerprint(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    const std::int64_t mtime_ns =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + static_cast<std::int64_t>(status.st_mtim.tv_nsec);
    return "|size:" + std::to_string(static_cast<std::uint64_t>(status.st_size)) + "|mtime:" + std::to_string(mtime_ns);
}

// Joins everything that should make a client fetch the asset again. A material at /World/Looks/Red
// with key path p and no slots gives material|/World/Looks/Red|p|p and then the fingerprint, which
// brings its own leading bar. The order of the slots counts too.
std::string asset_cache_key(const SourceAsset& asset, std::string_view kind, std::string_view fingerprint) {
    // A store item is keyed by its URI even when it has been resolved to a file.
    const std::string& key_source =
        !asset.resolved_path.empty() && !asset.source.starts_with("tovel-store://") ? asset.resolved_path : asset.source;
    const std::string key_path = workspace_independent_project_path(key_source).string();
    std::string key;
    key += kind;
    key += '|';
    key += asset.path;
    key += '|';
    key += key_path;
    key += '|';
    // The path goes in twice; leaving one out would change every key.
    key += key_path;
    for (const std::string& material : asset.material_slots) key += "|material:" + material;
    if (asset.kind == AssetKind::mesh) {
        // Part of every mesh key, so changing this text changes the keys of all meshes at once.
        key += "|cook-version:vorn-mesh-cook-v30-skerry-leaf-dependencies";
        if (!asset.recipe.empty()) key += "|recipe:" + asset.recipe;
        key += asset.double_sided ? "|double-sided:true" : "|double-sided:false";
    }
    key += fingerprint;
    return key;
}

std::string asset_source_path(const SourceAsset& asset) {
    const std::string path = source_path_of(asset);
    return path.empty() ? path : normalised(path);
}

std::map<std::string, std::string> asset_source_fingerprints(const SourceScene& scene) {
    std::map<std::string, std::string> table;
    for (const StableAssetId id : scene.asset_ids()) {
        const SourceAsset* asset = scene.find_asset(id);
        if (asset == nullptr || !asset->active) continue;
        const std::string key = asset_source_path(*asset);
        if (key.empty()) continue;
        // Assets can share a source file. The test comes first because emplace's arguments are
        // evaluated even when the key exists, which would stat the file again. A file that cannot
        // be read is stored with an empty stamp.
        if (!table.contains(key)) table.emplace(key, source_fingerprint(key));
    }
    return table;
}

// Both the scope check and the read use resolved_path, with no falling back to source.
std::vector<JsonProperty> script_asset_properties(const SourceAsset& script, const std::filesystem::path& scope) {
    // Only a script inside the scene's project is ever run.
    if (!is_within_project_scope(scope, script.resolved_path)) return {};
    return script_properties_from_source(script.resolved_path);
}

namespace {

// Bounds and slots of a mesh from its payload, cooked when it has none (the
// record then takes the cook's recipe hash);
// a cook or decode that throws leaves the record without both.
void attach_mesh_geometry(JsonAsset& record, const SourceScene& scene, const SourceAsset& asset,
                          const std::filesystem::path& scope, bool no_asset_cook) {
    try {
        std::optional<std::vector<std::byte>> cooked;
        if (asset.payload.empty() && !no_asset_cook) {
            if (auto mesh = cook_mesh_asset(scene, asset.id, scope)) {
                // Moved out because mesh ends with this block, while the payload is still read
                // below.
                cooked = std::move(mesh->payload);
                // The hash the cook was filed under: a first cook writes the
                // composition index that the loader's hash could not see yet.
                record.source_recipe_hash = mesh->source_recipe_hash;
            }
        }
        // A reference to one of two buffers that both outlive it, so no bytes are copied. When
        // there was no cook it refers to the asset's own empty payload, and the next line returns.
        const std::vector<std::byte>& payload = asset.payload.empty() && cooked ? *cooked : asset.payload;
        if (payload.empty()) return;
        const MeshGeometry geometry = decode_mesh_geometry_payload(payload);
        record.bounds_center = geometry.bounds_center;
        record.bounds_dimensions = geometry.bounds_dimensions;
        for (const MeshMaterialSlot& slot : geometry.material_slots)
            record.material_slots.push_back({slot.name, slot.material_path});
    } catch (const std::exception&) {
        // The throw may come after some fields were filled, so all three are cleared together. A
        // recipe hash already taken from the cook stays.
        record.bounds_center.reset();
        record.bounds_dimensions.reset();
        record.material_slots.clear();
    }
}

}  // namespace

// Records follow the order of scene.asset_ids(), without the inactive assets. The fields set here
// start from JsonAsset's defaults, so a kind that has no use for a field reports its default.
AssetRecords build_asset_records(const SourceScene& scene, const std::map<std::string, std::string>& fingerprints,
                                 const std::filesystem::path& scope, AssetRecordOptions options) {
    const bool streaming_stage = options.streaming_stage;
    AssetRecords out;
    for (const StableAssetId id : scene.asset_ids()) {
        const SourceAsset* asset = scene.find_asset(id);
        if (asset == nullptr || !asset->active) continue;
        JsonAsset record;
        record.kind = std::string(asset_kind_to_string(asset->kind));
        if (record.kind == "script") {
            record.script_properties = script_asset_properties(*asset, scope);
            // Keyed by name: of two scripts with the same name, the later one's properties stay in
            // the table.
            out.scripts[asset->name] = record.script_properties;
        }
        std::optional<Material> decoded;
        if (record.kind == "material" && !asset->payload.empty()) {
            try {
                decoded = decode_material_payload(asset->payload);
            } catch (const std::exception&) {
                // A material payload that does not decode keeps the defaults.
            }
        }
        if (decoded) {
            const Material& material = *decoded;
            record.base_color = material.base_color;
            record.roughness = material.roughness;
            record.metallic = material.metallic;
            record.textures = {material.base_color_texture, material.normal_texture, material.roughness_texture,
                               material.metallic_texture, material.emissive_texture};
            // The order of textures and ids must match texture_keys in append_asset_json, which
            // pairs them by index.
            record.texture_ids = {material.base_color_texture_id.value, material.normal_texture_id.value,
                                  material.roughness_texture_id.value, material.metallic_texture_id.value,
                                  material.emissive_texture_id.value};
            record.shader_model = material.shader_model.empty() ? "pbr" : material.shader_model;
            const auto mode = static_cast<std::uint32_t>(material.surface_mode);
            // Modes 1 to 4 have names; 0 and any higher value are reported as opaque.
            record.surface_mode = mode == 1   ? "cutout"
                                  : mode == 2 ? "decalCutout"
                                  : mode == 3 ? "decalBlend"
                                  : mode == 4 ? "transparent"
                                              : "opaque";
            record.decal_layer = material.decal_layer;
        }
        record.id = id.value;
        record.path = asset->path;
        record.name = asset->name;
        record.source = asset->source;
        record.store_uri = asset->store_uri;
        record.double_sided = asset->double_sided;
        record.source_recipe_hash = asset->source_recipe_hash;
        record.shared_cook_key = asset->shared_cook_key;
        // Has to follow the copy of source_recipe_hash above: a cook replaces that value with its
        // own, and the copy would otherwise undo it.
        if (record.kind == "mesh") attach_mesh_geometry(record, scene, *asset, scope, options.no_asset_cook);
        // The same normalised path that asset_source_path gives. An asset without a source finds
        // nothing, because the table is never given an empty key, and its cache key then has no
        // stamp.
        const auto fingerprint = fingerprints.find(normalised(source_path_of(*asset)));
        const std::string key =
            asset_cache_key(*asset, record.kind, fingerprint == fingerprints.end() ? "" : fingerprint->second);
        // In the streaming stage the client gets a hash of the key in decimal instead of the key's
        // full text.
        record.cache_key = streaming_stage ? std::to_string(cooked_asset_content_hash(std::as_bytes(std::span(key))))
                                           : key;
        out.assets.push_back(std::move(record));
    }
    return out;
}

// Commas need care here: each append_record_key after the first member of an object has one
// written before it, while append_record_member is called without.
void append_asset_json(std::string& out, const JsonAsset& asset, bool streaming_stage) {
    out += '{';
    append_record_key(out, "id");
    append_record_unsigned(out, asset.id);
    // The id once more as text, since JSON readers that keep numbers as doubles are exact only up
    // to 2^53: 9007199254740993 would be read as 9007199254740992. Hashes and texture ids are
    // written as text as well.
    append_record_member(out, "idString", std::to_string(asset.id));
    append_record_member(out, "path", asset.path);
    append_record_member(out, "name", asset.name);
    append_record_member(out, "kind", asset.kind);
    append_record_member(out, "source", asset.source);
    append_record_member(out, "storeURI", asset.store_uri);
    append_record_member(out, "cacheKey", asset.cache_key);
    append_record_member(out, "sourceRecipeHash", std::to_string(asset.source_recipe_hash));
    if (!streaming_stage) append_record_member(out, "sharedCookKey", asset.shared_cook_key);
    append_record_member(out, "shaderModel", asset.shader_model);
    append_record_member(out, "surfaceMode", asset.surface_mode);
    out += ',';
    append_record_key(out, "decalLayer");
    append_record_signed(out, asset.decal_layer);
    out += ',';
    append_record_key(out, "baseColor");
    append_record_float_array(out, asset.base_color.data(), 4);
    out += ',';
    append_record_key(out, "roughness");
    append_record_float(out, asset.roughness);
    out += ',';
    append_record_key(out, "metallic");
    append_record_float(out, asset.metallic);
    static constexpr const char* texture_keys[5] = {"baseColorTexture", "normalTexture", "roughnessTexture",
                                                    "metallicTexture", "emissiveTexture"};
    for (std::size_t i = 0; i < 5; ++i) {
        append_record_member(out, texture_keys[i], asset.textures[i]);
        // Index 1 writes normalTexture and then normalTextureId.
        append_record_member(out, std::string(texture_keys[i]) + "Id", std::to_string(asset.texture_ids[i]));
    }
    out += ',';
    append_record_key(out, "doubleSided");
    append_record_bool(out, asset.double_sided);
    out += ',';
    append_record_key(out, "materialSlots");
    out += '[';
    for (std::size_t i = 0; i < asset.material_slots.size(); ++i) {
        if (i > 0) out += ',';
        out += '{';
        append_record_key(out, "name");
        append_record_string(out, asset.material_slots[i].name);
        append_record_member(out, "material", asset.material_slots[i].material);
        out += '}';
    }
    out += ']';
    // Both bounds or neither; a mesh that could not be cooked or decoded has no such members at
    // all, rather than zeros.
    if (asset.bounds_center && asset.bounds_dimensions) {
        out += ',';
        append_record_key(out, "boundsCenter");
        append_record_float_array(out, asset.bounds_center->data(), 3);
        out += ',';
        append_record_key(out, "boundsDimensions");
        append_record_float_array(out, asset.bounds_dimensions->data(), 3);
    }
    out += ',';
    append_record_key(out, "scriptProperties");
    append_properties_json(out, asset.script_properties, "Script");
    out += '}';
}

}  // namespace tovel
