#pragma once

// Turns a source scene into the runtime's cooked records: a whole snapshot,
// one entity, one asset record, or a live-edit patch holding the entities a
// set of changes reaches together with the closure of assets they need.
//
// Component payloads of the source scene are already runtime payloads; per
// component type a registered exporter decides what each becomes (a type
// without one is copied as it is). Asset payloads are compressed, hashed and,
// with a content store, published under context texts that say where they
// came from. Exports leave the pipeline unchanged: they fill only their
// result and the graph they are given.

#include "client/content_store.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "pipeline/export/dependency_graph.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel {

enum class AssetExportMode : std::uint32_t {
    // Records carry their compressed payload; only a sound without a cooked
    // payload is described by its facts alone.
    embedded = 0,
    // Textures, meshes, sounds and fonts carry their facts and content key
    // only; other kinds but scripts still carry their payload.
    referenced = 1,
};

using ComponentExporter =
    std::function<void(const SourceEntity&, const SourceComponent&, ExportContext&, CookedEntity&)>;

inline constexpr const char* kMissingSourceEntity = "cannot export missing source entity";
inline constexpr const char* kIncompleteAssetGeneration =
    "cannot publish an entity patch with an incomplete asset dependency generation";

class ExportPipeline {
public:
    // Replaces any exporter of the same type name.
    void register_exporter(std::string type_name, ComponentExporter exporter);
    // An empty pointer turns publishing off.
    void set_content_store(std::shared_ptr<ContentStore> store) { content_store_ = std::move(store); }

    // Throws "cannot export missing source entity".
    [[nodiscard]] CookedEntity export_entity(const SourceScene& scene, StableEntityId id, DependencyGraph& graph) const;
    // Entities (ascending ids) and world settings; clears and refills `graph`.
    [[nodiscard]] CookedSceneSnapshot export_scene_state(const SourceScene& scene, std::uint64_t revision,
                                                         DependencyGraph& graph) const;
    // None when the asset cannot be exported (inactive on the facts path, a
    // mesh without payload, a sound that is not Ogg Opus, an unreadable
    // source of any kind but script).
    [[nodiscard]] std::optional<CookedAssetBlob> export_asset(const SourceAsset& asset, AssetExportMode mode) const;
    // The scene state plus every exportable active asset, ascending.
    [[nodiscard]] CookedSceneSnapshot full_export(const SourceScene& scene, std::uint64_t revision,
                                                  DependencyGraph& graph, AssetExportMode mode) const;
    // The entities that `previous` says the changes reach, re-exported, with
    // the assets they need. `previous` and `next` may be the same graph.
    // Throws "cannot publish an entity patch with an incomplete asset
    // dependency generation" when a needed asset cannot be exported or its
    // dependencies are incomplete; `next` is refilled by then.
    [[nodiscard]] LiveEditPatch export_patch(const SourceScene& scene, const DependencyGraph& previous,
                                             const std::vector<StableEntityId>& changed, std::uint64_t base_revision,
                                             std::uint64_t revision, DependencyGraph& next) const;
    // export_patch for one change of a large scene: only the entities the
    // changes reach are exported, and their edges are added to `io_graph`
    // (the others' edges stay; a stale edge can only make a later patch
    // larger). Costs what the change reaches, not the scene. Same throws.
    [[nodiscard]] LiveEditPatch export_patch_in_place(const SourceScene& scene, DependencyGraph& io_graph,
                                                      const std::vector<StableEntityId>& changed) const;

private:
    // The assets the patch's entities need, with their dependencies.
    void add_patch_assets(const SourceScene& scene, LiveEditPatch& patch) const;

    std::unordered_map<std::string, ComponentExporter> exporters_;
    std::shared_ptr<ContentStore> content_store_;
};

// Registers the exporters of the sixteen standard component types. All copy
// the payload except Transform, whose rotation goes from degrees (as
// authored) to radians (as the runtime holds it).
void register_default_exporters(ExportPipeline& pipeline);

// The asset's own dependencies plus the materials of a mesh payload's slots
// or the textures of a material payload; ascending and unique. Payloads that
// do not decode add nothing.
[[nodiscard]] std::vector<StableAssetId> runtime_dependencies_for_asset(const SourceAsset& asset,
                                                                        std::span<const std::byte> payload);

// The whole file at `resolved_path`, or at `source` when that is empty.
[[nodiscard]] std::optional<std::vector<std::byte>> read_asset_file_if_present(const SourceAsset& asset);

// The first non-empty of path, store URI, source and name; else the decimal id.
[[nodiscard]] std::string asset_content_identity(const SourceAsset& asset);

}  // namespace tovel
