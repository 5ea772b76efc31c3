// The project browser over a small project (a material class family, three
// scenes, an image, a stage material, Store items and an upload in flight),
// with the model's selection kept by the fixture: the order clicks and keys
// walk (with searches and collapsed rows), the click modes and the anchor a
// range keeps, keyboard moves in the outline and the grid, disclosure seeding,
// activation, payloads read back and the drops the pane takes.

#include <map>
#include <set>

#include <gtest/gtest.h>

#include "apps/usd_editor/project_pane/project_browser.hpp"
#include "apps/usd_editor/project_pane/project_browser_entries.hpp"

namespace tovel::editor {
namespace {

using Kind = ProjectAssetSelectionKind;
using Mode = HierarchySelectionMode;
using Direction = AssetBrowserNavigationDirection;

// Splits the path at its last slash as a catalogue record would have it: "Scenes/A.usda" becomes
// the name "A.usda" in the folder "Scenes". A path without a slash is all name, with an empty
// folder.
ProjectAssetItem file(std::string path, std::string kind) {
    ProjectAssetItem item;
    item.path = path;
    const std::size_t slash = path.rfind('/');
    item.name = slash == std::string::npos ? path : path.substr(slash + 1);
    item.folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    item.kind = std::move(kind);
    return item;
}

// A material class with a descriptor. `base` is the identifier of another class made here, not its
// path, and an empty one makes the class a root. "Red" lives in the file "Assets/Classes/Red.usda"
// and on the stage at "/World/TovelAssets/Classes/Red"; the payload test relies on the two being
// different.
ProjectAssetItem materialClass(std::string name, std::string base, bool abstract) {
    ProjectAssetItem item = file("Assets/Classes/" + name + ".usda", "USD");
    ProjectAssetDescriptorInfo descriptor;
    descriptor.identifier = name;
    descriptor.assetType = "material";
    descriptor.abstract = abstract;
    descriptor.baseIdentifier = std::move(base);
    item.descriptor = descriptor;
    item.assetPath = "/World/TovelAssets/Classes/" + name;
    return item;
}

// Stands in for the model. The services capture `this` and read the members at each call, so a
// test changes the world by assigning `snapshot_`, `primary_` or `pending_`. The browser does not
// hear of such an assignment by itself: tests call `documentChanged` or `primarySelectionChanged`
// where its own state has to follow.
class ProjectBrowserTest : public ::testing::Test {
protected:
    ProjectBrowserTest() {
        // Base has two children, Red and Blue, given out of alphabetical order; Solo has none
        // until a test adds one. The three scenes are what the range and grid tests walk.
        std::vector<ProjectAssetItem> assets{materialClass("Base", "", true),  materialClass("Red", "Base", false),
                                             materialClass("Blue", "Base", false), materialClass("Solo", "", false),
                                             file("Scenes/A.usda", "USD"),      file("Scenes/B.usda", "USD"),
                                             file("Scenes/C.usda", "USD"),      file("Textures/leaf.png", "Image")};
        UsdAsset checker;
        checker.path = "/World/Looks/Checker";
        checker.name = "Checker";
        checker.kind = "material";
        checker.shaderModel = "toon";
        StageInspection stage;
        stage.assets = {checker};
        stage.storeCatalog = {{"store://copper", "Brushed Copper", "Material", "A warm metal", {}, 0},
                              {"store://crate", "Crate", "Model", "A wooden crate", {}, 0},
                              {"store://chirp", "Chirp", "sound", "", {}, 0}};
        snapshot_ = makeSnapshot(stage, assets);
        ProjectAssetUploadItem upload;
        // An upload that claims the folder "Scenes", so it turns up beside the three scenes there.
        // Its path is a placeholder key rather than a file, and tests look for that key to show
        // that it cannot be selected.
        upload.id = "u1";
        upload.active = true;
        upload.phase = "uploading";
        upload.path = "__upload:u1";
        upload.name = "D.usda";
        upload.folder = "Scenes";
        upload.kind = "USD";
        upload.message = "Uploading draft";
        uploads_ = {upload};

        ProjectBrowserServices services;
        // The return type is written out because a lambda would otherwise deduce a value, and the
        // reference the service hands on would then point at a temporary copy.
        services.snapshot = [this]() -> const EditorClientDocumentSnapshot& { return snapshot_; };
        services.projection = [this]() -> const EditorClientDocumentSnapshot& { return snapshot_; };
        services.uploads = [this]() -> const std::vector<ProjectAssetUploadItem>& { return uploads_; };
        services.primarySelection = [this] { return primary_; };
        // No asset has a presentation record in this fixture, so everything asserted here comes
        // from the snapshot.
        services.projectAssetRecord = [](const std::string&) { return std::optional<ProjectAssetPresentationRecord>(); };
        // Only records the selection, as the model would. It does not call back into the browser,
        // so a test that wants the browser to react to a model change calls
        // `primarySelectionChanged` itself.
        services.selectProjectAsset = [this](Kind kind, const std::string& key) {
            primary_ = ProjectAssetSelection{kind, key};
        };
        services.clearAssetSelection = [this] {
            primary_.reset();
            ++clears_;
        };
        services.focusProjectPane = [this] { ++focuses_; };
        services.setStatus = [this](std::string status) { status_ = std::move(status); };
        // Services with an outside effect append one line to `calls_`. Comparing the whole vector
        // therefore checks which call was made, in what order, and that no other recorded call
        // happened.
        services.openUsdAsset = [this](const ProjectAssetItem& asset) { calls_.push_back("open " + asset.path); };
        services.placeProjectAsset = [this](const std::string& path) { calls_.push_back("place " + path); };
        services.setDescriptorBase = [this](const ProjectAssetItem& child, const ProjectAssetItem& base) {
            calls_.push_back("base " + child.descriptor->identifier + " <- " + base.descriptor->identifier);
        };
        // Writes down just the first file, so the list must not be empty; "(none)" marks an import
        // without a folder.
        services.importFiles = [this](const std::vector<std::string>& files, const std::optional<std::string>& folder) {
            calls_.push_back("import " + files.front() + " into " + folder.value_or("(none)"));
        };
        // `storeRecords_` starts empty, so a Store item is known through the snapshot's catalogue
        // alone until a test adds a record.
        services.storeRecord = [this](const std::string& uri) -> std::optional<StoreCatalogItem> {
            const auto found = storeRecords_.find(uri);
            if (found == storeRecords_.end()) return std::nullopt;
            return found->second;
        };
        services.applyStoreMaterialToSelection = [this](const StoreCatalogItem& item) {
            calls_.push_back("apply " + item.uri);
        };
        services.buyStoreCatalogItem = [this](const StoreCatalogItem& item) { calls_.push_back("buy " + item.uri); };
        services.loadingMessage = [this] { return loading_; };
        // Assets and stage materials share one pending set, which works because project paths and
        // stage paths do not collide here.
        services.isPendingProjectAsset = [this](const std::string& path) { return pending_.count(path) != 0; };
        services.isPendingMaterial = [this](const std::string& path) { return pending_.count(path) != 0; };
        // The services are moved away, so later changes go through `browser().services()` and not
        // through the local variable.
        browser_ = std::make_unique<ProjectBrowser>(std::move(services));
    }

    ProjectBrowser& browser() { return *browser_; }
    static ProjectAssetSelection project(std::string path) { return {Kind::project, std::move(path)}; }
    void showMaterials() { browser().setBrowserSelection(ProjectBrowserSelection::forAssetType(ProjectAssetClassType::material)); }
    void showScenes() { browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Scenes")); }
    // Clicks go through the browser's own selection method, unlike a plain assignment to
    // `primary_`, which imitates a selection made elsewhere.
    void click(std::string path, Mode mode) { browser().selectProjectAssetSelection(project(std::move(path)), mode); }
    // Drops the kinds and keeps the keys; a test that cares about the kind compares whole
    // selections instead.
    std::vector<std::string> keys(const std::vector<ProjectAssetSelection>& selections) {
        std::vector<std::string> out;
        for (const ProjectAssetSelection& selection : selections) out.push_back(selection.key);
        return out;
    }
    std::vector<std::string> effective() { return keys(browser().effectiveProjectAssetSelections()); }

    EditorClientDocumentSnapshot snapshot_;
    std::vector<ProjectAssetUploadItem> uploads_;
    std::optional<ProjectAssetSelection> primary_;
    std::unique_ptr<ProjectBrowser> browser_;
    // Counters rather than flags, so a test can tell one clearing or focus request from several.
    int clears_ = 0;
    int focuses_ = 0;
    std::string status_;
    std::vector<std::string> calls_;
    std::map<std::string, StoreCatalogItem> storeRecords_;
    // While set, the browser is in its loading state; unset is the normal case.
    std::optional<std::string> loading_;
    std::set<std::string> pending_;
};

// The four names sort as Base, Blue, Red, Solo, which is also the order of the rows once Base is
// expanded.
const std::string kBase = "Assets/Classes/Base.usda";
const std::string kBlue = "Assets/Classes/Blue.usda";
const std::string kRed = "Assets/Classes/Red.usda";
const std::string kSolo = "Assets/Classes/Solo.usda";

TEST_F(ProjectBrowserTest, TheSelectionOrderFollowsWhatIsShown) {
    // Every parent shows collapsed before the disclosure state is seeded.
    showMaterials();
    // Blue and Red are hidden below Base, leaving the two classes without a parent.
    EXPECT_EQ(keys(browser().visibleProjectAssetSelectionOrder()), (std::vector<std::string>{kBase, kSolo}));
    browser().setAssetClassRowExpanded(true, kBase);
    EXPECT_EQ(keys(browser().visibleProjectAssetSelectionOrder()), (std::vector<std::string>{kBase, kBlue, kRed, kSolo}));
    // The folder: the upload in flight has a tile but is never in the order.
    showScenes();
    EXPECT_EQ(keys(browser().visibleProjectAssetSelectionOrder()),
              (std::vector<std::string>{"Scenes/A.usda", "Scenes/B.usda", "Scenes/C.usda"}));
    // Four tiles against three selectable entries: the difference is the upload.
    EXPECT_EQ(browser().visibleProjectBrowserItems().size(), 4u);
    // A search: materials first, then the project's matches, whatever the sidebar shows.
    browser().setSearchQuery("  LI ");
    // The query is trimmed and folded first, so "  LI " searches for "li". The stage material
    // comes first although the sidebar still shows the Scenes folder.
    std::vector<ProjectAssetSelection> order = browser().visibleProjectAssetSelectionOrder();
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), (ProjectAssetSelection{Kind::material, "/World/Looks/Checker"}));  // "toon" reads "Lit"
    // While searching with a Store item selected, the order is the Store's results.
    browser().setSearchQuery("cr");
    // The kind of the primary selection switches the order to the Store. Among its items only
    // Crate contains "cr".
    primary_ = ProjectAssetSelection{Kind::store, "store://crate"};
    EXPECT_EQ(keys(browser().visibleProjectAssetSelectionOrder()), (std::vector<std::string>{"store://crate"}));
    // A query of blanks folds to nothing and counts as no search.
    browser().setSearchQuery(" ");
    EXPECT_FALSE(browser().isProjectSearching());
    EXPECT_EQ(browser().state().projectSearchScope, ProjectSearchScope::all);
}

TEST_F(ProjectBrowserTest, ClicksReplaceToggleAndSelectRanges) {
    showScenes();
    click("Scenes/A.usda", Mode::replace);
    // The anchor is A from the click before, so the range takes B along, and the clicked end
    // becomes the primary selection.
    click("Scenes/C.usda", Mode::range);
    EXPECT_EQ(effective(), (std::vector<std::string>{"Scenes/A.usda", "Scenes/B.usda", "Scenes/C.usda"}));
    EXPECT_EQ(primary_->key, "Scenes/C.usda");
    // B is inside the set, so the toggle takes it out. It still becomes the anchor for the next
    // range although it is no longer selected.
    click("Scenes/B.usda", Mode::toggle);
    EXPECT_EQ(effective(), (std::vector<std::string>{"Scenes/A.usda", "Scenes/C.usda"}));
    EXPECT_EQ(primary_->key, "Scenes/C.usda");  // the last of the remaining ones
    // A range runs in shown order from the anchor (B, the last clicked), upwards too.
    click("Scenes/A.usda", Mode::range);
    EXPECT_EQ(effective(), (std::vector<std::string>{"Scenes/A.usda", "Scenes/B.usda"}));
    // Ctrl on the only selected item empties the selection and clears the model's.
    click("Scenes/A.usda", Mode::replace);
    // A is selected alone, so removing it leaves nothing to hand to the model, and the browser
    // asks for its selection to be cleared instead.
    click("Scenes/A.usda", Mode::toggle);
    EXPECT_TRUE(effective().empty());
    EXPECT_FALSE(primary_.has_value());
    EXPECT_EQ(clears_, 1);
    // Six clicks so far, each asking once for the keyboard focus, the one that emptied the
    // selection included.
    EXPECT_EQ(focuses_, 6);
    // Shift with no anchor and no selection selects only the clicked item.
    browser().state().projectAssetSelectionAnchor.reset();
    // The toggle above already emptied the selection and the anchor was just reset, so no starting
    // point is left and the range shrinks to B.
    click("Scenes/B.usda", Mode::range);
    EXPECT_EQ(effective(), (std::vector<std::string>{"Scenes/B.usda"}));
}

// A kind is active while any entry of the effective selection has it: a
// multi-selection holding the model's primary one, else that one alone.
TEST_F(ProjectBrowserTest, ASelectionKindIsActiveWhileAnEffectiveEntryHasIt) {
    // With no primary selection the effective selection is empty, so no kind is active.
    EXPECT_FALSE(browser().projectAssetSelectionIsActive(Kind::project));
    showScenes();
    click("Scenes/A.usda", Mode::replace);
    click("Scenes/B.usda", Mode::toggle);
    EXPECT_TRUE(browser().projectAssetSelectionIsActive(Kind::project));
    EXPECT_FALSE(browser().projectAssetSelectionIsActive(Kind::store));
    // The model selects a Store item: the project entries no longer count.
    primary_ = ProjectAssetSelection{Kind::store, "store://crate"};
    // No notification was sent after the assignment: the answer is worked out from the model's
    // primary selection at the time of the call, and the stored project entries are passed over
    // because they do not contain it.
    EXPECT_TRUE(browser().projectAssetSelectionIsActive(Kind::store));
    EXPECT_FALSE(browser().projectAssetSelectionIsActive(Kind::project));
    EXPECT_FALSE(browser().projectAssetSelectionIsActive(Kind::material));
}

TEST_F(ProjectBrowserTest, ARangeFromAHiddenAnchorFallsBackToTheFirstVisibleSelection) {
    showMaterials();
    browser().setAssetClassRowExpanded(true, kBase);
    click(kRed, Mode::replace);
    click(kSolo, Mode::toggle);  // anchor Solo, selection Red and Solo
    // Writing the anchor directly makes it a row outside the selection, so anchor and first
    // selected row are two different rows. Collapsing Base then hides both, which closes both ways
    // to find a start for the range.
    browser().state().projectAssetSelectionAnchor = project(kBlue);
    browser().setAssetClassRowExpanded(false, kBase);  // Blue and Red hidden
    // Neither the anchor (Blue) nor the first selection (Red) is shown: only the click.
    click(kBase, Mode::range);
    EXPECT_EQ(effective(), (std::vector<std::string>{kBase}));
    // With the first selection shown, the range runs from it and keeps it as anchor.
    browser().setAssetClassRowExpanded(true, kBase);
    // After the last click Base is the one selected row, and it is shown first. The range to Solo
    // therefore covers all four rows, the two that have just become visible included.
    click(kSolo, Mode::range);
    EXPECT_EQ(effective(), (std::vector<std::string>{kBase, kBlue, kRed, kSolo}));
    EXPECT_EQ(browser().state().projectAssetSelectionAnchor, project(kBase));
}

TEST_F(ProjectBrowserTest, AMultiSelectionFollowsTheModelsSelection) {
    showScenes();
    click("Scenes/A.usda", Mode::replace);
    click("Scenes/C.usda", Mode::range);
    // A selection made elsewhere inside the set keeps it; one outside replaces it.
    primary_ = project("Scenes/B.usda");
    // B lies inside the range A to C, so the set of three stays although the primary selection
    // moved.
    browser().primarySelectionChanged();
    EXPECT_EQ(effective().size(), 3u);
    primary_ = project("Textures/leaf.png");
    // A primary selection outside the set wins even before the browser is told. The stored set is
    // still the old one here; the call below replaces it, which the next check reads from the
    // state.
    EXPECT_EQ(effective(), (std::vector<std::string>{"Textures/leaf.png"}));  // counts at once
    browser().primarySelectionChanged();
    EXPECT_EQ(browser().state().projectAssetSelections, (std::vector<ProjectAssetSelection>{project("Textures/leaf.png")}));
    primary_.reset();
    // Losing the model's selection empties the set and drops the anchor, so a later range cannot
    // start from a stale row.
    browser().primarySelectionChanged();
    EXPECT_TRUE(browser().state().projectAssetSelections.empty());
    EXPECT_FALSE(browser().state().projectAssetSelectionAnchor.has_value());
}

TEST_F(ProjectBrowserTest, ContextMenusActOnTheSetOnlyWhenOpenedInsideIt) {
    showScenes();
    click("Scenes/A.usda", Mode::replace);
    click("Scenes/B.usda", Mode::range);
    // A is one of the two selected scenes, so the menu gets both. C is not, so its menu gets C
    // alone and the selected pair is left out.
    EXPECT_EQ(browser().contextualProjectAssetSelection(snapshot_.projectAssetsByPath.at("Scenes/A.usda")).size(), 2u);
    EXPECT_EQ(browser().contextualProjectAssetSelection(snapshot_.projectAssetsByPath.at("Scenes/C.usda")).size(), 1u);
}

TEST_F(ProjectBrowserTest, OutlineKeysExpandDescendAndClimb) {
    showMaterials();
    // The list view is what gives left and right their outline meaning of collapsing and
    // expanding.
    browser().state().projectViewMode = ProjectViewMode::list;
    // No selection: down starts from the first row.
    browser().handleProjectMove(Direction::down);
    // Without a selection the move counts from index 0, and one step down from Base is Solo, as
    // Base is still collapsed.
    EXPECT_EQ(primary_, project(kSolo));
    browser().handleProjectMove(Direction::up);
    EXPECT_EQ(primary_, project(kBase));
    browser().handleProjectMove(Direction::right);  // expands only
    // The first press to the right opens the row and leaves the selection; it takes a second press
    // to enter it. Row ids are asset paths, so `kBase` can be looked up in the collapsed set.
    EXPECT_EQ(primary_, project(kBase));
    EXPECT_EQ(browser().effectiveCollapsedAssetClassRowIDs().count(kBase), 0u);
    browser().handleProjectMove(Direction::right);  // to the first child
    EXPECT_EQ(primary_, project(kBlue));
    // A move also asks for the new row to be revealed, so that the view can scroll to it.
    EXPECT_EQ(browser().state().projectSelectionReveal, project(kBlue));
    browser().handleProjectMove(Direction::left);  // to the parent
    EXPECT_EQ(primary_, project(kBase));
    browser().handleProjectMove(Direction::left);  // collapses
    // Left works in the same two stages: from a child it climbs to the parent, and on an expanded
    // parent it collapses the row without moving.
    EXPECT_EQ(browser().effectiveCollapsedAssetClassRowIDs().count(kBase), 1u);
    EXPECT_EQ(primary_, project(kBase));
}

TEST_F(ProjectBrowserTest, IconKeysWalkTheBlocksAndGridKeysTheFlatOrder) {
    showMaterials();
    browser().setAssetClassRowExpanded(true, kBase);
    // The width is built from the column rule: 172 for the sidebar, 25 beside it and 114 for each
    // column. That gives 425, and (425 - 197 + 10) / 114 is about 2.09, hence two columns. The
    // assertion below stops the test if the sidebar's width or the rule changes, since the moves
    // would then mean something else.
    browser().state().projectPaneWidth = 172 + 25 + 2 * 114;  // two columns
    ASSERT_EQ(browser().projectAssetGridColumnCount(), 2);
    primary_ = project(kBase);
    browser().handleProjectMove(Direction::down);
    // The rows of all blocks count as one sequence, Base, Blue, Red, Solo; with two columns, down
    // goes two on, from Base to Red.
    EXPECT_EQ(primary_, project(kRed));
    // The folder grid: a step right from the last item stays there.
    showScenes();
    primary_ = project("Scenes/C.usda");
    browser().handleProjectMove(Direction::right);
    // C is the last selectable item. The upload also has a tile in this folder, but the move does
    // not reach it.
    EXPECT_EQ(primary_, project("Scenes/C.usda"));
    browser().handleProjectMove(Direction::up);
    // Up from index 2 with two columns lands on index 0, which is A.
    EXPECT_EQ(primary_, project("Scenes/A.usda"));
}

TEST_F(ProjectBrowserTest, ANewParentStartsCollapsedWhileKnownParentsKeepTheirState) {
    showMaterials();
    // Seeds the disclosure state with the parents known now. Base has to be known before it is
    // expanded, so that the second synchronisation can tell it from a new parent.
    browser().synchronizeAssetClassDisclosureStateIfNeeded();
    browser().setAssetClassRowExpanded(true, kBase);
    // Solo gets its first variant.
    ProjectAssetItem variant = materialClass("Solo Dark", "Solo", false);
    // Snapshots are replaced as a whole: the asset list is copied, extended and passed to
    // `makeSnapshot` with the same stage, which rebuilds the lookups by path and folder.
    std::vector<ProjectAssetItem> assets = snapshot_.projectAssets;
    assets.push_back(variant);
    snapshot_ = makeSnapshot(snapshot_.stage, assets);
    browser().documentChanged();
    browser().synchronizeAssetClassDisclosureStateIfNeeded();
    const std::set<std::string> collapsed = browser().effectiveCollapsedAssetClassRowIDs();
    // Solo became a parent only with the second document, so it starts collapsed; Base was known
    // and keeps the expansion it was given.
    EXPECT_EQ(collapsed.count(kSolo), 1u);
    EXPECT_EQ(collapsed.count(kBase), 0u);
}

TEST_F(ProjectBrowserTest, ASearchFindsWhatANewDocumentBrings) {
    browser().setSearchQuery("fern");
    // The empty result matters: it makes the browser answer the query for the old document first,
    // so a result that it kept too long would show up below.
    EXPECT_TRUE(browser().searchedProjectAssets().empty());
    std::vector<ProjectAssetItem> assets = snapshot_.projectAssets;
    assets.push_back(file("Textures/Fern.png", "Image"));
    snapshot_ = makeSnapshot(snapshot_.stage, assets);
    browser().documentChanged();
    // The query is not set again; `documentChanged` alone must make the new file appear. The match
    // also ignores case, "fern" against "Fern.png".
    ASSERT_EQ(browser().searchedProjectAssets().size(), 1u);
    EXPECT_EQ(browser().searchedProjectAssets().front().path, "Textures/Fern.png");
}

TEST_F(ProjectBrowserTest, AnUploadStandsInTheClassBrowserWithoutBecomingSelectable) {
    // The upload is a USD file without a descriptor, and the prefab type is where it is listed
    // while it runs.
    browser().setBrowserSelection(ProjectBrowserSelection::forAssetType(ProjectAssetClassType::prefab));
    std::vector<ProjectBrowserEntry> entries = projectBrowserEntries(browser());
    const auto upload = std::find_if(entries.begin(), entries.end(), [](const ProjectBrowserEntry& entry) {
        return entry.kind == ProjectBrowserEntry::Kind::upload;
    });
    ASSERT_NE(upload, entries.end());
    // The tile's title is the display name, so "D.usda" loses its extension.
    EXPECT_EQ(upload->title, "D");
    EXPECT_EQ(upload->help, "Uploading draft");
    EXPECT_TRUE(upload->subtitle.empty());  // the message is the help, not a line of the tile
    EXPECT_FALSE(upload->selection.has_value());
    EXPECT_FALSE(upload->asset.has_value());  // no drop target
    // The order clicks and keys walk leaves it out.
    for (const ProjectAssetSelection& selection : browser().visibleProjectAssetSelectionOrder()) {
        // Having a tile and being in the walking order are separate lists, so the missing
        // selection on the entry does not prove this by itself.
        EXPECT_NE(selection.key, "__upload:u1");
    }
}

TEST_F(ProjectBrowserTest, ReturnOpensAScenePlacesNothingElseAndIgnoresTheClassBrowser) {
    showScenes();
    primary_ = project("Scenes/B.usda");
    browser().activateSelectedProjectAsset();
    browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Textures"));
    primary_ = project("Textures/leaf.png");
    browser().activateSelectedProjectAsset();  // an image is only selected
    showMaterials();
    primary_ = project(kRed);
    // Red is a concrete material, yet Return does nothing with it in the class browser.
    browser().activateSelectedProjectAsset();
    // One comparison covers all three attempts: only the scene led to a call.
    EXPECT_EQ(calls_, (std::vector<std::string>{"open Scenes/B.usda"}));
}

TEST_F(ProjectBrowserTest, PayloadsReadBackAndClassDropsSayWhyTheyAreRefused) {
    // These are references into the snapshot's map, so this test must not replace `snapshot_`
    // while they are in use.
    const ProjectAssetItem& red = snapshot_.projectAssetsByPath.at(kRed);
    const ProjectAssetItem& base = snapshot_.projectAssetsByPath.at(kBase);
    const ProjectAssetItem& solo = snapshot_.projectAssetsByPath.at(kSolo);
    // A concrete material class travels as the material at its stage path, whereas an abstract one
    // travels under its file path.
    EXPECT_EQ(browser().projectAssetDragPayload(red), "tovel-material:/World/TovelAssets/Classes/Red");
    EXPECT_EQ(browser().projectAssetDragPayload(base), "tovel-asset:" + kBase);  // abstract
    // Spaces and line ends around a payload are ignored, and the stage path leads back to the
    // record of the file.
    EXPECT_EQ(browser().projectAssetFromDragPayload(" tovel-material:/World/TovelAssets/Classes/Red\n"), red);
    EXPECT_EQ(browser().projectAssetFromDragPayload("tovel-asset:" + kBase), base);
    EXPECT_EQ(browser().projectAssetFromDragPayload("tovel-asset:Nowhere.usda"), std::nullopt);
    // A path without a prefix is not accepted as a payload, even when it names an existing asset.
    EXPECT_EQ(browser().projectAssetFromDragPayload(kBase), std::nullopt);

    struct Case {
        std::string payload;
        const ProjectAssetItem* target;
        std::string status;
        std::string call;
    };
    // Each case expects either a status text or a call. Base onto Red is refused because Red
    // already inherits from Base, so the link would close a circle; the scene is refused with the
    // same text because it is no compatible base. Text without a known prefix is not an asset at
    // all and gets a message of its own.
    const Case cases[] = {
        {"tovel-asset:" + kSolo, &base, "", "base Solo <- Base"},
        {"tovel-asset:" + kSolo, &solo, "An asset cannot inherit from itself", ""},
        {"tovel-asset:" + kBase, &red, "Choose a compatible base that does not create an inheritance cycle", ""},
        {"tovel-asset:Scenes/A.usda", &base, "Choose a compatible base that does not create an inheritance cycle", ""},
        {"hello", &base, "Drop another project asset to assign inheritance", ""},
    };
    for (const Case& c : cases) {
        // Status and calls are emptied for each case, otherwise a refusal could pass on the text
        // left by the case before it.
        status_.clear();
        calls_.clear();
        browser().acceptAssetInheritanceDrop(c.payload, *c.target);
        EXPECT_EQ(status_, c.status) << c.payload;
        EXPECT_EQ(calls_, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call}) << c.payload;
    }
}

// A folder without uploads is shown as the snapshot lists it, unsorted: that
// list must already be in the merge's order, names that tie included (the
// catalog order below puts each tie the other way round).
TEST_F(ProjectBrowserTest, AFolderWithoutUploadsShowsItsAssetsInTheMergesOrder) {
    // Gives the record a name that does not follow from its file name, so that names can tie while
    // the paths differ.
    const auto named = [](std::string name, std::string path) {
        ProjectAssetItem item = file(std::move(path), "USD");
        item.name = std::move(name);
        return item;
    };
    // The path comparison that breaks a tie ignores case too: "Props/crate-1.usda" comes before
    // "Props/Crate-2.usda", although a byte comparison would put the capital C first.
    const struct {
        const char* what;
        std::vector<ProjectAssetItem> catalog;
        std::vector<std::string> shown;
    } cases[] = {
        {"names in reverse order",
         {named("zed", "Props/z.usda"), named("Alpha", "Props/a.usda")},
         {"Props/a.usda", "Props/z.usda"}},
        {"the same name: by path",
         {named("Rock", "Props/rock_b.usda"), named("Rock", "Props/rock_a.usda")},
         {"Props/rock_a.usda", "Props/rock_b.usda"}},
        {"names that differ in case only: by path",
         {named("crate", "Props/Crate-2.usda"), named("Crate", "Props/crate-1.usda"), named("Barrel", "Props/b.usda")},
         {"Props/b.usda", "Props/crate-1.usda", "Props/Crate-2.usda"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        snapshot_ = makeSnapshot(snapshot_.stage, c.catalog);
        browser().documentChanged();
        browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Props"));
        std::vector<std::string> listed;
        // Three lists are held against the same expectation: the snapshot's folder list, the items
        // the browser shows, and the merge run directly on the unsorted catalogue with no uploads.
        // The fixture's upload belongs to "Scenes" and does not disturb "Props".
        for (const ProjectAssetItem& asset : snapshot_.projectAssetsByFolder.at("Props")) listed.push_back(asset.path);
        EXPECT_EQ(listed, c.shown);
        std::vector<std::string> shown;
        for (const ProjectAssetBrowserItem& item : browser().visibleProjectBrowserItems()) shown.push_back(item.asset.path);
        EXPECT_EQ(shown, c.shown);
        std::vector<std::string> merged;
        for (const ProjectAssetBrowserItem& item : mergedProjectAssetBrowserItems(c.catalog, {})) {
            merged.push_back(item.asset.path);
        }
        EXPECT_EQ(merged, c.shown);
    }
}

// The creation menu's "Material": the new material is selected and shown
// where it lives; a refused creation (no key) selects nothing but still
// shows where it would have been.
TEST_F(ProjectBrowserTest, ACreatedMaterialIsSelectedAndShownWhereItLives) {
    using Organization = ProjectAssetBrowserOrganization;
    // The first case is a material on the stage, which has its own view. The others are files,
    // shown by type or by folder depending on the organization. In the refused case the key is
    // empty, so the folder to show cannot be read from it.
    const struct {
        const char* what;
        ProjectAssetSelection created;
        Organization organization;
        ProjectBrowserSelection shown;
    } cases[] = {
        {"a stage material", {Kind::material, "/World/Looks/Material"}, Organization::typeAndClass,
         ProjectBrowserSelection::materials()},
        {"a class by class", {Kind::project, "Assets/Materials/Material.usda"}, Organization::typeAndClass,
         ProjectBrowserSelection::forAssetType(ProjectAssetClassType::material)},
        {"a class by folder", {Kind::project, "Assets/Materials/Material.usda"}, Organization::folders,
         ProjectBrowserSelection::forFolder("Assets/Materials")},
        {"a refused class", {Kind::project, ""}, Organization::folders,
         ProjectBrowserSelection::forFolder("Assets/Materials")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showScenes();
        // Every case starts with two selected scenes and B as the primary one, so a set that was
        // not reduced would be noticed.
        click("Scenes/A.usda", Mode::replace);
        click("Scenes/B.usda", Mode::range);
        browser().showCreatedMaterial(c.created, c.organization);
        EXPECT_EQ(browser().state().projectBrowserSelection, c.shown);
        // An empty key stands for a refused creation and leaves the model's selection on B.
        const ProjectAssetSelection expected = c.created.key.empty() ? project("Scenes/B.usda") : c.created;
        EXPECT_EQ(primary_, expected);
        // The browser's set follows: only the new material (or the old primary) is left.
        EXPECT_EQ(browser().state().projectAssetSelections, (std::vector<ProjectAssetSelection>{expected}));
    }
}

TEST_F(ProjectBrowserTest, DroppedFilesGoToTheFolderShownOnly) {
    showScenes();
    browser().dropFiles({"/tmp/a.png"});
    browser().setBrowserSelection(ProjectBrowserSelection::store());
    browser().dropFiles({"/tmp/b.png"});
    // The Store is not a folder, so the second import is passed on without one rather than with
    // the folder shown before.
    EXPECT_EQ(calls_, (std::vector<std::string>{"import /tmp/a.png into Scenes", "import /tmp/b.png into (none)"}));
}

TEST_F(ProjectBrowserTest, EntriesShowSectionsCountsAndTheEmptyTexts) {
    browser().setSearchQuery("crate");
    std::vector<ProjectBrowserEntry> entries = projectBrowserEntries(browser());
    // The four entries are the Project heading, a note that nothing matched there, the Store
    // heading and the Crate item.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].title, "Project");
    EXPECT_EQ(entries[1].title, "No matching project assets");
    EXPECT_EQ(entries[2].title, "Store");
    EXPECT_EQ(entries[2].count, 1);
    // The payload is the prefix followed by the item's whole URI, which is why "store:" appears
    // after "tovel-store:".
    EXPECT_EQ(entries[3].payload, "tovel-store:store://crate");
    // The upload is found by its message and shown, but selects nothing.
    browser().setSearchQuery("draft");
    entries = projectBrowserEntries(browser());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].kind, ProjectBrowserEntry::Kind::upload);
    EXPECT_FALSE(entries[1].selection.has_value());
    browser().state().projectSearchScope = ProjectSearchScope::project;
    // Limiting the scope to the project drops the Store's two entries and leaves the heading and
    // the upload.
    EXPECT_EQ(projectBrowserEntries(browser()).size(), 2u);
    browser().setSearchQuery("nothing at all");
    // With no match at all a single text takes the place of the section headings, and it quotes
    // the query.
    EXPECT_EQ(projectBrowserEntries(browser()).front().title, "No assets match \"nothing at all\"");
    browser().setSearchQuery("");
    // No asset lives in a folder named "Empty", so only the text for an empty folder is left to
    // show.
    browser().setBrowserSelection(ProjectBrowserSelection::forFolder("Empty"));
    EXPECT_EQ(projectBrowserEntries(browser()).front().title, "No assets yet");
    // The flag is set directly, as if files were being dragged over the pane, and the empty text
    // turns into the invitation to drop.
    browser().state().projectDropTargeted = true;
    EXPECT_EQ(projectBrowserEntries(browser()).front().title, "Drop files to import");
    browser().chooseStoreCategory("animations");
    // The text names the category by its title, not by the key "animations" that was chosen.
    EXPECT_EQ(projectBrowserEntries(browser()).front().title, "No Animations items");
}

TEST_F(ProjectBrowserTest, ReturnOnAStoreItemAppliesAMaterialAndAddsAnythingElse) {
    // The empty category shows all Store items, so both items used next are among the shown ones.
    browser().chooseStoreCategory("");
    primary_ = ProjectAssetSelection{Kind::store, "store://copper"};
    browser().activateSelectedProjectAsset();
    primary_ = ProjectAssetSelection{Kind::store, "store://chirp"};
    browser().activateSelectedProjectAsset();
    // A Store selection the Store view does not show is read from its record.
    showScenes();
    // This item is in the records and not in the catalogue, so only the record service can supply
    // it. Its kind is written "material" where the catalogue has "Material", and both lead to
    // applying it.
    storeRecords_["store://gone"] = {"store://gone", "Gone", "material", "", {}, 0};
    primary_ = ProjectAssetSelection{Kind::store, "store://gone"};
    browser().activateSelectedProjectAsset();
    EXPECT_EQ(calls_, (std::vector<std::string>{"apply store://copper", "buy store://chirp", "apply store://gone"}));
}

TEST_F(ProjectBrowserTest, TheSelectedStoreItemFallsBackFromTheShownItemsToTheRecordAndTheCatalog) {
    const auto uri = [](const std::optional<StoreCatalogItem>& item) { return item ? item->uri : std::string("(none)"); };
    browser().chooseStoreCategory("audio");
    primary_ = project("Scenes/A.usda");
    // The selection is a scene, so the Store view falls back to its first shown item. The
    // inspector does not, because it would describe something nobody selected.
    EXPECT_EQ(uri(browser().selectedStoreItem()), "store://chirp");  // the first shown
    EXPECT_EQ(uri(browser().inspectorStoreItem()), "(none)");      // not a Store selection
    primary_ = ProjectAssetSelection{Kind::store, "store://crate"};  // filtered out: from the catalog
    // The audio category hides Crate and no record exists yet, which leaves the catalogue as the
    // source.
    EXPECT_EQ(uri(browser().selectedStoreItem()), "store://crate");
    storeRecords_["store://crate"] = {"store://crate", "Crate", "Model", "The record's", {}, 0};
    // Once a record exists it is preferred to the catalogue's copy; the changed description tells
    // the two apart.
    EXPECT_EQ(browser().selectedStoreItem()->description, "The record's");
    primary_ = ProjectAssetSelection{Kind::store, "store://unknown"};
    // A Store selection that is found nowhere gives none. It does not fall back to the first shown
    // item as a project selection does.
    EXPECT_EQ(uri(browser().selectedStoreItem()), "(none)");
    EXPECT_EQ(uri(browser().inspectorStoreItem()), "(none)");
}

TEST_F(ProjectBrowserTest, AMaterialMenuActsOnTheSelectedSetOnlyWhenOpenedInsideIt) {
    UsdAsset checker = snapshot_.materialAssets.front();
    UsdAsset other = checker;
    other.path = "/World/Looks/Other";
    UsdAsset outside = checker;
    outside.path = "/World/Looks/Outside";
    // The menu looks materials up by path in the project's assets, so the two that should be found
    // are entered there under their stage paths. `outside` is left out on purpose for the last
    // check.
    for (const UsdAsset* material : {&checker, &other}) {
        snapshot_.projectAssetsByPath[material->path] = file(material->path, "material");
    }
    const auto paths = [](const std::vector<ProjectAssetItem>& items) {
        std::vector<std::string> out;
        for (const ProjectAssetItem& item : items) out.push_back(item.path);
        return out;
    };
    browser().chooseMaterials();
    primary_ = ProjectAssetSelection{Kind::material, checker.path};
    // With only a primary selection the menu acts on the material it was opened on.
    EXPECT_EQ(paths(browser().contextualMaterialAssetSelection(checker)), (std::vector<std::string>{checker.path}));
    // The set is written directly and holds the primary material; without that it would not count
    // as the effective selection. The menu is then opened on the second one and gets both, in the
    // order of the set.
    browser().state().projectAssetSelections = {{Kind::material, checker.path}, {Kind::material, other.path}};
    EXPECT_EQ(paths(browser().contextualMaterialAssetSelection(other)),
              (std::vector<std::string>{checker.path, other.path}));
    // Outside the set, and listed nowhere in the project: nothing to act on.
    EXPECT_TRUE(browser().contextualMaterialAssetSelection(outside).empty());
}

TEST_F(ProjectBrowserTest, TheLoadingViewReplacesEverythingAndPendingAssetsAreMarked) {
    browser().chooseMaterials();
    // A stage material is marked pending by its stage path and a project asset, further down, by
    // its file path.
    pending_ = {"/World/Looks/Checker"};
    std::vector<ProjectBrowserEntry> entries = projectBrowserEntries(browser());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].pending);
    EXPECT_EQ(entries[0].help, "Reusable material: /World/Looks/Checker");
    showScenes();
    pending_ = {"Scenes/B.usda"};
    entries = projectBrowserEntries(browser());
    std::vector<std::string> pending;
    for (const ProjectBrowserEntry& entry : entries) {
        if (entry.pending) pending.push_back(entry.title);
    }
    // Only B is marked; the other scenes and the running upload are not pending in this sense.
    EXPECT_EQ(pending, (std::vector<std::string>{"B"}));
    loading_ = "Connecting to project";
    browser().setSearchQuery("crate");
    entries = projectBrowserEntries(browser());
    // The loading entry stands alone even though a search with matches is active, so a loading
    // message takes precedence over search results.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, ProjectBrowserEntry::Kind::loading);
    EXPECT_EQ(entries[0].title, "Connecting to project");
}

TEST_F(ProjectBrowserTest, StoreEntriesCarryTheirButtonAndHelp) {
    browser().chooseStoreCategory("");
    const std::vector<ProjectBrowserEntry> entries = projectBrowserEntries(browser());
    // Folds title, button caption, enabled state and help into one line per entry, so a single
    // comparison covers the order as well.
    std::vector<std::string> buttons;
    for (const ProjectBrowserEntry& entry : entries) {
        buttons.push_back(entry.title + ": " + entry.buttonCaption + (entry.buttonEnabled ? "" : " (off)") + " / " +
                          entry.help);
    }
    // The entries come sorted by title, while the catalogue lists Crate before Chirp. Crate and
    // Chirp carry no source and their Add button is off. The help is the item's description, empty
    // for Chirp, except that a material says how to preview it.
    EXPECT_EQ(buttons, (std::vector<std::string>{"Brushed Copper: Use / Drag Brushed Copper onto an object to preview it",
                                                 "Chirp: Add (off) / ", "Crate: Add (off) / A wooden crate"}));
}

TEST_F(ProjectBrowserTest, AnEmptyClassTypeSaysWhatIsMissingOrThatTheCatalogIsLoading) {
    bool loading = true;
    // Captures a local by reference, so the test can flip it later; the service must not be called
    // after the test body has ended.
    browser().services().catalogLoading = [&] { return loading; };
    browser().setBrowserSelection(ProjectBrowserSelection::forAssetType(ProjectAssetClassType::animation));
    std::vector<ProjectBrowserEntry> entries = projectBrowserEntries(browser());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, ProjectBrowserEntry::Kind::loading);
    EXPECT_EQ(entries[0].title, "Loading Animations");
    // Changing the variable is enough, because the entries are built anew and ask the service each
    // time.
    loading = false;
    entries = projectBrowserEntries(browser());
    ASSERT_EQ(entries.size(), 1u);
    // Once the catalogue has loaded, the same empty type turns from a loading entry into a note
    // with a title, a hint and the symbol of the type.
    EXPECT_EQ(entries[0].kind, ProjectBrowserEntry::Kind::note);
    EXPECT_EQ(entries[0].title, "No Animations yet");
    EXPECT_EQ(entries[0].subtitle, "Use + to create an abstract asset, or import an asset.");
    EXPECT_EQ(entries[0].symbol, "figure.walk.motion");
}

TEST(AssetClassRowBadge, ContentAbstractVariantOrNothing) {
    ProjectAssetItem abstractVariant = materialClass("Glass", "Base", true);
    struct Case {
        const char* name;
        ProjectAssetItem asset;
        std::optional<AssetClassRowBadge> badge;
    };
    // The order of the rules shows in the third case: Glass has a base and is abstract, and
    // abstract wins. The flag is true for a variant alone and makes the outline tint the text. A
    // concrete class without a base needs no badge, while a file without a descriptor is plain
    // content.
    const Case cases[] = {
        {"no class", file("Textures/leaf.png", "Image"), AssetClassRowBadge{"Content", false}},
        {"abstract", materialClass("Base", "", true), AssetClassRowBadge{"Abstract", false}},
        {"abstract wins over a base", abstractVariant, AssetClassRowBadge{"Abstract", false}},
        {"variant", materialClass("Red", "Base", false), AssetClassRowBadge{"Variant", true}},
        {"plain class", materialClass("Solo", "", false), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(assetClassRowBadge(c.asset), c.badge);
    }
}

// The outline says what each class is, and warns of one with problems; the
// icon tiles keep their kind.
TEST_F(ProjectBrowserTest, OutlineRowsWearTheirClassBadgeAndAWarning) {
    // Works on a copy, which then replaces the entry in the asset list. Rebuilding the snapshot
    // from that list carries the problem into all of its lookups.
    ProjectAssetItem solo = snapshot_.projectAssetsByPath.at(kSolo);
    solo.descriptor->diagnostics.push_back({"missing-source", "The source is missing"});
    std::vector<ProjectAssetItem> assets = snapshot_.projectAssets;
    for (ProjectAssetItem& asset : assets) {
        if (asset.path == kSolo) asset = solo;
    }
    snapshot_ = makeSnapshot(snapshot_.stage, assets);
    showMaterials();
    browser().state().projectViewMode = ProjectViewMode::list;
    browser().setAssetClassRowExpanded(true, kBase);
    std::vector<std::string> rows;
    for (const ProjectBrowserEntry& entry : projectBrowserEntries(browser())) {
        // Title and subtitle are joined by a space even when the subtitle is empty, which explains
        // the two spaces in "Solo  warning".
        rows.push_back(entry.title + " " + entry.subtitle + (entry.subtitleTinted ? " tinted" : "") +
                       (entry.warning ? " warning" : ""));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Base Abstract", "Blue Variant tinted", "Red Variant tinted", "Solo  warning"}));
    // The same assets as tiles: neither a badge nor Solo's warning appears, although its problem
    // is still there.
    browser().state().projectViewMode = ProjectViewMode::icon;
    for (const ProjectBrowserEntry& entry : projectBrowserEntries(browser())) {
        EXPECT_TRUE(entry.subtitle.empty()) << entry.subtitle;  // tiles show no kind or badge text
        EXPECT_FALSE(entry.warning);
    }
}

TEST_F(ProjectBrowserTest, AStoreFilterIsClearedOnlyWhenItsCategoryLeavesTheCatalogue) {
    browser().chooseStoreCategory("audio");
    browser().state().storeKindFilter = " Audio\n";  // compared trimmed and lower-cased
    browser().storeKindFilterOptionsChanged();
    // The filter still names an existing category, so it stays exactly as written; trimming and
    // lower-casing serve the comparison and are not stored.
    EXPECT_EQ(browser().state().storeKindFilter, " Audio\n");
    // The last sound goes: the filter shows every item again.
    StageInspection stage = snapshot_.stage;
    // Chirp is the last item of the catalogue and its only sound, so removing it takes the whole
    // audio category away.
    stage.storeCatalog.pop_back();
    snapshot_ = makeSnapshot(stage, snapshot_.projectAssets);
    browser().documentChanged();
    // The new document alone does not touch the filter in this test; the check runs when the
    // options are reported as changed.
    browser().storeKindFilterOptionsChanged();
    EXPECT_EQ(browser().state().storeKindFilter, "");
    // An empty filter, and a filter while the Store is not shown, stay.
    browser().storeKindFilterOptionsChanged();
    EXPECT_EQ(browser().state().storeKindFilter, "");
    showScenes();
    browser().state().storeKindFilter = "audio";
    browser().storeKindFilterOptionsChanged();
    // Audio has left the catalogue by now, so the filter would be cleared if the Store were shown;
    // with a folder shown it is left alone.
    EXPECT_EQ(browser().state().storeKindFilter, "audio");
}

}  // namespace
}  // namespace tovel::editor
