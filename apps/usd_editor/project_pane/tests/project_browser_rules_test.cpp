// The project pane's fixed rules, each as a table of the cases that matter:
// column counts around their edges, moves at the grid's edges, icon moves
// across family blocks, family bands, the Store's categories, symbols and
// tints, shader model titles, titles and the search comparison.

#include <cmath>

#include <gtest/gtest.h>

#include "apps/usd_editor/project_pane/project_browser_rules.hpp"

namespace tovel::editor {
namespace {

using Direction = AssetBrowserNavigationDirection;

TEST(ProjectGridColumns, FollowThePaneAndTheClampedSidebar) {
    struct Case {
        double pane;
        double sidebar;
        int columns;
    };
    const Case cases[] = {
        {0, 172, 1},      // not measured yet
        {529, 172, 3},    // (529 - 197 + 10) / 114 = 3.0
        {528, 172, 2},    // one point less
        {100, 172, 1},    // narrower than the sidebar
        {800, 400, 4},    // a sidebar of 400 counts as 280: (800 - 305 + 10) / 114
        {800, 50, 5},     // a sidebar of 50 counts as 132: (800 - 157 + 10) / 114
    };
    for (const Case& c : cases) {
        EXPECT_EQ(projectAssetGridColumnCount(c.pane, c.sidebar), c.columns) << c.pane << " " << c.sidebar;
    }
    EXPECT_EQ(clampedProjectSidebarWidth(400), 280);
    EXPECT_EQ(clampedProjectSidebarWidth(50), 132);
}

TEST(ProjectFlatMoves, StopAtTheGridEdgesAndDropToTheLastItemOfAShortLine) {
    struct Case {
        int index, count, columns;
        Direction direction;
        int target;
    };
    const Case cases[] = {
        {4, 7, 3, Direction::down, 6},   // second line to the partial third
        {6, 7, 3, Direction::down, 6},   // already on the last line
        {5, 7, 3, Direction::down, 6},   // below 5 there is nothing: the last item
        {1, 7, 3, Direction::up, 1},     // first line stays
        {4, 7, 3, Direction::up, 1},
        {0, 7, 3, Direction::left, 0},
        {6, 7, 3, Direction::right, 6},
        {2, 7, 3, Direction::right, 3},  // right runs on across lines
        {2, 7, 1, Direction::down, 3},   // a list moves by one
        {2, 7, 1, Direction::up, 1},
        {9, 7, 3, Direction::left, 5},   // an index past the end is clamped first
        {0, 0, 3, Direction::down, 0},   // nothing to move over
    };
    for (const Case& c : cases) {
        EXPECT_EQ(projectAssetFlatMoveTarget(c.index, c.count, c.columns, c.direction), c.target)
            << c.index << "/" << c.count << " columns " << c.columns << " direction " << static_cast<int>(c.direction);
    }
}

ProjectAssetInheritanceIconBlock block(std::string id, std::vector<std::string> rows) {
    ProjectAssetInheritanceIconBlock out;
    out.id = id;
    out.groupRootID = id;
    for (std::string& row : rows) out.rows.push_back({row, row, 0, std::nullopt});
    return out;
}

TEST(ProjectIconMoves, CountTheRowsOfAllBlocksAsOneSequence) {
    const std::vector<ProjectAssetInheritanceIconBlock> blocks{block("A", {"A", "A1", "A2"}), block("B", {"B"}),
                                                               block("C", {"C", "C1"})};
    struct Case {
        std::optional<std::string> selected;
        int columns;
        Direction direction;
        std::string target;
    };
    const Case cases[] = {
        {"A2", 2, Direction::right, "B"},        // across a block boundary
        {"A1", 2, Direction::down, "B"},          // two on in the sequence
        {"B", 4, Direction::down, "C1"},          // no line below: the last row
        {std::nullopt, 3, Direction::right, "A1"},  // no selection starts at 0
        {"gone", 3, Direction::left, "A"},        // an unknown id starts at 0 too
        {"C", 0, Direction::up, "B"},             // a column count under 1 counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(projectAssetInheritanceIconNavigationTargetID(blocks, c.selected, c.columns, c.direction), c.target)
            << c.selected.value_or("none");
    }
    EXPECT_EQ(projectAssetInheritanceIconNavigationTargetID({}, std::string("A"), 3, Direction::down), std::nullopt);
}

TEST(ProjectFamilyBands, OneBandPerLineCutAtTheContainer) {
    // Two tiles on one line (10 and 10.5), one on the next (11 counts apart).
    const std::vector<QRectF> rects{QRectF(120, 10.5, 100, 90), QRectF(4, 10, 100, 90), QRectF(4, 110, 100, 90),
                                    QRectF()};
    const std::vector<QRectF> bands = projectAssetInheritanceGroupBackgroundRects(rects, 200, 8, 4);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0], QRectF(0, 6, 200, 98.5));      // starts at 0, cut at the container's 200
    EXPECT_EQ(bands[1], QRectF(0, 106, 112, 98));
    EXPECT_EQ(projectAssetInheritanceGroupBackgroundRects({QRectF(0, 10, 10, 10), QRectF(0, 11, 10, 10)}, 100, 0, 0)
                  .size(),
              2u);
    EXPECT_TRUE(projectAssetInheritanceGroupBackgroundRects({QRectF()}, 100, 0, 0).empty());
    EXPECT_TRUE(projectAssetInheritanceGroupBackgroundRects({QRectF(0, 0, 10, 10)}, 0, 0, 0).empty());
}

TEST(StoreCategories, KeysOptionsTitlesAndLabels) {
    const auto item = [](std::string kind) { return StoreCatalogItem{"store://x", "X", std::move(kind), "", {}, 0}; };
    EXPECT_EQ(storeCategoryKey(item(" Image ")), "textures");
    EXPECT_EQ(storeCategoryKey(item("Prefab")), "other");
    EXPECT_EQ(storeCategoryKey(item("MODEL")), "models");
    EXPECT_EQ(storeCategoryKey(item("sound")), "audio");
    // Options come in sidebar order whatever the catalogue's order, each once.
    EXPECT_EQ(storeKindFilterOptions({item("Lua"), item("sound"), item("Image"), item("image")}),
              (std::vector<std::string>{"textures", "audio", "other"}));
    EXPECT_TRUE(storeKindFilterOptions({}).empty());
    EXPECT_EQ(storeCategoryTitle("models"), "Models");
    EXPECT_EQ(storeCategoryTitle("Models"), "Other");  // keys compare exactly
    EXPECT_EQ(storeCategoryIcon("whatever"), "bag");
    EXPECT_EQ(storeKindLabel(" SOUND "), "Audio");
    EXPECT_EQ(storeKindLabel("Audio"), "Audio");
    EXPECT_EQ(storeKindLabel("prefab kit"), "Prefab Kit");
}

TEST(ProjectSymbols, AssetIconsAndTintsCompareTheKindExactly) {
    EXPECT_EQ(projectAssetIcon("USD"), "square.3.layers.3d.down.backward");
    EXPECT_EQ(projectAssetIcon("mesh"), "doc");
    EXPECT_EQ(projectAssetIcon("Layers"), "square.3.layers.3d.top.filled");
    EXPECT_EQ(projectAssetTint("USD"), ProjectAssetTint::accent);
    EXPECT_EQ(projectAssetTint("usd"), ProjectAssetTint::secondary);
    EXPECT_EQ(projectAssetTint("Material"), ProjectAssetTint::orange);
}

TEST(ProjectSymbols, FolderIconsByNameThenByTheCommonestKind) {
    const auto asset = [](std::string kind) {
        ProjectAssetItem item;
        item.kind = std::move(kind);
        return item;
    };
    struct Case {
        std::string folder;
        std::vector<ProjectAssetItem> assets;
        std::string icon;
    };
    const Case cases[] = {
        {"", {}, "folder"},
        {"Assets/Lua", {}, "curlybraces"},
        {"Game/Scripts2/Enemies", {}, "curlybraces"},  // a component starting with Scripts
        {"Game/myscripts", {}, "curlybraces"},
        {"Sounds/Sfx", {}, "waveform"},
        {"Assets/Materials", {}, "paintbrush.fill"},  // also "assets", but the first rule wins
        {"Stuff", {asset("Mesh"), asset("Image"), asset("Mesh"), asset("Mesh")}, "shippingbox"},
        {"Stuff", {}, "folder.fill"},
        {"Stuff", {asset(""), asset("")}, "folder.fill"},
        // A tie goes to the kind met first in the folder's order.
        {"Stuff", {asset("Image"), asset("Audio"), asset("Audio"), asset("Image")}, "photo"},
        {"Stuff", {asset("Audio"), asset("Image"), asset("Image"), asset("Audio")}, "waveform"},
    };
    for (const Case& c : cases) EXPECT_EQ(projectFolderIcon(c.folder, c.assets), c.icon) << c.folder;
}

TEST(ProjectTitles, ShaderModelsClassesAndTheBrowser) {
    EXPECT_EQ(materialShaderModelTitle("toon"), "Lit");
    EXPECT_EQ(materialShaderModelTitle(" unlit "), "Unlit");
    EXPECT_EQ(materialShaderModelTitle("Unlit"), "PBR");
    EXPECT_EQ(materialShaderModelTitle(""), "PBR");
    EXPECT_EQ(projectAssetClassSingularTitle(ProjectAssetClassType::sound), "Audio");
    EXPECT_EQ(projectAssetClassSingularTitle(ProjectAssetClassType::mesh), "Model");
    EXPECT_EQ(projectBrowserTitle(ProjectBrowserSelection::forAssetType(ProjectAssetClassType::mesh), ""), "Models");
    EXPECT_EQ(projectBrowserTitle(ProjectBrowserSelection::forFolder("Assets/Trees"), ""), "Trees");
    EXPECT_EQ(projectBrowserTitle(ProjectBrowserSelection::forFolder(""), ""), "Project");
    EXPECT_EQ(projectBrowserTitle(ProjectBrowserSelection::store(), ""), "Store");
    EXPECT_EQ(projectBrowserTitle(ProjectBrowserSelection::store(), "audio"), "Audio");
    EXPECT_EQ(projectBrowserTitle(ProjectBrowserSelection::materials(), ""), "Materials");
    // Payloads count only for the cases that carry one.
    EXPECT_NE(ProjectBrowserSelection::forFolder(""), ProjectBrowserSelection::forFolder("A"));
    EXPECT_EQ(ProjectBrowserSelection::store(), ProjectBrowserSelection::store());
    EXPECT_NE(ProjectBrowserSelection::store(), ProjectBrowserSelection::materials());
}

TEST(ProjectPaneCases, RawValuesReadBackExactly) {
    const struct {
        std::string_view text;
        std::optional<ProjectSearchScope> scope;
        std::optional<ProjectViewMode> mode;
    } cases[] = {
        {"all", ProjectSearchScope::all, std::nullopt},
        {"store", ProjectSearchScope::store, std::nullopt},
        {"All", std::nullopt, std::nullopt},  // case matters
        {"", std::nullopt, std::nullopt},
        {" project", std::nullopt, std::nullopt},
        {"icon", std::nullopt, ProjectViewMode::icon},
        {"list", std::nullopt, ProjectViewMode::list},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(projectSearchScopeFromRaw(c.text), c.scope) << c.text;
        EXPECT_EQ(projectViewModeFromRaw(c.text), c.mode) << c.text;
    }
    for (const ProjectSearchScope scope : kAllProjectSearchScopes) EXPECT_EQ(projectSearchScopeFromRaw(rawValue(scope)), scope);
    for (const ProjectViewMode mode : kAllProjectViewModes) EXPECT_EQ(projectViewModeFromRaw(rawValue(mode)), mode);
}

TEST(ProjectItemTexts, DisplayNamesUploadMessagesAndStoreRules) {
    EXPECT_EQ(assetDisplayName("Crates/crate_01.usda"), "crate_01");
    EXPECT_EQ(assetDisplayName("  Fern.png \n"), "Fern");
    EXPECT_EQ(assetDisplayName("   "), "Asset");
    EXPECT_EQ(assetDisplayName("README"), "README");
    ProjectAssetUploadItem upload;
    upload.active = true;
    upload.phase = "uploading";
    upload.progress = 41.6;
    upload.message = "Uploading rock.fbx";
    EXPECT_EQ(projectAssetUploadMessage(upload), "Uploading rock.fbx 42%");
    upload.progress = 0;
    EXPECT_EQ(projectAssetUploadMessage(upload), "Uploading rock.fbx");
    upload.progress = 50;
    upload.phase = "processing";
    EXPECT_EQ(projectAssetUploadMessage(upload), "Uploading rock.fbx");
    struct BarCase {
        bool active;
        const char* phase;
        double progress;
        std::optional<ProjectAssetUploadProgressBar> bar;
    };
    const BarCase bars[] = {
        {true, "uploading", 0, ProjectAssetUploadProgressBar{false, 0}},
        {true, "uploading", 150, ProjectAssetUploadProgressBar{false, 1}},
        {true, "uploading", std::nan(""), ProjectAssetUploadProgressBar{false, 0}},
        {true, "processing", 50, ProjectAssetUploadProgressBar{true, 0}},
        {false, "uploading", 50, std::nullopt},
    };
    for (const BarCase& c : bars) {
        SCOPED_TRACE(std::string(c.phase) + " " + std::to_string(c.progress));
        ProjectAssetUploadItem bar = upload;
        bar.active = c.active;
        bar.phase = c.phase;
        bar.progress = c.progress;
        EXPECT_EQ(projectAssetUploadProgressBar(bar), c.bar);
    }
    upload.phase = "uploading";
    upload.progress = 99.5;
    EXPECT_EQ(projectAssetUploadMessage(upload), "Uploading rock.fbx 100%");
    const auto item = [](std::string kind, std::optional<std::string> source) {
        return StoreCatalogItem{"store://x", "X", std::move(kind), "", std::move(source), 0};
    };
    EXPECT_TRUE(storeItemCanAdd(item("Script", std::nullopt)));
    EXPECT_TRUE(storeItemCanAdd(item("MESH", std::string("meshes/crate.obj"))));
    EXPECT_FALSE(storeItemCanAdd(item("mesh", std::string("  "))));
    EXPECT_FALSE(storeItemCanAdd(item("material", std::string("x"))));
    EXPECT_EQ(storeAssetIcon("Image"), "photo.fill");
    EXPECT_EQ(storeAssetIcon("Prefab"), "bag.fill");
    EXPECT_EQ(storeAssetTint("SOUND"), ProjectAssetTint::orange);
    EXPECT_EQ(storeAssetTint("Prefab"), ProjectAssetTint::accent);
}

TEST(ProjectItemTexts, OnlyAudioInAPlayedFormatHasAPlayButton) {
    struct Case {
        const char* path;
        const char* kind;
        bool button;
    };
    const Case cases[] = {
        {"Audio/loop.WAV", "Audio", true},   {"Audio/loop.flac", "Audio", false}, {"Audio/hit.mp3", "Sound", true},
        {"Audio/hit.ogg", "Sound", false},   {"Audio/wind.aiff", "Image", true},  {"Textures/leaf.png", "Image", false},
        {"Audio/wave", "Audio", false},
        // Audio by extension, yet no decoder here plays them: a button would
        // only lead to the preview's refusal.
        {"Audio/voice.m4a", "Audio", false}, {"Audio/voice.AAC", "Sound", false},
    };
    for (const Case& c : cases) {
        ProjectAssetItem asset;
        asset.path = c.path;
        asset.name = c.path;
        asset.kind = c.kind;
        EXPECT_EQ(projectAssetHasAudioButton(asset), c.button) << c.path << " " << c.kind;
    }
}

// The loading view never shows an empty line: a connection without a
// message of its own opens the project, and a refresh alone loads the stage.
TEST(ProjectLoadingMessage, ConnectionFirstThenTheStageAndNothingDuringASeamlessSwitch) {
    struct Case {
        ProjectLoadingState state;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {{false, false, false, "Connecting to project"}, std::nullopt},
        {{false, true, false, "Connecting to project"}, "Connecting to project"},
        {{false, true, true, "Connecting to project"}, "Connecting to project"},
        {{false, true, false, ""}, "Opening Project"},
        {{false, false, true, "Connecting to project"}, "Loading stage"},
        {{false, false, true, ""}, "Loading stage"},
        {{true, true, true, "Connecting to project"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state.connecting) + std::to_string(c.state.refreshingStage) + " " +
                     c.state.transitionMessage);
        EXPECT_EQ(projectLoadingMessage(c.state), c.message);
    }
}

TEST(ProjectSearchText, FoldsCaseAndNormalFormAndTrimsOnlyTheQuery) {
    const QString query = foldedSearchText("  crate \n");
    EXPECT_EQ(query, "crate");
    EXPECT_TRUE(searchFieldContains("Garden Crate", query));
    EXPECT_TRUE(searchFieldContains("Assets/CRATES", query));
    EXPECT_FALSE(searchFieldContains("Garden", query));
    // Decomposed and composed forms match each other; folding is Qt's simple
    // one, so a final sigma matches a capital one.
    EXPECT_TRUE(searchFieldContains("Cafe\xCC\x81 Table", foldedSearchText("caf\xC3\xA9")));
    EXPECT_TRUE(searchFieldContains("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", foldedSearchText("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82")));
    EXPECT_FALSE(searchFieldContains("anything", foldedSearchText("   ")));
}

}  // namespace
}  // namespace tovel::editor
