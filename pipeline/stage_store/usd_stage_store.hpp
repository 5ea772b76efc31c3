#pragma once

// UsdStageStore: the inspector's one entry point to USD scene files. It holds
// no data: every member is const and takes the scene path (the root layer's
// file, as the caller spells it) first, and all instances behave alike, so
// callers make one wherever they need it. Behind it lives the process-wide
// editable stage cache (pipeline/stage_cache): readers and the
// authoring operations share each scene's cached stage, so a read sees every
// edit the process made, saved or not.
//
// Every authoring operation (apply_*, import_*, the layer operations) is all
// or nothing: it returns true with every layer it changed durable, or false
// with every layer (in memory and on disk), the muted-layer list and the
// project's files as they were. Durable is saved, or, for an operation on
// one layer outside a server (no DeferredLayerSaves), one synced record in
// that layer's edit log: the layer file is written whole at its next flush
// (flush_edits, a log grown past the file, exit) and the next open of the
// scene applies a log a killed process left (see layer_edit_logs). Readers
// of the store read the layers in memory; a reader of the files flushes
// first. Each holds the scene's lock for its whole
// run, so operations and reads of one scene never overlap.

#include "pipeline/cook/mesh_asset_cook.hpp"
#include "pipeline/scene/source_scene.hpp"
#include "pipeline/stage_store/authoring_records.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovel {

// The attribute of /World a world setting is written to: "tovel:" and the
// setting's name (the store refuses a setting it does not know).
[[nodiscard]] std::string world_setting_attribute(const std::string& property);

class UsdStageStore {
public:
    // ---- layer stack queries ----
    // True when `layer_id` names a layer of the scene's stage and that layer
    // is not muted by the operation root's list.
    [[nodiscard]] bool is_edit_layer_enabled(const std::string& scene, const std::string& layer_id) const;
    // The identifier of the cached stage's root layer; empty when the scene
    // does not open.
    [[nodiscard]] std::string root_layer_identifier(const std::string& scene) const;
    // The first direct sublayer of the scene file that opens and is not
    // muted, else the root layer's identifier; empty when the file does not
    // open. Read from the file's layer, not the cached stage.
    [[nodiscard]] std::string preferred_edit_layer_identifier(const std::string& scene) const;
    // True when the operation root layer has no sublayer and holds prims:
    // a layer stack should be set up before layered editing.
    [[nodiscard]] bool requires_layer_stack_initialization(const std::string& scene) const;

    // ---- durability ----
    // Writes the logged edits of the scene's layers into their files; false
    // when a save failed (the logs stay: nothing is lost).
    [[nodiscard]] bool flush_edits(const std::string& scene) const;

    // ---- layer text exchange ----
    // A clean ".usda" layer's file bytes as stored; any other layer
    // serialised. None when the identifier names no layer.
    [[nodiscard]] std::optional<std::string> export_layer_text(const std::string& scene, const std::string& layer_id) const;
    [[nodiscard]] std::optional<std::string> export_root_layer_text(const std::string& scene) const;
    // Replaces one editable layer's content with USDA text and saves it. The
    // text must parse, name no composition asset outside the project scope,
    // and add no composition diagnostic to the scene; otherwise nothing changes.
    [[nodiscard]] bool import_layer_text(const std::string& scene, const std::string& layer_id, const std::string& text) const;
    [[nodiscard]] bool import_root_layer_text(const std::string& scene, const std::string& text) const;
    // What composing the scene's layer stack (and its relocated prims)
    // reports, sorted, without duplicates.
    [[nodiscard]] std::vector<std::string> composition_diagnostics(const std::string& scene) const;

    // ---- authoring operations (all or nothing; see above) ----
    // The prim at `entity_path` is an instance or lies inside one.
    [[nodiscard]] bool is_instanced_entity_path(const std::string& scene, const std::string& entity_path) const;
    // Name, translation, size and colour of "/World/HelloBox".
    [[nodiscard]] bool apply_entity_property_edit(const std::string& scene, const EntityPropertyEdit& edit,
                                                  const std::string& layer_id) const;
    // Add, remove, enable, set, reset or reorder one component of one entity.
    [[nodiscard]] bool apply_component_operation(const std::string& scene, const ComponentOperation& operation,
                                                 const std::string& layer_id) const;
    // One world setting (a "SetProperty" of the reserved "WorldSettings") on "/World".
    [[nodiscard]] bool apply_world_settings_operation(const std::string& scene, const ComponentOperation& operation,
                                                      const std::string& layer_id) const;
    // Writes (or deactivates) the asset prim "/World/TovelAssets/<name>".
    [[nodiscard]] bool apply_asset_operation(const std::string& scene, const AssetOperation& operation,
                                             const std::string& layer_id) const;
    // Set or reset one attribute of one prim; a Material's preview network
    // follows its tovel: colour, roughness, metallic and texture values.
    [[nodiscard]] bool apply_usd_property_operation(const std::string& scene, const UsdPropertyOperation& operation,
                                                    const std::string& layer_id) const;
    // Add (a shape, light, camera, ...), reference, payload, delete, reset,
    // duplicate, reparent or mark instanceable one prim. `created`, when
    // given, gets the path of the prim an add, a copy or a move made (a move
    // lands on a free name beside its new siblings), empty for the others.
    [[nodiscard]] bool apply_prim_operation(const std::string& scene, const PrimOperation& operation,
                                            const std::string& layer_id, std::string* created = nullptr) const;
    // Why the operation's reference or payload, authored into the layer,
    // would make a layer compose itself (directly or through the layers it
    // leads to); nothing when it would not, or for any other operation.
    // apply_prim_operation refuses such an edit as well.
    [[nodiscard]] std::optional<std::string> prim_operation_layer_cycle(const std::string& scene,
                                                                        const PrimOperation& operation,
                                                                        const std::string& layer_id) const;
    // Why an import of USDA text (into a layer, or as a new layer of the
    // stack) or a merge-down (the upper layer's content moving into the
    // lower one) would make a layer compose itself, directly or through the
    // layers that content names; nothing when it would not, or for any other
    // layer operation. apply_layer_operation refuses such an operation too.
    [[nodiscard]] std::optional<std::string> layer_operation_layer_cycle(const std::string& scene,
                                                                         const LayerOperation& operation) const;
    // Add, remove, move, mute, clear, merge down or import a layer of the
    // stack of the scene's operation root layer.
    [[nodiscard]] bool apply_layer_operation(const std::string& scene, const LayerOperation& operation) const;

    // ---- scene loading and cooking (pipeline/reader, cook) ----
    // The scene as a source scene. With `fresh_stage` the stage is composed
    // afresh and meshes, textures and the fonts of UI texts are cooked into
    // the cook cache on the way; without it the cached editable stage is read
    // and nothing is cooked. Throws "OpenUSD could not open scene: " + path.
    [[nodiscard]] SourceScene load_or_create(const std::string& scene, bool fresh_stage) const;
    // Re-reads the clean layers of the scene's project (and of its cached
    // stage) from disk, then loads like load_or_create. Layers with unsaved
    // edits are never re-read: no edit is lost.
    [[nodiscard]] SourceScene reload_from_disk(const std::string& scene, bool fresh_stage) const;
    [[nodiscard]] SourceScene load_streaming_manifest(const std::string& scene) const;
    // Without the cached texture and font manifests.
    [[nodiscard]] SourceScene load_inspection_manifest(const std::string& scene) const;
    // Entities and world settings re-read, assets kept; false (scene
    // untouched) when a new or changed asset needs a full load.
    [[nodiscard]] bool refresh_streaming_entities(SourceScene& io_scene, const std::string& scene) const;

    // Cooks of one asset of a scene, its sources read only inside the
    // scene's project scope; none for an unknown, inactive or other-kind
    // asset or one without a payload.
    [[nodiscard]] std::optional<std::vector<std::byte>> cook_mesh_asset_payload(const std::string& scene,
                                                                                StableAssetId id) const;
    [[nodiscard]] std::optional<CookedMeshAsset> cook_mesh_asset(const SourceScene& source_scene, StableAssetId id,
                                                                 const std::string& scene) const;
    [[nodiscard]] std::optional<std::vector<std::byte>> cook_texture_asset_payload(const std::string& scene,
                                                                                   StableAssetId id) const;
    [[nodiscard]] std::optional<std::vector<std::byte>> cook_font_asset_payload(const std::string& scene,
                                                                                StableAssetId id) const;
    [[nodiscard]] std::optional<std::vector<std::byte>> read_asset_source_bytes(const std::string& scene,
                                                                                StableAssetId id, AssetKind kind) const;
    // A mesh file cooked on its own ("/World/TovelAssets/<name>").
    [[nodiscard]] std::optional<std::vector<std::byte>> cook_mesh_asset_payload_from_file(
        const std::filesystem::path& file, const std::string& asset_name) const;
    [[nodiscard]] std::optional<std::vector<std::byte>> cook_openusd_preview_payload_from_file(
        const std::filesystem::path& file) const;
    // The ids whose cached cook state changed the scene's assets.
    [[nodiscard]] std::vector<StableAssetId> refresh_cached_asset_dependencies(SourceScene& io_scene,
                                                                               StableAssetId id) const;
};

}  // namespace tovel
