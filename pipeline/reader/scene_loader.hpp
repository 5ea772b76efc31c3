#pragma once

// Reading one scene file into a source scene: the walk over the composed
// stage, the world settings, and the passes that need the whole scene.

#include "libs/usd/usd/stage.hpp"
#include "pipeline/prim/project_scope.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// A source file read whole: a regular file under the size cap, else nothing.
// A pipe or device is never opened.
[[nodiscard]] std::optional<std::string> read_source_text(const std::filesystem::path& file);

// The same for a file inside the scope only.
[[nodiscard]] std::optional<std::string> read_scoped_source_text(const std::filesystem::path& scope,
                                                                 const std::filesystem::path& file);

// The world settings, from the attributes of /World below.
[[nodiscard]] WorldSettings read_world_settings(const usd::UsdStageRefPtr& stage);
// Whether `name` is one of the attributes of /World read_world_settings
// reads; no reader of an entity or asset reads them from /World.
[[nodiscard]] bool is_world_setting_attribute(std::string_view name);

// Every non-empty string literal of a Lua source outside comments.
[[nodiscard]] std::set<std::string> scan_lua_string_literals(std::string_view text);

// The walk of one prim and everything below it: invalid and inactive prims
// and reusable prototypes are skipped; an entity prim adds its entity and an
// asset prim its asset (by id, replacing one already there); a prim with
// payloads, or an instance inside a composition, is not entered. Loading a
// scene hands it every child of the pseudo-root in turn.
void collect_source_prims(SourceScene& scene, const std::string& scene_path, const usd::UsdPrim& prim);

// What a subtree read again did to a loaded scene's assets.
struct SubtreeAssets {
    // Read in, new or read again, with what the passes after a walk added
    // for them (a material's textures, a model's dependencies, a Store item
    // an entity previews), finished as a cooking load finishes them: ascending.
    std::vector<StableAssetId> read;
    // Declared in the subtrees before the change and no longer there.
    std::vector<StableAssetId> removed;
    // The assets the cook gave a payload (see forget_cooked_payloads).
    std::vector<StableAssetId> cooked;
    // The meshes read, each with its cooked state as its records were read
    // (mesh_cooked_state).
    std::map<StableAssetId, std::string> mesh_states;
};

// After a change of the hierarchy at `paths` (prims added, removed, moved or
// copied there), reads those subtrees again from the scene's cached editable
// stage into a loaded scene: the entities at the prim paths `before` (every
// prim the subtrees held before the change) go, the ones the stage holds at
// and below `paths` now come in, each id of both added to `changed`
// (ascending, once each); the assets declared at or below `paths` go, and
// the ones declared there now come in as a whole cooking load makes them
// (`assets` tells which). Costs the subtrees, not the scene. False when only
// a whole read gets it right, with `scene` then possibly part way: the stage
// does not open, a path is no prim path below a root prim, an ancestor is one
// a walk does not enter (inactive, with payloads, an instance); an asset that
// goes is one the project's catalog lists too, or one an asset staying
// depends on, or brought a dependency that a prim standing or the catalog
// declares; an asset read is a script, or one a script's literal names, or
// one the scene holds with other facts that another asset depends on. An
// asset that changed is read again in place (its users elsewhere name it by
// its id). What an asset that goes brought and nothing else lists goes with
// it.
[[nodiscard]] bool refresh_source_subtrees(SourceScene& scene, const std::string& scene_path,
                                           const std::vector<std::string>& paths,
                                           const std::vector<std::string>& before,
                                           std::vector<StableEntityId>& changed, SubtreeAssets& assets);

// The paths of the prim at `path` on the scene's cached editable stage and of
// every prim below it (instance proxies too); none when there is no prim.
[[nodiscard]] std::vector<std::string> stage_subtree_paths(const std::string& scene_path, const std::string& path);

// Re-reads the entities and world settings of a loaded scene from the
// scene's cached editable stage, keeping its assets. False, with the scene
// untouched, when the stage does not open or meets an asset the scene does
// not hold with the same source.
[[nodiscard]] bool refresh_streaming_entities(SourceScene& scene, const std::string& scene_path);

// The runtime assets the project's catalog of the scene lists, as a load
// takes those no prim declares.
[[nodiscard]] std::vector<SourceAsset> project_catalog_assets(const std::string& scene_path);

// Script assets gain the ids of the assets their string literals name.
void attach_script_dependencies(SourceScene& scene, const std::filesystem::path& scope);

// The ids of the assets `script`'s string literals name now, in order, as a
// load of a scene holding it would list them.
[[nodiscard]] std::vector<StableAssetId> script_asset_dependencies(const SourceScene& scene,
                                                                   const SourceAsset& script,
                                                                   const std::filesystem::path& scope);

// Store items that entities' first enabled MeshAsset and MaterialBinding
// point at, added as assets when the scene has none of that id.
void attach_store_previews(SourceScene& scene);

// Warms the project file identity cache with the local files the scene's
// active assets come from (a package member as its package) and the layers
// of each mesh's composition, in one batch; store items are left out.
void prewarm_scene_asset_content_hashes(const SourceScene& scene);

// Mesh assets take their recipe hash and, when their cook was published
// with a generation record, its dependency assets, hashes and bounds.
void attach_cached_model_dependencies_to_scene(SourceScene& scene);

// After the files of `meshes`' recipes changed on disk (a save of a layer
// holding one, a cook recording which layers its composition read) or what
// the cook cache holds under them did, gives them what a load without
// cooking gives them: the recipe hash and the cooked state under it, or
// none. The assets a cooked state brings, new or in another form, and those
// no state lists any more (each as its prim or the project's catalog
// declares it, or gone) are finished as that load finishes them. Costs the
// scene's assets, not its prims. False, with `scene` possibly part way, when
// only a whole read gets it right: an id is no mesh of the scene, an asset
// brought or dropped is one another asset lists too, one dropped lists an
// asset no state dropped or goes while a Store item (an entity may preview
// it), or the prim declaring one dropped is inactive or below a prim that is
// inactive, holds payloads or is an instance.
[[nodiscard]] bool refresh_mesh_recipes(SourceScene& scene, const std::string& scene_path,
                                        const std::vector<StableAssetId>& meshes);

struct SceneLoadOptions {
    // Cook mesh and texture assets and the fonts of UI texts into their
    // payloads (and the cook cache) while loading.
    bool cook_assets = false;
    // Without cooking: textures and fonts take hashes and sizes from their
    // cached manifests.
    bool attach_cached_manifests = true;
    // With `cook_assets`: set to the assets the cook gave a payload.
    std::vector<StableAssetId>* cooked_payloads = nullptr;
    // Where given: each mesh's cooked state as its records were read
    // (mesh_cooked_state, taken before the read).
    std::map<StableAssetId, std::string>* mesh_states = nullptr;
};

// A cooking load's scene as a load without cooking reads it once the cook is
// done: the payloads the cook made (`cooked`, as the load listed them)
// dropped, the cook cache keeping them, and textures and fonts given the facts
// of their cached manifests. The form a scene kept for patches takes: a patch
// names an asset by its facts, and a payload held would be compressed again
// for every patch that needs the asset.
void forget_cooked_payloads(SourceScene& scene, const std::vector<StableAssetId>& cooked);

// The same for a part of the scene: the manifests are attached to the
// assets `read` (and `cooked`) alone.
void forget_cooked_payloads(SourceScene& scene, const std::vector<StableAssetId>& cooked,
                            const std::vector<StableAssetId>& read);

// The scene read from a freshly composed stage (muted layers applied,
// payloads unloaded); nothing when the stage does not open. With `profile`
// set, one "source_scene_profile" line per phase goes to it.
[[nodiscard]] std::optional<SourceScene> load_openusd_scene(const std::string& scene_path, std::ostream* profile,
                                                            SceneLoadOptions options = {});

// load_openusd_scene that throws std::runtime_error "OpenUSD could not open
// scene: " + the path when the stage does not open.
[[nodiscard]] SourceScene load_source_scene(const std::string& scene_path, std::ostream* profile = nullptr,
                                            SceneLoadOptions options = {});

}  // namespace tovel
