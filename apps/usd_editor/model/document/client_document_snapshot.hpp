#pragma once

// The client document: one immutable record bundling the stage with the
// project's assets and every lookup table the hierarchy and project panes
// read. makeSnapshot is a pure function of its two inputs and runs on the
// document builder's thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "apps/usd_editor/records/project_asset_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

#include "apps/usd_editor/model/document/prim_table.hpp"
#include "apps/usd_editor/model/document/shared_view_table.hpp"
#include "apps/usd_editor/model/document/sharded_path_set.hpp"
#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

template <class T>
using TextMap = std::unordered_map<std::string, T>;

// A set of paths documents share: a document brought over from another
// holds the same set until a change reaches it, and then a copy sharing
// every shard but those the change reached (a large scene collapses
// thousands of prims by default, too many to copy for every edit).
using SharedPathSet = std::shared_ptr<const ShardedPathSet>;

// Every node of a prim tree by path, each with its children. The entries
// point into the tree the index was built over and are keyed by the nodes'
// own paths, so building one copies no node and no path: the tree must stay
// alive, unchanged, for as long as the index is used (the snapshot holds
// both). Not copyable for that reason; `patched` brings an index over to a
// later state of its tree by the nodes that differ.
class HierarchyNodeIndex {
public:
    // The node a path names, and how many nodes of the tree have that path
    // (a later one, pre-order, wins).
    struct Hit {
        const UsdPrimNode* node = nullptr;
        std::uint32_t holders = 0;
    };
    using Entries = SharedViewTable<Hit>;

    HierarchyNodeIndex() = default;
    HierarchyNodeIndex(HierarchyNodeIndex&&) = default;
    HierarchyNodeIndex& operator=(HierarchyNodeIndex&&) = default;
    HierarchyNodeIndex(const HierarchyNodeIndex&) = delete;
    HierarchyNodeIndex& operator=(const HierarchyNodeIndex&) = delete;

    // Indexes `roots` (explicit stack, a later node of a repeated path wins);
    // each nested node with children goes to `collapsed`, the prims a
    // hierarchy shows collapsed until the user opens them. Roots are never
    // collapsed, leaves never are.
    static HierarchyNodeIndex build(const SharedList<UsdPrimNode>& roots, ShardedPathSet& collapsed,
                                    std::size_t expected = 0);

    // `previous`, built over `before`, brought over to `after`, a later state
    // of that tree, with `collapsed` (the set built with `previous`) brought
    // over beside it: the same index and the same set as building them over
    // `after`, at the cost of copying the index's shard pointers, the shards
    // a change reaches, and a walk of the lists that changed. The set stays
    // the one shared with `previous`'s document unless the change reaches it.
    static HierarchyNodeIndex patched(const HierarchyNodeIndex& previous, const SharedList<UsdPrimNode>& before,
                                      const SharedList<UsdPrimNode>& after, SharedPathSet& collapsed);

    const UsdPrimNode* find(std::string_view path) const {
        const auto* found = byPath_.find(path);
        return found ? found->second.node : nullptr;
    }
    bool contains(std::string_view path) const { return byPath_.count(path) != 0; }
    std::size_t size() const { return byPath_.size(); }
    bool empty() const { return byPath_.empty(); }
    // Path to hit, for walking every entry.
    const Entries& entries() const { return byPath_; }

private:
    // `path` names `node` from now on, as one more node holding it; the key
    // views the node's own path.
    void hold(const UsdPrimNode& node) {
        const auto [entry, made] = byPath_.claim(node.path);
        entry->second = Hit{&node, made ? 1 : entry->second.holders + 1};
    }

    Entries byPath_;
};

// A field added here is copied or rebuilt by withStage: look there too. Not
// copyable: the tables point into the stage it holds.
struct EditorClientDocumentSnapshot {
    StageInspection stage;
    std::vector<ProjectAssetItem> projectAssets;
    TextMap<ProjectAssetItem> projectAssetsByPath;
    // Each folder's assets by name, then path (the project browser's order
    // within one folder, which it relies on for a folder without uploads).
    TextMap<std::vector<ProjectAssetItem>> projectAssetsByFolder;
    TextMap<EditorViewportDropBounds> projectAssetDropBoundsByPath;
    std::vector<std::string> projectFolders{std::string()};
    std::vector<UsdAsset> materialAssets;
    TextMap<UsdAsset> materialAssetsByPath;
    // Pointing at stage.prims.
    PrimTable primsByPath;
    PrimTable primsByEntityPath;
    HierarchyNodeIndex hierarchyNodesByPath;
    // Never null.
    SharedPathSet defaultCollapsedHierarchyPaths = std::make_shared<ShardedPathSet>();
    TextMap<UsdAsset> stageAssetsByProjectAssetPath;
    TextMap<UsdAsset> storeLinkedStageAssetsByProjectAssetPath;
    TextMap<StoreCatalogItem> storeItemsByURI;
    std::vector<StoreCatalogItem> sortedStoreItems;

    const UsdPrimDetail* prim(const std::string& path) const { return primsByPath.find(path); }
    const UsdPrimDetail* primOfEntity(const std::string& entityPath) const { return primsByEntityPath.find(entityPath); }
};

// `snapshot` over another stage, a later state of its own (the stage after a
// structural edit, or one of its assets edited), with the snapshot's project:
// the same document as makeSnapshot over that stage and project. What the
// stage's prims and tree decide (the prim tables, the hierarchy index and the
// prims collapsed by default) is brought over from the snapshot's by what
// differs between the two stages; what its assets and its Store catalogue
// decide is copied while they are equal and indexed again otherwise; the
// project's part is copied.
EditorClientDocumentSnapshot withStage(const EditorClientDocumentSnapshot& snapshot, StageInspection stage);
// The same with another project: the project's part and what the stage's
// assets decide are indexed afresh (they cost the assets, not the prims),
// the rest is brought over as withStage brings it.
EditorClientDocumentSnapshot withStageAndProject(const EditorClientDocumentSnapshot& snapshot, StageInspection stage,
                                                 std::vector<ProjectAssetItem> projectAssets);

// Takes its inputs by value: the document builder hands over its own copies.
EditorClientDocumentSnapshot makeSnapshot(StageInspection stage, std::vector<ProjectAssetItem> projectAssets);

struct ProjectAssetStageMatches {
    TextMap<UsdAsset> matches;
    TextMap<UsdAsset> storeLinks;
};
ProjectAssetStageMatches projectAssetStageMatches(const std::vector<ProjectAssetItem>& projectAssets,
                                                  const std::vector<UsdAsset>& stageAssets);
TextMap<EditorViewportDropBounds> projectAssetDropBounds(const std::vector<ProjectAssetItem>& projectAssets,
                                                         const std::vector<UsdAsset>& stageAssets);
// The bounds a Store item brings into a scene: its own box centred on its
// origin, the default bounds when it lists none that can be drawn.
EditorViewportDropBounds storeItemDropBounds(const StoreCatalogItem& item);

std::string normalizedAssetReference(std::string_view reference);
std::string normalizedAssetKind(std::string_view kind);

// The stage's material assets ordered by name (stable), and the same by path
// (the first of a repeated path wins).
std::vector<UsdAsset> sortedMaterialAssets(const std::vector<UsdAsset>& assets);

}  // namespace tovel::editor
