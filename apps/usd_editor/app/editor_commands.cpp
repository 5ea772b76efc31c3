#include "apps/usd_editor/app/editor_commands.hpp"

#include <QAction>
#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/overlay/startup_blocking_overlay.hpp"
#include "apps/usd_editor/app/workspace_switcher.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/updater/editor_updater.hpp"

namespace tovel::editor {
namespace {

// The application menu's title: the program's own name.
constexpr const char* kApplicationMenuTitle = "TovelUsdEditor";

// Command + `keys`: Ctrl, the key that works on this desktop, comes first so
// the menu shows it; Super (Meta) stays an alias for keyboards set up that
// way (the desktop takes most Super combinations for itself).
void setCommandShortcut(QAction& action, QKeyCombination keys) {
    const Qt::KeyboardModifiers others = keys.keyboardModifiers();
    action.setShortcuts({QKeySequence(QKeyCombination(others | Qt::ControlModifier, keys.key())),
                         QKeySequence(QKeyCombination(others | Qt::MetaModifier, keys.key()))});
}

void frame(EditorModel& model, EditorViewportFrameTarget target) {
    // The embedded viewport's host view takes an immediate frame request once
    // it exists; until then the controls record it for the viewport to pick up.
    model.session().viewport().frameViewport(target);
}

}  // namespace

VornEditorCommands::VornEditorCommands(EditorModel& model, EditorUpdater& updater, QMainWindow& window)
    : QObject(&window), model_(model), updater_(updater), window_(window) {
    QMenuBar* bar = window.menuBar();
    const auto addMenu = [this, bar](const char* title) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(title));
        menus_.push_back(menu);
        return menu;
    };
    buildApplicationMenu(*addMenu(kApplicationMenuTitle));
    buildFileMenu(*addMenu("File"));
    buildEditMenu(*addMenu("Edit"));
    buildViewMenu(*addMenu("View"));
    buildIntelligenceMenu(*addMenu("Intelligence"));
    buildExperimentalMenu(*addMenu("Experimental"));

    connect(&model, &EditorModel::settingsChanged, this, &VornEditorCommands::syncChecks);
    connect(&model, &EditorModel::viewOptionsChanged, this, &VornEditorCommands::syncChecks);
    connect(&model.session().viewport(), &ViewportControlsState::controlsChanged, this,
            &VornEditorCommands::syncChecks);
    syncChecks();
    // What is editable changes with the selection and with the stage.
    connect(&model.session().sceneSelection(), &SceneSelectionState::serialChanged, this,
            &VornEditorCommands::syncSelectionActions);
    connect(&model.clientDocument(), &EditorClientDocumentState::snapshotChanged, this,
            &VornEditorCommands::syncSelectionActions);
    syncSelectionActions();
    connect(&model, &EditorModel::initialProjectStateChanged, this, &VornEditorCommands::syncStartupBlocking);
    syncStartupBlocking();
}

void VornEditorCommands::syncStartupBlocking() {
    // The start-up sheet covers the window's content, not its menu bar: the
    // menus are made unavailable for as long, so neither a click on the bar
    // nor a menu item's shortcut acts on a project that is not there yet.
    const bool usable = !isStartupBlocking(model_);
    for (QMenu* menu : menus_) menu->menuAction()->setEnabled(usable);
}

void VornEditorCommands::syncSelectionActions() {
    const bool editable = !model_.editableTopLevelSelectedHierarchyPaths().empty();
    for (QAction* action : selectionActions_) action->setEnabled(editable);
}

QAction* VornEditorCommands::addToggle(QMenu& menu, const char* text, std::function<bool()> checked,
                                       std::function<void(bool)> choose) {
    QAction* action = menu.addAction(QString::fromUtf8(text));
    action->setCheckable(true);
    // `triggered` comes only from the user (or trigger()), never from the
    // checkmark updates below, so a model change never writes itself back.
    connect(action, &QAction::triggered, this, [choose = std::move(choose)](bool on) { choose(on); });
    bindings_.push_back({action, std::move(checked)});
    return action;
}

QAction* VornEditorCommands::addChoice(QMenu& menu, QActionGroup& group, const char* text,
                                       std::function<bool()> chosen, std::function<void()> choose) {
    QAction* action = addToggle(menu, text, std::move(chosen), [choose = std::move(choose)](bool) { choose(); });
    // The group keeps a chosen option on when it is chosen again.
    group.addAction(action);
    return action;
}

QAction* VornEditorCommands::addButton(QMenu& menu, const char* text, std::function<void()> run) {
    QAction* action = menu.addAction(QString::fromUtf8(text));
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    return action;
}

void VornEditorCommands::syncChecks() {
    for (const Binding& binding : bindings_) binding.action->setChecked(binding.checked());
}

void VornEditorCommands::buildApplicationMenu(QMenu& menu) {
    addButton(menu, "Check for Updates...", [this] { model_.setStatus(updater_.checkForUpdates()); });
}

void VornEditorCommands::buildFileMenu(QMenu& menu) {
    EditorModel& model = model_;
    setCommandShortcut(*addButton(menu, "New Project...", [&model] { model.newProject(); }), Qt::Key_N);
    setCommandShortcut(*addButton(menu, "Open Project...", [&model] { model.openProject(); }), Qt::Key_O);
    addButton(menu, "Switch Workspace...", [this] {
        WidgetEditorDialogs dialogs(window_);
        presentWorkspaceSwitcher(model_, dialogs);
    });
    setCommandShortcut(*addButton(menu, "Open URL From Clipboard", [&model] { model.openURLFromClipboard(); }),
                       Qt::ShiftModifier | Qt::Key_O);
    // Quitting is closing the window: the same teardown, whichever way.
    menu.addSeparator();
    QAction* quit = addButton(menu, "Quit", [this] { window_.close(); });
    // Qt's standard Quit key is empty outside a desktop session; Ctrl+Q is
    // this desktop's.
    quit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
}

void VornEditorCommands::buildEditMenu(QMenu& menu) {
    // Undo and redo are history edits on the shared stage, sent through the
    // edit queue like any other edit (two presses while one is in flight
    // coalesce there).
    EditorModel& model = model_;
    const auto history = [&model](HistoryOperationKind kind) {
        return [&model, kind] {
            model.queue(HistoryAtomicOperation{kind});
            model.submitNextOperation();
        };
    };
    setCommandShortcut(*addButton(menu, "Undo", history(HistoryOperationKind::undo)), Qt::Key_Z);
    setCommandShortcut(*addButton(menu, "Redo", history(HistoryOperationKind::redo)), Qt::ShiftModifier | Qt::Key_Z);

    menu.addSeparator();
    setCommandShortcut(*addToggle(
                           menu, "Snap", [&model] { return model.snapFlags().enabled; },
                           [&model](bool on) { model.setSnapEnabled(on); }),
                       Qt::ShiftModifier | Qt::Key_B);
    QMenu* snapMode = menu.addMenu(QStringLiteral("Snap Mode"));
    auto* snapModes = new QActionGroup(snapMode);
    for (const bool surface : {false, true}) {
        addChoice(
            *snapMode, *snapModes, surface ? "Surface" : "Grid",
            [&model, surface] { return model.snapFlags().surfaceMode == surface; },
            [&model, surface] { model.setSnapSurfaceMode(surface); });
    }
    addToggle(
        menu, "Snap Bounds to Surface", [&model] { return model.snapFlags().boundsPlacement; },
        [&model](bool on) { model.setSnapBoundsPlacement(on); });
    addToggle(
        menu, "Align to Surface", [&model] { return model.snapFlags().alignToSurface; },
        [&model](bool on) { model.setSnapAlignToSurface(on); });

    // Duplicate and Delete act on the editable top-level selection and are
    // off while there is none.
    menu.addSeparator();
    setCommandShortcut(*addButton(menu, "Copy Web Link",
                                  [&model] { model.copyWebLink(model.session().selection().primaryPath, std::nullopt); }),
                       Qt::ShiftModifier | Qt::Key_L);
    menu.addSeparator();
    QAction* duplicate = addButton(menu, "Duplicate", [&model] { model.duplicateSelectedPrims(); });
    setCommandShortcut(*duplicate, Qt::Key_D);
    QAction* remove = addButton(menu, "Delete", [&model] { model.deleteSelectedPrims(); });
    setCommandShortcut(*remove, Qt::Key_Backspace);
    selectionActions_ = {duplicate, remove};

    menu.addSeparator();
    ViewportControlsState& viewport = model.session().viewport();
    auto* spaces = new QActionGroup(&menu);
    for (const auto space : {EditorTransformSpace::world, EditorTransformSpace::local}) {
        // Choosing the space already in use does nothing, not even the status.
        addChoice(
            menu, *spaces, space == EditorTransformSpace::world ? "World Transform Space" : "Local Transform Space",
            [&viewport, space] { return viewport.controls().transformSpace == space; },
            [&model, &viewport, space] {
                if (viewport.controls().transformSpace != space) model.setEditorTransformSpace(space);
            });
    }
}

void VornEditorCommands::buildViewMenu(QMenu& menu) {
    EditorModel& model = model_;
    EditorViewOptionsStore& options = model.viewOptions();
    const auto toggle = [this, &menu, &options](const char* text, bool (EditorViewOptionsStore::*get)() const,
                                                void (EditorViewOptionsStore::*set)(bool)) {
        return addToggle(
            menu, text, [&options, get] { return (options.*get)(); },
            [&options, set](bool on) { (options.*set)(on); });
    };
    setCommandShortcut(*toggle("Full 3D View", &EditorViewOptionsStore::viewportFocusMode,
                               &EditorViewOptionsStore::setViewportFocusMode),
                       Qt::ShiftModifier | Qt::Key_F);
    menu.addSeparator();
    toggle("Show Hierarchy", &EditorViewOptionsStore::showHierarchyPane, &EditorViewOptionsStore::setShowHierarchyPane);
    toggle("Show Inspector", &EditorViewOptionsStore::showInspectorPane, &EditorViewOptionsStore::setShowInspectorPane);
    toggle("Show Project", &EditorViewOptionsStore::showProjectPane, &EditorViewOptionsStore::setShowProjectPane);
    addToggle(
        menu, "Show Hierarchy Status", [&model] { return model.showHierarchyStatus(); },
        [&model](bool on) { model.setShowHierarchyStatus(on); });

    QMenu* order = menu.addMenu(QStringLiteral("Hierarchy Order"));
    auto* orders = new QActionGroup(order);
    for (const auto value : {HierarchyOrder::alphabetical, HierarchyOrder::scene}) {
        addChoice(
            *order, *orders, value == HierarchyOrder::alphabetical ? "Alphabetical" : "Scene Order",
            [&model, value] { return model.hierarchyOrder() == value; },
            [&model, value] { model.setHierarchyOrder(value); });
    }
    QMenu* organization = menu.addMenu(QStringLiteral("Project Asset Organization"));
    auto* organizations = new QActionGroup(organization);
    for (const auto value : {ProjectAssetBrowserOrganization::typeAndClass, ProjectAssetBrowserOrganization::folders}) {
        addChoice(
            *organization, *organizations,
            value == ProjectAssetBrowserOrganization::typeAndClass ? "Type and Class" : "Folders",
            [&model, value] { return model.projectAssetBrowserOrganization() == value; },
            [&model, value] { model.setProjectAssetBrowserOrganization(value); });
    }

    menu.addSeparator();
    toggle("Show Comments", &EditorViewOptionsStore::showViewportComments,
           &EditorViewOptionsStore::setShowViewportComments);
    toggle("Show Grid", &EditorViewOptionsStore::showViewportGrid, &EditorViewOptionsStore::setShowViewportGrid);
    toggle("Show Rigid Body Shapes", &EditorViewOptionsStore::showRigidBodyShapes,
           &EditorViewOptionsStore::setShowRigidBodyShapes);

    menu.addSeparator();
    // A full reload: the queue of pending edits is emptied and drafts are not kept.
    setCommandShortcut(*addButton(menu, "Refresh", [&model] { model.refresh(false, false, std::nullopt); }),
                       Qt::Key_R);

    menu.addSeparator();
    addButton(menu, "Frame Selection", [&model] { frame(model, EditorViewportFrameTarget::selection); });
    addButton(menu, "Frame All", [&model] { frame(model, EditorViewportFrameTarget::all); });

    menu.addSeparator();
    ViewportControlsState& viewport = model.session().viewport();
    auto* cameras = new QActionGroup(&menu);
    for (const auto mode : {EditorViewportCameraMode::free, EditorViewportCameraMode::game}) {
        // Choosing the mode already on leaves it on: exactly one is on.
        addChoice(
            menu, *cameras, mode == EditorViewportCameraMode::free ? "Free Camera" : "Game Camera",
            [&viewport, mode] { return viewport.controls().cameraMode == mode; },
            [&viewport, mode] {
                if (viewport.controls().cameraMode != mode) viewport.setCameraMode(mode);
            });
    }
}

void VornEditorCommands::buildIntelligenceMenu(QMenu& menu) {
    AgentPromptController& agent = model_.agentPrompt();
    QAction* show = addToggle(
        menu, "Show Prompt Bar", [&agent] { return agent.isVisible(); },
        [&agent](bool on) {
            agent.setVisible(on);
            if (!on) agent.stopRecording(false);
        });
    setCommandShortcut(*show, Qt::ShiftModifier | Qt::Key_I);
    // Only while an agent runs.
    QAction* stop = addButton(menu, "Stop Agent", [this, &agent] { agent.cancel(model_.agentAuthoringScope()); });
    menu.addSeparator();
    QMenu* provider = menu.addMenu(QStringLiteral("Provider"));
    auto* providers = new QActionGroup(provider);
    for (const VornAgentProvider choice : kVornAgentProviders) {
        addChoice(
            *provider, *providers, title(choice).data(), [&agent, choice] { return agent.provider() == choice; },
            [&agent, choice] { agent.setProvider(choice); });
    }
    // Every provider's models, each shown only under its provider: the
    // items are never rebuilt, so a choice never deletes its own action.
    QMenu* models = menu.addMenu(QStringLiteral("Model"));
    auto* modelGroup = new QActionGroup(models);
    std::vector<std::pair<QAction*, VornAgentProvider>> modelActions;
    for (const VornAgentProvider owner : kVornAgentProviders) {
        for (const std::string& model : VornAgentModel::options(owner)) {
            QAction* action = addChoice(
                *models, *modelGroup, VornAgentModel::title(model).c_str(),
                [&agent, model] { return agent.model() == model; }, [&agent, model] { agent.setModel(model); });
            modelActions.emplace_back(action, owner);
        }
    }
    const auto syncAgent = [this, &agent, stop, modelActions] {
        stop->setVisible(agent.phase() == AgentPromptController::Phase::running);
        for (const auto& [action, owner] : modelActions) action->setVisible(owner == agent.provider());
        syncChecks();
    };
    connect(&agent, &AgentPromptController::changed, this, syncAgent);
    syncAgent();
}

void VornEditorCommands::buildExperimentalMenu(QMenu& menu) {
    EditorModel& model = model_;
    addToggle(
        menu, "Show Fake Asset Settings", [&model] { return model.showFakeAssetSettings(); },
        [&model](bool on) { model.setShowFakeAssetSettings(on); });
    menu.addSeparator();
    QMenu* debugger = menu.addMenu(QStringLiteral("Runtime Debugger (Experimental)"));
    const auto command = [this, debugger](const char* title, const char* word, bool readOnly) {
        addButton(*debugger, title, [this, word, readOnly] { model_.runtimeDebugCommand(word, readOnly); });
    };
    command("Inspect Selected Runtime State", "query", true);
    command("Capture Runtime State Capsule", "capture", true);
    debugger->addSeparator();
    command("Pause Runtime", "pause", false);
    command("Step Runtime", "step", false);
    command("Resume Runtime", "resume", false);
    debugger->addSeparator();
    command("Start Runtime Recording", "record", false);
    command("Stop Runtime Recording", "off", false);
}

}  // namespace tovel::editor
