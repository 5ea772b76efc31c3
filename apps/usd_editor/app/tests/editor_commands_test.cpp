// The menu bar on the real editor window, against the real project server
// serving a copy of the Garden sample: every item's text, kind, shortcuts and
// availability; the toggles and pickers writing the model's fields (and
// following them); the keyboard shortcuts; View > Refresh reloading the stage
// from disk; "Check for Updates...".

#include <algorithm>
#include <fstream>
#include <sstream>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"
#include "apps/usd_editor/app/tests/editor_window_fixture.hpp"
#include "apps/usd_editor/app/tests/spinner_speed.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/floating_pane_transition.hpp"
#include "apps/usd_editor/app/window/glass_surface.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"
#include "apps/usd_editor/hierarchy/widgets/layers_pane.hpp"
#include "apps/usd_editor/model/selection/select_all_scene_prims.hpp"
#include "libs/base/project_server_flush.hpp"

namespace tovel::editor {
namespace {

using EditorMenus = EditorWindowFixture;

// One line per item: the path of menu titles, the text, then what it is.
void describe(const QMenu& menu, const std::string& path, std::vector<std::string>& lines) {
    // Goes through the menu in display order and calls itself for submenus, so a submenu's items
    // follow directly after its own line.
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            lines.push_back(path + " | ---");
            continue;
        }
        // The parts are added in a fixed order: path and text, kind, shortcuts, then the disabled
        // mark. An example is Edit > Duplicate Ctrl+D, Meta+D (disabled).
        std::string line = path + " > " + action->text().toStdString();
        if (action->menu()) {
            line += " [menu]";
        } else if (action->isCheckable()) {
            line += " [toggle]";
        }
        QStringList keys;
        // Portable text gives the same key names on each platform and in each language, which lets
        // the expected list hold them as fixed strings.
        for (const QKeySequence& shortcut : action->shortcuts()) keys << shortcut.toString(QKeySequence::PortableText);
        if (!keys.isEmpty()) line += " " + keys.join(QStringLiteral(", ")).toStdString();
        if (!action->isEnabled()) line += " (disabled)";
        lines.push_back(line);
        // The path for the children is the line up to its kind mark: Edit > Snap Mode [menu]
        // becomes Edit > Snap Mode. A title that itself held a space and an opening square bracket
        // would be cut short there; round brackets, as in the debugger menu, are kept.
        if (action->menu()) describe(*action->menu(), line.substr(0, line.find(" [")), lines);
    }
}

// Follows the path one title per level. For Snap Mode, Grid it finds Snap Mode, then searches that
// submenu for Grid. The result is null when a title is not found or the path goes on below an item
// without a submenu. The path must not be empty, as its front is read at once.
QAction* findAction(const QMenu& menu, const std::vector<std::string>& path) {
    for (QAction* action : menu.actions()) {
        if (action->text().toStdString() != path.front()) continue;
        if (path.size() == 1) return action;
        return action->menu() ? findAction(*action->menu(), {path.begin() + 1, path.end()}) : nullptr;
    }
    return nullptr;
}

// The first entry of the path is the title of a top menu and the rest leads to the item, so at
// least two entries are needed; with one, findAction would get an empty path.
QAction* item(VornEditorCommands& commands, const std::vector<std::string>& path) {
    for (QMenu* menu : commands.menus()) {
        if (menu->title().toStdString() != path.front()) continue;
        if (QAction* found = findAction(*menu, {path.begin() + 1, path.end()})) return found;
    }
    // Records a failure and hands back an empty action rather than null, so that a caller can go
    // on to trigger the result without crashing and the report names the item that was not found.
    ADD_FAILURE() << "no menu item " << path.back();
    static QAction missing;
    return &missing;
}

// In the applied stage itself (the prim index follows with the next client document).
bool stageHasPrim(EditorModel& model, const std::string& path) {
    // Compares the whole path, so a prim is not found through a longer path that merely starts
    // with it.
    const auto& prims = model.stage().prims;
    return std::any_of(prims.begin(), prims.end(), [&](const UsdPrimDetail& prim) { return prim.path == path; });
}

// Turns the complete menu bar into text and compares it in one go. A new item, a moved separator,
// another shortcut or a changed starting state therefore has to be entered in the list as well.
TEST_F(EditorMenus, ItemsTextsShortcutsAndAvailability) {
    std::vector<std::string> lines;
    for (QMenu* menu : commands_->menus()) {
        lines.push_back(menu->title().toStdString());
        describe(*menu, menu->title().toStdString(), lines);
    }
    // Commands with a shortcut carry it twice, once with Ctrl and once with Meta, except Quit,
    // which has Ctrl+Q alone. Duplicate and Delete start disabled because nothing is selected.
    const std::vector<std::string> expected = {
        "TovelUsdEditor",
        "TovelUsdEditor > Check for Updates...",
        "File",
        "File > New Project... Ctrl+N, Meta+N",
        "File > Open Project... Ctrl+O, Meta+O",
        "File > Switch Workspace...",
        "File > Open URL From Clipboard Ctrl+Shift+O, Meta+Shift+O",
        "File | ---",
        "File > Quit Ctrl+Q",
        "Edit",
        "Edit > Undo Ctrl+Z, Meta+Z",
        "Edit > Redo Ctrl+Shift+Z, Meta+Shift+Z",
        "Edit | ---",
        "Edit > Snap [toggle] Ctrl+Shift+B, Meta+Shift+B",
        "Edit > Snap Mode [menu]",
        "Edit > Snap Mode > Grid [toggle]",
        "Edit > Snap Mode > Surface [toggle]",
        "Edit > Snap Bounds to Surface [toggle]",
        "Edit > Align to Surface [toggle]",
        "Edit | ---",
        "Edit > Copy Web Link Ctrl+Shift+L, Meta+Shift+L",
        "Edit | ---",
        "Edit > Duplicate Ctrl+D, Meta+D (disabled)",
        "Edit > Delete Ctrl+Backspace, Meta+Backspace (disabled)",
        "Edit | ---",
        "Edit > World Transform Space [toggle]",
        "Edit > Local Transform Space [toggle]",
        "View",
        "View > Full 3D View [toggle] Ctrl+Shift+F, Meta+Shift+F",
        "View | ---",
        "View > Show Hierarchy [toggle]",
        "View > Show Inspector [toggle]",
        "View > Show Project [toggle]",
        "View > Show Hierarchy Status [toggle]",
        "View > Hierarchy Order [menu]",
        "View > Hierarchy Order > Alphabetical [toggle]",
        "View > Hierarchy Order > Scene Order [toggle]",
        "View > Project Asset Organization [menu]",
        "View > Project Asset Organization > Type and Class [toggle]",
        "View > Project Asset Organization > Folders [toggle]",
        "View | ---",
        "View > Show Comments [toggle]",
        "View > Show Grid [toggle]",
        "View > Show Rigid Body Shapes [toggle]",
        "View | ---",
        "View > Refresh Ctrl+R, Meta+R",
        "View | ---",
        "View > Frame Selection",
        "View > Frame All",
        "View | ---",
        "View > Free Camera [toggle]",
        "View > Game Camera [toggle]",
        "Intelligence",
        "Intelligence > Show Prompt Bar [toggle] Ctrl+Shift+I, Meta+Shift+I",
        "Intelligence > Stop Agent (disabled)",
        "Intelligence | ---",
        "Intelligence > Provider [menu]",
        "Intelligence > Provider > Codex [toggle]",
        "Intelligence > Provider > Claude [toggle]",
        "Intelligence > Model [menu]",
        "Intelligence > Model > GPT-5.3 Codex Spark [toggle]",
        "Intelligence > Model > GPT-5.3 Codex [toggle]",
        "Intelligence > Model > Claude Sonnet [toggle] (disabled)",
        "Intelligence > Model > Claude Opus [toggle] (disabled)",
        "Experimental",
        "Experimental > Show Fake Asset Settings [toggle]",
        "Experimental | ---",
        "Experimental > Runtime Debugger (Experimental) [menu]",
        "Experimental > Runtime Debugger (Experimental) > Inspect Selected Runtime State",
        "Experimental > Runtime Debugger (Experimental) > Capture Runtime State Capsule",
        "Experimental > Runtime Debugger (Experimental) | ---",
        "Experimental > Runtime Debugger (Experimental) > Pause Runtime",
        "Experimental > Runtime Debugger (Experimental) > Step Runtime",
        "Experimental > Runtime Debugger (Experimental) > Resume Runtime",
        "Experimental > Runtime Debugger (Experimental) | ---",
        "Experimental > Runtime Debugger (Experimental) > Start Runtime Recording",
        "Experimental > Runtime Debugger (Experimental) > Stop Runtime Recording",
    };
    EXPECT_EQ(lines, expected);
    // The menus belong to the window's own menu bar, in this order.
    ASSERT_EQ(window_->menuBar()->actions().size(), static_cast<qsizetype>(commands_->menus().size()));
    // Compares pointers, so the bar has to hold the menus' own actions and not others with the
    // same titles. The sizes were asserted to be equal first, which keeps the index in range.
    for (std::size_t i = 0; i < commands_->menus().size(); ++i) {
        EXPECT_EQ(window_->menuBar()->actions()[static_cast<qsizetype>(i)], commands_->menus()[i]->menuAction());
    }
}

// Ties a menu item to the model field behind it: path finds the item, field reads the value and
// assign sets it without going through the menu.
struct ToggleCase {
    std::vector<std::string> path;
    std::function<bool(EditorModel&)> field;
    std::function<void(EditorModel&, bool)> assign;
};

TEST_F(EditorMenus, TogglesWriteAndFollowTheirFields) {
    // A new toggle needs one entry here with its path, getter and setter. The loop below then
    // checks both directions, from the menu to the model and back.
    const std::vector<ToggleCase> cases = {
        {{"Edit", "Snap"}, [](EditorModel& m) { return m.snapFlags().enabled; },
         [](EditorModel& m, bool v) { m.setSnapEnabled(v); }},
        {{"Edit", "Snap Bounds to Surface"}, [](EditorModel& m) { return m.snapFlags().boundsPlacement; },
         [](EditorModel& m, bool v) { m.setSnapBoundsPlacement(v); }},
        {{"Edit", "Align to Surface"}, [](EditorModel& m) { return m.snapFlags().alignToSurface; },
         [](EditorModel& m, bool v) { m.setSnapAlignToSurface(v); }},
        {{"View", "Full 3D View"}, [](EditorModel& m) { return m.viewportFocusMode(); },
         [](EditorModel& m, bool v) { m.setViewportFocusMode(v); }},
        {{"View", "Show Hierarchy"}, [](EditorModel& m) { return m.showHierarchyPane(); },
         [](EditorModel& m, bool v) { m.setShowHierarchyPane(v); }},
        {{"View", "Show Inspector"}, [](EditorModel& m) { return m.showInspectorPane(); },
         [](EditorModel& m, bool v) { m.setShowInspectorPane(v); }},
        {{"View", "Show Project"}, [](EditorModel& m) { return m.showProjectPane(); },
         [](EditorModel& m, bool v) { m.setShowProjectPane(v); }},
        {{"View", "Show Hierarchy Status"}, [](EditorModel& m) { return m.showHierarchyStatus(); },
         [](EditorModel& m, bool v) { m.setShowHierarchyStatus(v); }},
        {{"View", "Show Comments"}, [](EditorModel& m) { return m.showViewportComments(); },
         [](EditorModel& m, bool v) { m.setShowViewportComments(v); }},
        {{"View", "Show Grid"}, [](EditorModel& m) { return m.showViewportGrid(); },
         [](EditorModel& m, bool v) { m.setShowViewportGrid(v); }},
        {{"View", "Show Rigid Body Shapes"}, [](EditorModel& m) { return m.showRigidBodyShapes(); },
         [](EditorModel& m, bool v) { m.setShowRigidBodyShapes(v); }},
        {{"Experimental", "Show Fake Asset Settings"}, [](EditorModel& m) { return m.showFakeAssetSettings(); },
         [](EditorModel& m, bool v) { m.setShowFakeAssetSettings(v); }},
    };
    EditorModel& model = *model_;
    for (const auto& c : cases) {
        QAction* action = item(*commands_, c.path);
        const std::string name = c.path.back();
        // Read from the model instead of assumed, since some of these fields start on and others
        // off.
        const bool initial = c.field(model);
        EXPECT_EQ(action->isChecked(), initial) << name;
        // Two triggers bring the field back to its start, and so do the two assignments after
        // them. That way no case changes the conditions of the next, for example by leaving the
        // window in the full 3D view.
        action->trigger();
        EXPECT_EQ(c.field(model), !initial) << name;
        EXPECT_EQ(action->isChecked(), !initial) << name;
        action->trigger();
        EXPECT_EQ(c.field(model), initial) << name;
        // Set elsewhere, the checkmark follows.
        c.assign(model, !initial);
        EXPECT_EQ(action->isChecked(), !initial) << name;
        c.assign(model, initial);
        EXPECT_EQ(action->isChecked(), initial) << name;
    }
}

TEST_F(EditorMenus, PickersSelectOneOptionEach) {
    EditorModel& model = *model_;
    QAction* grid = item(*commands_, {"Edit", "Snap Mode", "Grid"});
    QAction* surface = item(*commands_, {"Edit", "Snap Mode", "Surface"});
    // The two options stand for one flag: Surface sets surfaceMode and Grid clears it. The marks
    // must change as a pair.
    surface->trigger();
    EXPECT_TRUE(model.snapFlags().surfaceMode);
    EXPECT_TRUE(surface->isChecked());
    EXPECT_FALSE(grid->isChecked());
    surface->trigger();  // choosing the option already chosen keeps it
    EXPECT_TRUE(model.snapFlags().surfaceMode);
    EXPECT_TRUE(surface->isChecked());
    grid->trigger();
    EXPECT_FALSE(model.snapFlags().surfaceMode);
    EXPECT_TRUE(grid->isChecked());

    QAction* scene = item(*commands_, {"View", "Hierarchy Order", "Scene Order"});
    QAction* alphabetical = item(*commands_, {"View", "Hierarchy Order", "Alphabetical"});
    scene->trigger();
    EXPECT_EQ(model.hierarchyOrder(), HierarchyOrder::scene);
    // Set on the model and not through the menu, so both marks have to follow the field's change.
    model.setHierarchyOrder(HierarchyOrder::alphabetical);
    EXPECT_TRUE(alphabetical->isChecked());
    EXPECT_FALSE(scene->isChecked());

    QAction* folders = item(*commands_, {"View", "Project Asset Organization", "Folders"});
    QAction* typeAndClass = item(*commands_, {"View", "Project Asset Organization", "Type and Class"});
    folders->trigger();
    EXPECT_EQ(model.projectAssetBrowserOrganization(), ProjectAssetBrowserOrganization::folders);
    typeAndClass->trigger();
    EXPECT_EQ(model.projectAssetBrowserOrganization(), ProjectAssetBrowserOrganization::typeAndClass);
    EXPECT_FALSE(folders->isChecked());
}

// There is no explicit save step, so each choice must have reached the settings by the time the
// second model reads them.
TEST_F(EditorMenus, SettingsChosenFromTheMenuArePersisted) {
    item(*commands_, {"Edit", "Snap"})->trigger();
    item(*commands_, {"Edit", "Snap Mode", "Surface"})->trigger();
    item(*commands_, {"View", "Hierarchy Order", "Scene Order"})->trigger();
    // A second model over the same settings file starts with them.
    const auto next = makeModel();
    EXPECT_TRUE(next->snapFlags().enabled);
    EXPECT_TRUE(next->snapFlags().surfaceMode);
    EXPECT_EQ(next->hierarchyOrder(), HierarchyOrder::scene);
    // This setting was not touched and must still be off, which shows that the values read back
    // are the chosen ones and not simply all on.
    EXPECT_FALSE(next->snapFlags().alignToSurface);
}

// Each pair acts as a choice of one although its items are separate toggles. Triggering the one
// that is on must neither switch it off nor turn its partner on.
TEST_F(EditorMenus, CameraAndTransformSpaceTogglesKeepExactlyOneOn) {
    ViewportControlsState& viewport = model_->session().viewport();
    QAction* free = item(*commands_, {"View", "Free Camera"});
    QAction* game = item(*commands_, {"View", "Game Camera"});
    ASSERT_EQ(viewport.controls().cameraMode, EditorViewportCameraMode::free);
    free->trigger();  // already on: nothing is switched away
    EXPECT_EQ(viewport.controls().cameraMode, EditorViewportCameraMode::free);
    EXPECT_TRUE(free->isChecked());
    EXPECT_FALSE(game->isChecked());
    game->trigger();
    EXPECT_EQ(viewport.controls().cameraMode, EditorViewportCameraMode::game);
    EXPECT_TRUE(game->isChecked());
    EXPECT_FALSE(free->isChecked());
    // Choosing the game camera again: the trigger flips the action's own mark, so the mark has to
    // be set back to match the unchanged mode.
    game->trigger();
    EXPECT_EQ(viewport.controls().cameraMode, EditorViewportCameraMode::game);
    EXPECT_TRUE(game->isChecked());

    QAction* world = item(*commands_, {"Edit", "World Transform Space"});
    QAction* local = item(*commands_, {"Edit", "Local Transform Space"});
    // A known text in the status shows whether the next choice reports anything: it has to survive
    // choosing the space that is already on.
    model_->setStatus("before");
    world->trigger();  // already on: no change and no status
    EXPECT_EQ(viewport.controls().transformSpace, EditorTransformSpace::world);
    EXPECT_TRUE(world->isChecked());
    EXPECT_EQ(model_->status(), "before");
    local->trigger();
    EXPECT_EQ(viewport.controls().transformSpace, EditorTransformSpace::local);
    EXPECT_TRUE(local->isChecked());
    EXPECT_FALSE(world->isChecked());
    EXPECT_EQ(model_->status(), "Local Space");
    world->trigger();
    EXPECT_EQ(model_->status(), "World Space");
}

TEST_F(EditorMenus, FramingRecordsARequestAndLeavesGameCamera) {
    ViewportControlsState& viewport = model_->session().viewport();
    // Starts in the game camera so that the switch to the free camera, made by framing, can be
    // seen.
    viewport.setCameraMode(EditorViewportCameraMode::game);
    // The serial grows by one with each request. A second request for the same target can be told
    // from the first by it, which the target alone could not show.
    const std::uint64_t serial = viewport.controls().frameSerial;
    item(*commands_, {"View", "Frame All"})->trigger();
    EXPECT_EQ(viewport.controls().frameTarget, EditorViewportFrameTarget::all);
    EXPECT_EQ(viewport.controls().frameSerial, serial + 1);
    EXPECT_EQ(viewport.controls().cameraMode, EditorViewportCameraMode::free);
    EXPECT_TRUE(item(*commands_, {"View", "Free Camera"})->isChecked());
    item(*commands_, {"View", "Frame Selection"})->trigger();
    EXPECT_EQ(viewport.controls().frameTarget, EditorViewportFrameTarget::selection);
    EXPECT_EQ(viewport.controls().frameSerial, serial + 2);
}

TEST_F(EditorMenus, FileMenuOpensTheProjectSheetAndReadsTheClipboard) {
    // The copy served as a hosted project: the sheet lists the server's projects.
    reopen(hostedConfiguration());
    showAndLoad();
    ProjectBrowserStore& sheet = model_->projectBrowser();
    item(*commands_, {"File", "Open Project..."})->trigger();
    EXPECT_TRUE(sheet.showProjectBrowser());
    EXPECT_EQ(sheet.projectBrowserMode(), ProjectConnectionMode::open);
    EXPECT_EQ(model_->status(), "Choose a project");
    // The spy is made before the loading flag is read, so a list that arrives during the wait is
    // noticed. A timeout ends the loop as well, and the assertion after it then prints the store's
    // error.
    QSignalSpy listed(&model_->hostedProjectsStore(), &HostedProjectsStore::hostedProjectsChanged);
    while (model_->hostedProjectsLoading() && listed.wait(kChildWaitCap)) {
    }
    ASSERT_FALSE(model_->hostedProjects().empty()) << model_->hostedProjectsError();
    sheet.setShowProjectBrowser(false);

    // A blank name field gets the first name no listed project has.
    HostedProject untitled = model_->hostedProjects().front();
    untitled.name = "Untitled";
    std::vector<HostedProject> projects = model_->hostedProjects();
    projects.push_back(untitled);
    model_->hostedProjectsStore().applyList(projects);
    item(*commands_, {"File", "New Project..."})->trigger();
    EXPECT_TRUE(sheet.showProjectBrowser());
    EXPECT_EQ(sheet.projectBrowserMode(), ProjectConnectionMode::create);
    EXPECT_EQ(sheet.newHostedProjectName(), "Untitled 2");
    sheet.setShowProjectBrowser(false);

    // Blank text, or text that is no URL, opens nothing, and is heard.
    for (const char* text : {"   ", "two words"}) {
        // Made anew for each text, so the count starts at 0 and a single alert is expected each
        // time.
        QSignalSpy alerts(&*model_, &EditorModel::alertSoundRequested);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        item(*commands_, {"File", "Open URL From Clipboard"})->trigger();
        // Three spaces and two words are refused in the same way: the same status and one sound.
        EXPECT_EQ(model_->status(), "The clipboard does not contain a URL") << text;
        EXPECT_EQ(alerts.count(), 1) << text;
    }
}

TEST_F(EditorMenus, CheckForUpdatesStartsTheUpdaterOnce) {
    QAction* check = item(*commands_, {"TovelUsdEditor", "Check for Updates..."});
    // The updater is not running until the first check asks for it.
    ASSERT_FALSE(updater_.started());
    check->trigger();
    EXPECT_TRUE(updater_.started());
    EXPECT_EQ(model_->status(), "No update feed is configured.");
    // Every check reports again, to a started updater.
    model_->setStatus("Ready");
    check->trigger();
    EXPECT_TRUE(updater_.started());
    EXPECT_EQ(model_->status(), "No update feed is configured.");
}

// Both items are enabled only while the selection can be edited. The test goes from no selection
// to one prim and back.
TEST_F(EditorMenus, DuplicateAndDeleteFollowTheEditableSelection) {
    showAndLoad();
    QAction* duplicate = item(*commands_, {"Edit", "Duplicate"});
    QAction* remove = item(*commands_, {"Edit", "Delete"});
    EXPECT_FALSE(duplicate->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // The prim index follows the stage with the next client document.
    if (model_->selectionController().prim("/World/Crate") == nullptr) {
        // No events are processed between the lookup and this line, so the snapshot cannot arrive
        // unnoticed in the gap.
        QSignalSpy published(&model_->clientDocument(), &EditorClientDocumentState::snapshotChanged);
        ASSERT_TRUE(published.wait(kChildWaitCap));
    }
    // Selecting a path that the index does not know yet would leave the items disabled, so its
    // presence is asserted before the selection is made.
    ASSERT_NE(model_->selectionController().prim("/World/Crate"), nullptr);
    model_->select("/World/Crate", false);
    EXPECT_TRUE(duplicate->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    model_->select(std::vector<std::string>{}, false);
    EXPECT_FALSE(duplicate->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
}

TEST_F(EditorMenus, ShortcutsWithSuperOrCtrlReachTheWindow) {
    showAndLoad();
    EditorModel& model = *model_;
    ASSERT_FALSE(model.snapFlags().enabled);
    // Ctrl and Meta are two shortcuts of the same action, so the second press undoes what the
    // first one did: Snap goes on and then off again.
    QTest::keyClick(window_.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(model.snapFlags().enabled);
    QTest::keyClick(window_.get(), Qt::Key_B, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_FALSE(model.snapFlags().enabled);
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::MetaModifier | Qt::ShiftModifier);
    EXPECT_TRUE(model.viewportFocusMode());
    QTest::keyClick(window_.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(model.viewportFocusMode());
    // Without Shift it is another key.
    QTest::keyClick(window_.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_FALSE(model.snapFlags().enabled);
}

TEST_F(EditorMenus, CtrlQAndFileQuitCloseTheWindowAsItsCloseButtonDoes) {
    showAndLoad();
    bool closed = false;
    // Watches the native window, which shows that it really left the screen and not just that the
    // widget's flag changed.
    QObject::connect(window_->windowHandle(), &QWindow::visibleChanged, [&closed](bool shown) { closed = !shown; });
    // Sent to the native window, so the key takes the path of a real press through Qt's window
    // layer.
    QTest::keyClick(window_->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(window_->isVisible());
    // The window object outlives the close and can be shown again, which lets the menu item be
    // tried on the same window.
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    item(*commands_, {"File", "Quit"})->trigger();
    EXPECT_FALSE(window_->isVisible());
}

TEST_F(EditorMenus, RefreshReloadsTheStage) {
    showAndLoad();
    EXPECT_TRUE(stageHasPrim(*model_, "/World/Spinner"));
    ASSERT_FALSE(stageHasPrim(*model_, "/MenuRefreshProbe"));
    // The scene changes on disk behind the editor's back.
    {
        // Appends to the layer, so the existing prims stay. The inner block closes the stream, and
        // with it writes the text out, before the refresh reads the file. The new prim is outside
        // any other, hence its path directly below the root.
        std::ofstream scene(project_ / "Scenes" / "Main.usda", std::ios::app);
        scene << "\ndef Xform \"MenuRefreshProbe\"\n{\n}\n";
    }
    // The generation rises as soon as a refresh is asked for, while the stage arrives later. The
    // test checks the first at once and waits for the second.
    const std::uint64_t generation = model_->refreshGeneration();
    // Made before the key press, so that a stage applied early would still be recorded.
    QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
    QTest::keyClick(window_.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(model_->refreshGeneration(), generation + 1);
    ASSERT_TRUE(applied.wait(kChildWaitCap)) << model_->status();
    EXPECT_TRUE(stageHasPrim(*model_, "/MenuRefreshProbe"));
    EXPECT_TRUE(stageHasPrim(*model_, "/World/Spinner"));

    // The menu item does the same.
    item(*commands_, {"View", "Refresh"})->trigger();
    // The second refresh raises the count again, from 1 to 2 above the start. The wait after it
    // looks for a further stage, not for the one already applied.
    EXPECT_EQ(model_->refreshGeneration(), generation + 2);
    ASSERT_TRUE(applied.wait(kChildWaitCap)) << model_->status();
}

// Waits, stage by stage, until the applied stage shows the speed `expected`.
::testing::AssertionResult stageShowsSpeed(EditorModel& model, double expected) {
    // The spy is made before the first look, and the stage is looked at before waiting, so a stage
    // that already shows the speed succeeds at once.
    QSignalSpy applied(&model, &EditorModel::stageApplied);
    for (;;) {
        const std::string speed = spinnerSpeed(model);
        // An empty speed means there is nothing to compare yet; the test for it also keeps
        // std::stod from throwing. Exact comparison works because the callers use whole numbers
        // such as 30 and 90.
        if (!speed.empty() && std::stod(speed) == expected) return ::testing::AssertionSuccess();
        // The time limit applies to each wait and not to the whole loop, so stages with another
        // speed may pass by. Failure comes when no further stage arrives within the limit.
        if (!applied.wait(kChildWaitCap)) {
            return ::testing::AssertionFailure() << "speed " << speed << ", status " << model.status();
        }
    }
}

TEST_F(EditorMenus, CommandZUndoesAndCommandShiftZRedoesOnTheServer) {
    showAndLoad();
    // 90 is authored in the root layer; the script's own default is 45.
    ASSERT_TRUE(stageShowsSpeed(*model_, 90));
    // Undo and redo do not take the revision back. Each counts as a change of its own: the edit
    // gives start + 1, the undo start + 2 and the redo start + 3.
    const std::uint64_t start = model_->revision();
    model_->queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Spinner", "Script", "speed", "30"});
    // Queueing and sending are separate steps; the stage shows 30 after the server has handled the
    // operation.
    model_->submitNextOperation();
    ASSERT_TRUE(stageShowsSpeed(*model_, 30));
    EXPECT_EQ(model_->revision(), start + 1);

    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(stageShowsSpeed(*model_, 90));
    EXPECT_EQ(model_->revision(), start + 2);

    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(stageShowsSpeed(*model_, 30));
    EXPECT_EQ(model_->revision(), start + 3);

    // Super works as Command too.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::MetaModifier);
    ASSERT_TRUE(stageShowsSpeed(*model_, 90));
}

TEST_F(EditorMenus, TwoUndoPressesWhileAnEditIsInFlightCoalesce) {
    showAndLoad();
    model_->queue(ComponentAtomicOperation{ComponentOperationKind::set, "/World/Spinner", "Script", "speed", "30"});
    model_->submitNextOperation();
    // The edit has to be on its way still, or the presses would find nothing to wait behind and
    // would not meet in the queue.
    ASSERT_TRUE(model_->submitInFlight());
    // The reply comes back through the event loop, which key presses do not run.
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::MetaModifier);
    ASSERT_EQ(model_->pendingOperations().size(), 1u);
    EXPECT_EQ(model_->pendingOperations().front(), AtomicOperation(HistoryAtomicOperation{HistoryOperationKind::undo}));
    // Each status change is a reason to look again. The loop ends when nothing is in flight and
    // nothing is queued, and a silent server fails the wait instead of hanging the test.
    QSignalSpy status(model_.get(), &EditorModel::statusChanged);
    while (model_->submitInFlight() || !model_->pendingOperations().empty()) ASSERT_TRUE(status.wait(kChildWaitCap));
    EXPECT_EQ(model_->status(), "undone");
    // The set, then the one undo: the stage read after the undo shows the
    // authored 90 again (an older read is dropped by its generation).
    QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
    ASSERT_TRUE(applied.wait(kChildWaitCap));
    EXPECT_EQ(std::stod(spinnerSpeed(*model_)), 90);
}

TEST_F(EditorMenus, AFocusedTextFieldKeepsItsOwnUndo) {
    showAndLoad();
    // The window is the field's parent and deletes it, so the test does not have to.
    auto* field = new QLineEdit(window_.get());
    field->show();
    field->setFocus();
    QTest::keyClicks(field, "ab");
    // A QLineEdit claims its own undo keys before the window's shortcuts are tried. Without that,
    // typing in a field and pressing Ctrl+Z would undo a scene edit.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    // The field undid its typing; the menu's Undo queued nothing.
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(model_->submitInFlight());
    EXPECT_TRUE(model_->pendingOperations().empty());
    // Away from the field the same key is the menu's.
    window_->setFocus();
    field->hide();
    QTest::keyClick(window_.get(), Qt::Key_Z, Qt::ControlModifier);
    // The undo may have been sent at once or may still be queued; either shows that the menu took
    // the key.
    EXPECT_TRUE(model_->submitInFlight() || !model_->pendingOperations().empty());
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// Every layer of the project copy, one after another, once the server has
// written what it acknowledged (as any reader of the files has it do).
std::string savedLayers(const std::filesystem::path& project) {
    // An empty string means the flush worked. A failure is recorded but does not stop the reading,
    // so the caller still gets the text that is there.
    EXPECT_EQ(flush_project_files(project), "");
    std::stringstream text;
    // The iterator visits files in no set order, so the result suits searching for a name but not
    // comparing with a fixed text.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(project)) {
        if (entry.path().extension() != ".usda") continue;
        std::ifstream in(entry.path());
        text << in.rdbuf();
    }
    return text.str();
}

// Looks for the whole path, which matters here: /World/Crate must not be found because
// /World/Crate_1 is there.
bool stageHolds(const EditorModel& model, const std::string& path) {
    const auto& prims = model.stage().prims;
    return std::any_of(prims.begin(), prims.end(), [&](const UsdPrimDetail& prim) { return prim.path == path; });
}

TEST_F(EditorMenus, CommandDDuplicatesAndCommandBackspaceDeletesOnTheServer) {
    showAndLoad();
    // Keeps every status that was reported, because a failure message could be replaced by a later
    // one before the test looks.
    std::vector<std::string> statuses;
    QObject::connect(model_.get(), &EditorModel::statusChanged, [&] { statuses.push_back(model_->status()); });
    // Settled means nothing in flight and nothing queued. Both are needed, as one operation can
    // finish while the next is still waiting to be sent.
    const auto settled = [&] {
        return QTest::qWaitFor([&] { return !model_->submitInFlight() && model_->pendingOperations().empty(); },
                               kChildWaitCap);
    };
    // Looks for statuses that begin with Live edit; rfind with position 0 tests just the start of
    // the text.
    const auto failed = [&] {
        return std::any_of(statuses.begin(), statuses.end(),
                           [](const std::string& status) { return status.rfind("Live edit", 0) == 0; });
    };
    // The menu acts on the selection the hierarchy shows, which follows the
    // client document a moment after each change (as a person sees it).
    const auto editableSelectionIs = [&](const std::string& path) {
        // Compares with a list of exactly one path, so a selection that still holds another prim
        // does not count as arrived.
        return QTest::qWaitFor(
            [&] { return model_->editableTopLevelSelectedHierarchyPaths() == std::vector<std::string>{path}; },
            kChildWaitCap);
    };

    // Duplicate Crate, then the copy the duplicate selected: each copy shows
    // at once, the second name skipping the first.
    model_->select(std::vector<std::string>{"/World/Crate"}, false);
    ASSERT_TRUE(editableSelectionIs("/World/Crate"));
    // Pressed only after the selection has arrived. Earlier, the shortcut would act on the old
    // selection or find its item disabled.
    QTest::keyClick(window_.get(), Qt::Key_D, Qt::ControlModifier);
    // Checked without waiting: the editor has to show the copy before the server has answered.
    EXPECT_TRUE(stageHolds(*model_, "/World/Crate_1"));
    ASSERT_TRUE(editableSelectionIs("/World/Crate_1"));
    // The copy itself is now selected and is duplicated in turn. Its new name is Crate_2, the next
    // free number, and not Crate_1 with another ending.
    QTest::keyClick(window_.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(stageHolds(*model_, "/World/Crate_2"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(failed()) << model_->status();
    // Read after everything has settled, so that both edits have been acknowledged and the flush
    // can write them out.
    const std::string afterDuplicates = savedLayers(project_);
    // The quotes belong to the search text: they match the name as a prim definition writes it,
    // and not a longer name or a path that contains it.
    EXPECT_NE(afterDuplicates.find("\"Crate_1\""), std::string::npos);
    EXPECT_NE(afterDuplicates.find("\"Crate_2\""), std::string::npos);

    // Delete the first copy: gone at once and in the saved layers, the second
    // copy kept.
    model_->select(std::vector<std::string>{"/World/Crate_1"}, false);
    ASSERT_TRUE(editableSelectionIs("/World/Crate_1"));
    // Again no wait before the first check: the prim has to go from the shown stage at once and
    // from the files after settling.
    QTest::keyClick(window_.get(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_FALSE(stageHolds(*model_, "/World/Crate_1"));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(failed()) << model_->status();
    const std::string afterDelete = savedLayers(project_);
    EXPECT_EQ(afterDelete.find("\"Crate_1\""), std::string::npos);
    EXPECT_NE(afterDelete.find("\"Crate_2\""), std::string::npos);

    // The next stage read agrees with what the editor showed.
    QSignalSpy applied(model_.get(), &EditorModel::stageApplied);
    // So far the stage showed the editor's own result. A fresh read has to give the same prims,
    // with the first copy gone and the original Crate still there.
    model_->refresh(true, false);
    ASSERT_TRUE(applied.wait(kChildWaitCap)) << model_->status();
    EXPECT_FALSE(stageHolds(*model_, "/World/Crate_1"));
    EXPECT_TRUE(stageHolds(*model_, "/World/Crate_2"));
    EXPECT_TRUE(stageHolds(*model_, "/World/Crate"));
}

TEST_F(EditorMenus, CommandASelectsEveryEntityOfTheSceneAndAFocusedFieldKeepsItsOwn) {
    showAndLoad();
    // The expected paths come from the helper applied to the same stage, so the test follows the
    // sample's contents. At least two are needed, or selecting everything could look the same as
    // selecting Crate alone.
    const std::vector<std::string> everything = selectAllScenePrimPaths(model_->stage().prims);
    ASSERT_GE(everything.size(), 2u);
    EXPECT_NE(std::find(everything.begin(), everything.end(), "/World/Crate"), everything.end());
    for (const Qt::KeyboardModifiers command : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                                Qt::KeyboardModifiers(Qt::MetaModifier)}) {
        // Goes back to a single prim before each key, so the Meta round cannot succeed on what the
        // Ctrl round left selected.
        model_->select(std::vector<std::string>{"/World/Crate"}, false);
        // Through the window system, so the key reaches the focus widget as
        // a person's press does.
        QTest::keyClick(window_->windowHandle(), Qt::Key_A, command);
        // The order counts too: the paths have to match the helper's list one by one, and the
        // first of them becomes the primary selection.
        EXPECT_EQ(model_->session().sceneSelection().paths(), everything);
        EXPECT_EQ(model_->session().sceneSelection().primaryPath(), everything.front());
    }
    // The hierarchy marks every selected row a moment later.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model_->editableTopLevelSelectedHierarchyPaths().size() >= 2; }, kChildWaitCap));
    saveEditorScreenshot(*window_, "select-all.png");

    // With Alt held, or in a text field, the key is not the window's.
    model_->select(std::vector<std::string>{"/World/Crate"}, false);
    // The selection is Crate alone before this press and must be the same after it, for Alt makes
    // it a different key.
    QTest::keyClick(window_->windowHandle(), Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(model_->session().sceneSelection().paths(), std::vector<std::string>{"/World/Crate"});
    auto* field = new QLineEdit(window_.get());
    field->setText("abc");
    field->show();
    field->setFocus();
    // The focused field takes the key and selects its own text, while the scene selection keeps
    // its one prim.
    QTest::keyClick(window_->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(model_->session().sceneSelection().paths(), std::vector<std::string>{"/World/Crate"});
    EXPECT_EQ(field->selectedText(), "abc");
}

TEST_F(EditorMenus, NoMenuActsWhileTheStartUpSheetBlocksTheWindow) {
    // A project server that never answers: the start-up sheet stays up.
    window_.reset();
    model_.reset();
    EditorConfiguration blocked = configuration();
    blocked.remoteStageURL = "http://127.0.0.1:9/api/stage";
    blocked.projectServerURL = "http://127.0.0.1:9";
    model_ = makeModel(blocked);
    // Built in the order of dependence: the window needs the model, and the commands need both.
    // commands_ is set again because the earlier one was made for the window just destroyed.
    window_ = std::make_unique<EditorWindow>(*model_);
    commands_ = new VornEditorCommands(*model_, updater_, *window_);
    window_->resize(1280, 800);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // The rest of the test means something only while the sheet blocks, so this is asserted and
    // not merely expected.
    ASSERT_TRUE(isStartupBlocking(*model_));

    QMenuBar* bar = window_->menuBar();
    for (QMenu* menu : commands_->menus()) {
        SCOPED_TRACE(menu->title().toStdString());
        EXPECT_FALSE(menu->menuAction()->isEnabled());
        // Clicks on the title's place in the bar, as a user would; a disabled title must not open
        // its menu.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        EXPECT_FALSE(menu->isVisible());
    }
    // A menu item's shortcut does nothing either.
    ASSERT_FALSE(model_->snapFlags().enabled);
    // Shortcuts do not pass through the menu bar's titles, so they are checked apart from the
    // clicks.
    QTest::keyClick(window_.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(model_->snapFlags().enabled);

    // Once the project is there, the menus are back.
    model_->connectionIssues().markProjectResponsive();
    model_->connectionIssues().markProjectDocumentApplied();
    ASSERT_FALSE(isStartupBlocking(*model_));
    for (QMenu* menu : commands_->menus()) EXPECT_TRUE(menu->menuAction()->isEnabled());
    QTest::keyClick(window_.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(model_->snapFlags().enabled);
    // Index 1 is File; the menu named after the application comes first.
    QMenu* file = commands_->menus()[1];
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    EXPECT_TRUE(QTest::qWaitFor([file] { return file->isVisible(); }, kChildWaitCap));
    // An open popup keeps hold of mouse and keyboard input, so it is closed before the test ends.
    file->close();
}

TEST_F(EditorMenus, FocusModeFloatsTheHierarchyFromTheToolbarAndTellsItSo) {
    showAndLoad();
    ContentView& content = window_->contentView();
    HierarchyPane& hierarchy = window_->hierarchyPane();
    EXPECT_FALSE(hierarchy.floating());
    QTest::mouseClick(&content.toolbar().fullscreenToggle(), Qt::LeftButton);
    ASSERT_TRUE(model_->viewportFocusMode());
    // The pane is told about the mode as soon as it is entered, before its floating panel has been
    // opened.
    EXPECT_TRUE(hierarchy.floating());

    QTest::mouseClick(&content.toolbar().paneToggle(FocusFloatingPane::hierarchy), Qt::LeftButton);
    QVariantAnimation& slide = content.floatingPaneTransition(FocusFloatingPane::hierarchy).animation();
    // The 0.2 s slide runs on the event loop; the click itself may already
    // have let it end.
    QSignalSpy settled(&slide, &QVariantAnimation::finished);
    // Checks the state first, because a slide that has already ended will not emit finished again
    // and the wait would run into its limit.
    ASSERT_TRUE(slide.state() == QAbstractAnimation::Stopped || settled.wait(kChildWaitCap));
    FloatingGlassSurface& panel = content.focusHierarchyFloatingPane();
    EXPECT_TRUE(panel.isVisible());
    // The left edge is at 16 once the slide is over; during the slide it would lie further left.
    EXPECT_EQ(panel.x(), 16);
    // The panel holds the very pane used in the docked layout and not a second one, so its
    // selection and rows carry over.
    EXPECT_TRUE(panel.isAncestorOf(&hierarchy));
    // A selection made elsewhere shows in the floating rows.
    model_->select(std::vector<std::string>{"/World/Crate"}, false);
    EXPECT_EQ(hierarchy.selectionState().shownPrimaryPath(), "/World/Crate");
    saveEditorScreenshot(*window_, "focus-hierarchy.png");

    QTest::mouseClick(&content.toolbar().fullscreenToggle(), Qt::LeftButton);
    EXPECT_FALSE(model_->viewportFocusMode());
    EXPECT_FALSE(hierarchy.floating());
    // Leaving hides the panel, but the pane has to be visible again in its docked place.
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(hierarchy.isVisible());
}

TEST_F(EditorMenus, TheActiveLayersRowIsMarkedFromTheStart) {
    showAndLoad();
    const std::string active = model_->activeLayerIdentifier();
    ASSERT_FALSE(active.empty());
    // At least two layers are needed, so that one row is marked and another is seen unmarked.
    ASSERT_GE(model_->layerPaneLayers().size(), 2u);
    LayersPane& layers = window_->hierarchyPane().layersPane();
    for (const UsdLayerInfo& layer : model_->layerPaneLayers()) {
        // Rows are found by layer identifier, which ties each mark to its layer whatever the order
        // of the rows.
        LayerRowWidget* row = layers.row(layer.identifier);
        ASSERT_NE(row, nullptr) << layer.identifier;
        auto* mark = row->findChild<QToolButton*>(QStringLiteral("layerActiveButton"));
        ASSERT_NE(mark, nullptr);
        // The filled symbol belongs to the active layer's row and the plain circle to the others.
        // No layer is clicked beforehand, so the marks have to be right after loading alone.
        EXPECT_EQ(mark->property("symbol").toString().toStdString(),
                  layer.identifier == active ? "smallcircle.filled.circle" : "circle")
            << layer.identifier;
    }
}

}  // namespace
}  // namespace tovel::editor
