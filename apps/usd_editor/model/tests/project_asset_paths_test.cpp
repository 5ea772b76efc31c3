// Asset kinds, source assets, folders, project-relative paths and scene
// references.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/project_asset_folders.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"

namespace tovel::editor {
namespace {

// Table tests for the pure functions that sort assets by kind and rework their paths; no file is
// opened and strings alone decide the results. This helper builds the items for the kind
// predicates, the source lookup and the two sort orders, using the path as the name when none is
// given. The later tests pass plain strings to the folder and scene functions. In those, an empty
// string or nullopt means that no project-relative answer exists, so the tables pair accepted
// spellings with near misses.
ProjectAssetItem item(std::string path, std::string kind, std::string name = "") {
  ProjectAssetItem i;
  i.path = std::move(path);
  i.kind = std::move(kind);
  i.name = name.empty() ? i.path : std::move(name);
  return i;
}

TEST(ProjectAssetKinds, PredicatesTable) {
  struct Case {
    const char* path;
    const char* kind;
    bool package, model, audio, image;
  };
  // Either the extension or the kind word can decide, and case does not matter: robot.FBX is a
  // model with kind File, and beep.bin is audio with kind SOUND. Of the USD extensions usdc counts
  // as a model and usdz as a package, while usda and usd match none of the four. The dot in
  // x.dir/noext belongs to the folder and wood.png.bak ends in bak, so neither has a known
  // extension.
  const Case cases[] = {
      {"x/anything.txt", "model", false, true, false, false},
      {"x/robot.FBX", "File", false, true, false, false},
      {"x/scene.usdc", "File", false, true, false, false},
      {"x/scene.usda", "File", false, false, false, false},
      {"x/scene.usd", "File", false, false, false, false},
      {"x/pack.usdz", "File", true, false, false, false},
      {"x/pack.USDZ", "File", true, false, false, false},
      {"x/pack.bin", "usd package", true, false, false, false},
      {"x/pack.bin", "usdz", true, false, false, false},
      {"x/noext", "File", false, false, false, false},
      {"x.dir/noext", "File", false, false, false, false},
      {"a/beep.WAVE", "File", false, false, true, false},
      {"a/beep.bin", "SOUND", false, false, true, false},
      {"t/wood.webp", "File", false, false, false, true},
      {"t/wood.bin", "texture", false, false, false, true},
      {"t/wood.png.bak", "File", false, false, false, false},
  };
  for (const Case& c : cases) {
    const ProjectAssetItem i = item(c.path, c.kind);
    EXPECT_EQ(isUsdPackage(i), c.package) << c.path << " " << c.kind;
    EXPECT_EQ(isModel(i), c.model) << c.path << " " << c.kind;
    EXPECT_EQ(isAudio(i), c.audio) << c.path << " " << c.kind;
    EXPECT_EQ(isImage(i), c.image) << c.path << " " << c.kind;
  }
}

TEST(ProjectAssetKinds, KindWordOfAPath) {
  // The last dot of the last path component decides, so folder.usd/Readme and scene.usda.bak are
  // plain files. A name that is all extension still counts here: Data/.json gives Data. A final
  // dot with nothing after it gives File, as does an empty path.
  const std::pair<const char*, const char*> cases[] = {
      {"Scenes/Main.USDA", "USD"},
      {"scene.usd", "USD"},
      {"Models/Crate.usdc", "Mesh"},
      {"Models/Crate.usdz", "USDZ"},
      {"Models/ship.GLTF", "Mesh"},
      {"Textures/wood.tiff", "Image"},
      {"Sounds/beep.ogg", "Audio"},
      {"Library/look.tovelmaterial", "Material"},
      {"Library/look.mat", "Material"},
      {"Anim/walk.bvh", "Animation"},
      {"Fonts/Sans.OTF", "Font"},
      {"Scripts/move.lua", "Script"},
      {"Data/level.json", "Data"},
      {"Data/.json", "Data"},
      {"Readme", "File"},
      {"trailing.", "File"},
      {"scene.usda.bak", "File"},
      {"folder.usd/Readme", "File"},
      {"", "File"},
  };
  for (const auto& [path, kind] : cases) EXPECT_EQ(projectAssetKind(path), kind) << '"' << path << '"';
}

TEST(ProjectAssetKinds, SourceKindsAndSourceAssets) {
  // The result is optional: prefab and material classes have no source kind, which differs from
  // having an empty one.
  EXPECT_FALSE(projectAssetSourceKind(ProjectAssetClassType::prefab));
  EXPECT_FALSE(projectAssetSourceKind(ProjectAssetClassType::material));
  EXPECT_EQ(projectAssetSourceKind(ProjectAssetClassType::texture), "Image");
  EXPECT_EQ(projectAssetSourceKind(ProjectAssetClassType::sound), "Audio");
  EXPECT_EQ(projectAssetSourceKind(ProjectAssetClassType::animation), "Animation");

  // Two paths that differ in one capital: a lookup that ignored case would return the first and
  // fail the check on Models/Robot.fbx.
  const std::vector<ProjectAssetItem> items{item("Models/robot.fbx", "Mesh"), item("Models/Robot.fbx", "Mesh")};
  ProjectAssetItem cls = item("Classes/Robot.usda", "Prefab");
  EXPECT_FALSE(descriptorSourceAsset(cls, items));
  cls.descriptor = ProjectAssetDescriptorInfo{};
  EXPECT_FALSE(descriptorSourceAsset(cls, items));  // no source path
  cls.descriptor->sourceAssetPath = "Models/Robot.fbx";
  EXPECT_EQ(descriptorSourceAsset(cls, items)->path, "Models/Robot.fbx");  // exact case
  // The flag has three states. Unset and true both let the source path be looked up, while an
  // explicit false hides the source even though the path still matches an item.
  cls.descriptor->sourceAuthoredLocally = true;
  EXPECT_TRUE(descriptorSourceAsset(cls, items));
  cls.descriptor->sourceAuthoredLocally = false;
  EXPECT_FALSE(descriptorSourceAsset(cls, items));
  // Back to unset, so that the missing file is the sole reason for the next empty result.
  cls.descriptor->sourceAuthoredLocally.reset();
  cls.descriptor->sourceAssetPath = "Models/missing.fbx";
  EXPECT_FALSE(descriptorSourceAsset(cls, items));
}

TEST(ProjectAssetKinds, ListOrders) {
  std::vector<ProjectAssetItem> items{item("a", "k", "Tex10"), item("b", "k", "tex9"), item("c", "k", "TEX9")};
  // The standard order reads digit runs as numbers, so 9 comes before 10. tex9 and TEX9 compare
  // equal and stay in the order they came in.
  sortProjectAssetsByStandardName(items);
  EXPECT_EQ(items[0].name, "tex9");
  EXPECT_EQ(items[1].name, "TEX9");
  EXPECT_EQ(items[2].name, "Tex10");
  // The plain name order compares character by character, so Tex10 moves to the front because 1
  // sorts before 9. It starts from the result of the first sort, where tex9 already precedes TEX9.
  sortProjectAssetsByName(items);
  EXPECT_EQ(items[0].name, "Tex10");
  EXPECT_EQ(items[1].name, "tex9");  // case ties keep their order
  EXPECT_EQ(items[2].name, "TEX9");
}

TEST(ProjectAssetFolders, CanonicalFolder) {
  // A file at the project root has the folder "", which is a real answer and not the fallback. The
  // fallback is for paths that cannot be placed in the project: absolute ones, URLs and the empty
  // path.
  const std::pair<const char*, const char*> cases[] = {
      {"Assets/Trees/oak.usda", "Assets/Trees"}, {".\\Assets\\oak.usda", "Assets"}, {"oak.usda", ""},
      {"/abs/oak.usda", "FALLBACK"},             {"", "FALLBACK"},                 {"http://x/oak.usda", "FALLBACK"},
      {"././Assets/oak.usda", "Assets"},         {"./oak.usda", ""},
  };
  for (const auto& [path, folder] : cases) EXPECT_EQ(canonicalProjectAssetFolder(path, "FALLBACK"), folder) << path;
}

TEST(ProjectAssetFolders, ProjectRelativeStageAssetPaths) {
  struct Case {
    const char* path;
    const char* root;
    std::optional<std::string> result;
  };
  // Paths that start with a dot segment are resolved from the scene's folder, so ./tex/a.png
  // becomes Scenes/tex/a.png; other relative paths start at the project root. After that, climbing
  // above the root gives nullopt: ../../x.usda leaves Scenes and then the project. An absolute
  // path must match the root on a whole component, which is why /p/projX is not inside /p/proj. An
  // empty root or a bare slash matches nothing, and .derived is refused even inside the project.
  const Case cases[] = {
      {"/p/proj/Assets/a.usda", "/p/proj/", "Assets/a.usda"},
      {"../Assets/a.usda", "/p/proj/", "Assets/a.usda"},
      {"./tex/a.png", "/p/proj/", "Scenes/tex/a.png"},
      {"../../x.usda", "/p/proj/", std::nullopt},
      {"/p/other/a.usda", "/p/proj/", std::nullopt},
      {"/p/proj/.derived/mesh.bin", "/p/proj/", std::nullopt},
      {"/p/projX/a.usda", "/p/proj", std::nullopt},
      {"/p/proj/a.usda", "", std::nullopt},
      {"/p/proj/a.usda", "/", std::nullopt},
      {"usdprim:/World/A", "/p/proj", std::nullopt},
      {"/World/Cube", "/p/proj", std::nullopt},
      {"tovel-store://chair", "/p/proj", std::nullopt},
      {"C:/x.usda", "/p/proj", std::nullopt},
      {"Assets/C:/x.usda", "/p/proj", "Assets/C:/x.usda"},
      {"  Assets\\b.usda \n", "\\p\\proj\\", "Assets/b.usda"},
      {"Assets/./x/../b.usda", "/p/proj", "Assets/b.usda"},
      {"Assets/../../b.usda", "/p/proj", std::nullopt},
      {"", "/p/proj", std::nullopt},
      {".", "/p/proj", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(projectRelativeStageAssetPath(c.path, c.root, "Scenes/Main.usda"), c.result) << c.path;
  }
}

TEST(ProjectAssetFolders, SceneReferences) {
  // For an absolute reference the part after the last .tovelproject folder is kept, in whatever
  // case that suffix is written, so it survives a move to another machine. Parent segments are
  // refused and not folded: a/../b.usda gives "" although it would stay inside.
  const std::pair<const char*, const char*> compact[] = {
      {"Scenes/Main.usda", "Scenes/Main.usda"},
      {" ./Scenes\\Main.usda ", "Scenes/Main.usda"},
      {"/Users/me/Game.tovelproject/Scenes/Main.usda", "Scenes/Main.usda"},
      {"/Users/me/Game.TOVELPROJECT/Scenes/Main.usda", "Scenes/Main.usda"},
      {"/a.tovelproject/b.tovelproject/Main.usda", "Main.usda"},
      {"../Main.usda", ""},
      {"..", ""},
      {"a/../b.usda", ""},
      {"D:/Main.usda", ""},
      {"/abs/Main.usda", ""},
      {"", ""},
  };
  for (const auto& [reference, result] : compact) {
    EXPECT_EQ(compactPortableProjectSceneReference(reference), result) << reference;
  }
  // A usable reference wins over the open scene. The scene path is the second choice and counts
  // when it lies under the root, or when it is already relative, as in the last check with no
  // root.
  EXPECT_EQ(portableProjectSceneReference("Scenes/A.usda", "/p", "/p/Scenes/B.usda"), "Scenes/A.usda");
  EXPECT_EQ(portableProjectSceneReference("", "/p/", "/p/Scenes/B.usda"), "Scenes/B.usda");
  EXPECT_EQ(portableProjectSceneReference("../x", "/p", "/q/Scenes/B.usda"), "");
  EXPECT_EQ(portableProjectSceneReference("", "/p", "  "), "");
  EXPECT_EQ(portableProjectSceneReference("", "", "Scenes/B.usda"), "Scenes/B.usda");
}

TEST(ProjectAssetFolders, ResolvedFolder) {
  // Without an exact match the last component is compared, ignoring case. Two folders end in trees
  // here, and an ambiguous match yields nothing instead of the first one found.
  EXPECT_EQ(resolvedProjectAssetFolder("Models/Trees", {"Assets/trees", "Other/Trees"}), std::nullopt);
  EXPECT_EQ(resolvedProjectAssetFolder("Models/Trees", {"Assets/trees"}), "Assets/trees");
  // An exact path is preferred, so the second folder ending in trees no longer makes the answer
  // ambiguous.
  EXPECT_EQ(resolvedProjectAssetFolder("Models/Trees", {"Models/Trees", "Assets/trees"}), "Models/Trees");
  EXPECT_EQ(resolvedProjectAssetFolder("", {"Assets"}), std::nullopt);
  EXPECT_EQ(resolvedProjectAssetFolder("Trees", {"Rocks"}), std::nullopt);
}

}  // namespace
}  // namespace tovel::editor
