/*
 * Counts, entity by entity, the resources the view uses, adding each to the state's
 * frame_resource_references under a key of kind and content hash. Scripts go through a table from
 * module name to key, which has to be rebuilt before entities are counted. The functions write
 * straight to the state's counts, so a caller that wants one entity's share swaps another map in
 * first.
 */
#include "engine/interaction/view_resource_references.hpp"

#include "engine/assets/materials.hpp"
#include "engine/assets/resource_keys.hpp"
#include "engine/interaction/view_materials.hpp"

namespace tovel::runtime {

namespace {

void count_asset_locked(RuntimeAppState& state, StableAssetId asset, AssetKind kind) {
    const RuntimeResourceKey key =
        resource_key_for_asset_locked(state, mesh_residency(), texture_residency(), asset, kind, 0);
    // An asset that yields no kind or no content hash adds nothing, so the counts hold no entry
    // under an empty key.
    if (key.kind != 0 && key.content_hash != 0) add_resource_reference(state.frame_resource_references, key);
}

} // namespace

void rebuild_script_resource_keys_locked(RuntimeAppState& state) {
    // Emptied first, so a script that was renamed or deleted leaves no old name behind.
    state.script_resource_keys.clear();
    for (const StableAssetId asset : state.world.asset_ids(AssetKind::script)) {
        const CookedAssetBlob* record = state.world.asset(asset);
        if (record == nullptr || record->content_hash == 0) continue;
        const RuntimeResourceKey key{static_cast<std::uint32_t>(AssetKind::script), record->content_hash, 0};
        // Both entries lead to the same key. If two scripts share a name or a source path, the one
        // visited later takes the entry.
        if (!record->name.empty()) state.script_resource_keys[record->name] = key;
        if (!record->source_uri.empty()) state.script_resource_keys[record->source_uri] = key;
    }
}

void count_entity_resource_references_locked(RuntimeAppState& state, StableEntityId entity) {
    const RuntimeRegistry& registry = state.world.entity_registry;
    if (const auto mesh = registry.mesh_asset(entity)) count_asset_locked(state, mesh->asset_id, AssetKind::mesh);
    // Goes through bound_material_locked, so while a binding is previewed the previewed material
    // is counted in place of the authored one.
    if (const auto bound = bound_material_locked(state, entity)) count_material_references_locked(state, bound->asset);
    if (const auto sound = registry.audio_source(entity)) count_asset_locked(state, sound->asset_id, AssetKind::sound);
    if (const auto* script = registry.try_get<Script>(entity)) {
        // The module may be written as the script's name or as its source path, as the table holds
        // both. A module found under neither counts nothing.
        const auto key = state.script_resource_keys.find(script->module);
        if (key != state.script_resource_keys.end()) add_resource_reference(state.frame_resource_references, key->second);
    }
}

void count_mesh_content_reference_locked(RuntimeAppState& state, std::uint64_t content_hash) {
    if (content_hash == 0) return;
    add_resource_reference(state.frame_resource_references,
                           {static_cast<std::uint32_t>(AssetKind::mesh), content_hash, 0});
}

void count_material_references_locked(RuntimeAppState& state, StableAssetId material) {
    record_material_resource_references_locked(state, material_residency(), texture_residency(), material,
                                               state.frame_resource_references);
}

} // namespace tovel::runtime
