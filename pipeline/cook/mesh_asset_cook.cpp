/*
 * Turns a mesh asset into payload bytes, reusing a cached file when it can and cooking the source
 * when it can't. A request first tries a built-in store item, then the scope check, then the
 * cache; only after a miss is the source read by the route that its source prefix or file
 * extension selects. A fresh result is encoded, written to the cache and returned. The cache file
 * holds the payload before the asset's own settings, which are applied on the way out. Cache reads
 * and writes in this process share the mesh cache mutex, while the cook itself runs outside it.
 */
#include "pipeline/cook/mesh_asset_cook.hpp"

#include "pipeline/cook/ascii_fbx_reader.hpp"
#include "pipeline/cook/assimp_mesh_reader.hpp"
#include "pipeline/cook/composed_materials.hpp"
#include "pipeline/cook/composed_mesh_compiler.hpp"
#include "pipeline/cook/composed_usd_model.hpp"
#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_generation.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/material_textures.hpp"
#include "pipeline/cook/mesh_payload_settings.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/catalog/store_catalog.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/source_file.hpp"
#include "pipeline/cook/stage_prim_cook.hpp"
#include "pipeline/prim/project_scope.hpp"

#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "libs/usd/usdGeom/mesh.hpp"

#include <exception>
#include <mutex>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Turns a decoding exception into an empty result, so that a damaged cache file counts as a miss
// instead of ending the request.
std::optional<MeshGeometry> decoded(std::span<const std::byte> bytes) {
    try {
        return decode_mesh_geometry_payload(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The cached payload when it decodes, with its manifest and generation
// record repaired; none for a miss.
std::optional<std::vector<std::byte>> cached_mesh_payload(const SourceAsset& asset, const fs::path& cooked,
                                                          const std::string& fingerprint) {
    // Held from the read to the last repair, so that a cook publishing under the same mutex cannot
    // replace the file between reading its bytes and writing records that describe them.
    std::lock_guard lock(cooked_cache_mutex(CookedKind::mesh));
    auto bytes = cook::read_binary_file(cooked);
    if (!bytes) return std::nullopt;
    const bool model = is_openusd_model_source(asset_source_text(asset));
    const bool deps = cook::read_binary_file(cached_model_dependencies_path(asset)).has_value();
    // A USD model also needs its dependency file or a generation record for this fingerprint. With
    // neither, the payload alone does not say what the model depended on, so it counts as a miss
    // and the full cook writes the dependency file again.
    if (model && !deps && !read_cached_asset_generation(asset, fingerprint)) return std::nullopt;
    // A cached mesh is decoded before it is trusted: one cut short or
    // damaged is cooked again and replaced.
    auto geometry = decoded(*bytes);
    if (!geometry) return std::nullopt;
    // Reuses the geometry decoded above, so the repair costs no second decode. An existing
    // manifest is left as it is.
    if (!read_cached_asset_manifest(cooked)) write_cached_asset_manifest(cooked, *bytes, &*geometry);
    if (!read_cached_asset_generation(asset, fingerprint) && (!model || deps))
        publish_cached_asset_generation(asset, *bytes, nullptr);
    return bytes;
}

// Any other existing file handed to the stage as a payload of one prim: a
// format the USD library reads through a plug-in composes like a model.
std::optional<MeshGeometry> cook_payload_route(const SourceAsset& asset) {
    // The error_code overload reports a failed lookup through `error` rather than by throwing, so
    // a missing or unreachable file simply gives no geometry.
    std::error_code error;
    const fs::file_status status = fs::status(asset.resolved_path, error);
    if (error || status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) return std::nullopt;
    // The stage exists only in memory and serves as a holder: the file is attached as a payload of
    // "/Asset", and the composed prim then goes through the same compiler as a model. No material
    // owner or extra transform is set here, unlike in the model route.
    const usd::UsdStageRefPtr stage = usd::UsdStage::CreateInMemory();
    const usd::UsdPrim prim = stage->DefinePrim(usd::SdfPath("/Asset"), usd::TfToken("Xform"));
    if (!prim || !prim.GetPayloads().AddPayload(asset.resolved_path)) return std::nullopt;
    stage->Load(usd::SdfPath("/Asset"));
    return cook_composed_mesh_geometry(prim, ComposedMeshOptions{});
}

// A pointer file names a store item in a few bytes; anything longer is not one.
constexpr std::uint64_t kMaxPointerFileBytes = 64 * 1024;

// The payload of the built-in store item the asset stands for: its source
// is the item's URI, or its file is a ".tovelstoremesh" pointer naming one.
std::optional<std::vector<std::byte>> store_item_payload(const SourceAsset& asset, const fs::path& scope) {
    // Stays empty unless the source is a store URI or a pointer file inside the scope yields one.
    // An ordinary mesh file therefore leaves here with none and goes on to the cache.
    std::optional<std::string> uri;
    if (is_store_uri(asset.source)) {
        uri = asset.source;
    } else if (lowercase_extension(asset.resolved_path) == ".tovelstoremesh" &&
               cook_source_in_scope(asset.resolved_path, scope)) {
        if (auto bytes = read_source_file(asset.resolved_path, 1, kMaxPointerFileBytes))
            uri = store_uri_in_pointer_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    if (!uri) return std::nullopt;
    std::optional<SourceAsset> item = store_source_asset(*uri);
    if (!item || item->payload.empty()) return std::nullopt;
    return std::move(item->payload);
}

}  // namespace

// The source prefix is tested before the extension, because a scene-defined mesh also has a
// resolved path whose extension could select a file route. Only the three prefix routes receive
// `recipe_read`; for the others the string stays as the caller passed it.
std::optional<MeshGeometry> cook_mesh_asset_geometry_uncached(const SourceAsset& asset, const fs::path& scope,
                                                               std::string* recipe_read) {
    if (asset.kind != AssetKind::mesh || !asset.active || asset.resolved_path.empty()) return std::nullopt;
    if (!cook_source_in_scope(asset.resolved_path, scope)) return std::nullopt;
    // Each substr length is that of its prefix, so "usdprim:/World/A" passes on "/World/A". The
    // order of the three tests does not matter: "usdsubset:" and "usdsubset-complement:" already
    // differ at their tenth character.
    if (asset.source.starts_with("usdprim:"))
        return cook_stage_prim(asset, asset.source.substr(8), StagePrimRoute::prim, recipe_read);
    if (asset.source.starts_with("usdsubset:"))
        return cook_stage_prim(asset, asset.source.substr(10), StagePrimRoute::subset, recipe_read);
    if (asset.source.starts_with("usdsubset-complement:"))
        return cook_stage_prim(asset, asset.source.substr(21), StagePrimRoute::subset_complement, recipe_read);
    const std::string extension = lowercase_extension(asset.resolved_path);
    // Three readers are tried in turn and the first to give geometry wins: assimp, then the file
    // composed as a USD payload, then the ASCII reader. An exception from one of them ends the
    // sequence, since only an empty result moves on to the next.
    if (extension == ".fbx") {
        if (auto geometry = read_assimp_mesh_geometry(asset.resolved_path)) return geometry;
        if (auto geometry = cook_payload_route(asset)) return geometry;
        return read_ascii_fbx_mesh_geometry(asset.resolved_path);
    }
    if (extension == ".obj") return read_assimp_mesh_geometry(asset.resolved_path);
    if (is_openusd_model_source(asset.resolved_path)) {
        auto model = compose_openusd_model_for_cook(asset);
        if (!model) return std::nullopt;
        // Written before the mesh is compiled, so the index is on disk even if the compile gives
        // nothing or throws. The model-dependency file below follows the compile: it is written
        // for an empty result too, but not after an exception.
        write_mesh_composition_dependency_index(asset, composed_usd_layer_dependencies(*model));
        ComposedMeshOptions options;
        options.material_owner = &asset;
        options.extra_transform = &model->root_transform;
        auto geometry = cook_composed_mesh_geometry(model->model_prim, options);
        write_cached_model_dependencies(asset, complete_leaf_asset_dependencies(composed_usd_material_assets(*model, asset)));
        return geometry;
    }
    return cook_payload_route(asset);
}

// Returns nothing for a wrong kind, an inactive asset, a source out of scope or an empty cook. A
// failed cache write is not among these, because the bytes are already in memory and are still
// returned.
std::optional<std::vector<std::byte>> cooked_mesh_payload_for_asset(const SourceAsset& asset, const fs::path& scope) {
    if (!asset.active || asset.kind != AssetKind::mesh) return std::nullopt;
    // Comes before the scope check, so an asset whose source is a store URI needs no file inside
    // `scope`.
    if (auto item = store_item_payload(asset, scope)) return mesh_payload_with_asset_settings(std::move(*item), asset);
    if (!cook_source_in_scope(asset.resolved_path, scope)) return std::nullopt;
    const std::string fingerprint = mesh_asset_source_fingerprint(asset);
    const fs::path cooked = cooked_mesh_cache_path_for_recipe(asset, fingerprint);
    if (auto hit = cached_mesh_payload(asset, cooked, fingerprint)) {
        if (!asset_has_mesh_settings(asset)) return hit;
        // Works from the cached bytes and keeps `*hit` unchanged, because the record below is
        // published from both the plain and the settled payload.
        std::vector<std::byte> settled = mesh_payload_with_asset_settings(*hit, asset);
        auto generation = read_cached_asset_generation(asset, fingerprint);
        if (generation && generation->settings_content_hash == 0) {
            // The lock taken inside cached_mesh_payload ended with that call, so it is taken again
            // for this publication.
            std::lock_guard lock(cooked_cache_mutex(CookedKind::mesh));
            publish_cached_asset_generation(asset, *hit, &settled);
        }
        return settled;
    }

    std::string recipe_read;
    auto geometry = cook_mesh_asset_geometry_uncached(asset, scope, &recipe_read);
    if (!geometry || geometry->vertices.empty()) return std::nullopt;
    std::vector<std::byte> bytes = encode_mesh_geometry_payload(*geometry, true);
    if (bytes.empty()) return std::nullopt;
    {
        // A mesh the scene defines goes under the recipe of what was read,
        // whatever an edit made since the read.
        std::optional<MeshRecipePin> pin;
        // Set before the target path is computed and kept until the records are published, so that
        // path and records agree on one recipe. It is declared ahead of the lock and so is
        // destroyed after the mutex is released.
        if (!recipe_read.empty()) pin.emplace(asset, std::move(recipe_read));
        std::lock_guard lock(cooked_cache_mutex(CookedKind::mesh));
        // The recipe is computed again: the cook may have rewritten the
        // composition index that the fingerprint reads.
        const fs::path target = cooked_mesh_cache_path(asset);
        // The manifest and generation record are written only once the payload file is in place,
        // so a failed write leaves no new record describing bytes that were not stored.
        if (cook::write_binary_file_atomically(target, bytes)) {
            // The encoder keeps the bounds as given, so the geometry just
            // encoded stands for the decoded payload here.
            write_cached_asset_manifest(target, bytes, &*geometry);
            publish_cached_asset_generation(asset, bytes, nullptr);
        }
    }
    return mesh_payload_with_asset_settings(std::move(bytes), asset);
}

std::optional<CookedMeshAsset> cook_mesh_asset(const SourceScene& scene, StableAssetId id, const fs::path& scope) {
    const SourceAsset* asset = scene.find_asset(id);
    if (!asset || !asset->active || asset->kind != AssetKind::mesh) return std::nullopt;
    auto payload = cooked_mesh_payload_for_asset(*asset, scope);
    if (!payload) return std::nullopt;
    CookedMeshAsset cooked;
    cooked.payload = std::move(*payload);
    // Taken after the payload call for the same reason as the target path above: a fresh cook may
    // rewrite the index that the fingerprint reads, and an earlier value could describe the state
    // before the cook.
    cooked.source_fingerprint = mesh_asset_source_fingerprint(*asset);
    cooked.source_recipe_hash = cook_cache_hash(cooked.source_fingerprint);
    return cooked;
}

std::optional<SourceAsset> mesh_file_source_asset(const fs::path& file, const std::string& asset_name) {
    std::error_code error;
    fs::path absolute = fs::absolute(file, error);
    if (error) return std::nullopt;
    // Purely textual: "/a/b/../rock.obj" becomes "/a/rock.obj" without following symbolic links.
    absolute = absolute.lexically_normal();
    const fs::file_status status = fs::status(absolute, error);
    if (error || status.type() == fs::file_type::not_found || status.type() == fs::file_type::none) return std::nullopt;
    // With no name given, "/a/rock.obj" supplies the stem "rock". Path and id follow from the name
    // alone, so files of the same stem in two folders get the same id when neither is given a
    // name.
    const std::string name = asset_prim_name(asset_name.empty() ? absolute.stem().string() : asset_name);
    SourceAsset asset;
    asset.path = "/World/TovelAssets/" + name;
    asset.id = make_stable_asset_id(asset.path);
    asset.kind = AssetKind::mesh;
    asset.name = name;
    asset.source = absolute.string();
    asset.resolved_path = absolute.string();
    asset.dependency_generation_complete = true;
    asset.recipe = "animation-library:selected";
    asset.active = true;
    return asset;
}

std::optional<std::vector<std::byte>> cook_mesh_asset_payload_from_file(const fs::path& file,
                                                                        const std::string& asset_name) {
    auto asset = mesh_file_source_asset(file, asset_name);
    if (!asset) return std::nullopt;
    // The scope is the file's own folder, so the file passed in lies inside it while references
    // leading out of that folder do not.
    return cooked_mesh_payload_for_asset(*asset, resolved_or_absolute(asset->resolved_path).parent_path());
}

}  // namespace tovel
