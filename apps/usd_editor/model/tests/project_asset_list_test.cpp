// A local project's asset list from a real folder: what is left out, the
// fields of each item, and the case-insensitive order by path.

#include <gtest/gtest.h>

#include <fstream>

#include "apps/usd_editor/model/catalog/project_asset_list.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Builds a project tree in a temporary folder, asks projectAssetList for its items and checks them
// row by row against a fixed table, then asks again for a folder that does not exist.
TEST(ProjectAssetList, ItemsOrderAndConfinement) {
    TemporaryFolder folder;
    const fs::path project = folder.path() / "Garden.tovelproject";
    // Eleven files go in and five are expected back: project.json, the Cooked and Contents files
    // and those under .git, .skerry and .derived must be dropped.
    for (const char* file : {"b.lua", "A.png", "project.json", "Cooked/x.bin", ".git/HEAD", "Assets/Textures/wood.png",
                             "Scenes/Main.USDA", "Readme", ".skerry/objects/1", "Contents/c", ".derived/d"}) {
        fs::create_directories((project / file).parent_path());
        std::ofstream(project / file) << "x";
    }
    std::ofstream(folder.path() / "outside.png") << "x";
    // The link lies inside the project but its target does not, so escape.png has no row below.
    fs::create_symlink(folder.path() / "outside.png", project / "escape.png");
    struct Row {
        const char* path;
        const char* name;
        const char* folder;
        const char* kind;
    };
    // Byte order would put Readme before b.lua, because capitals sort first; its place after b.lua
    // shows that case is ignored.
    const Row expected[] = {
        {"A.png", "A.png", "", "Image"},
        {"Assets/Textures/wood.png", "wood.png", "Assets/Textures", "Image"},
        {"b.lua", "b.lua", "", "Script"},
        {"Readme", "Readme", "", "File"},
        {"Scenes/Main.USDA", "Main.USDA", "Scenes", "USD"},
    };
    const std::vector<ProjectAssetItem> items = projectAssetList(project);
    // A wrong count must end the test here, as the loop indexes expected by the size of items.
    ASSERT_EQ(items.size(), std::size(expected));
    for (std::size_t at = 0; at < items.size(); ++at) {
        EXPECT_EQ(items[at].path, expected[at].path);
        EXPECT_EQ(items[at].name, expected[at].name);
        EXPECT_EQ(items[at].folder, expected[at].folder);
        EXPECT_EQ(items[at].kind, expected[at].kind);
        EXPECT_FALSE(items[at].descriptor || items[at].assetPath || items[at].cooked);
    }
    EXPECT_TRUE(projectAssetList(folder.path() / "missing").empty());
}

}  // namespace
}  // namespace tovel::editor
