/*
 * Checks how an asset path becomes the reference text for the open scene, how a prim name is
 * formed from an asset's name, which bounds a dragged payload gets in the viewport, and when a
 * configuration counts as hosted. The reference cases run as a table over configurations made by
 * local() and hosted(). The drop cases share one snapshot that holds project assets, a stage
 * material and Store items.
 */
#include "apps/usd_editor/project_assets/project_asset_references.hpp"

#include <gtest/gtest.h>

namespace tovel::editor {
namespace {

ProjectAssetItem asset(std::string path, std::string kind = "USD") {
    ProjectAssetItem item;
    item.path = path;
    // Without a slash rfind gives npos, and adding one wraps it to zero, so the whole path becomes
    // the name.
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = std::move(kind);
    return item;
}

EditorConfiguration local(std::string scenePath, std::string projectPath = "Garden") {
    EditorConfiguration configuration;
    configuration.workspaceRoot = "/work";
    configuration.projectPath = std::move(projectPath);
    configuration.scenePath = std::move(scenePath);
    return configuration;
}

EditorConfiguration hosted() {
    EditorConfiguration configuration = local("Garden/Scenes/Main.usda");
    // The padding around the URL must not keep the configuration from counting as hosted;
    // TrimmedUrls checks that.
    configuration.projectServerURL = " http://127.0.0.1:50051\n";
    return configuration;
}

struct ReferenceCase {
    // Becomes the suffix of the test's name, so it has to be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    EditorConfiguration configuration;
    std::string assetPath;
    std::string reference;
};

class ReferenceTable : public ::testing::TestWithParam<ReferenceCase> {};

// The result is relative to the scene's folder, not to the project. With the scene in
// Garden/Scenes, Assets/Models/Chair.usdz has to climb out first and gives
// ../Assets/Models/Chair.usdz, while Scenes/Lighting.usda is a neighbour and gives Lighting.usda.
TEST_P(ReferenceTable, AuthoredReference) {
    const ReferenceCase& c = GetParam();
    EXPECT_EQ(authoredReferenceURI(asset(c.assetPath), c.configuration), c.reference);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceTable,
    ::testing::Values(
        ReferenceCase{"hosted_sibling_folder", hosted(), "Assets/Models/Chair.usdz", "../Assets/Models/Chair.usdz"},
        ReferenceCase{"hosted_same_folder", hosted(), "Scenes/Lighting.usda", "Lighting.usda"},
        ReferenceCase{"hosted_absolute_path_is_local", hosted(), "/work/Garden/Scenes/Sky.usda", "Sky.usda"},
        ReferenceCase{"local_same_folder", local("Garden/Scenes/Main.usda"), "Scenes/Lighting.usda", "Lighting.usda"},
        ReferenceCase{"local_sibling_folder", local("/work/Garden/Scenes/Main.usda"), "Models/Crate.usda",
                      "../Models/Crate.usda"},
        ReferenceCase{"local_without_project", local("Scenes/Main.usda", ""), "Assets/Rock.usda",
                      "../Assets/Rock.usda"},
        ReferenceCase{"local_dot_segments", local("Garden/./Scenes/../Scenes/Main.usda"), "Scenes/./Sub/L.usda",
                      "Sub/L.usda"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelativePath, EdgeCases) {
    // An empty folder leaves nothing to be relative to, so the target comes back unchanged.
    EXPECT_EQ(relativePath("", "/a/b.usda"), "/a/b.usda");
    // Absolute paths share the root: the way up goes all the way to it.
    EXPECT_EQ(relativePath("/x/y", "/a/b.usda"), "../../a/b.usda");
    EXPECT_EQ(relativePath("/a/x", "/b/y"), "../../b/y");
    // Nothing in common (a relative folder, an absolute target): the target whole.
    EXPECT_EQ(relativePath("x/y", "/a/b.usda"), "/a/b.usda");
    // The first argument is a folder even when it looks like a file, and the target's last part is
    // kept out of the shared prefix; otherwise equal paths would give an empty result.
    EXPECT_EQ(relativePath("/a/b.usda", "/a/b.usda"), "b.usda");
    // Only /a is shared, so b and c cost one step up each before d is added.
    EXPECT_EQ(relativePath("/a/b/c", "/a/d"), "../../d");
}

TEST(PrimNameBase, StemMadeValid) {
    // The extension goes, the space turns into an underscore, and the leading digit gets an
    // underscore in front.
    EXPECT_EQ(primNameBase(asset("Models/9 lives.fbx")), "_9_lives");
    ProjectAssetItem unnamed = asset("Models/x.usda");
    unnamed.name = "";
    EXPECT_EQ(primNameBase(unnamed), "Reference");
}

TEST(DropBounds, PrefixesAndLookups) {
    EditorClientDocumentSnapshot snapshot;
    snapshot.projectAssetsByPath["Materials/Red.usda"] = asset("Materials/Red.usda", "Material");
    snapshot.projectAssetsByPath["Models/Crate.fbx"] = asset("Models/Crate.fbx", "Mesh");
    EditorViewportDropBounds crate;
    crate.center = {1, 2, 3};
    crate.assetId = 7;
    snapshot.projectAssetDropBoundsByPath["Models/Crate.fbx"] = crate;
    UsdAsset material;
    material.path = "/World/Looks/Steel";
    snapshot.materialAssetsByPath[material.path] = material;
    StoreCatalogItem paint;
    paint.uri = "tovel-store://paint";
    paint.kind = "Material";
    snapshot.storeItemsByURI[paint.uri] = paint;
    StoreCatalogItem tree;
    tree.uri = "tovel-store://tree";
    tree.kind = "mesh";
    snapshot.storeItemsByURI[tree.uri] = tree;
    StoreCatalogItem marker;
    marker.uri = "tovel-store://mesh/tall-marker";
    marker.kind = "mesh";
    marker.dimensions = std::vector<double>{0.38, 1.05, 0.38};
    snapshot.storeItemsByURI[marker.uri] = marker;
    // Copied from the marker with a new URI and a zero height, so the zero is what costs it its
    // box.
    StoreCatalogItem flat = marker;  // a box that cannot be drawn
    flat.uri = "tovel-store://mesh/flat";
    flat.dimensions = std::vector<double>{1, 0, 1};
    snapshot.storeItemsByURI[flat.uri] = flat;

    EXPECT_TRUE(viewportDropBounds("tovel-material:/anything", snapshot).targetOnly);
    EXPECT_TRUE(viewportDropBounds("tovel-store:tovel-store://paint", snapshot).targetOnly);
    // This mesh has no dimensions, so the answer is the default bounds, the same as for an unknown
    // asset.
    EXPECT_EQ(viewportDropBounds("tovel-store:tovel-store://tree", snapshot), EditorViewportDropBounds{});
    // A Store mesh is placed by its own box, centred on its origin.
    EditorViewportDropBounds tall;
    tall.dimensions = {0.38, 1.05, 0.38};
    EXPECT_EQ(viewportDropBounds(" tovel-store:tovel-store://mesh/tall-marker\n", snapshot), tall);
    EXPECT_EQ(viewportDropBounds("tovel-store:tovel-store://mesh/flat", snapshot), EditorViewportDropBounds{});
    // This path is no project asset; it is found among the stage's materials, which the same
    // prefix also reaches.
    EXPECT_TRUE(viewportDropBounds("tovel-asset:/World/Looks/Steel", snapshot).targetOnly);
    EXPECT_TRUE(viewportDropBounds("tovel-project-asset:Materials/Red.usda", snapshot).targetOnly);
    // Padding is trimmed and the prefix is optional, so this payload and the bare path below reach
    // the same bounds.
    EXPECT_EQ(viewportDropBounds("  tovel-asset:Models/Crate.fbx\n", snapshot), crate);
    EXPECT_EQ(viewportDropBounds("Models/Crate.fbx", snapshot), crate);
    EXPECT_EQ(viewportDropBounds("tovel-asset:Nowhere.usda", snapshot), EditorViewportDropBounds{});
}

TEST(HostedMode, TrimmedUrls) {
    EXPECT_TRUE(isHostedProject(hosted()));
    EditorConfiguration blank = local("x.usda");
    blank.remoteStageURL = " \n";
    EXPECT_FALSE(isHostedProject(blank));
}

}  // namespace
}  // namespace tovel::editor
