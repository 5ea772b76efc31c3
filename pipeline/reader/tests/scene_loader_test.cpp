#include "pipeline/reader/scene_loader.hpp"

#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include "project/file_identities.hpp"
#include "project/project.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tovel {
namespace {

TEST(SceneLoaderTest, LuaLiteralScanSkipsCommentsAndStopsAtAnOpenLiteral) {
    const struct {
        const char* text;
        std::set<std::string> literals;
    } cases[] = {
        {"local a = 'x' .. \"y\"", {"x", "y"}},
        {"-- 'no'\nlocal b = 'yes'", {"yes"}},
        {"--[[ 'no' ]] f('in')", {"in"}},
        {"--[[ open", {}},
        {"f('a\\'b', 'c\\nd', '')", {"a'b", "c\nd"}},
        {"f('kept') g('open", {"kept"}},
        {"x = [[ 'q' ]]", {"q"}},  // long brackets are not strings: the quote inside opens one
    };
    for (const auto& c : cases) EXPECT_EQ(scan_lua_string_literals(c.text), c.literals) << c.text;
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

TEST(SceneLoaderTest, LuaLiteralScanTakesAnyPrefixOfAnySource) {
    const std::string source = "--[[ c ]] local a = 'x\\'y' -- 'z'\nreturn { \"k\", [[ 'q' ]] }";
    for (std::size_t cut = 0; cut <= source.size(); ++cut) {
        const std::set<std::string> literals = scan_lua_string_literals(std::string_view(source).substr(0, cut));
        EXPECT_LE(literals.size(), 3u);
    }
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

TEST(SceneLoaderTest, StoreItemsThatEntitiesPointAtBecomeAssets) {
    const auto folder = std::filesystem::temp_directory_path() / ("tovel-store-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "s.usda")
        << "#usda 1.0\ndef Xform \"World\"\n{\n    def Xform \"Crate\"\n    {\n        custom bool tovel:entity = true\n"
           "        def \"TovelComponents\"\n        {\n"
           "            def \"MeshAsset\" { custom string tovel:assetPath = \"tovel-store://mesh/beveled-crate\" }\n"
           "            def \"MaterialBinding\" { custom string tovel:material = \"tovel-store://material/moon-plastic\" }\n"
           "        }\n    }\n}\n";
    const std::optional<SourceScene> scene = load_openusd_scene((folder / "s.usda").string(), nullptr);
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(scene);
    const SourceAsset* crate = scene->find_asset(make_stable_asset_id("tovel-store://mesh/beveled-crate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(crate->kind, AssetKind::mesh);
    const SourceAsset* plastic = scene->find_asset(make_stable_asset_id("tovel-store://material/moon-plastic"));
    ASSERT_NE(plastic, nullptr);
    EXPECT_EQ(plastic->kind, AssetKind::material);
    // Only active assets are exported to a runtime: an inactive one would
    // leave the entity that names it loading for ever.
    EXPECT_TRUE(crate->active);
    EXPECT_TRUE(plastic->active);
    EXPECT_EQ(scene->entity_ids().size(), 1u);
}

// The walk from one prim covers that prim and what is below it, skipping
// inactive prims and not entering a prim with payloads.
TEST(SceneLoaderTest, CollectingFromOnePrimCoversItsSubtreeOnly) {
    const auto folder = std::filesystem::temp_directory_path() / ("tovel-collect-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "s.usda")
        << "#usda 1.0\ndef Xform \"World\"\n{\n"
           "    def Xform \"A\"\n    {\n        custom bool tovel:entity = true\n"
           "        def Xform \"Child\" { custom bool tovel:entity = true }\n"
           "        def Xform \"Off\" (active = false) { custom bool tovel:entity = true }\n    }\n"
           "    def Xform \"B\"\n    {\n        custom bool tovel:entity = true\n"
           "        def Xform \"Loaded\" (payload = @missing.usda@) {\n"
           "            def Xform \"Inner\" { custom bool tovel:entity = true }\n        }\n    }\n}\n";
    const usd::UsdStageRefPtr stage = usd::UsdStage::Open((folder / "s.usda").string());
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(stage);
    const std::string scene_path = (folder / "s.usda").string();

    SourceScene subtree;
    collect_source_prims(subtree, scene_path, stage->GetPrimAtPath(usd::SdfPath("/World/A")));
    EXPECT_EQ(subtree.entity_ids().size(), 2u) << "A and Child";

    SourceScene whole;
    for (const usd::UsdPrim& root : stage->GetPseudoRoot().GetAllChildren()) collect_source_prims(whole, scene_path, root);
    EXPECT_EQ(whole.entity_ids().size(), 3u) << "A, Child and B; nothing inactive, nothing inside the payload";

    SourceScene nothing;
    collect_source_prims(nothing, scene_path, stage->GetPrimAtPath(usd::SdfPath("/World/A/Off")));
    collect_source_prims(nothing, scene_path, usd::UsdPrim());
    EXPECT_TRUE(nothing.entity_ids().empty());
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

// A project with history: the pass hands the files its active assets come
// from to the identity cache (a package member as its package); inactive
// assets and store items are not asked for.
TEST(SceneLoaderTest, ThePrewarmPassWarmsTheIdentitiesOfActiveAssetFiles) {
    const auto root = std::filesystem::temp_directory_path() / ("tovel-prewarm-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const auto package = root / "Game.tovelproject";
    const auto textures = package / "Textures";
    std::filesystem::create_directories(textures);
    for (const char* name : {"wood.png", "stone.png", "unused.png", "kit.usdz"}) std::ofstream(textures / name) << name;
    const std::string remote = "file://" + (root / "remote").string();
    ::setenv("TOVEL_SKERRY_REMOTE_URL", remote.c_str(), 1);
    create_project_package(package, "Game", {});
    ::unsetenv("TOVEL_SKERRY_REMOTE_URL");
    ASSERT_EQ(skerry_repository_containing(textures), package);
    for (const char* name : {"wood.png", "stone.png", "unused.png", "kit.usdz"}) {
        ASSERT_EQ(cached_project_file_content_hash(textures / name), std::nullopt) << name;
    }

    SourceScene scene;
    const auto add = [&](const std::string& name, AssetKind kind, std::string resolved, std::string source, bool active) {
        SourceAsset asset;
        asset.id = make_stable_asset_id(name);
        asset.kind = kind;
        asset.resolved_path = std::move(resolved);
        asset.source = std::move(source);
        asset.active = active;
        scene.upsert_asset(std::move(asset));
    };
    add("wood", AssetKind::texture, (textures / "wood.png").string(), "ignored.png", true);
    add("stone", AssetKind::texture, "", (textures / "stone.png").string(), true);
    add("unused", AssetKind::texture, (textures / "unused.png").string(), "", false);
    add("kit", AssetKind::texture, (textures / "kit.usdz").string() + "[tex/a.png]", "", true);
    add("crate", AssetKind::mesh, "tovel-store://mesh/beveled-crate", "", true);
    prewarm_scene_asset_content_hashes(scene);

    EXPECT_NE(cached_project_file_content_hash(textures / "wood.png"), std::nullopt);
    EXPECT_NE(cached_project_file_content_hash(textures / "stone.png"), std::nullopt) << "the source when nothing resolved";
    EXPECT_NE(cached_project_file_content_hash(textures / "kit.usdz"), std::nullopt) << "the package of a member";
    EXPECT_EQ(cached_project_file_content_hash(textures / "unused.png"), std::nullopt) << "inactive";
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

// A subtree read again after a change of the hierarchy leaves the scene a
// whole read gives, naming every entity it took out or put in; a subtree
// that declares an asset is left to a whole read.
TEST(SceneLoaderTest, SubtreesReadAgainAfterHierarchyChangesMatchAWholeRead) {
    const auto folder = std::filesystem::temp_directory_path() / ("tovel-subtrees-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string scene_path = (folder / "s.usda").string();
    // Plain Xforms: every one an entity (one marked as an entity would
    // hold its Xform children as parts of itself).
    std::ofstream(scene_path) << "#usda 1.0\ndef Xform \"World\"\n{\n"
                                 "    def Xform \"A\"\n    {\n        def Xform \"Child\" {}\n    }\n"
                                 "    def Xform \"B\" {}\n"
                                 "    def Xform \"TovelAssets\"\n    {\n        def \"tex\"\n        {\n"
                                 "            custom token tovel:assetType = \"texture\"\n"
                                 "            custom asset tovel:source = @t.png@\n        }\n    }\n}\n";
    const auto whole = [&] { return load_source_scene(scene_path, nullptr, SceneLoadOptions{}); };
    SourceScene kept = whole();
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    ASSERT_TRUE(stage);
    const auto id = [](const char* path) { return make_stable_entity_id(path); };

    // /World/A moved to /World/B/A (its child with it), a new prim under B.
    std::vector<std::string> before = stage_subtree_paths(scene_path, "/World/A");
    EXPECT_EQ(before, (std::vector<std::string>{"/World/A", "/World/A/Child"}));
    stage->DefinePrim(usd::SdfPath("/World/B/A"), usd::TfToken("Xform"));
    stage->DefinePrim(usd::SdfPath("/World/B/A/Child"), usd::TfToken("Xform"));
    stage->RemovePrim(usd::SdfPath("/World/A"));
    stage->DefinePrim(usd::SdfPath("/World/B/New"), usd::TfToken("Xform"));
    std::vector<StableEntityId> changed;
    SubtreeAssets assets;
    ASSERT_TRUE(
        refresh_source_subtrees(kept, scene_path, {"/World/B/A", "/World/B/New", "/World/A"}, before, changed, assets));
    std::vector<StableEntityId> expected{id("/World/A"), id("/World/A/Child"), id("/World/B/A"),
                                         id("/World/B/A/Child"), id("/World/B/New")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(changed, expected);
    EXPECT_EQ(kept.entities, whole().entities);


    std::vector<StableEntityId> ignored;
    SubtreeAssets unchanged;
    EXPECT_TRUE(refresh_source_subtrees(kept, scene_path, {"/World/TovelAssets/tex"}, {}, ignored, unchanged))
        << "an asset's prim read again as the scene holds it";
    EXPECT_TRUE(unchanged.read.empty() && unchanged.removed.empty());
    EXPECT_EQ(kept.assets, whole().assets);
    EXPECT_FALSE(refresh_source_subtrees(kept, scene_path, {"/World"}, {}, ignored, unchanged)) << "a root prim";
    invalidate_editable_stage_cache(scene_path);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

// What a cooking load of the whole scene gives once its payloads are
// forgotten: the scene a subtree read must leave.
SourceScene whole_cooking_read(const std::string& scene_path) {
    std::vector<StableAssetId> cooked;
    SceneLoadOptions cooking;
    cooking.cook_assets = true;
    cooking.cooked_payloads = &cooked;
    SourceScene scene = load_source_scene(scene_path, nullptr, cooking);
    forget_cooked_payloads(scene, cooked);
    return scene;
}

// A subtree read again that brings a mesh and its material, or takes them
// away, leaves the scene a whole cooking read gives once the payloads are
// forgotten; one whose assets only a whole read finishes (a script, whose
// dependencies are found over every asset) is left to a whole read.
TEST(SceneLoaderTest, SubtreesBringingAndTakingAssetsMatchAWholeCookingRead) {
    const auto folder = std::filesystem::temp_directory_path() / ("tovel-subtree-assets-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string scene_path = (folder / "s.usda").string();
    std::ofstream(folder / "prop.usda") << R"(#usda 1.0
(
    defaultPrim = "Prop"
)
def Xform "Prop"
{
    def Mesh "Body" (
        prepend apiSchemas = ["MaterialBindingAPI"]
    )
    {
        int[] faceVertexCounts = [3]
        int[] faceVertexIndices = [0, 1, 2]
        point3f[] points = [(0, 0, 0), (1, 0, 0), (0, 1, 0)]
        rel material:binding = </Prop/Paint>
    }
    def Material "Paint"
    {
        token outputs:surface.connect = </Prop/Paint/Surface.outputs:surface>
        def Shader "Surface"
        {
            uniform token info:id = "UsdPreviewSurface"
            color3f inputs:diffuseColor = (0.8, 0.2, 0.1)
            token outputs:surface
        }
    }
}
)";
    std::ofstream(folder / "logic.usda") << "#usda 1.0\n(\n    defaultPrim = \"Logic\"\n)\n"
                                            "def \"Logic\"\n{\n    custom token tovel:assetType = \"script\"\n"
                                            "    custom asset tovel:source = @logic.lua@\n}\n";
    std::ofstream(folder / "logic.lua") << "return {}\n";
    std::ofstream(scene_path) << "#usda 1.0\ndef Xform \"World\"\n{\n    def Xform \"A\" {}\n}\n";
    const auto whole = [&] { return whole_cooking_read(scene_path); };
    SourceScene kept = whole();
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    ASSERT_TRUE(stage);
    const auto refreshed = [&](const std::vector<std::string>& before, SubtreeAssets& assets) {
        std::vector<StableEntityId> changed;
        if (!refresh_source_subtrees(kept, scene_path, {"/World/A/Prop"}, before, changed, assets)) return false;
        forget_cooked_payloads(kept, assets.cooked, assets.read);
        return true;
    };

    const usd::UsdPrim prop = stage->DefinePrim(usd::SdfPath("/World/A/Prop"), usd::TfToken());
    ASSERT_TRUE(prop.GetReferences().AddReference((folder / "prop.usda").string()));
    SubtreeAssets brought;
    ASSERT_TRUE(refreshed({}, brought));
    const SourceScene added = whole();
    EXPECT_EQ(kept.entities, added.entities);
    EXPECT_EQ(kept.assets, added.assets);
    const std::vector<StableAssetId> read{make_stable_asset_id("/World/A/Prop/Body"),
                                          make_stable_asset_id("/World/A/Prop/Paint")};
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [&](StableAssetId id) {
        return std::find(brought.read.begin(), brought.read.end(), id) != brought.read.end();
    })) << "the mesh and its material";
    EXPECT_FALSE(brought.cooked.empty()) << "the mesh is cooked as a whole cook cooks it";

    const std::vector<std::string> held = stage_subtree_paths(scene_path, "/World/A/Prop");
    stage->RemovePrim(usd::SdfPath("/World/A/Prop"));
    SubtreeAssets taken;
    ASSERT_TRUE(refreshed(held, taken));
    const SourceScene removed = whole();
    EXPECT_EQ(kept.entities, removed.entities);
    EXPECT_EQ(kept.assets, removed.assets);
    std::vector<StableAssetId> gone = taken.removed;
    std::sort(gone.begin(), gone.end());
    std::vector<StableAssetId> expected = read;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(gone, expected);

    const usd::UsdPrim logic = stage->DefinePrim(usd::SdfPath("/World/A/Prop"), usd::TfToken());
    ASSERT_TRUE(logic.GetReferences().AddReference((folder / "logic.usda").string()));
    SubtreeAssets script;
    EXPECT_FALSE(refreshed({}, script)) << "a script";
    invalidate_editable_stage_cache(scene_path);
    std::filesystem::remove_all(folder);
}

// An asset of the project's catalog placed in the scene (a prim among the
// scene's assets names the catalog's file) and taken away again: the
// subtree read keeps the asset, as the catalog lists it, and leaves the
// scene a whole cooking read gives.
TEST(SceneLoaderTest, ACatalogAssetWhosePrimGoesStaysAsTheCatalogListsIt) {
    const auto root = std::filesystem::temp_directory_path() / ("tovel-catalog-asset-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const auto project = root / "Garden.tovelproject";
    std::filesystem::create_directories(root);
    std::filesystem::copy(TOVEL_GARDEN_SAMPLE, project, std::filesystem::copy_options::recursive);
    // The catalog lists what the project's Assets folder holds. The scene
    // keeps no mesh of its own, whose recipe would follow the scene's text.
    std::filesystem::create_directories(project / "Assets");
    std::filesystem::copy_file(project / "Textures/checker.png", project / "Assets/Tile.png");
    const std::string scene_path = (project / "Scenes/Main.usda").string();
    std::ofstream(scene_path, std::ios::trunc) << R"(#usda 1.0
(
    defaultPrim = "World"
)

def Xform "World"
{
    def Xform "Box"
    {
    }

    def Xform "TovelAssets"
    {
        def "Tile"
        {
            custom token tovel:assetType = "texture"
            custom asset tovel:source = @../Assets/Tile.png@
        }
    }
}
)";
    const auto whole = [&] { return whole_cooking_read(scene_path); };
    SourceScene kept = whole();
    const std::string placed = "/World/TovelAssets/Tile";
    const StableAssetId id = make_stable_asset_id(placed);
    ASSERT_NE(kept.find_asset(id), nullptr);
    const usd::UsdStageRefPtr stage = editable_stage_for_scene(scene_path);
    ASSERT_TRUE(stage);
    const std::vector<std::string> before = stage_subtree_paths(scene_path, placed);
    ASSERT_TRUE(stage->RemovePrim(usd::SdfPath(placed)));

    std::vector<StableEntityId> changed;
    SubtreeAssets assets;
    ASSERT_TRUE(refresh_source_subtrees(kept, scene_path, {placed}, before, changed, assets)) << "left to a whole read";
    forget_cooked_payloads(kept, assets.cooked, assets.read);
    const SourceScene after = whole();
    EXPECT_EQ(kept.entities, after.entities);
    ASSERT_EQ(kept.asset_ids(), after.asset_ids());
    for (const StableAssetId each : after.asset_ids()) {
        EXPECT_EQ(*kept.find_asset(each), *after.find_asset(each)) << after.find_asset(each)->path;
    }
    EXPECT_TRUE(assets.removed.empty()) << "the catalog keeps the asset";
    EXPECT_NE(std::find(assets.read.begin(), assets.read.end(), id), assets.read.end()) << "sent as the catalog lists it";
    invalidate_editable_stage_cache(scene_path);
    std::filesystem::remove_all(root);
}

// The scene a whole cook read is the one the edits after it patch: with the
// cook's payloads forgotten it must be the scene a read without cooking
// gives, asset by asset (a payload kept would be compressed again for every
// patch naming its asset, and the facts a patch carries would differ).
TEST(SceneLoaderTest, ACookedSceneWithItsPayloadsForgottenIsTheSceneAReadWithoutCookingGives) {
    const auto root = std::filesystem::temp_directory_path() / ("tovel-forget-cooked-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    const auto project = root / "Garden.tovelproject";
    std::filesystem::create_directories(root);
    std::filesystem::copy(TOVEL_GARDEN_SAMPLE, project, std::filesystem::copy_options::recursive);
    const std::string scene_path = (project / "Scenes/Main.usda").string();
    // A Store item beside Garden's own mesh and texture, in World (the
    // layer's last prim): its mesh comes with its payload whatever the read,
    // and keeps it.
    std::string text;
    {
        std::ifstream in(scene_path);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text.insert(text.rfind('}'),
                "    def Xform \"StoreCrate\"\n    {\n        custom bool tovel:entity = true\n"
                "        def \"TovelComponents\"\n        {\n"
                "            def \"MeshAsset\" { custom string tovel:assetPath = \"tovel-store://mesh/beveled-crate\" }\n"
                "        }\n    }\n");
    std::ofstream(scene_path, std::ios::trunc) << text;

    // Held as the server holds the stage of a scene it edits, the whole
    // time: a mesh the scene defines is named by what the held stage shows.
    ASSERT_TRUE(editable_stage_for_scene(scene_path));
    std::vector<StableAssetId> cooked;
    SceneLoadOptions cooking;
    cooking.cook_assets = true;
    cooking.cooked_payloads = &cooked;
    SourceScene kept = load_source_scene(scene_path, nullptr, cooking);
    const SourceScene plain = load_source_scene(scene_path, nullptr, SceneLoadOptions{});
    const auto kind_of = [&](StableAssetId id) { return kept.find_asset(id)->kind; };
    EXPECT_EQ(std::count_if(cooked.begin(), cooked.end(), [&](StableAssetId id) { return kind_of(id) == AssetKind::mesh; }),
              1) << "Garden's ground";
    EXPECT_EQ(std::count_if(cooked.begin(), cooked.end(),
                            [&](StableAssetId id) { return kind_of(id) == AssetKind::texture; }),
              1) << "Garden's checker";
    EXPECT_NE(kept.assets, plain.assets) << "the cook gave the fixture nothing to forget";

    forget_cooked_payloads(kept, cooked);
    EXPECT_EQ(kept.entities, plain.entities);
    ASSERT_EQ(kept.asset_ids(), plain.asset_ids());
    for (const StableAssetId id : plain.asset_ids()) {
        EXPECT_EQ(*kept.find_asset(id), *plain.find_asset(id)) << plain.find_asset(id)->path;
    }
    const SourceAsset* crate = kept.find_asset(make_stable_asset_id("tovel-store://mesh/beveled-crate"));
    ASSERT_NE(crate, nullptr);
    EXPECT_FALSE(crate->payload.empty());
    invalidate_editable_stage_cache(scene_path);
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace tovel
