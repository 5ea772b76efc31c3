// The persisted view settings store: each setter signals on every
// assignment and names the setting with whether it changed; the write-through
// rule (hierarchy order only on a change) holds against a real defaults file.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <vector>

#include "apps/usd_editor/model/stores/editor_settings_store.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"
#include "apps/usd_editor/model/tests/temporary_folder.hpp"

namespace tovel::editor {
namespace {

// One settingAssigned signal as received. The defaulted comparison lets a whole list of these be
// checked with one EXPECT_EQ, so the setting, the flag and the number of signals are all compared
// together.
struct Assigned {
    EditorSetting setting;
    bool changed;
    bool operator==(const Assigned&) const = default;
};

TEST(EditorSettingsStore, EveryAssignmentSignalsAndNamesItsSetting) {
    qtTestApplication();
    EditorViewSettings initial;
    // Surface mode starts on so that the later setSnapSurfaceMode(true) assigns the value already
    // held and must report false for changed.
    initial.snap.surfaceMode = true;
    EditorSettingsStore store(initial);
    QSignalSpy changed(&store, &EditorSettingsStore::settingsChanged);
    std::vector<Assigned> assigned;
    // The lambda is connected without a receiver object, so it runs directly inside the emitting
    // setter. The list is therefore already filled when the setter returns, with no event loop
    // needed.
    QObject::connect(&store, &EditorSettingsStore::settingAssigned,
                     [&](EditorSetting setting, bool didChange) { assigned.push_back({setting, didChange}); });

    // The cases share one store and run in order, so each expected flag depends on the assignments
    // before it. Hierarchy order is first set to the value it already has (false), then to scene
    // (true). Reordering the rows would change the expected flags.
    const struct {
        std::function<void()> assign;
        Assigned expected;
    } cases[] = {
        {[&] { store.setHierarchyOrder(HierarchyOrder::alphabetical); }, {EditorSetting::hierarchyOrder, false}},
        {[&] { store.setHierarchyOrder(HierarchyOrder::scene); }, {EditorSetting::hierarchyOrder, true}},
        {[&] { store.setShowHierarchyStatus(true); }, {EditorSetting::showHierarchyStatus, true}},
        {[&] { store.setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization::typeAndClass); },
         {EditorSetting::projectAssetBrowserOrganization, false}},
        {[&] { store.setShowFakeAssetSettings(true); }, {EditorSetting::showFakeAssetSettings, true}},
        {[&] { store.setSnapEnabled(true); }, {EditorSetting::snapEnabled, true}},
        {[&] { store.setSnapSurfaceMode(true); }, {EditorSetting::snapSurfaceMode, false}},
        {[&] { store.setSnapBoundsPlacement(true); }, {EditorSetting::snapBoundsPlacement, true}},
        {[&] { store.setSnapAlignToSurface(false); }, {EditorSetting::snapAlignToSurface, false}},
    };
    for (const auto& c : cases) {
        assigned.clear();
        // The spy counts over the whole test, so the count before the call is the baseline,
        // whereas the list of named settings is emptied for each case.
        const auto before = changed.count();
        c.assign();
        EXPECT_EQ(changed.count(), before + 1);
        // Comparing with a list of one also fails if a setter names a second setting or sends its
        // signal twice.
        EXPECT_EQ(assigned, std::vector<Assigned>{c.expected});
    }
    EXPECT_EQ(store.hierarchyOrder(), HierarchyOrder::scene);
    EXPECT_TRUE(store.showHierarchyStatus());
    EXPECT_TRUE(store.showFakeAssetSettings());
    // Enabled, surface mode, align off, bounds placement on.
    EXPECT_EQ(store.snapSettingsLine(), "snap|1|1|0|0.25|15|0.1|1");
}

TEST(EditorSettingsStore, WriteThroughKeepsAHandEditOfAnUnchangedHierarchyOrderOnly) {
    TemporaryFolder folder;
    UserDefaults defaults(folder.path() / "settings.json");
    EditorViewSettings settings = loadEditorViewSettings(defaults);
    // With nothing stored yet, loading yields the default settings. The next steps rely on this:
    // settings holds the default order and a snap flag that is off.
    EXPECT_EQ(settings, EditorViewSettings{});
    // These two writes go to the defaults behind the back of settings, so the stored values and
    // the values in memory now disagree. Whichever one is found afterwards tells whether a persist
    // call wrote.
    defaults.setText("VornEditor.hierarchyOrder", "hand-edited");
    defaults.setFlag("vornSnapEnabled", true);
    // The same values assigned again: the order's key is left, the flag's rewritten.
    persistEditorSetting(defaults, settings, EditorSetting::hierarchyOrder, false);
    // Changed is false here too, yet the flag is written: the stored true becomes the false held
    // in settings. Only the hierarchy order skips an unchanged write.
    persistEditorSetting(defaults, settings, EditorSetting::snapEnabled, false);
    EXPECT_EQ(defaults.text("VornEditor.hierarchyOrder"), "hand-edited");
    EXPECT_EQ(defaults.flag("vornSnapEnabled"), false);
    settings.hierarchyOrder = HierarchyOrder::scene;
    settings.projectAssetBrowserOrganization = ProjectAssetBrowserOrganization::folders;
    settings.snap.boundsPlacement = true;
    persistEditorSetting(defaults, settings, EditorSetting::hierarchyOrder, true);
    // Folders differs from the default, but changed is passed as false on purpose. The value must
    // still be found on reading back, as for the snap flag above.
    persistEditorSetting(defaults, settings, EditorSetting::projectAssetBrowserOrganization, false);
    persistEditorSetting(defaults, settings, EditorSetting::snapBoundsPlacement, true);
    const EditorViewSettings read = loadEditorViewSettings(defaults);
    EXPECT_EQ(read.hierarchyOrder, HierarchyOrder::scene);
    EXPECT_EQ(read.projectAssetBrowserOrganization, ProjectAssetBrowserOrganization::folders);
    EXPECT_TRUE(read.snap.boundsPlacement);
    // Still off because of the earlier rewrite; the true put directly into the defaults would show
    // up here otherwise.
    EXPECT_FALSE(read.snap.enabled);
}

}  // namespace
}  // namespace tovel::editor
