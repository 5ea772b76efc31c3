// What normalisation removes from a stage, and what it keeps.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/stage_normalisation.hpp"

namespace tovel::editor {
namespace {

// A marker name has to fill a whole path component: /World/TovelAssets and what lies below it are
// hidden, while /World/TovelAssetsExtra only begins alike and is not. The match is case-sensitive,
// as tovelcomponents shows, and an empty path counts as visible.
TEST(HiddenAuthoringPaths, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"/_TovelAssets", true},
      {"/_TovelAssets/Mesh", true},
      {"/_TovelAssetsMore", false},
      {"/__VornPrototypes", true},
      {"/__VornPrototypes/Chair", true},
      {"/__VornPrototypesOld", false},
      {"/World/TovelAssets", true},
      {"/World/TovelAssets/Red", true},
      {"/World/TovelAssetsExtra", false},
      {"/World/Robot/TovelComponents", true},
      {"/World/Robot/TovelComponents/Mover", true},
      {"/World/Robot/TovelComponentsX", false},
      {"/World/tovelcomponents", false},
      {"/World", false},
      {"", false},
  };
  for (const auto& [path, hidden] : cases) EXPECT_EQ(isHiddenAuthoringPath(path), hidden) << path;
}

UsdPrimNode node(std::string path, std::optional<bool> defined, std::vector<std::string> badges,
                 std::vector<UsdPrimNode> children = {}) {
  UsdPrimNode n;
  n.path = std::move(path);
  n.defined = defined;
  n.badges = std::move(badges);
  n.children = std::move(children);
  return n;
}

// Only the number of components matters to these tests, so resize fills the list with default-made
// ones.
UsdPrimDetail detail(std::string path, std::optional<bool> defined, std::vector<std::string> badges,
                     std::size_t components) {
  UsdPrimDetail d;
  d.path = std::move(path);
  d.defined = defined;
  d.badges = std::move(badges);
  d.components.resize(components);
  return d;
}

std::vector<std::string> paths(const PrimList& details) {
  std::vector<std::string> out;
  for (const auto& d : details) out.push_back(d.path);
  return out;
}

// A detail whose defined is false stays only if something else speaks for it: here a payload
// badge, an entity badge or one component. An unset defined is not taken as false, so
// missing-defined stays. A hidden path outweighs everything, so Mover goes although it is defined
// and has three components.
TEST(NormalizedAuthoringStage, FlatDetails) {
  StageInspection stage;
  stage.prims = {
      detail("/_TovelAssets", true, {}, 0),
      detail("/World/missing-defined", std::nullopt, {}, 0),
      detail("/World/payload-override", false, {"payload"}, 0),
      detail("/World/component-override", false, {}, 1),
      detail("/World/bare-override", false, {}, 0),
      detail("/World/bare-override/Child", true, {}, 0),  // judged on its own
      detail("/World/Robot/TovelComponents/Mover", true, {}, 3),
      detail("/World/entity-override", false, {"entity"}, 0),
  };
  const auto normalised = normalizedAuthoringStage(stage);
  EXPECT_EQ(paths(normalised.prims),
            (std::vector<std::string>{"/World/missing-defined", "/World/payload-override",
                                      "/World/component-override", "/World/bare-override/Child",
                                      "/World/entity-override"}));
}

// Lists the paths parent first and siblings in order. An explicit stack holds pointers into the
// lists, so the roots must stay unchanged during the walk.
std::vector<std::string> tree_paths(const SharedList<UsdPrimNode>& roots) {
  std::vector<std::string> out;
  std::vector<const UsdPrimNode*> stack;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(&*it);
  while (!stack.empty()) {
    const UsdPrimNode* n = stack.back();
    stack.pop_back();
    out.push_back(n->path);
    // Pushed last to first because the stack pops from its end: for children entity, payload the
    // stack holds payload, entity, and entity comes out first.
    for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(&*it);
  }
  return out;
}

// Dropping a tree node takes its whole subtree along, so /World/bare/Defined goes with its parent
// although it is defined itself. The flat list judges each detail alone.
TEST(NormalizedAuthoringStage, TreeAndTheTwoFiltersDisagreeing) {
  StageInspection stage;
  stage.rootPrims = {
      node("/_TovelAssets", true, {}, {node("/_TovelAssets/Keep", true, {})}),
      node("/World", std::nullopt, {},
           {node("/World/entity", false, {"entity"}, {node("/World/entity/Child", true, {})}),
            node("/World/payload", false, {"payload"}),
            node("/World/bare", false, {}, {node("/World/bare/Defined", true, {})}),
            node("/World/TovelAssets", true, {}, {node("/World/TovelAssets/Red", true, {})}),
            node("/World/Robot", true, {}, {node("/World/Robot/TovelComponents", true, {})})}),
  };
  // The two components keep this /World/bare in the flat list; the tree node of that path has
  // neither badge nor component to keep it.
  stage.prims = {detail("/World/bare", false, {}, 2), detail("/World/bare/Defined", true, {}, 0)};
  const auto normalised = normalizedAuthoringStage(stage);
  EXPECT_EQ(tree_paths(normalised.rootPrims),
            (std::vector<std::string>{"/World", "/World/entity", "/World/entity/Child", "/World/payload",
                                      "/World/Robot"}));
  // The override-only detail with components and the defined detail below
  // it stay in the flat list though the tree lost both.
  EXPECT_EQ(paths(normalised.prims), (std::vector<std::string>{"/World/bare", "/World/bare/Defined"}));
}

// The asset's path would be hidden for a prim, yet the asset must stay: the path rule reaches
// prims, not the other lists.
TEST(NormalizedAuthoringStage, OtherListsUnchanged) {
  StageInspection stage;
  stage.sceneUri = "Scenes/Main.usda";
  stage.usdLayersEnabled = true;
  stage.requiresLayerStackInitialization = true;
  stage.layers.push_back(UsdLayerInfo{"root", "root", "/p/root.usda", 0, true, false, true, std::nullopt});
  UsdAsset asset;
  asset.path = "/World/TovelAssets/Red";
  asset.name = "Red";
  stage.assets.push_back(asset);
  stage.catalog.push_back(UsdComponent{"Mover", std::nullopt, true, {}});
  stage.storeCatalog.push_back(StoreCatalogItem{"u", "n", "k", "d", std::nullopt, 1});
  stage.cartItems.push_back(CartItem{"u", "n", "k", 1, {}});
  stage.rootPrims.push_back(node("/_TovelAssets", true, {}));
  const auto normalised = normalizedAuthoringStage(stage);
  EXPECT_TRUE(normalised.rootPrims.empty());
  // Starting from a copy of the input compares the filled lists and flags at once; the one root is
  // hidden, so only rootPrims differs.
  StageInspection expected = stage;
  expected.rootPrims.clear();
  EXPECT_EQ(normalised, expected);
}

TEST(NormalizedAuthoringStage, DeepTreesWalkWithoutRecursion) {
  // Deeper than any decoded tree may be; built here by hand.
  constexpr std::size_t kDepth = 50000;
  UsdPrimNode root = node("/A", true, {});
  UsdPrimNode* tip = &root;
  for (std::size_t i = 0; i < kDepth; ++i) {
    tip->children.push_back(node("/A/x", true, {}));
    // The pointer stays good because a node's list gets no further push once tip has moved into
    // it.
    tip = &tip->children.edit(tip->children.size() - 1);
  }
  // One hidden leaf at the very bottom: pruning has to reach it, and the depth counted below is
  // then kDepth, not kDepth + 1.
  tip->children.push_back(node("/A/x/TovelComponents", true, {}));
  SharedList<UsdPrimNode> roots;
  roots.push_back(std::move(root));
  SharedList<UsdPrimNode> pruned = prune(roots);
  std::size_t depth = 0;
  const UsdPrimNode* at = &pruned[0];
  while (!at->children.empty()) {
    at = &at->children[0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
  // Take both trees apart level by level so their destructors stay shallow.
  for (SharedList<UsdPrimNode>* trees : {&roots, &pruned}) {
    SharedList<UsdPrimNode> level = std::move(*trees);
    while (!level.empty()) {
      SharedList<UsdPrimNode> next;
      for (std::size_t i = 0; i < level.size(); ++i) {
        UsdPrimNode& n = level.edit(i);
        // The children must be gathered in next before clear empties the list that holds them.
        for (std::size_t j = 0; j < n.children.size(); ++j) next.push_back(n.children.record(j));
        n.children.clear();
      }
      // The old level's nodes have no children left by now, so destroying them does not descend
      // further.
      level = std::move(next);
    }
  }
}

// A blank folder gives Assets, otherwise the last component counts and a trailing slash is
// ignored. Blanks around a real name are kept, as " Props " shows.
TEST(ClientDocumentFolderDisplayName, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Assets"}, {"   ", "Assets"}, {" \n\t", "Assets"}, {"Props", "Props"},
      {"Models/Robots/", "Robots"}, {"Models/Robots", "Robots"}, {" Props ", " Props "},
  };
  for (const auto& [folder, name] : cases) EXPECT_EQ(clientDocumentFolderDisplayName(folder), name) << folder;
}

}  // namespace
}  // namespace tovel::editor
