/*
 * Checks how a project's root folder is found and which of its files become catalog records. Each
 * test builds its own scratch tree through a SceneFolder, runs the catalog on it and compares the
 * result with values written out by hand. The listing tests pass the project folder itself, and
 * two of them write no project.json at all. Records are compared by position, which makes the
 * order of the listing part of what is checked.
 */
#include "pipeline/catalog/project_asset_catalog.hpp"

#include "pipeline/stage_cache/tests/scene_folder.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::SceneFolder;

TEST(FindProjectFilesRoot, NearestFolderWithAProjectFile) {
    SceneFolder folder;
    folder.write("proj/project.json", "{}");
    folder.write("proj/Scenes/Level/a.usda", "#usda 1.0\n");
    // A folder named project.json does not count as a project file, so the search from dir/x.usda
    // ends with nothing.
    std::filesystem::create_directories(folder.root() / "dir/project.json");
    folder.write("dir/x.usda", "#usda 1.0\n");
    EXPECT_EQ(find_project_files_root(folder.path("proj/Scenes/Level/a.usda")), folder.root() / "proj");
    // A folder works as the starting point as well as a file.
    EXPECT_EQ(find_project_files_root(folder.path("proj/Scenes")), folder.root() / "proj");
    EXPECT_EQ(find_project_files_root(folder.path("dir/x.usda")), std::nullopt);
}

TEST(ProjectAssetCatalog, ListsAssetFilesByKindWithOneRecordPerId) {
    SceneFolder folder;
    const std::string root = folder.path("proj");
    // Left out of the result are dot files, files in dot folders, the .txt, .json and
    // .tovelmaterial files, a script under Assets and an image under Scripts. Rock.fbx and
    // props/Rock.png would both be /World/TovelAssets/Rock, and the mesh is the one that stays.
    for (const char* file : {"Assets/Rock.fbx", "Assets/props/Rock.png", "Assets/.cache/x.png", "Assets/.hidden.png",
                             "Assets/.dir/y.png", "Assets/Chair.asset.usda", "Assets/Chair.usda", "Assets/Main.lua",
                             "Assets/Tree.PNG", "Assets/Ship.FBX", "Assets/My Crate.fbx", "Assets/notes.txt",
                             "Assets/Look.tovelmaterial", "Assets/level.json", "Assets/Fonts/Sans.ttf", "Assets/Hit.wav", "Assets/Walk.bvh", "Assets/Metal.mat",
                             "Scripts/Main.lua", "Scripts/2d-move.lua", "Scripts/icon.png"}) {
        folder.write(std::string("proj/") + file, "x");
    }
    struct Row {
        std::string asset_path;
        std::string name;
        AssetKind kind;
        std::string relative_path;
    };
    // Sorted by asset path in byte order, so capitals come before the lower-case scripts_ entries
    // and scripts_Main before scripts__2d_move. Spaces and hyphens become underscores, and a
    // leading digit gets one in front: 2d-move turns into _2d_move.
    const std::vector<Row> expected{
        {"/World/TovelAssets/Chair", "Chair", AssetKind::mesh, "Assets/Chair.usda"},
        {"/World/TovelAssets/Hit", "Hit", AssetKind::sound, "Assets/Hit.wav"},
        {"/World/TovelAssets/Metal", "Metal", AssetKind::material, "Assets/Metal.mat"},
        {"/World/TovelAssets/My_Crate", "My_Crate", AssetKind::mesh, "Assets/My Crate.fbx"},
        {"/World/TovelAssets/Rock", "Rock", AssetKind::mesh, "Assets/Rock.fbx"},
        {"/World/TovelAssets/Sans", "Sans", AssetKind::font, "Assets/Fonts/Sans.ttf"},
        {"/World/TovelAssets/Ship", "Ship", AssetKind::mesh, "Assets/Ship.FBX"},
        {"/World/TovelAssets/Tree", "Tree", AssetKind::texture, "Assets/Tree.PNG"},
        {"/World/TovelAssets/Walk", "Walk", AssetKind::animation, "Assets/Walk.bvh"},
        {"/World/TovelAssets/scripts_Main", "scripts.Main", AssetKind::script, "Scripts/Main.lua"},
        {"/World/TovelAssets/scripts__2d_move", "scripts._2d_move", AssetKind::script, "Scripts/2d-move.lua"},
    };
    const std::vector<ProjectAssetRecord> records = list_project_asset_catalog(root);
    // Stops here on a wrong count, since the loop indexes records by the positions of expected.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records[i].asset_path, expected[i].asset_path);
        EXPECT_EQ(records[i].name, expected[i].name);
        EXPECT_EQ(records[i].kind, expected[i].kind) << expected[i].asset_path;
        EXPECT_EQ(records[i].relative_path, expected[i].relative_path);
        EXPECT_EQ(records[i].file_path, root + "/" + expected[i].relative_path);
        EXPECT_EQ(records[i].id, make_stable_asset_id(expected[i].asset_path));
    }
}

TEST(ProjectAssetCatalog, FilesThatALinkTakesOutOfTheProjectAreNotListed) {
    SceneFolder folder;
    folder.write("outside/secret.png", "x");
    folder.write("proj/Assets/inside.png", "x");
    // This link resolves to a file outside proj and is dropped; alias.png below resolves inside
    // and is listed under its own name.
    std::filesystem::create_symlink(folder.path("outside/secret.png"), folder.path("proj/Assets/secret.png"));
    std::filesystem::create_symlink(folder.path("proj/Assets/inside.png"), folder.path("proj/Assets/alias.png"));
    std::vector<std::string> listed;
    for (const ProjectAssetRecord& record : list_project_asset_catalog(folder.path("proj"))) listed.push_back(record.relative_path);
    EXPECT_EQ(listed, (std::vector<std::string>{"Assets/alias.png", "Assets/inside.png"}));
}

TEST(ProjectAssetCatalog, AProjectWithoutAssetFoldersIsEmpty) {
    SceneFolder folder;
    folder.write("proj/project.json", "{}");
    EXPECT_TRUE(list_project_asset_catalog(folder.path("proj")).empty());
}

}  // namespace
}  // namespace tovel
