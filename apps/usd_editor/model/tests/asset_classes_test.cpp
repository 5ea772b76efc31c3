// The asset-class model's pure functions, case by case: catalogue paths,
// inherited settings and their presentation with a pending edit, base
// assignment, material settings and preview targets, class types and lists,
// and the inheritance tree with its counts, collapsing and icon blocks.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/catalog/asset_classes.hpp"

namespace tovel::editor {
namespace {

// The type is fixed to "token"; the tests vary only the name, value, local flag, layer and the
// ancestor a value is inherited from.
ProjectAssetDescriptorSetting setting(std::string name, std::string value, bool local, std::string layer,
                                      std::string inheritedFrom = "") {
    return ProjectAssetDescriptorSetting{std::move(name), "token", std::move(value), local, std::move(layer),
                                         std::move(inheritedFrom)};
}

// The name is what follows the last '/'. Without a slash, rfind returns npos and adding 1 wraps to
// 0, so the whole path becomes the name. A backslash does not split: "models\\crate.usda" is its
// own name.
ProjectAssetItem file(std::string path, std::string kind) {
    ProjectAssetItem item;
    item.path = path;
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = std::move(kind);
    return item;
}

// Builds on file() with kind "USD" and the path repeated as the descriptor's uri; a test needing
// another kind or more descriptor fields sets them afterwards. The base is given by identifier,
// not by path, so "B" refers to the item whose identifier is "B".
ProjectAssetItem assetClass(std::string path, std::string identifier, std::string type, std::string base = "",
                            std::vector<ProjectAssetDescriptorSetting> settings = {}) {
    ProjectAssetItem item = file(path, "USD");
    ProjectAssetDescriptorInfo descriptor;
    descriptor.identifier = std::move(identifier);
    descriptor.uri = path;
    descriptor.assetType = std::move(type);
    descriptor.baseIdentifier = std::move(base);
    descriptor.settings = std::move(settings);
    item.descriptor = std::move(descriptor);
    return item;
}

// The uri supplies the folders and the prim the last name, and the two are cleaned differently: an
// unusable character in a uri piece becomes "_", while one in the prim name is dropped. "3D
// Models" turns into "_3D_Models", but "My Prim!" turns into "MyPrim".
TEST(DescriptorCatalogPath, Cases) {
    struct Case {
        const char* uri;
        const char* prim;
        const char* path;
    };
    // Backslashes separate like slashes, and empty pieces vanish. Only lower-case .usd, .usda and
    // .usdc are cut off, so "Tree.USDA" keeps its suffix as "Tree_USDA". A name left empty by the
    // cut becomes "Asset", an empty uri adds no folder, and an empty prim becomes "_". Cleaning
    // goes by Unicode scalar, neither byte nor visible letter: a composed accented letter gives
    // one "_", while "e" with a combining accent gives "e_" in the uri and plain "e" in the prim.
    for (const Case& row : {
             Case{"Assets/Classes/Tree.usda", "Tree", "/World/TovelAssets/Classes/Assets/Classes/Tree/Tree"},
             Case{"Assets\\Props//Chair.usdc", "Chair", "/World/TovelAssets/Classes/Assets/Props/Chair/Chair"},
             Case{"Tree.USDA", "T", "/World/TovelAssets/Classes/Tree_USDA/T"},
             Case{"Pack.usdz", "T", "/World/TovelAssets/Classes/Pack_usdz/T"},
             Case{"3D Models/a.usd", "T", "/World/TovelAssets/Classes/_3D_Models/a/T"},
             Case{". ./x", "T", "/World/TovelAssets/Classes/___/x/T"},
             Case{".usda", "T", "/World/TovelAssets/Classes/Asset/T"},
             Case{"", "My Prim!", "/World/TovelAssets/Classes/MyPrim"},
             Case{"a", "42", "/World/TovelAssets/Classes/a/_42"},
             Case{"a", "", "/World/TovelAssets/Classes/a/_"},
             Case{"a", "\xC3\xA9!", "/World/TovelAssets/Classes/a/_"},
             Case{"caf\xC3\xA9", "e\xCC\x81t\xC3\xA9", "/World/TovelAssets/Classes/caf_/et"},
             Case{"e\xCC\x81", "x", "/World/TovelAssets/Classes/e_/x"},
         }) {
        EXPECT_EQ(projectAssetDescriptorCatalogPath(row.uri, row.prim), row.path) << row.uri << " " << row.prim;
    }
}

// The lookup takes the child itself as an argument, so the child need not be in the list; only its
// ancestors are looked up there.
TEST(DescriptorSettings, InheritanceFollowsTheNamedAncestorAndStopsOnLoops) {
    // A, B and C form a chain in which B has no setting of its own. Identifier C is listed twice
    // with different values to pin which one wins, and L1 and L2 name each other as base.
    const std::vector<ProjectAssetItem> assets{
        assetClass("A.usda", "A", "prefab", "B", {setting("p", "a", true, "A.usda")}),
        assetClass("B.usda", "B", "prefab", "C"),
        assetClass("C.usda", "C", "prefab", "", {setting("p", "c", true, "C.usda")}),
        assetClass("C2.usda", "C", "prefab", "", {setting("p", "second", true, "C2.usda")}),
        assetClass("L1.usda", "L1", "prefab", "L2"),
        assetClass("L2.usda", "L2", "prefab", "L1"),
    };
    // Held by value, because the item that carried the descriptor is gone at the end of this
    // statement.
    ProjectAssetDescriptorInfo child = *assetClass("X.usda", "X", "prefab", "A").descriptor;
    // The child lists no "p", so the walk starts at its base A, whose "a" hides the "c" further
    // up.
    EXPECT_EQ(inheritedProjectAssetDescriptorSetting(child, "p", assets)->value, "a");
    // An own setting naming an ancestor starts there, past the direct base.
    child.settings = {setting("p", "x", false, "C.usda", "C")};
    EXPECT_EQ(inheritedProjectAssetDescriptorSetting(child, "p", assets)->value, "c");  // the first listing of C
    EXPECT_FALSE(inheritedProjectAssetDescriptorSetting(*assets[4].descriptor, "p", assets));  // a loop
    // A base identifier that no listed class carries ends the walk with nothing, the same answer
    // as for a loop.
    EXPECT_FALSE(inheritedProjectAssetDescriptorSetting(*assetClass("Y", "Y", "prefab", "Unknown").descriptor, "p",
                                                        assets));
}

// In the expected presentations the first flag is true where a class or a pending edit supplies
// the value, and false where the caller's default is shown. The second is true only where the
// value is the asset's own, and the last field names the layer supplying it.
TEST(DescriptorSettings, PresentationTable) {
    const ProjectAssetItem base = assetClass("B.usda", "B", "prefab", "", {setting("p", "base", true, "B.usda")});
    const ProjectAssetItem localChild =
        assetClass("L.usda", "L", "prefab", "B", {setting("p", "mine", true, "L.usda")});
    // Here the asset already lists its base's value as not local, with the base's layer and
    // identifier, whereas localChild lists only its own value. A reset has to reach the same
    // result from both.
    const ProjectAssetItem resolvedChild =
        assetClass("R.usda", "R", "prefab", "B", {setting("p", "base", false, "B.usda", "B")});
    const ProjectAssetItem orphan = assetClass("O.usda", "O", "prefab", "", {setting("p", "own", true, "O.usda")});
    const ProjectAssetItem plain = file("plain.usda", "USD");
    const std::vector<ProjectAssetItem> assets{base, localChild, resolvedChild, orphan, plain};
    using Intent = std::optional<ProjectAssetDescriptorSettingIntent>;
    // Three distinct states: no pending edit, an edit that clears the own value, and an edit that
    // sets empty text. Empty text is a real value, so it must not be taken for a reset.
    const Intent none;
    const Intent reset = ProjectAssetDescriptorSettingIntent{};
    const Intent setEmpty = ProjectAssetDescriptorSettingIntent{std::string()};
    struct Case {
        const char* name;
        const ProjectAssetItem& asset;
        Intent intent;
        ProjectAssetDescriptorSettingPresentation expected;
    };
    // For localChild, the reset discards "mine" from L.usda and looks up its base B, giving "base"
    // from B.usda and no longer local. The orphan has no base to fall back on, so its reset ends
    // at "dflt" with no layer. An asset without a descriptor ignores even a pending edit.
    for (const Case& row : {
             Case{"no descriptor, any intent", plain, setEmpty, {"dflt", false, false, ""}},
             Case{"no intent, own value", localChild, none, {"mine", true, true, "L.usda"}},
             Case{"no intent, nothing", base, none, {"base", true, true, "B.usda"}},
             Case{"set empty", localChild, setEmpty, {"", true, true, "L.usda"}},
             Case{"reset, inherited listing kept", resolvedChild, reset, {"base", true, false, "B.usda"}},
             Case{"reset of a local value shows the base", localChild, reset, {"base", true, false, "B.usda"}},
             Case{"reset with nothing inherited", orphan, reset, {"dflt", false, false, ""}},
         }) {
        EXPECT_EQ(projectAssetDescriptorSettingPresentation(row.asset, assets, "p", "dflt", row.intent), row.expected)
            << row.name;
    }
    // A setting that neither the asset nor an ancestor lists shows the default, just as a reset
    // with nothing inherited does.
    EXPECT_EQ(projectAssetDescriptorSettingPresentation(orphan, assets, "q", "dflt", none),
              (ProjectAssetDescriptorSettingPresentation{"dflt", false, false, ""}));
}

// Assigning a base must not close a cycle, so the proposed base's own ancestors are searched for
// the child. Leaf derives from Mid and Mid from Root.
TEST(DescriptorSettings, AssignabilityRules) {
    const ProjectAssetItem root = assetClass("Root.usda", "Root", "prefab");
    const ProjectAssetItem middle = assetClass("Mid.usda", "Mid", "prefab", "Root");
    const ProjectAssetItem leaf = assetClass("Leaf.usda", "Leaf", "prefab", "Mid");
    const ProjectAssetItem lost = assetClass("Lost.usda", "Lost", "prefab", "Gone");
    const ProjectAssetItem material = assetClass("M.usda", "M", "material");
    const ProjectAssetItem loopA = assetClass("LA.usda", "LA", "prefab", "LB");
    const ProjectAssetItem loopB = assetClass("LB.usda", "LB", "prefab", "LA");
    const std::vector<ProjectAssetItem> assets{root, middle, leaf, lost, material, loopA, loopB};
    struct Case {
        const char* name;
        const ProjectAssetItem& child;
        const ProjectAssetItem& base;
        bool allowed;
    };
    // Root onto Leaf is refused because Leaf leads through Mid back to Root. Leaf onto Root is
    // allowed: Root has no base, and skipping Mid is a real change, unlike choosing Mid again. LA
    // and LB lead only to each other, so that walk has to stop at the repeat and, not having met
    // Root, allows it. An unknown base such as "Gone" simply ends the search.
    for (const Case& row : {
             Case{"itself", root, root, false},
             Case{"without descriptor", file("f.usda", "USD"), root, false},
             Case{"another type", leaf, material, false},
             Case{"already its base", leaf, middle, false},
             Case{"onto a descendant", root, leaf, false},
             Case{"onto an unrelated class with an unknown base", root, lost, true},
             Case{"onto a grandparent", leaf, root, true},
             Case{"onto a loop that misses the child", root, loopA, true},
         }) {
        EXPECT_EQ(projectAssetCanAssignInheritance(row.child, row.base, assets), row.allowed) << row.name;
    }
}

// The expected lists are compared element by element, so the order of the properties is part of
// what is checked, not just their presence.
TEST(MaterialDescriptors, VocabularyTables) {
    const std::vector<std::string> common{"tovel:shaderModel", "tovel:baseColor", "tovel:baseColorTexture",
                                          "tovel:emissiveTexture"};
    // Appends to a copy, so the shared properties stay first and `common` is unchanged for the
    // next call.
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> keys = common;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    const auto full = with({"tovel:roughness", "tovel:metallic", "tovel:normalTexture", "tovel:roughnessTexture",
                            "tovel:metallicTexture"});
    EXPECT_EQ(materialDescriptorVisibleProperties("unlit"), common);
    // The model name is trimmed and compared without case. Toon and lit leave out the metallic
    // value and its texture; an unknown or empty name gets the full list, as "pbr" does.
    EXPECT_EQ(materialDescriptorVisibleProperties(" Toon\n"),
              with({"tovel:roughness", "tovel:normalTexture", "tovel:roughnessTexture"}));
    EXPECT_EQ(materialDescriptorVisibleProperties("lit"), materialDescriptorVisibleProperties("toon"));
    EXPECT_EQ(materialDescriptorVisibleProperties("pbr"), full);
    EXPECT_EQ(materialDescriptorVisibleProperties("glass"), full);
    EXPECT_EQ(materialDescriptorVisibleProperties(""), full);
    EXPECT_EQ(materialDescriptorViewportPropertyName("tovel:baseColor"), "baseColor");
    EXPECT_EQ(materialDescriptorDefaultValue("tovel:baseColor"), "0.15,0.55,1");
    EXPECT_EQ(materialDescriptorDefaultValue("tovel:roughness"), "0.55");
    EXPECT_EQ(materialDescriptorDefaultValue("tovel:shaderModel"), "pbr");
    // An empty default does not tell a known property from an unknown one: this texture and the
    // misspelt key below both give "". The viewport name does tell them apart, as the misspelt key
    // has none.
    EXPECT_EQ(materialDescriptorDefaultValue("tovel:normalTexture"), "");
    // Property keys, unlike shader model names, are matched with case.
    EXPECT_FALSE(materialDescriptorViewportPropertyName("tovel:basecolor"));
    EXPECT_EQ(materialDescriptorDefaultValue("tovel:basecolor"), "");
}

// A change to a material's property should reach the placed materials that inherit it. An override
// cuts off the class that makes it and everything below that class.
TEST(MaterialDescriptors, PreviewTargetsFollowInheritanceUntilAnOverride) {
    // An empty entity leaves assetPath untouched, while " " sets a blank path; the two stand for a
    // material never placed and one whose path is unusable.
    auto material = [](std::string name, std::string base, bool abstract, std::string entity,
                       std::vector<ProjectAssetDescriptorSetting> settings = {}) {
        ProjectAssetItem item = assetClass(name + ".usda", name, "material", std::move(base), std::move(settings));
        item.descriptor->abstract = abstract;
        if (!entity.empty()) item.assetPath = entity;
        return item;
    };
    // V2 is listed before V1 on purpose, to show that results do not follow the list's order. Mid
    // is abstract and overrides roughness, so V3 tests whether an override above it counts. L1 and
    // L2 form a loop that the search from M must not get caught in.
    const std::vector<ProjectAssetItem> assets{
        material("M", "", false, " /Mats/M "),
        material("V2", "M", false, "/Mats/V2", {setting("tovel:roughness", "1", true, "V2.usda")}),
        material("V1", "M", false, "/Mats/V1"),
        material("Mid", "M", true, "", {setting("tovel:roughness", "1", true, "Mid.usda")}),
        material("V3", "Mid", false, "/Mats/V3"),
        material("L1", "L2", false, "/Mats/L1"),
        material("L2", "L1", false, "/Mats/L2"),
        material("Empty", "M", false, " "),
    };
    // V2 has its own roughness and drops out. V3 has none, but Mid between it and M does, so V3
    // keeps Mid's value and is left out too. The spaces around M's path are trimmed.
    EXPECT_EQ(materialDescriptorViewportTargetPaths(assets[0], assets, "tovel:roughness"),
              (std::vector<std::string>{"/Mats/M", "/Mats/V1"}));
    // Nobody overrides the base colour, so V2 and V3 are back. Mid, being abstract, passes the
    // change on without being a target, and Empty is skipped for its blank path.
    EXPECT_EQ(materialDescriptorViewportTargetPaths(assets[0], assets, "tovel:baseColor"),
              (std::vector<std::string>{"/Mats/M", "/Mats/V1", "/Mats/V2", "/Mats/V3"}));
    EXPECT_EQ(materialDescriptorViewportTargetPaths(assets[3], assets, "tovel:baseColor"),
              (std::vector<std::string>{"/Mats/V3"}));  // an abstract class reaches only its concrete ones
    EXPECT_TRUE(materialDescriptorViewportTargetPaths(assets[7], assets, "tovel:baseColor").empty());
    EXPECT_TRUE(materialDescriptorViewportTargetPaths(file("x.png", "Image"), assets, "tovel:baseColor").empty());

    UsdAsset stageMaterial;
    stageMaterial.kind = "Material";
    stageMaterial.path = "/Stage/Mat";
    // A copy keeps the same path, so the kind alone decides between the two stage assets below.
    UsdAsset stageMesh = stageMaterial;
    stageMesh.kind = "mesh";
    // A material with its own entity path needs no stage asset. Without one, the stage asset's
    // path is used if its kind is a material, and an abstract class gets no binding even then.
    EXPECT_EQ(projectAssetMaterialBindingPath(assets[0], std::nullopt), "/Mats/M");
    ProjectAssetItem unplaced = material("U", "", false, "");
    EXPECT_EQ(projectAssetMaterialBindingPath(unplaced, stageMaterial), "/Stage/Mat");
    EXPECT_FALSE(projectAssetMaterialBindingPath(unplaced, stageMesh));
    EXPECT_FALSE(projectAssetMaterialBindingPath(assets[3], stageMaterial));  // abstract
}

// A descriptor's type takes precedence over the file's kind, so the image with a material
// descriptor counts as a material. A descriptor type outside the vocabulary gives no class type.
TEST(AssetClassLists, ClassTypeOfOneAsset) {
    ProjectAssetItem imageMaterial = assetClass("look.png", "L", "material");
    imageMaterial.kind = "Image";
    struct Case {
        ProjectAssetItem asset;
        std::optional<ProjectAssetClassType> type;
    };
    // Matching of kinds is uneven and must stay so. "Font" is enough by itself, but "font" needs a
    // font extension, itself matched without case, as in "a.TTF". "USD" must be upper case and
    // then splits by extension, .usdc to mesh and .usda to prefab, while "SCRIPT" is accepted in
    // capitals.
    for (const Case& row : {
             Case{imageMaterial, ProjectAssetClassType::material},
             Case{assetClass("odd.png", "O", "gadget"), std::nullopt},
             Case{file("a.png", "Image"), ProjectAssetClassType::texture},
             Case{file("a.wav", "Audio"), ProjectAssetClassType::sound},
             Case{file("a.bin", "Font"), ProjectAssetClassType::font},
             Case{file("a.TTF", "font"), ProjectAssetClassType::font},
             Case{file("a.bin", "font"), std::nullopt},
             Case{file("a.txt", "SCRIPT"), ProjectAssetClassType::script},
             Case{file("a.usdc", "USD"), ProjectAssetClassType::mesh},
             Case{file("a.usda", "USD"), ProjectAssetClassType::prefab},
             Case{file("a.usda", "usd"), std::nullopt},
             Case{file("a.usdz", "USDZ"), ProjectAssetClassType::prefab},
             Case{file("a.anim", "animation"), ProjectAssetClassType::animation},
             Case{file("a.mat", "Material"), ProjectAssetClassType::material},
         }) {
        EXPECT_EQ(projectAssetClassType(row.asset), row.type) << row.asset.path << " " << row.asset.kind;
    }
}

TEST(AssetClassLists, DescriptorLayersAndPendingAssets) {
    // Three of these look like descriptor layers whose descriptor is still lacking: two by their
    // folder, and models\crate.usda because Models/Crate.fbx has the same folder and stem once
    // case and separators are evened out. Rock has its descriptor, and Scenes/Main.usda is an
    // ordinary scene.
    const std::vector<ProjectAssetItem> catalog{
        file("Assets/Classes/Tree.usda", "USD"), file("./assets/VARIANTS/Red.usda", "USD"),
        file("Models/Crate.fbx", "Mesh"),        file("models\\crate.usda", "USD"),
        file("Scenes/Main.usda", "USD"),         assetClass("Classes/Rock.usda", "Rock", "prefab"),
    };
    // The paths come back as the catalogue spells them, with "./", capitals and backslash intact,
    // although matching ignores those differences.
    EXPECT_EQ(unresolvedProjectAssetDescriptorLayerPaths(catalog),
              (std::set<std::string>{"Assets/Classes/Tree.usda", "./assets/VARIANTS/Red.usda", "models\\crate.usda"}));
    // Main repeats a catalogue entry and must appear once, New is a real addition, and Blue sits
    // in a descriptor folder without a descriptor.
    const std::vector<ProjectAssetItem> pending{file("Scenes/Main.usda", "USD"), file("Scenes/New.usda", "USD"),
                                                file("Assets/Variants/Blue.usda", "USD")};
    std::vector<std::string> prefabs;
    for (const ProjectAssetItem& asset : projectAssets(ProjectAssetClassType::prefab, catalog, pending)) {
        prefabs.push_back(asset.path);
    }
    // Unresolved layers, whether from the catalogue or pending, stay out of the prefab list. The
    // rest comes in path order: Rock precedes Main, though the catalogue lists it later.
    EXPECT_EQ(prefabs, (std::vector<std::string>{"Classes/Rock.usda", "Scenes/Main.usda", "Scenes/New.usda"}));
}

// A tree is written as depths in depth-first order: a row's parent is the nearest earlier row one
// level up. Ids follow the position, so {0, 1, 0} gives r0 with child r1, then a second root r2.
std::vector<ProjectAssetInheritanceRow> rowsOfDepths(const std::vector<int>& depths) {
    std::vector<ProjectAssetInheritanceRow> rows;
    for (std::size_t at = 0; at < depths.size(); ++at) {
        rows.push_back({"r" + std::to_string(at), "r" + std::to_string(at), depths[at], std::nullopt});
    }
    return rows;
}

// Joins id and depth, as in "r1@1", so one comparison checks both order and nesting.
std::vector<std::string> ids(const std::vector<ProjectAssetInheritanceRow>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.id + "@" + std::to_string(row.depth));
    return out;
}

// A class goes under its base class if that is listed, otherwise under the file it is based on,
// otherwise it becomes a root.
TEST(InheritanceTree, RowsPlaceClassesUnderBasesAndFiles) {
    // The base identifier is unknown, yet the base asset path still finds crate.fbx, so this class
    // is nested under the file.
    ProjectAssetItem fromFile = assetClass("Classes/Crate.usda", "Crate", "mesh", "Unknown");
    fromFile.descriptor->baseAssetPath = "Models/crate.fbx";
    // This one names barrel.fbx as its source, not as its base. The class then stands in for the
    // file, which gets no row of its own.
    ProjectAssetItem sourced = assetClass("Classes/Barrel.usda", "Barrel", "mesh");
    sourced.descriptor->sourceAssetPath = "Models/barrel.fbx";
    const std::vector<ProjectAssetItem> assets{
        file("Models/crate.fbx", "Mesh"),
        file("Models/barrel.fbx", "Mesh"),
        fromFile,
        sourced,
        assetClass("Classes/big.usda", "big", "mesh", "Barrel"),
        assetClass("Classes/Big.usda", "Big", "mesh", "Barrel"),
        assetClass("Classes/apple.usda", "apple", "mesh", "Barrel"),
        assetClass("Classes/Lost.usda", "Lost", "mesh", "Nowhere"),
        assetClass("Classes/LoopA.usda", "LoopA", "mesh", "LoopB"),
        assetClass("Classes/LoopB.usda", "LoopB", "mesh", "LoopA"),
        assetClass("Classes/Mat.usda", "Mat", "material"),
    };
    const auto rows = projectAssetInheritanceRows(assets, ProjectAssetClassType::mesh);
    // Siblings sort without regard to case: apple precedes both spellings of "big", which keep
    // their listed order. Lost has no reachable base and becomes a root. The loop is cut at LoopA,
    // so each of its classes appears once, and the material is left out as another type.
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"Models/crate.fbx@0", "Classes/Crate.usda@1", "Classes/Barrel.usda@0",
                                                   "Classes/apple.usda@1", "Classes/big.usda@1", "Classes/Big.usda@1",
                                                   "Classes/Lost.usda@0", "Classes/LoopA.usda@0",
                                                   "Classes/LoopB.usda@1"}));
    EXPECT_TRUE(projectAssetInheritanceRows(assets, std::nullopt).empty());
}

TEST(InheritanceTree, CountsCollapsingBlocksAndParents) {
    // r0 has r1 and r3 as children, r1 has r2, and r4 is a second root.
    const auto rows = rowsOfDepths({0, 1, 2, 1, 0});
    // Counts take in the whole subtree, so r0 has 3 rather than its 2 direct children. Rows
    // without descendants are absent from the map instead of holding 0.
    EXPECT_EQ(projectAssetInheritanceDescendantCounts(rows), (std::map<std::string, int>{{"r0", 3}, {"r1", 1}}));
    EXPECT_EQ(projectAssetInheritanceParentRowIDs(rows), (std::set<std::string>{"r0", "r1"}));
    // Collapsing r1 hides the deeper rows after it, here r2, and stops at r3, which is back at
    // r1's depth. The collapsed row itself stays visible, and an id matching no row changes
    // nothing.
    EXPECT_EQ(ids(visibleProjectAssetInheritanceRows(rows, {"r1"})),
              (std::vector<std::string>{"r0@0", "r1@1", "r3@1", "r4@0"}));
    EXPECT_EQ(ids(visibleProjectAssetInheritanceRows(rows, {"missing"})), ids(rows));

    // A root with children opens a group of its own, while neighbouring childless roots share a
    // loose block. So r0 stands alone, r1 and r2 form a group, and r3 and r4 share the last block;
    // a block's id comes from its first row.
    const auto blocks = projectAssetInheritanceIconBlocks(rowsOfDepths({0, 0, 1, 0, 0}), {});
    // Stops the test on a wrong count, since the lines below index into the blocks.
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].id, "loose:r0");
    EXPECT_FALSE(blocks[0].groupRootID);
    EXPECT_EQ(blocks[1].id, "group:r1");
    EXPECT_EQ(blocks[1].groupRootID, "r1");
    EXPECT_EQ(ids(blocks[1].rows), (std::vector<std::string>{"r1@0", "r2@1"}));
    EXPECT_EQ(ids(blocks[2].rows), (std::vector<std::string>{"r3@0", "r4@0"}));
    EXPECT_TRUE(projectAssetInheritanceIconBlocks({}, {}).empty());

    const auto deep = rowsOfDepths({0, 1, 2, 3, 2});
    // Going back from r4 at depth 2, r3 and r2 are not shallower, so r1 at depth 1 is the parent.
    // The row just before is not enough to decide it.
    EXPECT_EQ(projectAssetInheritanceParentRowID("r4", deep), "r1");
    EXPECT_FALSE(projectAssetInheritanceParentRowID("r0", deep));
    // An unknown id gives the same empty answer as a root, so callers cannot tell the two apart
    // from the result.
    EXPECT_FALSE(projectAssetInheritanceParentRowID("nope", deep));
}

}  // namespace
}  // namespace tovel::editor
