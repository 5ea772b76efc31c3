/*
 * Checks the catalog that merges plain asset files with asset classes. A plain file gets an entry
 * under its own name; a class that authors a source in its own layer takes over that file's entry,
 * and other classes get a path under Classes built from their file and prim. The second test
 * builds one project with all of these cases, checks the full list of paths first, then looks into
 * single records and last counts what the runtime would get.
 */
#include "pipeline/catalog/composed_project_asset_catalog.hpp"

#include "pipeline/catalog/tests/asset_class_fixture.hpp"
#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::asset_class_layer;
using test::AssetClassText;
using test::SceneFolder;

TEST(ComposedProjectAssetCatalog, PlainFilesOnlyWithoutClasses) {
    SceneFolder folder;
    folder.write("proj/Assets/b.png", "x");
    folder.write("proj/Assets/a.wav", "x");
    const ComposedProjectAssetCatalog catalog = list_composed_project_asset_catalog(folder.path("proj"));
    // The files are written b first, but the records come back sorted by asset path, with the
    // extensions dropped.
    ASSERT_EQ(catalog.records.size(), 2u);
    EXPECT_EQ(catalog.records[0].asset_path, "/World/TovelAssets/a");
    EXPECT_EQ(catalog.records[1].asset_path, "/World/TovelAssets/b");
    for (const ComposedProjectAssetRecord& record : catalog.records) {
        EXPECT_TRUE(record.runtime_eligible);
        EXPECT_FALSE(record.is_asset_class);
        EXPECT_TRUE(record.descriptor_path.empty());
    }
    EXPECT_EQ(catalog.runtime_assets().size(), 2u);
}

// Two source files and six class layers give six entries: no plain entry for Chair.fbx or
// Table.fbx remains beside the classes that took them over.
TEST(ComposedProjectAssetCatalog, ClassesTakeOverTheirOwnSourcesOrGetAClassPath) {
    SceneFolder folder;
    folder.write("proj/Assets/Chair.fbx", "x");
    folder.write("proj/Assets/Table.fbx", "x");
    const auto write_class = [&](const std::string& relative, const AssetClassText& text) {
        folder.write("proj/" + relative, asset_class_layer(text));
    };
    write_class("Assets/Chair.usda", {.source = "Chair.fbx", .extra = "    bool tovel:import:doubleSided = 1\n"});
    // The abstract base authors Table.fbx itself and takes its entry over;
    // the table class inherits its source, so it gets an entry of its own.
    write_class("Assets/TableBase.usda", {.prim = "TableBase", .source = "Table.fbx", .abstract = true});
    // (tovel:abstract composes too, so the concrete class says so.)
    write_class("Assets/Props/3D Table.usda", {.prim = "Table", .references = "@../TableBase.usda@",
                                               .extra = "    bool tovel:abstract = 0\n"});
    // A second class with Chair.fbx as its own source. Both take the path of that file, so
    // /World/TovelAssets/Chair appears twice in the list.
    write_class("Assets/Stool.USDA", {.prim = "Stool", .source = "Chair.fbx",
                                      .extra = "    bool tovel:import:doubleSided = 0\n"});
    // An empty asset type is not written to the layer at all. The class is still listed, but it is
    // not eligible for the runtime.
    write_class("Assets/Broken.usda", {.prim = "Broken", .asset_type = ""});
    // Extension removal is case-sensitive: ".USDA" stays in the name.
    write_class("Assets/Lamp.USDA", {.prim = "Lamp", .asset_type = "prefab"});

    const ComposedProjectAssetCatalog catalog = list_composed_project_asset_catalog(folder.path("proj"));
    std::vector<std::string> paths;
    for (const ComposedProjectAssetRecord& record : catalog.records) paths.push_back(record.asset_path);
    // A class path is the layer's path without ".usda", made into valid names, plus the prim name:
    // "Assets/Props/3D Table.usda" with prim Table gives Assets/Props/_3D_Table/Table. The leading
    // digit gets an underscore in front and the space becomes one.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/World/TovelAssets/Chair",
                         "/World/TovelAssets/Chair",
                         "/World/TovelAssets/Classes/Assets/Broken/Broken",
                         "/World/TovelAssets/Classes/Assets/Lamp_USDA/Lamp",
                         "/World/TovelAssets/Classes/Assets/Props/_3D_Table/Table",
                         "/World/TovelAssets/Table",
                     }));

    // Searched by layer, because the Stool class has the same asset path and a lookup by that path
    // couldn't tell the two apart.
    const ComposedProjectAssetRecord* chair = nullptr;
    for (const ComposedProjectAssetRecord& record : catalog.records) {
        if (record.descriptor_path == "Assets/Chair.usda") chair = &record;
    }
    ASSERT_NE(chair, nullptr);
    EXPECT_EQ(chair->id, make_stable_asset_id("/World/TovelAssets/Chair"));
    EXPECT_EQ(chair->relative_path, "Assets/Chair.fbx");
    EXPECT_EQ(chair->kind, AssetKind::mesh);
    EXPECT_TRUE(chair->double_sided);
    EXPECT_TRUE(chair->runtime_eligible);
    EXPECT_EQ(chair->cook_recipe_key,
              "asset-class-cook-v1|type:mesh|source:Chair.fbx|tovel:import:doubleSided:bool=true");
    // The prefix ends with a bar and further parts are divided by bars, so the table class, with
    // one base and itself, has two in total.
    EXPECT_TRUE(chair->composition_identity.starts_with("asset-class-composition-v1|"));
    EXPECT_EQ(chair->composition_identity.find("missing"), std::string::npos);

    const ComposedProjectAssetRecord* table = catalog.find_by_asset_path("/World/TovelAssets/Classes/Assets/Props/_3D_Table/Table");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->lineage.size(), 1u);
    // The source keeps the text written in the base, although the inheriting class lies in
    // Assets/Props, one folder further down.
    EXPECT_EQ(table->source_asset_path, "Table.fbx");
    EXPECT_TRUE(table->runtime_eligible);
    // Lineage first, then the class itself, each with its file's content key.
    EXPECT_EQ(std::count(table->composition_identity.begin(), table->composition_identity.end(), '|'), 2);

    const ComposedProjectAssetRecord* base = catalog.find_by_asset_path("/World/TovelAssets/Table");
    EXPECT_TRUE(base->is_asset_class);
    EXPECT_TRUE(base->abstract);
    // An abstract class takes over the entry of its source file all the same, so Table.fbx has no
    // entry that the runtime can use directly.
    EXPECT_FALSE(base->runtime_eligible);
    EXPECT_FALSE(catalog.find_by_asset_path("/World/TovelAssets/Classes/Assets/Broken/Broken")->runtime_eligible);
    EXPECT_EQ(catalog.find_by_asset_path("/World/TovelAssets/Nothing"), nullptr);
    // Adds one for each eligible record, so a sum equal to the size means that the list holds no
    // others. Of the six entries, Broken and the abstract base are left out.
    std::size_t runtime = 0;
    for (const ComposedProjectAssetRecord& record : catalog.runtime_assets()) runtime += record.runtime_eligible;
    EXPECT_EQ(runtime, catalog.runtime_assets().size());
    EXPECT_EQ(runtime, 4u);  // Chair, Stool, Lamp, the table class
}

}  // namespace
}  // namespace tovel
