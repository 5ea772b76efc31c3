#pragma once

// The client document: one immutable record bundling the stage with the
// project's assets and every lookup table the hierarchy and project panes
// read. makeSnapshot is a pure function of its two inputs and runs on the
// document builder's thread.

#include <array>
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

#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

template <class T>
using TextMap = std::unordered_map<std::string, T>;

// Every node of a prim tree by path, each with its children. The entries
// point into one shared, immutable copy of the tree: storing each node by
// value would copy its whole subtree once per ancestor, which grows with the
// cube of the depth. Copies of the index share the tree, so their entries
// stay valid.
class HierarchyNodeIndex {
public:
    // Indexes `roots` (explicit stack, a later node of a repeated path wins);
    // each nested node with children whose path `isNew` accepts goes to
    // `collapsed`. Roots are never collapsed, leaves never are.
    template <class IsNew>
    static HierarchyNodeIndex build(const std::vector<UsdPrimNode>& roots, std::unordered_set<std::string>& collapsed,
                                    IsNew isNew, std::size_t expected = 0);

    const UsdPrimNode* find(const std::string& path) const {
        const auto found = byPath_.find(path);
        return found != byPath_.end() ? found->second : nullptr;
    }
    bool contains(const std::string& path) const { return byPath_.count(path) != 0; }
    std::size_t size() const { return byPath_.size(); }
    bool empty() const { return byPath_.empty(); }
    // Path to node, for walking every entry.
    const TextMap<const UsdPrimNode*>& entries() const { return byPath_; }

private:
    std::shared_ptr<const std::vector<UsdPrimNode>> tree_;
    TextMap<const UsdPrimNode*> byPath_;
};

// A field added here is copied by withoutStageStructure or rebuilt by
// whoever calls it: look there too.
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
    TextMap<UsdPrimDetail> primsByPath;
    TextMap<UsdPrimDetail> primsByEntityPath;
    HierarchyNodeIndex hierarchyNodesByPath;
    std::unordered_set<std::string> defaultCollapsedHierarchyPaths;
    TextMap<UsdAsset> stageAssetsByProjectAssetPath;
    TextMap<UsdAsset> storeLinkedStageAssetsByProjectAssetPath;
    TextMap<StoreCatalogItem> storeItemsByURI;
    std::vector<StoreCatalogItem> sortedStoreItems;
};

// A copy of `snapshot` without what the stage's prims and tree decide: the
// stage, the prim tables and the hierarchy index are left empty for the
// caller to fill (a structural patch copies none of them only to replace
// them). The collapsed paths are kept.
EditorClientDocumentSnapshot withoutStageStructure(const EditorClientDocumentSnapshot& snapshot);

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

template <class IsNew>
HierarchyNodeIndex HierarchyNodeIndex::build(const std::vector<UsdPrimNode>& roots,
                                             std::unordered_set<std::string>& collapsed, IsNew isNew,
                                             std::size_t expected) {
    HierarchyNodeIndex index;
    auto tree = std::make_shared<const std::vector<UsdPrimNode>>(roots);
    index.byPath_.reserve(expected);
    std::vector<std::pair<const UsdPrimNode*, std::size_t>> stack;
    for (auto root = tree->rbegin(); root != tree->rend(); ++root) stack.emplace_back(&*root, 0);
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        index.byPath_.insert_or_assign(node->path, node);
        if (depth >= 1 && !node->children.empty() && isNew(node->path)) collapsed.insert(node->path);
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            stack.emplace_back(&*child, depth + 1);
        }
    }
    index.tree_ = std::move(tree);
    return index;
}

void indexPrims(const std::vector<UsdPrimDetail>& prims, TextMap<UsdPrimDetail>& byPath,
                TextMap<UsdPrimDetail>& byEntityPath);

}  // namespace tovel::editor
