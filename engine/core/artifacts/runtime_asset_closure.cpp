/*
 * Works out which assets a cooked scene needs at run time, and trims or completes snapshots
 * accordingly. Component payloads are decoded into root ids, the roots are closed over the
 * dependency lists with a growing work list, and compaction keeps the assets of that closure or
 * throws if it has gaps. Carrying assets forward from a previous snapshot uses the same kind of
 * work list but edits the next snapshot in place. No state outlives a call; the lookup tables are
 * local, and some point into a snapshot's asset vector.
 */
#include "engine/core/artifacts/runtime_asset_closure.hpp"

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/ui_payloads.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovel {

namespace {

// Compared with a component's type_id to choose its decoder; components of other types add no
// roots.
constexpr auto kMeshAsset = component_type_id_of<MeshAsset>();
constexpr auto kMeshCollider = component_type_id_of<MeshCollider>();
constexpr auto kMaterialBinding = component_type_id_of<MaterialBinding>();
constexpr auto kAudioSource = component_type_id_of<AudioSource>();
constexpr auto kScript = component_type_id_of<Script>();
constexpr auto kUiImage = component_type_id_of<UiImage>();
constexpr auto kUiText = component_type_id_of<UiText>();

constexpr std::string_view kPrimMeshSourcePrefix = "usdprim:";

// Runs `decode` on the payload and hands the record to `use`. A payload that
// does not decode is one broken component, not a broken scene: it is skipped.
template <class Decode, class Use>
void with_decoded(const ComponentRecord& component, Decode decode, Use use) {
    // The try also covers `use`, so a std::runtime_error thrown while the record is used is
    // swallowed too. Other exception types reach the caller.
    try {
        use(decode(component.payload));
    } catch (const std::runtime_error&) {
    }
}

// Sorting comes first because std::unique drops only neighbouring repeats: 7, 3, 7 becomes 3, 7, 7
// and then 3, 7.
void sort_unique(std::vector<StableAssetId>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

// Ids held in components are added during the entity scan; scene-prim meshes and script modules
// are only collected there and matched against the assets afterwards. A component's id goes in
// even if no asset has it, and resolving the closure then reports it as missing.
RuntimeAssetRoots runtime_asset_roots(const CookedSceneSnapshot& snapshot) {
    // Script properties name assets by text: name, source or decimal id.
    std::unordered_map<std::string, StableAssetId> by_text;
    by_text.reserve(snapshot.assets.size() * 3);
    for (const auto& asset : snapshot.assets) {
        // emplace keeps the first entry for a text, so when two assets share a name the earlier
        // one in the snapshot is found.
        if (!asset.name.empty()) by_text.emplace(asset.name, asset.asset_id);
        if (!asset.source_uri.empty()) by_text.emplace(asset.source_uri, asset.asset_id);
        by_text.emplace(std::to_string(asset.asset_id.value), asset.asset_id);
    }

    RuntimeAssetRoots roots;
    std::vector<StableAssetId> mesh_roots;
    std::unordered_set<std::string> script_modules;
    // Unset ids are dropped, so a reference left blank does not turn up later as a missing asset.
    auto add = [&roots](StableAssetId id) {
        if (id.is_set()) roots.insert(id);
    };

    for (const auto& entity : snapshot.entities) {
        for (const auto& component : entity.components) {
            const auto type = component.type_id;
            if (type == kMeshAsset) {
                with_decoded(component, decode_mesh_asset_payload, [&](const MeshAsset& mesh) {
                    if (!mesh.asset_id.is_set()) return;
                    roots.insert(mesh.asset_id);
                    mesh_roots.push_back(mesh.asset_id);
                });
            } else if (type == kMeshCollider) {
                with_decoded(component, decode_mesh_collider_payload, [&](const MeshCollider& c) { add(c.asset_id); });
            } else if (type == kAudioSource) {
                with_decoded(component, decode_audio_source_payload, [&](const AudioSource& a) { add(a.asset_id); });
            } else if (type == kMaterialBinding) {
                with_decoded(component, decode_material_binding_payload,
                             [&](const MaterialBinding& m) { add(m.material_id); });
            } else if (type == kUiImage) {
                with_decoded(component, decode_ui_image_payload, [&](const UiImage& i) { add(i.asset_id); });
            } else if (type == kUiText) {
                with_decoded(component, decode_ui_text_payload, [&](const UiText& t) { add(t.font_asset_id); });
            } else if (type == kScript) {
                with_decoded(component, decode_script_payload, [&](const Script& script) {
                    if (!script.module.empty()) script_modules.insert(script.module);
                    // Any property may name an asset, whatever its declared kind.
                    for (const auto& property : script.properties) {
                        // The whole text must match: for an asset with id 42, "42" finds it by id
                        // but "042" does not.
                        const auto hit = by_text.find(property.value);
                        if (hit != by_text.end()) add(hit->second);
                    }
                });
            }
        }
    }

    // A mesh cooked straight from a scene prim has no dependency list of its
    // own; its materials can only be known by taking them all.
    for (const auto id : mesh_roots) {
        const auto asset = std::find_if(snapshot.assets.begin(), snapshot.assets.end(),
                                        [id](const CookedAssetBlob& a) { return a.asset_id == id; });
        if (asset == snapshot.assets.end()) continue;
        // A mesh that does list dependencies is left to the closure walk, which reaches its
        // materials through that list.
        if (asset->kind == AssetKind::mesh && asset->source_uri.starts_with(kPrimMeshSourcePrefix) &&
            asset->dependencies.empty()) {
            for (const auto& candidate : snapshot.assets) {
                if (candidate.kind == AssetKind::material) roots.insert(candidate.asset_id);
            }
            // Every material is in now, so further mesh roots could add nothing.
            break;
        }
    }

    // One module may match several script assets, and each is added. Empty module names were left
    // out above, so an asset with an empty name or source is not matched by it.
    if (!script_modules.empty()) {
        for (const auto& asset : snapshot.assets) {
            if (asset.kind == AssetKind::script &&
                (script_modules.contains(asset.name) || script_modules.contains(asset.source_uri))) {
                roots.insert(asset.asset_id);
            }
        }
    }
    return roots;
}

// Example: root 1 depends on 3 and 2, and the snapshot holds only 1 and 3. The walk visits 1, 2, 3
// and gives asset_ids 1, 3 and missing 2.
RuntimeAssetClosure resolve_runtime_asset_closure(const CookedSceneSnapshot& snapshot, const RuntimeAssetRoots& roots) {
    RuntimeAssetClosure closure;
    if (roots.empty()) return closure;

    // The last asset of a repeated id is the one that counts.
    std::unordered_map<StableAssetId, const CookedAssetBlob*> by_id;
    by_id.reserve(snapshot.assets.size());
    for (const auto& asset : snapshot.assets) by_id[asset.asset_id] = &asset;

    std::vector<StableAssetId> work(roots.begin(), roots.end());
    // The set has no fixed order; sorting makes the walk independent of hashing.
    std::sort(work.begin(), work.end());
    std::unordered_set<StableAssetId> visited;
    visited.reserve(work.size());
    // `work` grows while it is walked, so it is indexed, never iterated.
    for (std::size_t next = 0; next < work.size(); ++next) {
        const auto id = work[next];
        // Two assets can queue the same dependency before it is visited; the second copy stops
        // here. Dependency cycles end the same way.
        if (!visited.insert(id).second) continue;
        const auto found = by_id.find(id);
        if (found == by_id.end()) {
            closure.missing.push_back(id);
            continue;
        }
        closure.asset_ids.push_back(id);
        const CookedAssetBlob& asset = *found->second;
        // An unfinished list may lack entries, so it is reported instead of followed. The asset
        // itself stays in asset_ids.
        if (!asset.dependency_generation_complete) {
            closure.incomplete.push_back(id);
            continue;
        }
        auto dependencies = asset.dependencies;
        sort_unique(dependencies);
        for (const auto dependency : dependencies) {
            if (dependency.is_set() && !visited.contains(dependency)) work.push_back(dependency);
        }
    }
    // `visited` lets each id through once, so these are already unique and need only sorting.
    std::sort(closure.asset_ids.begin(), closure.asset_ids.end());
    sort_unique(closure.missing);
    sort_unique(closure.incomplete);
    return closure;
}

CookedSceneSnapshot compact_runtime_bootstrap(const CookedSceneSnapshot& snapshot) {
    CookedSceneSnapshot result;
    result.revision = snapshot.revision;
    result.entities = snapshot.entities;
    result.world_settings = snapshot.world_settings;
    // With no assets the roots are not examined, so a scene whose components name assets returns
    // here without the exception below.
    if (snapshot.assets.empty()) return result;

    const auto closure = resolve_runtime_asset_closure(snapshot, runtime_asset_roots(snapshot));
    if (!closure.missing.empty() || !closure.incomplete.empty()) {
        // One blank before every id of both lists, so the ids never run into the words.
        std::string message = "runtime asset dependency generation is incomplete; missing";
        for (const auto id : closure.missing) message += " " + std::to_string(id.value);
        message += " incomplete:";
        for (const auto id : closure.incomplete) message += " " + std::to_string(id.value);
        throw std::runtime_error(message);
    }

    const std::unordered_set<StableAssetId> keep(closure.asset_ids.begin(), closure.asset_ids.end());
    // Walking the snapshot, not the ascending asset_ids, is what keeps the original order.
    for (const auto& asset : snapshot.assets) {
        if (keep.contains(asset.asset_id)) result.assets.push_back(asset);
    }
    return result;
}

std::vector<StableAssetId> runtime_visual_mesh_roots(const CookedSceneSnapshot& snapshot, std::size_t limit) {
    std::vector<StableAssetId> result;
    // The size test below runs after a possible insertion, so a limit of 0 could be stepped over
    // and never stop the scan.
    if (limit == 0) return result;
    // The cap keeps a huge limit from reserving a matching amount of memory.
    result.reserve(std::min<std::size_t>(limit, 64));
    std::unordered_set<StableAssetId> seen;
    for (const auto& entity : snapshot.entities) {
        for (const auto& component : entity.components) {
            if (component.type_id != kMeshAsset) continue;
            with_decoded(component, decode_mesh_asset_payload, [&](const MeshAsset& mesh) {
                if (mesh.asset_id.is_set() && seen.insert(mesh.asset_id).second) result.push_back(mesh.asset_id);
            });
            // One component adds at most one id, so the size cannot jump past the limit.
            if (result.size() == limit) return result;
        }
    }
    return result;
}

void retain_previous_complete_asset_closures(const CookedSceneSnapshot& previous, CookedSceneSnapshot& next) {
    std::unordered_map<StableAssetId, const CookedAssetBlob*> previous_complete;
    previous_complete.reserve(previous.assets.size());
    for (const auto& asset : previous.assets) {
        if (asset.dependency_generation_complete) previous_complete.emplace(asset.asset_id, &asset);
    }
    // Indices rather than pointers, because push_back below may reallocate next.assets.
    std::unordered_map<StableAssetId, std::size_t> position;
    position.reserve(next.assets.size());
    for (std::size_t i = 0; i < next.assets.size(); ++i) position.emplace(next.assets[i].asset_id, i);

    std::vector<StableAssetId> work;
    for (auto& asset : next.assets) {
        // Only restored assets start the walk. One that is already complete in `next` keeps its
        // data and is followed only when the walk reaches it.
        if (asset.dependency_generation_complete) continue;
        const auto found = previous_complete.find(asset.asset_id);
        if (found == previous_complete.end()) continue;
        // Overwritten in place under the same id, so the indices in `position` stay right.
        asset = *found->second;
        // Each id queued here or below has an entry in `position`, which the at() call relies on.
        work.push_back(asset.asset_id);
    }

    std::unordered_set<StableAssetId> visited;
    for (std::size_t at = 0; at < work.size(); ++at) {
        const auto id = work[at];
        if (!visited.insert(id).second) continue;
        // A copy: appending to next.assets below may move the asset it came from.
        const auto dependencies = next.assets[position.at(id)].dependencies;
        for (const auto dependency : dependencies) {
            // The version in `next` is kept, but still queued, since assets further down its list
            // may be absent.
            if (position.contains(dependency)) {
                work.push_back(dependency);
                continue;
            }
            // Without a complete previous version there is nothing to carry over, and the
            // dependency stays absent.
            const auto found = previous_complete.find(dependency);
            if (found == previous_complete.end()) continue;
            // Example: `previous` holds 5, 7 and 9 complete, 5 needing 7 and 7 needing 9, while
            // `next` holds only an unfinished 5. Then 5 is replaced, and 7 and 9 are appended in
            // turn.
            next.assets.push_back(*found->second);
            position.emplace(dependency, next.assets.size() - 1);
            work.push_back(dependency);
        }
    }

    // Sorting moves the assets and makes `position` stale, so it has to come last.
    std::sort(next.assets.begin(), next.assets.end(),
              [](const CookedAssetBlob& a, const CookedAssetBlob& b) { return a.asset_id < b.asset_id; });
}

}  // namespace tovel
