// The client document: snapshot building (sorting, folders, drop boxes,
// stage matching with ambiguous keys, the hierarchy) and the state's
// publication to its two projections.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "apps/usd_editor/model/tests/qt_test_application.hpp"

#include <cmath>

#include "apps/usd_editor/model/document/client_document_state.hpp"

namespace tovel::editor {
namespace {

// Builds a project-side asset from its path; the bounds, the asset path and the runtime id keep
// their defaults until a test sets them.
ProjectAssetItem item(const std::string& path, const std::string& kind, const std::string& folder = "") {
    ProjectAssetItem asset;
    asset.path = path;
    // The name is what follows the last slash. Without a slash rfind gives npos, and npos + 1
    // wraps to 0, so "a.usda" is its own name, while "Models/z.fbx" gives "z.fbx".
    asset.name = path.substr(path.rfind('/') + 1);
    asset.folder = folder;
    asset.kind = kind;
    return asset;
}

// Builds a stage-side asset whose path is derived from its id. The box is filled in even when
// `bounds` is false, so only the flag tells the two apart. Dimensions of 4, 5, 6 in a result
// therefore show that the box was taken from the stage.
UsdAsset stageAsset(std::uint64_t id, const std::string& name, const std::string& kind, const std::string& source,
                    bool bounds = true) {
    UsdAsset asset;
    asset.id = id;
    asset.path = "/World/TovelAssets/a" + std::to_string(id);
    asset.name = name;
    asset.kind = kind;
    asset.source = source;
    asset.hasBoundsMetadata = bounds;
    asset.boundsCenter = {1, 2, 3};
    asset.boundsDimensions = {4, 5, 6};
    return asset;
}

TEST(ClientDocumentSnapshot, EmptyInputs) {
    const auto snapshot = makeSnapshot({}, {});
    EXPECT_TRUE(snapshot.projectAssets.empty());
    EXPECT_TRUE(snapshot.projectAssetDropBoundsByPath.empty());
    // The root folder, written as the empty string, is listed even when there are no assets.
    EXPECT_EQ(snapshot.projectFolders, std::vector<std::string>{""});
}

TEST(ClientDocumentSnapshot, FoldersOrderedByDisplayNameAndStableTies) {
    // "Models/z.fbx" is given before "models/a.fbx" on purpose: a tie broken by file name would
    // put a.fbx first, so the two orders can be told apart below.
    const auto snapshot = makeSnapshot({}, {item("Textures/t.png", "Texture", "Textures"), item("a.usda", "USD", ""),
                                            item("Models/Props/p.fbx", "Mesh", "Models/Props"),
                                            item("Models/z.fbx", "Mesh", "Models"), item("models/a.fbx", "Mesh", "models")});
    EXPECT_EQ(snapshot.projectFolders, (std::vector<std::string>{"", "Models", "models", "Models/Props", "Textures"}));
    // Folders "Models" and "models" compare equal: input order, not name order.
    EXPECT_EQ(snapshot.projectAssets[1].path, "Models/z.fbx");
    EXPECT_EQ(snapshot.projectAssets[2].path, "models/a.fbx");
}

// Follows each source a drop box can have: the item's own bounds, a matching stage asset, or a
// default cube. The expected dimensions differ by source, so a wrong choice shows in the numbers.
TEST(ClientDocumentSnapshot, DropBoxes) {
    auto own = item("Assets/own.fbx", "Model");
    own.boundsCenter = std::vector<double>{0, 1, 0};
    own.boundsDimensions = std::vector<double>{2, 0, 1};  // 0 is not a size: on to the stage lookup
    auto valid = item("Assets/valid.fbx", "Model");
    valid.boundsCenter = std::vector<double>{0, 1, 0};
    valid.boundsDimensions = std::vector<double>{2, 2, 2};
    // An item with a usable box of its own hands on this id with it; the table below expects 77.
    valid.runtimeAssetId = 77;
    auto nan = item("Assets/nan.usda", "USD");
    // Only the dimensions of this item are usable. The expected box still has its own 1, 1, 1, so
    // a centre that is not a number does not send the item on to the default cube.
    nan.boundsCenter = std::vector<double>{NAN, 0, 0};
    nan.boundsDimensions = std::vector<double>{1, 1, 1};
    // Assets 3 and 4 share a file name under different folders, which makes the bare name
    // ambiguous but leaves the full source unique. Asset 5 matches "Assets/nobounds.fbx" by source
    // without bounds, and asset 6 matches it by name with bounds, so taking 6 would show up as 4,
    // 5, 6.
    const std::vector<UsdAsset> stage = {stageAsset(1, "chair.fbx", "mesh", "./Assets/chair.fbx"),
                                         stageAsset(2, "own.fbx", "Mesh", "Assets/own.fbx"),
                                         stageAsset(3, "x.fbx", "mesh", "a/twin.fbx"),
                                         stageAsset(4, "y.fbx", "mesh", "b/twin.fbx"),
                                         stageAsset(5, "zzz.fbx", "mesh", "Assets/nobounds.fbx", false),
                                         stageAsset(6, "nobounds.fbx", "mesh", "elsewhere/other.fbx")};
    const auto boxes = projectAssetDropBounds(
        {item("Sounds/hit.WAV", "Texture"), own, valid, nan, item("Assets/chair.fbx", "Model"),
         item("twin.fbx", "mesh"), item("a/twin.fbx", "mesh"), item("Assets/nobounds.fbx", "mesh"),
         item("plain.usda", "usd")},
        stage);
    // An asset id of 0 stands for a box that no stage asset or runtime id backs. For example
    // "Assets/own.fbx" fails on its zero height, finds stage asset 2 and takes both that asset's
    // size and its id.
    const struct {
        const char* path;
        std::array<double, 3> dimensions;
        std::uint64_t assetId;
    } cases[] = {
        {"Sounds/hit.WAV", {0.24, 0.24, 0.24}, 0},
        {"Assets/own.fbx", {4, 5, 6}, 2},
        {"Assets/valid.fbx", {2, 2, 2}, 77},
        {"Assets/nan.usda", {1, 1, 1}, 0},
        {"Assets/chair.fbx", {4, 5, 6}, 1},
        {"twin.fbx", {0.75, 0.75, 0.75}, 0},  // mesh|twin.fbx is ambiguous
        {"a/twin.fbx", {4, 5, 6}, 3},
        {"Assets/nobounds.fbx", {0.75, 0.75, 0.75}, 0},  // a reference hit without bounds: no name lookup
        {"plain.usda", {0.75, 0.75, 0.75}, 0},
    };
    for (const auto& c : cases) {
        // Stops the test on a missing path, since at() below would throw and lose the name of the
        // row.
        ASSERT_TRUE(boxes.count(c.path)) << c.path;
        EXPECT_EQ(boxes.at(c.path).dimensions, c.dimensions) << c.path;
        EXPECT_EQ(boxes.at(c.path).assetId, c.assetId) << c.path;
        EXPECT_FALSE(boxes.at(c.path).targetOnly);
    }
}

// Checks the ways a project item finds its stage asset: through the prim path it carries, or
// through its file path when the stage asset came from the store.
TEST(ClientDocumentSnapshot, StageMatchesAndStoreLinks) {
    auto byAssetPath = item("Anything/else.png", "Texture");
    // The blanks around the path must be trimmed before it equals asset 1's path. The item's file
    // path and kind fit nothing on the stage, so this is the only way to a match.
    byAssetPath.assetPath = " /World/TovelAssets/a1 ";
    auto store = stageAsset(9, "chair.usdz", "USD", "Assets/Store/chair.usdz");
    store.storeURI = "tovel-store://chair";
    // Both chair items lead to store asset 9, one by its full path and one without the leading
    // "Assets/". Their kinds, Texture and Mesh, differ from the stage's USD, so a store link does
    // not depend on equal kinds.
    const auto matches = projectAssetStageMatches(
        {byAssetPath, item("Assets/Store/chair.usdz", "Texture"), item("Store/chair.usdz", "Mesh")},
        {stageAsset(1, "chair.fbx", "mesh", "./Assets/chair.fbx"), store});
    EXPECT_EQ(matches.matches.at("Anything/else.png").id, 1u);
    EXPECT_EQ(matches.storeLinks.at("Assets/Store/chair.usdz").id, 9u);
    EXPECT_EQ(matches.storeLinks.at("Store/chair.usdz").id, 9u);
    // The literal holds one backslash. Leading "./" parts and the doubled slash go, and the
    // backslash becomes a slash.
    EXPECT_EQ(normalizedAssetReference(".//./a\\b"), "a/b");
    // Kinds are trimmed and lower-cased, then synonyms are folded: "Model" becomes "mesh" and
    // "Audio" becomes "sound", while "Texture" only changes case.
    EXPECT_EQ(normalizedAssetKind(" Model "), "mesh");
    EXPECT_EQ(normalizedAssetKind("Audio"), "sound");
    EXPECT_EQ(normalizedAssetKind("Texture"), "texture");
}

TEST(ClientDocumentSnapshot, HierarchyAndPrimTables) {
    StageInspection stage;
    UsdPrimNode leaf;
    leaf.path = "/R/A/L";
    UsdPrimNode nested;
    nested.path = "/R/A";
    // The child is copied here, so the tree has to be filled from the leaf up; a later change to
    // `leaf` would not reach the tree.
    nested.children.push_back(leaf);
    UsdPrimNode root;
    root.path = "/R";
    root.children.push_back(nested);
    stage.rootPrims.push_back(root);
    UsdPrimDetail first;
    first.path = "/R";
    first.name = "first";
    UsdPrimDetail second;
    second.path = "/R";
    second.name = "second";
    second.entityPath = "/entities/R";
    // Two prims share the path "/R", and lookups are expected to give the later one.
    stage.prims = {first, second};
    const auto snapshot = makeSnapshot(stage, {});
    EXPECT_EQ(snapshot.hierarchyNodesByPath.size(), 3u);
    // Of the three nodes only "/R/A" starts collapsed: "/R" is a root and "/R/A/L" has no
    // children.
    EXPECT_EQ(*snapshot.defaultCollapsedHierarchyPaths, std::unordered_set<std::string>{"/R/A"});
    ASSERT_NE(snapshot.prim("/R"), nullptr);
    EXPECT_EQ(snapshot.prim("/R")->name, "second");
    ASSERT_NE(snapshot.primOfEntity("/entities/R"), nullptr);
    EXPECT_EQ(snapshot.primOfEntity("/entities/R")->name, "second");
    // Prim paths and entity paths are looked up in separate tables, so a key of one kind finds
    // nothing in the other.
    EXPECT_EQ(snapshot.prim("/entities/R"), nullptr);
    EXPECT_EQ(snapshot.primOfEntity("/R"), nullptr);

    // The same document over another stage names that stage's prims, and
    // outlives the first.
    auto original = std::make_unique<EditorClientDocumentSnapshot>(makeSnapshot(stage, {}));
    StageInspection renamed = stage;
    // Index 1 is the entry that "/R" resolves to, so the new name has to appear in the lookup.
    renamed.prims.edit(1).name = "renamed";
    const EditorClientDocumentSnapshot other = withStage(*original, std::move(renamed));
    // Destroying the first snapshot before the lookups makes sure that nothing in `other` still
    // leans on it.
    original.reset();
    ASSERT_NE(other.prim("/R"), nullptr);
    // Compares addresses, not contents: the lookup must point into the snapshot's own stage, not
    // into the earlier stage or a copy.
    EXPECT_EQ(other.prim("/R"), &other.stage.prims[1]);
    EXPECT_EQ(other.primOfEntity("/entities/R")->name, "renamed");
    EXPECT_EQ(other.hierarchyNodesByPath.size(), 3u);
    EXPECT_EQ(*other.defaultCollapsedHierarchyPaths, std::unordered_set<std::string>{"/R/A"});
}

// A chain as deep as the stage decoder admits: every node is found with its
// children, and the index holds each subtree once rather than once per
// ancestor (that copy grows with the cube of the depth and ran out of memory).
TEST(ClientDocumentSnapshot, DeepChainIsIndexedWithItsChildren) {
    constexpr std::size_t kDepth = kMaxPrimTreeDepth - 1;
    StageInspection stage;
    std::vector<std::string> paths;
    std::string path;
    for (std::size_t level = 0; level < kDepth; ++level) {
        path += "/p";
        paths.push_back(path);
    }
    UsdPrimNode chain;
    chain.path = paths.back();
    // Wraps the chain from the leaf's parent up to the root. The test runs before the decrement,
    // so the first pass has level kDepth - 2 and the last has 0, without the unsigned counter
    // passing below zero inside the body.
    for (std::size_t level = kDepth - 1; level-- > 0;) {
        UsdPrimNode parent;
        parent.path = paths[level];
        // Moving keeps each step from copying the whole subtree below; `chain` is assigned again
        // on the next line before it is used.
        parent.children.push_back(std::move(chain));
        chain = std::move(parent);
    }
    stage.rootPrims.push_back(std::move(chain));
    auto snapshot = makeSnapshot(std::move(stage), {});
    EXPECT_EQ(snapshot.hierarchyNodesByPath.size(), kDepth);
    // The root and the leaf are left out, as in the small tree above: a chain of four would give
    // two collapsed paths.
    EXPECT_EQ(snapshot.defaultCollapsedHierarchyPaths->size(), kDepth - 2);
    const UsdPrimNode* middle = snapshot.hierarchyNodesByPath.find(paths[kDepth / 2]);
    ASSERT_NE(middle, nullptr);
    ASSERT_EQ(middle->children.size(), 1u);
    EXPECT_EQ(middle->children.front().path, paths[kDepth / 2 + 1]);
    const UsdPrimNode* leaf = snapshot.hierarchyNodesByPath.find(paths.back());
    ASSERT_NE(leaf, nullptr);
    EXPECT_TRUE(leaf->children.empty());
    EXPECT_EQ(snapshot.hierarchyNodesByPath.find("/q"), nullptr);

    // Moved into the shared pointer views are given, the snapshot keeps its
    // entries valid.
    const auto shared = std::make_shared<const EditorClientDocumentSnapshot>(std::move(snapshot));
    ASSERT_NE(shared->hierarchyNodesByPath.find(paths.back()), nullptr);
    EXPECT_EQ(shared->hierarchyNodesByPath.find(paths.back())->path, paths.back());
}

// Revisions add up from row to row, so the order of the cases matters and each expected number
// includes the publications before it.
TEST(ClientDocumentState, PublicationReachesOnlyTheProjectionsConcerned) {
    qtTestApplication();
    EditorClientDocumentState state;
    EXPECT_EQ(state.hierarchyProjection().revision(), 0u);
    EXPECT_EQ(state.snapshot()->projectFolders, std::vector<std::string>{""});
    const struct {
        bool stage;
        bool project;
        std::uint64_t hierarchy;
        std::uint64_t projectRevision;
    } cases[] = {{false, false, 0, 0}, {true, false, 1, 1}, {false, true, 1, 2}, {true, true, 2, 3}};
    for (const auto& c : cases) {
        auto snapshot = std::make_shared<const EditorClientDocumentSnapshot>();
        state.publish(snapshot, c.stage, c.project);
        // Compares shared pointers, so the very snapshot that was published must be the current
        // one, even when neither flag is set.
        EXPECT_EQ(state.snapshot(), snapshot);
        EXPECT_EQ(state.hierarchyProjection().revision(), c.hierarchy);
        EXPECT_EQ(state.projectProjection().revision(), c.projectRevision);
    }
    StageInspection stage;
    // The kind is matched without regard to case but as a whole word, so "Material" counts and
    // "materials" does not. The names arrive as b, A, c to show that the result is sorted.
    stage.assets = {stageAsset(1, "b", "material", ""), stageAsset(2, "A", "Material", ""),
                    stageAsset(3, "c", "material", ""), stageAsset(4, "d", "materials", "")};
    // Holds on to the earlier snapshot, because the patch puts another one in its place.
    const auto before = state.snapshot();
    state.publishStageAssetPatch(stage);
    ASSERT_EQ(state.snapshot()->materialAssets.size(), 3u);
    EXPECT_EQ(state.snapshot()->materialAssets[0].name, "A");
    EXPECT_EQ(state.snapshot()->materialAssets[2].name, "c");
    // The asset patch leaves the hierarchy at 2, where the loop ended, and takes the project
    // projection from 3 to 4.
    EXPECT_EQ(state.hierarchyProjection().revision(), 2u);
    EXPECT_EQ(state.projectProjection().revision(), 4u);
    EXPECT_EQ(state.snapshot()->projectFolders, before->projectFolders);
}

}  // namespace
}  // namespace tovel::editor
