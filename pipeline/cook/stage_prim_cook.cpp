#include "pipeline/cook/stage_prim_cook.hpp"

#include "pipeline/cook/composed_materials.hpp"
#include "pipeline/cook/composed_mesh_compiler.hpp"
#include "pipeline/cook/composed_usd_model.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/embedded_material_dependencies.hpp"
#include "pipeline/cook/held_prim_content.hpp"
#include "pipeline/cook/material_textures.hpp"
#include "pipeline/cook/model_dependencies.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include "libs/usd/usd/prim_range.hpp"
#include "libs/usd/usd/stage.hpp"
#include "libs/usd/usdGeom/mesh.hpp"
#include "libs/usd/usdShade/material_binding_api.hpp"

#include <filesystem>
#include <unordered_set>
#include <vector>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// What the cook takes from a stage; the stage may be let go once it is read.
struct StagePrimRead {
    MeshGeometry geometry;
    std::vector<fs::path> layer_files;
    std::vector<SourceAsset> materials;
    std::string key;  // the held prim's content key, when the read was from there and one covers it
};

// The faces the route keeps; none (an empty set) when it keeps none or the
// prims it reads are missing.
std::unordered_set<std::uint64_t> route_faces(const usd::UsdStageRefPtr& stage, const usd::UsdPrim& prim,
                                              const usd::SdfPath& path, StagePrimRoute route) {
    std::unordered_set<std::uint64_t> faces;
    const usd::UsdGeomMesh mesh(prim);
    if (!mesh) return faces;
    if (route == StagePrimRoute::subset) {
        const usd::UsdGeomSubset geom_subset(stage->GetPrimAtPath(path));
        usd::VtArray<int> indices;
        if (!geom_subset || !geom_subset.GetIndicesAttr().Get(&indices)) return faces;
        for (int index : indices)
            if (index >= 0) faces.insert(static_cast<std::uint64_t>(index));
        return faces;
    }
    usd::VtArray<int> counts;
    if (!mesh.GetFaceVertexCountsAttr().Get(&counts)) return faces;
    for (std::uint64_t face = 0; face < counts.size(); ++face) faces.insert(face);
    for (const usd::UsdGeomSubset& each : usd::UsdGeomSubset::GetGeomSubsets(mesh, usd::TfToken("face"))) {
        if (!usd::UsdShadeMaterialBindingAPI(each.GetPrim()).ComputeBoundMaterial()) continue;
        usd::VtArray<int> indices;
        if (!each.GetIndicesAttr().Get(&indices)) continue;
        for (int index : indices)
            if (index >= 0) faces.erase(static_cast<std::uint64_t>(index));
    }
    return faces;
}

// The prim compiled (with a face filter for subsets), with the layers it is
// composed from and its material dependencies. Inside a composition the
// materials belong to the model file that authors the meshes (one id in
// every scene using it); elsewhere, or without such a file, they are
// referenced by their stage paths.
std::optional<StagePrimRead> read_stage_prim(const usd::UsdStageRefPtr& stage, const SourceAsset& asset,
                                             const usd::SdfPath& path, StagePrimRoute route) {
    const usd::SdfPath mesh_path = route == StagePrimRoute::subset ? path.GetParentPath() : path;
    const usd::UsdPrim prim = stage->GetPrimAtPath(mesh_path);
    if (!prim) return std::nullopt;
    std::unordered_set<std::uint64_t> faces;
    if (route != StagePrimRoute::prim) {
        faces = route_faces(stage, prim, path, route);
        if (faces.empty()) return std::nullopt;
    }
    const std::optional<SourceAsset> owner = composed_reusable_material_owner(prim, asset, "");
    ComposedMeshOptions options;
    options.material_owner = owner ? &*owner : nullptr;
    options.stage_material_paths = !owner;
    if (route != StagePrimRoute::prim) options.face_filter = &faces;
    auto geometry = cook_composed_mesh_geometry(prim, options);
    if (!geometry) return std::nullopt;
    StagePrimRead read;
    read.layer_files = usd_prim_layer_dependencies(prim);
    read.materials = embedded_usd_material_dependencies(stage, prim, asset, *geometry, owner);
    read.geometry = std::move(*geometry);
    return read;
}

// Whether `held`, a stage of `scene_path` opened without payloads, shows the
// mesh at `mesh_path` as a stage of the file's own would once the mesh's
// payloads are loaded. Loading a prim loads the payloads of the prims above
// it, its own and those below it, and nothing else: where none of them has
// payloads the two stages compose the same layers the same way. An instance
// or a prototype below or above the mesh is ruled out besides, since its
// prototype's name and contents follow the order in which a whole stage
// meets instances, and prototypes are shared with prims the load leaves out.
bool held_stage_reads_as_own(const usd::UsdStage& held, const std::string& scene_path,
                             const usd::SdfPath& mesh_path) {
    // A stage of its own opens the root layer this thread's registry holds
    // (a thread reading files afresh in a registry of its own finds another
    // or none), under a new empty session layer and the default context.
    const usd::SdfLayerRefPtr root = usd::SdfLayer::Find(scene_path);
    if (!root || held.GetRootLayer().get() != root.get()) return false;
    const usd::SdfLayerRefPtr session = held.GetSessionLayer().lock();
    if (session && !session->IsEmpty()) return false;
    if (!(held.GetPathResolverContext() == usd::ArResolverContext())) return false;
    if (held.GetInterpolationType() != usd::UsdInterpolationTypeLinear) return false;
    const usd::UsdStage::LoadRules rules = held.GetLoadRules();
    if (rules.initial != usd::UsdStage::LoadNone || !rules.rules.empty()) return false;

    if (usd::UsdPrim::IsPathInPrototype(mesh_path)) return false;
    const usd::UsdPrim prim = held.GetPrimAtPath(mesh_path);
    if (!prim || prim.IsInstanceProxy()) return false;
    for (usd::UsdPrim above = prim.GetParent(); above && !above.IsPseudoRoot(); above = above.GetParent())
        if (above.HasAuthoredPayloads()) return false;
    for (const usd::UsdPrim& below : usd::UsdPrimRange::AllPrims(prim))
        if (below.HasAuthoredPayloads() || below.IsInstance()) return false;
    return true;
}

// The scene's held stage when it shows the mesh as a stage of its own
// would, under the lock the caller holds; none otherwise. Opened and held
// when no one holds it yet: a mesh's recipe must not change with whether
// something happened to open the scene's stage before (a whole cook reads a
// stage of its own, the first edit opens the held one), or the runtimes
// would be told of a new cook of every such mesh after the first edit.
usd::UsdStageRefPtr held_stage_for(const SourceAsset& asset, const usd::SdfPath& mesh_path) {
    const usd::UsdStageRefPtr held = editable_stage_for_scene(asset.resolved_path);
    if (!held || !held_stage_reads_as_own(*held, asset.resolved_path, mesh_path)) return nullptr;
    return held;
}

// The prim read from the scene's held stage when that reads as a stage of
// its own would, with its content key taken under the same lock; none when
// the held stage is ruled out (`used` false) or shows no such prim. The
// lock and the stage go when this returns, whatever the read throws.
std::optional<StagePrimRead> read_held_stage_prim(const SourceAsset& asset, const usd::SdfPath& path,
                                                  const usd::SdfPath& mesh_path, StagePrimRoute route, bool& used) {
    used = false;
    const std::unique_lock<std::recursive_mutex> lock = try_scene_lock(asset.resolved_path);
    if (!lock.owns_lock()) return std::nullopt;
    const usd::UsdStageRefPtr held = held_stage_for(asset, mesh_path);
    if (!held) return std::nullopt;
    used = true;
    std::optional<StagePrimRead> read = read_stage_prim(held, asset, path, route);
    if (read) read->key = held_prim_content_key_kept(held, mesh_path).value_or("");
    return read;
}

// The mesh's path for a stage-prim source, and its route; none for any
// other source.
std::optional<std::pair<usd::SdfPath, StagePrimRoute>> stage_prim_source(const SourceAsset& asset) {
    const std::string& source = asset.source;
    if (source.starts_with("usdprim:")) return std::pair{usd::SdfPath(source.substr(8)), StagePrimRoute::prim};
    if (source.starts_with("usdsubset:"))
        return std::pair{usd::SdfPath(source.substr(10)).GetParentPath(), StagePrimRoute::subset};
    if (source.starts_with("usdsubset-complement:"))
        return std::pair{usd::SdfPath(source.substr(21)), StagePrimRoute::subset_complement};
    return std::nullopt;
}

}  // namespace

std::optional<std::string> held_stage_prim_key(const SourceAsset& asset) {
    const auto source = stage_prim_source(asset);
    if (!source || asset.resolved_path.empty() || !source->first.IsAbsolutePath()) return std::nullopt;
    const std::unique_lock<std::recursive_mutex> lock = try_scene_lock(asset.resolved_path);
    if (!lock.owns_lock()) return std::nullopt;
    const usd::UsdStageRefPtr held = held_stage_for(asset, source->first);
    if (!held) return std::nullopt;
    return held_prim_content_key_kept(held, source->first);
}

std::optional<MeshGeometry> cook_stage_prim(const SourceAsset& asset, const std::string& prim_text,
                                            StagePrimRoute route, std::string* recipe_read) {
    const usd::SdfPath path(prim_text);
    const usd::SdfPath mesh_path = route == StagePrimRoute::subset ? path.GetParentPath() : path;
    bool read_held = false;
    std::optional<StagePrimRead> read = read_held_stage_prim(asset, path, mesh_path, route, read_held);
    if (!read_held) {
        const usd::UsdStageRefPtr stage = usd::UsdStage::Open(asset.resolved_path, usd::UsdStage::LoadNone);
        if (!stage) return std::nullopt;
        stage->Load(mesh_path);
        read = read_stage_prim(stage, asset, path, route);
    }
    if (!read) return std::nullopt;
    // Written without the scene's lock: holding it through these files would
    // hold the scene's edits and saves for nothing. They go under the recipe
    // of what was read, whatever an edit made since: a read from a stage of
    // its own (the held stage busy) under the layer files' even once the
    // held stage is free again, since what was read need not be what it
    // shows then.
    write_mesh_composition_dependency_index(asset, read->layer_files);
    const MeshRecipePin pin(asset, read->key.empty() ? mesh_asset_layer_files_fingerprint(asset)
                                                     : held_prim_recipe(asset, read->key));
    write_cached_model_dependencies(asset, complete_leaf_asset_dependencies(std::move(read->materials)));
    if (recipe_read != nullptr) *recipe_read = mesh_asset_source_fingerprint(asset);
    return std::move(read->geometry);
}

}  // namespace tovel
