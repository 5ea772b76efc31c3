// The selection and presentation stores: serials, notifications, snapshot
// generations, the browser's multi-selection rule and the presentation index.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

// Tests the stores directly, without a controller or a model. The session cleans a selection,
// numbers it with a serial and accepts a snapshot only for the current serial. The browser's click
// rule is a plain function from the old selection, anchor and click to the new selection and
// anchor. The presentation store keeps records by key, which a rebuild from a document snapshot
// fills, and its selected asset is checked against them again at each rebuild.
ProjectAssetSelection row(const std::string& key) { return {ProjectAssetSelectionKind::project, key}; }

TEST(SelectionStores, SceneSelectionSerialsAndSnapshots) {
    qtTestApplication();
    QObject owner;
    EditorSessionState session(&owner);
    QSignalSpy serials(&session.sceneSelection(), &SceneSelectionState::serialChanged);
    QSignalSpy targets(&session.inspector(), &InspectorTargetState::targetChanged);
    // Cleaning drops the empty path and the second A, which leaves {A, B}. The given primary is
    // empty, so the first path left, A, takes its place.
    const auto first = session.applySceneSelection("", {"", "A", "B", "A"}, true);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(session.sceneSelection().primaryPath(), "A");
    EXPECT_EQ(session.sceneSelection().paths(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(session.viewport().controls().selectedPaths, (std::vector<std::string>{"A", "B"}));
    // The same cleaned selection: same serial, no selection notification, target re-assigned.
    EXPECT_EQ(session.applySceneSelection("A", {"A", "B"}, true), first);
    EXPECT_EQ(serials.count(), 1);
    // Both calls assign the target, so selecting the same prims again can bring the inspector back
    // from something else although the serial did not move.
    EXPECT_EQ(targets.count(), 2);

    EditorSelectionSnapshot snapshot;
    snapshot.entityPath = "/e";
    // The serial ties a snapshot to the selection it was built for, so a result that belongs to
    // another selection cannot overwrite the current one.
    session.replaceSceneSelectionSnapshot(snapshot, first + 1);  // stale serial: dropped
    EXPECT_EQ(session.selection().snapshot.entityPath, "");
    session.replaceSceneSelectionSnapshot(snapshot, first);
    EXPECT_EQ(session.selection().snapshot.entityPath, "/e");
    // Clearing is a change like any other and takes the next serial, here 2.
    EXPECT_EQ(session.applySceneSelection("", {}, false), first + 1);
    EXPECT_EQ(session.sceneSelection().primaryPath(), "");
}

TEST(SelectionStores, BrowserMultiSelection) {
    // A range follows this visible order, whichever end was clicked: anchor d and click b give b,
    // c, d, and d stays the anchor.
    const std::vector<ProjectAssetSelection> visible = {row("a"), row("b"), row("c"), row("d")};
    // Toggling b in {b, a, b} removes both copies, and b becomes the anchor although it is no
    // longer selected. A range whose anchor is not visible starts from a selected row that is: {b}
    // with a click on d gives b, c, d. If there is no such row, or the clicked row is hidden, the
    // click selects that row alone.
    const struct {
        std::vector<ProjectAssetSelection> existing;
        std::optional<ProjectAssetSelection> anchor;
        ProjectAssetSelection clicked;
        HierarchySelectionMode mode;
        ProjectAssetSelectionUpdate expected;
    } cases[] = {
        {{row("a"), row("b")}, row("a"), row("c"), HierarchySelectionMode::replace, {{row("c")}, row("c")}},
        {{row("b"), row("a"), row("b")}, std::nullopt, row("b"), HierarchySelectionMode::toggle, {{row("a")}, row("b")}},
        {{row("a")}, std::nullopt, row("c"), HierarchySelectionMode::toggle, {{row("a"), row("c")}, row("c")}},
        {{}, std::nullopt, row("c"), HierarchySelectionMode::range, {{row("c")}, row("c")}},
        {{row("b")}, row("gone"), row("d"), HierarchySelectionMode::range, {{row("b"), row("c"), row("d")}, row("b")}},
        {{row("gone")}, row("gone"), row("b"), HierarchySelectionMode::range, {{row("b")}, row("b")}},
        {{}, row("d"), row("b"), HierarchySelectionMode::range, {{row("b"), row("c"), row("d")}, row("d")}},
        {{}, row("a"), row("hidden"), HierarchySelectionMode::range, {{row("hidden")}, row("hidden")}},
    };
    for (const auto& c : cases) {
        // The compared value holds both the selection and the new anchor, so a wrong anchor fails
        // the row too.
        EXPECT_EQ(updatedProjectAssetSelections(c.existing, c.anchor, c.clicked, visible, c.mode), c.expected)
            << c.clicked.key;
    }
}

TEST(SelectionStores, PresentationIndexAndReconciliation) {
    qtTestApplication();
    EditorPresentationStore store;
    EditorClientDocumentSnapshot snapshot;
    ProjectAssetItem chair;
    chair.path = "Assets/chair.usdz";
    snapshot.projectAssets = {chair};
    UsdAsset linked;
    linked.storeURI = "tovel-store://chair";
    // The record is joined in steps: the project path leads to the linked stage asset, its
    // storeURI leads to the store item, and the name "Chair" comes from there.
    snapshot.storeLinkedStageAssetsByProjectAssetPath["Assets/chair.usdz"] = linked;
    StoreCatalogItem item;
    item.uri = "tovel-store://chair";
    item.name = "Chair";
    snapshot.storeItemsByURI[item.uri] = item;
    snapshot.sortedStoreItems = {item};
    // The clock is passed in and always returns 0, so every measured time is 0.0 and the whole
    // line can be compared.
    const std::string line = rebuildPresentationIndex(store, snapshot, [] { return std::uint64_t{0}; });
    EXPECT_EQ(line, "presentation index projectMs=0.0 materialsMs=0.0 storeMs=0.0 primsMs=0.0 updateMs=0.0");
    ASSERT_TRUE(store.projectAssetRecord("Assets/chair.usdz"));
    EXPECT_EQ(store.projectAssetRecord("Assets/chair.usdz")->storeItem->name, "Chair");
    EXPECT_EQ(store.storeLinkedProjectAssetPaths.count("Assets/chair.usdz"), 1u);

    store.selectAsset(ProjectAssetSelectionKind::store, "tovel-store://chair");
    EXPECT_TRUE(store.inspectorRecord());
    // Prim and asset exclude each other in the presentation: selecting a prim drops the asset and
    // its record.
    store.selectPrim("/World", {"/World"});
    EXPECT_FALSE(store.selectedAsset());
    EXPECT_FALSE(store.inspectorRecord());
    // A key missing from the index: selected without a record, cleared by the next rebuild.
    store.selectAsset(ProjectAssetSelectionKind::material, "/missing");
    EXPECT_TRUE(store.selectedAsset());
    EXPECT_FALSE(store.inspectorRecord());
    // The same document again: the rebuild still finds no record for "/missing" and therefore
    // drops the selection.
    rebuildPresentationIndex(store, snapshot, [] { return std::uint64_t{0}; });
    EXPECT_FALSE(store.selectedAsset());
}

}  // namespace
}  // namespace tovel::editor
