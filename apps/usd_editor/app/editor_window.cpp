/*
 * Assembles the editor's main window around one model and wires its parts together. The
 * constructor builds the content view first, then the hierarchy, inspector, project and viewport
 * panes, and then the dialogs, hooks and drop handling that refer to them, so the order of these
 * steps matters. The panes mostly do not call each other: the content view, the panes and the
 * model hold callbacks installed here, which read the current state when they run. The model
 * outlives the window, so the destructor takes back the callbacks that the model holds.
 */
#include "apps/usd_editor/app/editor_window.hpp"

#include <filesystem>
#include <memory>
#include <set>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QStatusBar>
#include <QUrl>

#include "apps/usd_editor/app/comments/viewport_comment_overlay.hpp"

#include "apps/usd_editor/agent/agent_prompt_bar.hpp"
#include "apps/usd_editor/agent/agent_prompt_placement.hpp"
#include "apps/usd_editor/agent/intelligence_toolbar_button.hpp"
#include "apps/usd_editor/app/editor_dialogs.hpp"
#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/hierarchy_screenshot.hpp"
#include "apps/usd_editor/app/project_pane_screenshot.hpp"
#include "apps/usd_editor/app/window/content_view.hpp"
#include "apps/usd_editor/app/window/store_preview_controls.hpp"
#include "apps/usd_editor/app/toolbar/editor_toolbar.hpp"
#include "apps/usd_editor/app/toolbar/window_popovers.hpp"
#include "apps/usd_editor/app/account/account_services.hpp"
#include "apps/usd_editor/app/window/window_screenshot.hpp"
#include "apps/usd_editor/connection/hosted_project_controls.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"
#include "apps/usd_editor/inspector/inspector_pane.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane_actions.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_assets/project_asset_references.hpp"
#include "apps/usd_editor/project_assets/scene_asset_drop_acceptance.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "apps/usd_editor/viewport/game_view_pane.hpp"

namespace tovel::editor {

EditorWindow::EditorWindow(EditorModel& model) : model_(model) {
    setObjectName(QStringLiteral("editor"));
    content_ = new ContentView(model_, this);
    setCentralWidget(content_);
    screenshot_ = new WindowScreenshot(*this, model_, this);
    auto* status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(status);
    // The signal reports changes only, so the label is filled once by hand before the connection
    // is made. Without that call it would stay blank until the next status message.
    const auto showStatus = [this, status] { status->setText(QString::fromStdString(model_.status())); };
    showStatus();
    connect(&model_, &EditorModel::statusChanged, this, showStatus);
    connect(&model_, &EditorModel::alertSoundRequested, this, &QApplication::beep);

    // The hierarchy pane carries its own layers pane, so the window's layers
    // slot stays empty and away.
    hierarchy_ = new HierarchyPane(model_, model_.scheduler(), model_.clock(), hierarchyPaneActions(model_));
    content_->setHierarchyPane(hierarchy_);
    connect(hierarchy_, &HierarchyPane::focusRequested, this, [this] {
        // Focus is recorded in two places, the content view's state and the hierarchy pane's own
        // flag. The project pane's handler below makes the opposite change, and both places must
        // move together.
        content_->mutableState().focusedPane = FocusedPane::hierarchy;
        hierarchy_->setHierarchyFocused(true);
    });
    saveHierarchyScreenshotWhenShown(*hierarchy_, model_);

    inspector_ = new InspectorPane(model_);
    inspector_->viewState().clearStorePreviewFocus = [this] { content_->mutableState().storePreviewFocusPath.reset(); };
    content_->setInspectorPane(inspector_);

    project_ = new ProjectPane(model_, projectPaneHooks());
    content_->setProjectPane(project_);
    connect(project_, &ProjectPane::focusRequested, this, [this] {
        content_->mutableState().focusedPane = FocusedPane::project;
        hierarchy_->setHierarchyFocused(false);
    });
    saveProjectPaneScreenshotWhenShown(*project_, model_);
    // The inspector counts the pane's multi-selection and shows the Store
    // there for a Store-linked asset.
    AssetInspectorHooks assetHooks;
    // These hooks could not be installed along with the inspector, because they read project_,
    // which is created after it. They look up the browser's selection on each call, so the
    // inspector holds no copy that could go stale.
    assetHooks.effectiveSelections = [this] { return project_->browser().effectiveProjectAssetSelections(); };
    assetHooks.effectiveSelectedItems = [this] { return project_->browser().effectiveSelectedProjectAssetItems(); };
    assetHooks.showStore = [this] {
        project_->browser().setBrowserSelection(ProjectBrowserSelection::store());
        project_->refresh();
    };
    inspector_->setAssetInspectorHooks(std::move(assetHooks));
    connect(project_, &ProjectPane::selectionRefreshed, inspector_, &InspectorPane::scheduleRefresh);

    viewport_ = gameViewPane(model_);
    content_->setViewportPane(viewport_);
    installViewportComments();
    // The save returns false when the screenshot variable is unset, so an ordinary run logs
    // nothing here. The window screenshot is told about the frame in either case.
    connect(viewport_, &GameViewPane::viewportSettled, this, [this] {
        if (saveEditorScreenshot(*viewport_, "viewport.png")) model_.log("Tovel editor screenshot: saved viewport.png");
        screenshot_->noteViewportFrameShown();
    });

    // The Vorn Intelligence bar floats over the viewport, above its other layers.
    agentPromptBar_ = new AgentPromptBar(
        model_.agentPrompt(), [&model = model_] { return model.agentAuthoringScope(); }, viewport_);
    new AgentPromptPlacement(*viewport_, *agentPromptBar_);
    content_->toolbar().setTrailingItem(EditorToolbar::TrailingItem::agentPrompt,
                                        new IntelligenceToolbarButton(model_.agentPrompt()));
    storePreviews_ = new StorePreviewControls(model_, *content_, *viewport_);

    setDialogs(std::make_unique<WidgetEditorDialogs>(*this));
    connectContentHooks();
    placeHostedProjectControls();
    // The popovers get a function that returns the dialogs, not a reference to the present object.
    // A later setDialogs destroys that object, and the function then yields its replacement.
    popovers_ = new WindowPopovers(*content_, viewport_, [this]() -> EditorDialogs& { return *dialogs_; },
                                   modelAccountServices(model_));

    // A file imported onto a prim is placed there by the scene drop code; a
    // Store preview it places becomes the viewport's current one.
    SceneAssetDropServices dropServices = sceneAssetDropServices(model_);
    // Replaces the preview service that sceneAssetDropServices supplied, so that the content view
    // also learns of the placed preview. When the model returns no preview, the content view is
    // not told anything and keeps what it had.
    dropServices.previewStoreItem = [this](const std::string& uri, const std::string& onto, const Translation& at) {
        if (std::optional<StoreScenePreview> preview = model_.previewStoreItem(uri, onto, at)) {
            content_->noteStorePreviewPlaced(*preview);
        }
    };
    // One drop handler serves the three asset write hooks and both viewport handlers. Shared
    // ownership keeps it alive until the last of those callbacks is gone, so no member of the
    // window has to hold it.
    auto drops = std::make_shared<SceneAssetDrops>(std::move(dropServices));
    ProjectAssetWrites::Hooks& writes = model_.projectAssetWrites().hooks();
    writes.referenceUsdAsset = [drops](const ProjectAssetItem& item, const std::string& onto,
                                       const std::string& report) {
        drops->referenceUsdAsset(item, onto, std::nullopt, report);
    };
    writes.instantiateModelAsset = [drops](const ProjectAssetItem& item, const std::string& onto,
                                           const std::string& storeURI, const Translation& at,
                                           const std::string& report) {
        drops->instantiateModelAsset(item, onto, storeURI, at, report);
    };
    writes.audioSourceAsset = [drops](const ProjectAssetItem& item, const std::string& onto,
                                      const std::string& report) {
        drops->audioSourceAsset(item, onto, std::nullopt, report);
    };
    // A payload the viewport placed goes where the viewport says; Store items
    // are previewed there.
    viewport_->setPayloadDrops(ViewportPayloadDrops{
        [this](const std::string& payload) {
            // Before a document snapshot exists there is no scene to measure against, so the
            // viewport gets default-constructed bounds.
            const SnapshotPointer& snapshot = model_.clientDocument().snapshot();
            return snapshot ? viewportDropBounds(payload, *snapshot) : EditorViewportDropBounds{};
        },
        [drops](const std::string& payload, const std::string& onto, const Translation& at) {
            drops->handleSceneAssetDropPayload(payload, onto, StoreDropBehavior::preview, at, true);
        }});
    // The viewport previews Store items and never reparents prims.
    viewport_->setSceneDropHandler([this, drops](const QMimeData& data, const std::string& onto) {
        // Takes Qt mime data directly, where the payload handler above takes a payload string and
        // a position. Both go through the same drop object and both ask for the preview behaviour.
        return acceptSceneAssetDrop(model_, *drops, data, onto, StoreDropBehavior::preview, false);
    });
}

// Runs while the model is still alive and takes the window out of it. Deleting the viewport pane
// here also removes it from its parent, so Qt does not delete it a second time, and it ends the
// signal connections that use the pane as their context.
EditorWindow::~EditorWindow() {
    // The viewport session outlives the window in the model's store; the
    // pane gives the host view back before the window's other widgets go.
    delete viewport_;
    // Most of the callbacks cleared here were installed by setDialogs and capture this window.
    // Left in place, the model's next question would call into a destroyed object. A new callback
    // handed to the model needs a matching reset here.
    model_.setConfirmDialog({});
    model_.setPrimRenamePrompt({});
    model_.setScriptNamePrompt({});
    model_.setImportFileChooser({});
    model_.setSingleFileChooser({});
    model_.setFileRevealer({});
    model_.setNamePrompt({});
    model_.workspaceCatalog().setNamePrompt({});
    // The write hooks share the drop handler, whose preview service captures this window. Clearing
    // all three stops later imports from reaching it and gives up the model's share in the
    // handler.
    ProjectAssetWrites::Hooks& writes = model_.projectAssetWrites().hooks();
    writes.referenceUsdAsset = {};
    writes.instantiateModelAsset = {};
    writes.audioSourceAsset = {};
}

// Connects review comments to the viewport in both directions: the viewport pulls the tool state
// and the pins through hooks, and passes selections back to the content view. It needs the content
// view and the viewport pane to exist already.
void EditorWindow::installViewportComments() {
    ContentView* content = content_;
    ViewportCommentHooks hooks;
    hooks.commentToolActive = [content] { return content->state().viewportCommentToolActive; };
    // While the overlay is not shown the viewport computes no pins at all.
    hooks.reviewCommentAnchors = [content] {
        return content->shouldPresentViewportCommentOverlay() ? content->viewportReviewCommentAnchors()
                                                              : std::vector<EditorReviewCommentAnchor>{};
    };
    hooks.handleSelection = [content](const std::vector<std::string>& paths) {
        content->handleViewportSelection(paths);
    };
    viewport_->setCommentHooks(std::move(hooks));
    GameViewPane* viewport = viewport_;
    // The viewport only asks for its comment data and is not told when the answers change. These
    // three signals cover the sources, namely the view state, the workspace comments and the scene
    // snapshot, and each one makes it ask again.
    const auto refresh = [viewport] { viewport->refreshViewport(); };
    connect(content_, &ContentView::viewStateChanged, viewport_, refresh);
    connect(&model_, &EditorModel::workspaceCommentsChanged, viewport_, refresh);
    connect(&model_.session().inspector(), &InspectorTargetState::sceneSnapshotChanged, viewport_, refresh);
    commentOverlay_ = new ViewportCommentOverlay(*content_, *viewport_->commentOverlayLayer());
    // The picture of the comments waits for the first pin the viewport placed.
    auto saved = std::make_shared<bool>(false);
    // The flag is set before the save is tried, so a failed or switched-off save is not repeated
    // for later pins. It sits behind a shared pointer because the lambda's own captures are
    // read-only.
    connect(commentOverlay_, &ViewportCommentOverlay::pinsShown, this, [this, saved] {
        if (*saved) return;
        *saved = true;
        if (saveEditorScreenshot(*viewport_, "viewport-comments.png")) {
            model_.log("Tovel editor screenshot: saved viewport-comments.png");
        }
    });
}

// Called while the project pane is being constructed, so it may use only the content view and the
// model, not project_. The sidebar's expanded flags live in the content view's state, and writes
// go through its setters instead of changing that state directly.
ProjectPaneHooks EditorWindow::projectPaneHooks() {
    ProjectPaneHooks hooks;
    ContentView* content = content_;
    hooks.sidebarProjectExpanded = [content] { return content->state().projectSidebarProjectExpanded; };
    hooks.setSidebarProjectExpanded = [content](bool expanded) { content->setProjectSidebarProjectExpanded(expanded); };
    hooks.sidebarStoreExpanded = [content] { return content->state().projectSidebarStoreExpanded; };
    hooks.setSidebarStoreExpanded = [content](bool expanded) { content->setProjectSidebarStoreExpanded(expanded); };
    EditorModel& model = model_;
    hooks.applyMaterialAssetToSelection = [&model](const UsdAsset& asset) { model.applyMaterialAssetToSelection(asset); };
    hooks.removeMaterialAsset = [&model](const UsdAsset& asset) { model.removeMaterialAsset(asset); };
    hooks.sceneClients = [content](const std::string& scenePath) { return content->sceneClients(scenePath); };
    return hooks;
}

// Can be called again to swap the dialogs, for example for ones that answer in code. The callbacks
// reach the dialogs through dialogs_ at the time of each question, so they never hold on to a
// replaced object. Do not call it while a dialog is open, since that would destroy the object
// whose method is still running.
void EditorWindow::setDialogs(std::unique_ptr<EditorDialogs> dialogs) {
    dialogs_ = std::move(dialogs);
    // The model expects its answer through a callback, but the dialog blocks, so the answer is
    // delivered before this function returns. Code that asks must be ready for that immediate
    // call.
    model_.setConfirmDialog([this](const ConfirmRequest& request, std::function<void(bool)> answer) {
        answer(dialogs_->confirm(request));
    });
    model_.setPrimRenamePrompt(
        [this](const std::string& currentName, std::function<void(std::optional<std::string>)> completion) {
            const std::optional<std::string> typed =
                dialogs_->promptText(TextPromptRequest{"Rename Prim", "Choose a new prim name.", currentName, "Rename"});
            // Cancelling completes with no value, so the caller can tell it from an accepted name.
            // Accepted text goes through trimmedWhitespace first, unlike the script name below,
            // which is passed on as typed.
            if (!typed) return completion(std::nullopt);
            completion(std::string(trimmedWhitespace(*typed)));
        });
    model_.setScriptNamePrompt([this](std::function<void(std::optional<std::string>)> completion) {
        completion(dialogs_->promptText(
            TextPromptRequest{"New Lua Script", "Choose a script name.", "PlayerMovement", "Create"}));
    });
    model_.setSingleFileChooser([this](const FileChoiceRequest& request) -> std::optional<std::filesystem::path> {
        const std::vector<std::string> files =
            dialogs_->chooseFiles(FileChooserRequest{request.title, request.prompt, request.extensions});
        // The file panel allows several files to be picked, but this question wants one, so the
        // first is used and the others are ignored. An empty list means the panel was cancelled.
        if (files.empty()) return std::nullopt;
        return std::filesystem::path(files.front());
    });
    model_.workspaceCatalog().setNamePrompt([this](const std::string& title, const std::string& informative,
                                                   const std::string& initial, const std::string& confirmLabel) {
        return dialogs_->promptText(TextPromptRequest{title, informative, initial, confirmLabel});
    });
    model_.setNamePrompt([this](const NamePromptRequest& request) {
        return dialogs_->promptText(
            TextPromptRequest{request.title, request.informative, request.initialText, request.confirmLabel});
    });
    // Opens the folder that holds the file, not the file itself: for /work/scenes/a.usd the
    // desktop is asked to show /work/scenes. It captures nothing and does not depend on the
    // dialogs.
    model_.setFileRevealer([](const std::filesystem::path& file) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.parent_path().string())));
    });
    // A cancelled panel gives an empty list, so the caller sees the same result as for choosing no
    // files.
    model_.setImportFileChooser([this](const std::vector<std::string>& extensions) {
        std::vector<std::filesystem::path> files;
        for (const std::string& file :
             dialogs_->chooseFiles(FileChooserRequest{"Import Project Assets", "Import", extensions})) {
            files.emplace_back(file);
        }
        return files;
    });
}

void EditorWindow::placeHostedProjectControls() {
    content_->hooks().handleIncomingURL = [this](const QUrl& url) {
        // FullyEncoded keeps percent escapes as they are, so "a%20b" reaches the model unchanged
        // instead of with a bare space.
        model_.handleIncomingURL(url.toString(QUrl::FullyEncoded).toStdString());
    };
    // A blank server address means that projects are folders on this computer, which decides the
    // wording of the delete question. The value is worked out once and copied into the callback,
    // so a later change of the configuration does not alter the text.
    const bool local = blank(model_.configuration().projectServerURL);
    HostedProjectControls::Questions questions;
    questions.confirmDelete = [this, local](const HostedProject& project) {
        return vornConfirmDialog(*dialogs_, "Delete " + project.name + "?",
                                 local ? "The project's folder is removed from this computer. This cannot be undone."
                                       : "The project's folder is removed from the server. This cannot be undone.",
                                 "Delete", true);
    };
    content_->toolbar().setTrailingItem(EditorToolbar::TrailingItem::projectConnection,
                                        new HostedProjectControls(model_, std::move(questions)));
}

// Fills the content view's hooks with calls into the model and the panes. The hierarchy and
// viewport pointers are copied into the callbacks here, so both panes must be created first and
// must not be replaced afterwards.
void EditorWindow::connectContentHooks() {
    ContentViewHooks& hooks = content_->hooks();
    EditorModel& model = model_;
    // Both conditions are needed. Once the last operation has left the queue, the list can be
    // empty while its submission is still under way, and that must still count as pending.
    hooks.editQueue.editsPending = [&model] { return model.submitInFlight() || !model.pendingOperations().empty(); };
    hooks.editQueue.submitNextOperation = [&model] { model.submitNextOperation(); };
    hooks.startToolWatcher = [&model] { model.startToolWatcher(); };
    hooks.performConnectionAction = [&model](VornConnectionAction action) { model.performConnectionAction(action); };

    HierarchyPane* hierarchy = hierarchy_;
    hooks.autoruns.visibleHierarchyNodes = [hierarchy] {
        std::vector<VisibleHierarchyRow> rows;
        // Each row is reduced to its path and whether it has children, so the receiver gets its
        // own copy and no pointers into the hierarchy's nodes. A prim without children gives
        // false.
        for (const VisibleHierarchyNode& row : hierarchy->visibleHierarchyNodes()) {
            rows.push_back({row.node->path, !row.node->children.empty()});
        }
        return rows;
    };
    hooks.autoruns.selectHierarchyPath = [hierarchy](const std::string& path) {
        hierarchy->selectHierarchyPath(path, HierarchySelectionMode::replace, false);
    };
    hooks.autoruns.synchronizeHierarchyCollapseStateIfNeeded = [hierarchy] {
        hierarchy->collapseState().synchronizeHierarchyCollapseStateIfNeeded(hierarchy->projection());
    };
    hooks.autoruns.setHierarchyExpanded = [hierarchy](bool expanded, const std::string& path) {
        hierarchy->setHierarchyExpanded(expanded, path);
    };

    AgentPromptController& agent = model.agentPrompt();
    hooks.agentPrompt.isListening = [&agent] { return agent.phase() == AgentPromptController::Phase::listening; };
    hooks.agentPrompt.isVisible = [&agent] { return agent.isVisible(); };
    hooks.agentPrompt.stopRecording = [&agent] { agent.stopRecording(false); };
    hooks.agentPrompt.hide = [&agent] { agent.setVisible(false); };

    hooks.deleteSelectedPrims = [&model] { model.deleteSelectedPrims(); };
    hooks.selectAllScenePrims = [&model] { model.selectAllScenePrims(); };
    hooks.setHierarchyFloating = [hierarchy](bool floating) { hierarchy->setFloating(floating); };
    // The hook passes on later changes only, so the pane is given the starting value here.
    // Otherwise a window opened in focus mode would begin with the hierarchy not told to float.
    hierarchy->setFloating(model.viewportFocusMode());
    hooks.autoruns.uniquePrimName = [&model](const std::string& base, const std::string& parentPath) {
        // The set starts empty on every call, so names handed out earlier are not remembered here.
        // Ask for a name and add the prim before asking for the next one.
        std::set<std::string> reserved;
        return model.uniquePrimName(base, parentPath, reserved);
    };
    hooks.autoruns.addCube = [&model](const std::string& parentPath, const std::string& name) {
        PrimAtomicOperation add;
        add.kind = PrimOperationKind::add;
        add.parentPath = parentPath;
        add.primName = name;
        add.primitiveKind = "cube";
        // The cube goes through the same edit queue as other operations, and submission is
        // requested at once instead of being left to a later call of the queue hook.
        model.queue(AtomicOperation{add});
        model.submitNextOperation();
    };
    hooks.autoruns.duplicatePrim = [&model](const std::string& path) { model.duplicatePrim(path); };
    hooks.autoruns.reparentPrims = [&model](const std::vector<std::string>& sources, const std::string& target) {
        model.reparentPrims(sources, target);
    };
    hooks.autoruns.deletePrim = [&model](const std::string& path) { model.deletePrim(path); };

    GameViewPane* viewport = viewport_;
    hooks.canLaunchViewport = [viewport] { return viewport->canLaunchViewport(); };
    hooks.autoruns.viewportConnected = [&model] {
        // The host view is looked up on every call because it can be absent. A missing host counts
        // as not connected.
        const RuntimeViewportHost* host = model.session().runtimeViewportHost().hostView();
        return host != nullptr && host->isConnected();
    };
    hooks.sendFrameImmediately = [&model](EditorViewportFrameTarget target) {
        RuntimeViewportHost* host = model.session().runtimeViewportHost().hostView();
        // False tells the caller that no host took the request, either because there is none or
        // because the host itself returned false. The transform tool hook below reports nothing,
        // so without a host its request is simply dropped.
        return host != nullptr && host->sendFrameImmediately(target);
    };
    hooks.sendTransformToolImmediately = [&model](EditorTransformTool tool, EditorTransformSpace space) {
        if (RuntimeViewportHost* host = model.session().runtimeViewportHost().hostView()) {
            host->sendTransformToolImmediately(tool, space);
        }
    };
}

}  // namespace tovel::editor
