// The picker's pure rules: pointer symbols, the kind rules for scene assets,
// Store items and project files, path normalisation, the candidate order
// and the links from scene assets to their project file or Store item.

#include <gtest/gtest.h>

#include "apps/usd_editor/inspector/asset_picker_rules.hpp"

namespace tovel::editor {
namespace {

// Calls the picker's free functions directly, with no window, model or server. Three small
// builders, file, materialClass and sceneAsset, make the inputs. The first four tests run tables
// of literal cases and stream the input into the message, since one shared expectation could not
// tell which row broke. The last test joins the pieces: a stage list and a document snapshot are
// filtered by a pointer kind, and the resulting candidates object then answers which project file
// or Store item a scene asset stands for.
TEST(AssetPickerRules, PointerIcons) {
    struct Case {
        const char* kind;
        bool store;
        const char* icon;
    };
    // Case is ignored in the kind. The Store flag gives materials and meshes a filled symbol,
    // while sound and image kinds keep theirs; a kind without a symbol of its own, such as script
    // or the empty one, falls back to doc, or to bag.fill for script from the Store.
    const Case cases[] = {
        {"Material", false, "paintbrush"}, {"material", true, "paintbrush.fill"}, {"Audio", false, "waveform"},
        {"sound", true, "waveform"},       {"MESH", false, "shippingbox"},        {"mesh", true, "shippingbox.fill"},
        {"font", false, "textformat"},     {"iMaGe", false, "photo"},             {"Texture", true, "photo"},
        {"script", false, "doc"},          {"script", true, "bag.fill"},          {"", false, "doc"},
    };
    for (const Case& each : cases) EXPECT_EQ(assetPointerIcon(each.kind, each.store), each.icon) << each.kind;
}

TEST(AssetPickerRules, PathNormalisation) {
    struct Case {
        const char* path;
        const char* normalized;
    };
    // Backslashes become slashes, and the path is cut at its last "Assets/", so a folder of that
    // name higher up does not count. Lower-case "assets" is no such mark, and that row loses just
    // its leading slash. The mixed prefixes pin an order: "../././x.png" loses "../" and then one
    // "./", leaving "./x.png", whereas "./../wood.png" loses the "./" alone.
    const Case cases[] = {
        {"C:\\Proj\\Assets\\Tex\\wood.png", "Assets/Tex/wood.png"},
        {"../../Assets/wood.png", "Assets/wood.png"},
        {"./Textures/wood.png", "Textures/wood.png"},
        {"/Users/me/Assets/old/Assets/b.png", "Assets/b.png"},
        {"/wood.png", "wood.png"},
        {"./../wood.png", "../wood.png"},
        {"../././x.png", "./x.png"},
        {"/Users/me/assets/x.png", "Users/me/assets/x.png"},
        {"", ""},
    };
    for (const Case& each : cases) EXPECT_EQ(normalizedPickerAssetPath(each.path), each.normalized) << each.path;
}

TEST(AssetPickerRules, SceneAndStoreKinds) {
    struct Case {
        const char* entry;
        const char* pointer;
        bool matches;
    };
    // Image and texture stand for each other in both directions, as do sound and audio. A kind
    // without such a partner matches by its own name, and an empty entry does not match.
    const Case cases[] = {
        {"Image", "texture", true}, {"Texture", "image", true}, {"sound", "audio", true}, {"Audio", "sound", true},
        {"MESH", "mesh", true},     {"script", "script", true}, {"image", "sound", false}, {"mesh", "material", false},
        {"", "mesh", false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(assetKindMatchesPointerKind(each.entry, each.pointer), each.matches) << each.entry << "/" << each.pointer;
    }
}

ProjectAssetItem file(std::string path, std::string kind) {
    ProjectAssetItem item;
    item.path = path;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path becomes the
    // name.
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = std::move(kind);
    return item;
}

ProjectAssetItem materialClass(bool abstract, std::string assetPath, std::string type = "material") {
    // Path and kind stay those of an ordinary USD file, so the descriptor and the asset path alone
    // decide the result.
    ProjectAssetItem item = file("Assets/Materials/M.usda", "USD");
    ProjectAssetDescriptorInfo descriptor;
    descriptor.assetType = std::move(type);
    descriptor.abstract = abstract;
    item.descriptor = descriptor;
    item.assetPath = std::move(assetPath);
    return item;
}

TEST(AssetPickerRules, ProjectFileKinds) {
    struct Case {
        ProjectAssetItem asset;
        const char* pointer;
        bool matches;
    };
    // A material needs a descriptor typed exactly "material", not abstract, and a non-empty asset
    // path; the pointer's own case does not matter. The mesh rows show the file's kind compared
    // exactly, "Mesh" but not "mesh". A font passes by its extension in either case or by its
    // kind, so "A.OTF" with no kind still counts.
    const Case cases[] = {
        {materialClass(false, "/Classes/M"), "material", true},
        {materialClass(false, "/Classes/M"), "Material", true},
        {materialClass(true, "/Classes/M"), "material", false},
        {materialClass(false, ""), "material", false},
        {materialClass(false, "/Classes/M", "Material"), "material", false},
        {file("Assets/M.usda", "USD"), "material", false},
        {file("Models/rock.glb", "Mesh"), "mesh", true},
        {file("Models/rock.glb", "mesh"), "mesh", false},
        {file("Audio/hit.wav", "Sound"), "audio", true},
        {file("Fonts/A.OTF", ""), "font", true},
        {file("Fonts/A.bin", "Font"), "font", true},
        {file("Textures/a.png", "Image"), "texture", true},
        {file("Textures/a.bin", "texture"), "image", true},
        {file("Scripts/a.js", "Script"), "script", false},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(projectAssetMatchesPointerKind(each.asset, each.pointer), each.matches)
            << each.asset.path << " kind " << each.asset.kind << " for " << each.pointer;
    }
}

UsdAsset sceneAsset(std::string name, std::string kind, std::string path, std::string source = "",
                    std::string storeURI = "") {
    UsdAsset asset;
    asset.name = std::move(name);
    asset.kind = std::move(kind);
    asset.path = std::move(path);
    asset.source = std::move(source);
    asset.storeURI = std::move(storeURI);
    return asset;
}

TEST(AssetPickerRules, CandidatesAreSortedStablyAndLinkedBySourceAndStoreURI) {
    // Deliberately out of order, with two assets named "A": they must come out ahead of "b" and
    // keep their order here, A1 before A2. The rock is there to be filtered out.
    const std::vector<UsdAsset> stage{
        sceneAsset("b", "Image", "/World/TovelAssets/b", "../Assets/Tex/b.png"),
        sceneAsset("A", "texture", "/World/TovelAssets/A1", "", "tovel-store://wood"),
        sceneAsset("A", "image", "/World/TovelAssets/A2", "", "other://wood"),
        sceneAsset("rock", "mesh", "/World/TovelAssets/rock"),
    };
    EditorClientDocumentSnapshot snapshot;
    snapshot.projectAssets = {file("Assets/Tex/b.png", "Image"), file("Assets/Tex/a.png", "Image"),
                              file("Models/rock.glb", "Mesh")};
    snapshot.sortedStoreItems = {StoreCatalogItem{"tovel-store://wood", "Wood", "image", "", std::nullopt, 0},
                                 StoreCatalogItem{"other://wood", "Other", "image", "", std::nullopt, 0},
                                 StoreCatalogItem{"tovel-store://crate", "Crate", "mesh", "", std::nullopt, 0}};
    const ProjectPickerCandidates candidates = projectPickerCandidates(stage, snapshot, "texture");
    // Asserted before indexing, because reading past the end of a vector is undefined.
    ASSERT_EQ(candidates.scene.size(), 3u);
    EXPECT_EQ(candidates.scene[0]->path, "/World/TovelAssets/A1");
    EXPECT_EQ(candidates.scene[1]->path, "/World/TovelAssets/A2");
    EXPECT_EQ(candidates.scene[2]->path, "/World/TovelAssets/b");
    ASSERT_EQ(candidates.project.size(), 2u);
    EXPECT_EQ(candidates.project[0]->path, "Assets/Tex/a.png");

    ASSERT_NE(candidates.linkedProjectAsset(stage[0]), nullptr);
    // The asset's source is "../Assets/Tex/b.png" and the file's path "Assets/Tex/b.png"; they
    // meet once the source is normalised.
    EXPECT_EQ(candidates.linkedProjectAsset(stage[0])->path, "Assets/Tex/b.png");
    ASSERT_NE(candidates.linkedStoreItem(stage[1]), nullptr);
    EXPECT_EQ(candidates.linkedStoreItem(stage[1])->name, "Wood");
    // A URI outside the Store's scheme is never linked.
    EXPECT_EQ(candidates.linkedStoreItem(stage[2]), nullptr);
    // A file that does not fill the pointer is not linked.
    EXPECT_EQ(projectPickerCandidates(stage, snapshot, "mesh").linkedProjectAsset(stage[0]), nullptr);

    // Store candidates keep the snapshot's order: "Wood" stays ahead of "Other", which sorting by
    // name would reverse.
    const auto store = storePickerCandidates(snapshot, "texture");
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store[0]->name, "Wood");
    EXPECT_EQ(emptyProjectPickerText("font"), "No font assets in this project");
    EXPECT_EQ(emptyStorePickerText("font"), "No Store font previews");
    // With an empty scene path, the value picked is the asset's source.
    EXPECT_EQ(scenePickValue(sceneAsset("x", "image", "", "Textures/x.png")), "Textures/x.png");
}

}  // namespace
}  // namespace tovel::editor
