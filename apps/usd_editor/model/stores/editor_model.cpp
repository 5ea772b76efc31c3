#include "apps/usd_editor/model/stores/editor_model.hpp"

#include <algorithm>
#include <filesystem>

#include <QPointer>
#include <cstdlib>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "apps/usd_editor/model/agent/agent_service_defaults.hpp"
#include "apps/usd_editor/model/collaboration/remote_selection_presence.hpp"
#include "apps/usd_editor/model/collaboration/viewport_remote_selections.hpp"
#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"
#include "apps/usd_editor/model/integrations/code_editor_defaults.hpp"
#include "apps/usd_editor/model/refresh/draft_restore.hpp"
#include "apps/usd_editor/model/settings/editor_settings.hpp"
#include "apps/usd_editor/model/selection/first_occurrences.hpp"
#include "apps/usd_editor/model/selection/select_all_scene_prims.hpp"
#include "apps/usd_editor/model/settings/user_identity.hpp"
#include "apps/usd_editor/model/stores/viewport_scope.hpp"
#include "apps/usd_editor/model/workspace/workspace_operation_requests.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "client/open_url_in_browser.hpp"

namespace tovel::editor {

EditorModel::EditorModel(EditorConfiguration configuration, EditorModelServices services, QObject* parent)
    : QObject(parent),
      services_(std::move(services)),
      wallClock_(services_.wallClock != nullptr ? services_.wallClock : &systemWallClock_),
      random_(services_.randomSeed),
      log_(services_.log, *services_.clock, configuration.projectTimingEnabled, configuration.timingLogsEnabled) {
    // Sign-in pages and agent links go through the desktop opener the
    // player uses too, unless a test stands in for the desktop.
    if (!services_.openURL) services_.openURL = runtime::open_url_in_browser;
    Scheduler& scheduler = *services_.scheduler;
    MonotonicClock& clock = *services_.clock;
    UserDefaults& defaults = *services_.defaults;

    http_ = std::make_unique<HttpGetter>(services_.maxReplyBytes, services_.transferTimeout);
    clientDocumentBuilder_ = std::make_unique<WorkQueue>();
    sharedScopeSwitch_ = SharedScopeSwitchCoordinator::create();
    assetPreviewDiskCache_ = std::make_unique<AssetPreviewDiskCache>(std::nullopt, kAssetPreviewDiskBudget);

    // The stores, with their start-up values: the configuration adjusted to
    // the remembered launch scope, the persisted settings, the identity.
    const EditorConfiguration adjusted = startupConfiguration(configuration, defaults);
    const UserIdentity identity = startupUserIdentity(defaults, configuration.clientId, random_);
    const std::string sessionToken =
        services_.loadSessionToken ? services_.loadSessionToken(adjusted.projectServerURL) : std::string();
    assetPreviewStore_ = std::make_unique<AssetPreviewStore>(scheduler, clock);
    session_ = std::make_unique<EditorSessionState>(this);
    AgentPromptServices agentServices;
    agentServices.defaults = services_.defaults;
    agentServices.scheduler = services_.scheduler;
    agentServices.log = [this](const std::string& line) { log(line); };
    agentServices.searchPaths = services_.agentSearchPaths;
    agentServices.openURL = services_.openURL;
    auto* agentPrompt = new AgentPromptController(std::move(agentServices), this);
    session_->holdAgentPrompt(agentPrompt);
    AgentPluginSetupServices setupServices;
    setupServices.constants = services_.agentServiceConstants.value_or(
        AgentServiceConstants{std::string(agent_service_defaults::kServiceHost),
                              std::string(agent_service_defaults::kOtherServiceHost)});
    setupServices.codexInstallPage = agent_service_defaults::kCodexInstallPage;
    setupServices.claudeInstallPage = agent_service_defaults::kClaudeInstallPage;
    setupServices.setStatus = [this](const std::string& text) { setStatus(text); };
    setupServices.searchPaths = [agentPrompt](VornAgentProvider provider) { return agentPrompt->searchPaths(provider); };
    setupServices.openURL = services_.openURL;
    agentPluginSetup_ = new AgentPluginSetup(std::move(setupServices), this);
    connect(agentPluginSetup_, &AgentPluginSetup::inFlightChanged, this, &EditorModel::agentSetupInFlightChanged);
    clientDocument_ = std::make_unique<EditorClientDocumentState>();
    presentation_ = std::make_unique<EditorPresentationStore>();
    simulationPresentation_ = std::make_unique<EditorSimulationPresentationState>(clock);
    livePropertyPreviewStore_ = std::make_unique<LivePropertyPreviewStore>(scheduler, clock);
    projectUploadStateStore_ = std::make_unique<ProjectUploadStateStore>();
    projectAssetUploadStore_ = std::make_unique<ProjectAssetUploadStore>();
    settings_ = std::make_unique<EditorSettingsStore>(loadEditorViewSettings(defaults));
    identity_ = std::make_unique<UserIdentityStore>(identity, startupUserProfiles(defaults, identity, random_),
                                                    sessionToken);
    project_ = std::make_unique<ProjectStore>(adjusted);
    stage_ = std::make_unique<StageStore>(scheduler, configuration.revision);
    status_ = std::make_unique<StatusLineStore>();
    viewOptions_ = std::make_unique<EditorViewOptionsStore>();
    connection_ = std::make_unique<ConnectionIssueStore>();
    workspaces_ = std::make_unique<WorkspaceStore>();
    history_ = std::make_unique<HistoryPreviewStore>();
    transitions_ = std::make_unique<ProjectTransitionStore>();
    pending_ = std::make_unique<PendingAssetsStore>(clock);
    presence_ = std::make_unique<PresenceStore>();
    deferred_ = std::make_unique<DeferredTasks>(scheduler, clock);
    drafts_ = std::make_unique<DraftsStore>();
    hierarchyView_ = std::make_unique<HierarchyViewStore>();
    hostedProjects_ = std::make_unique<HostedProjectsStore>();
    workspaces_->setCurrentWorkspace(adjusted.workspace.empty() ? std::string("main") : adjusted.workspace);
    workspaces_->republish();
    // A local project has its one workspace and no server catalog to wait for.
    if (blank(adjusted.projectServerURL)) project_->setWorkspaceCatalogLoading(false);

    buildControllers();
    buildHostedSession();
    wireStores();
    forwardStoreSignals();
    // A stage without USD layers has no layers pane to show.
    connect(this, &EditorModel::stageApplied, hierarchyView_.get(), [this] {
        if (!stage_->stage().usdLayersEnabled) hierarchyView_->setShowLayerPane(false);
    });

    clientDocumentController_->publishInitialDocument();
    // The layer last edited in this scope; the first stage load keeps it
    // while it is still editable.
    stage_->setActiveLayerIdentifier(layerStack_->storedActiveLayerIdentifier());
    editHelper_->prewarmAtStartup();
}

EditorModel::~EditorModel() {
    // The viewport's host view goes first: shutting down, it reports its
    // disconnect into the controllers, which the members' own order would
    // destroy before the session that holds it.
    session_->runtimeViewportHost().reset();
    // Work in flight stops, then the threads that report into the stores are
    // joined, before any controller or store goes.
    stageRefresh_->stopWorkInFlight();
    editQueue_->stopWorkInFlight();
    primBatches_->stopWorkInFlight();
    gizmoCommits_->stopWorkInFlight();
    openScene_->stopWorkInFlight();
    presencePublisher_->stopWorkInFlight();
    workers_.joinAll();
    clientDocumentBuilder_.reset();
}

void EditorModel::handleIncomingURL(const std::string& link) {
    if (isAgentSetupLink(link)) {
        setupAgent(link);
        return;
    }
    hostedSession_->handleIncomingURL(link);
}

void EditorModel::buildControllers() {
    Scheduler& scheduler = *services_.scheduler;
    const MonotonicClock& clock = *services_.clock;
    addresses_ = std::make_unique<ProjectServerAddresses>(
        ProjectServerAddresses::Stores{*project_, *workspaces_, *history_, *stage_, *identity_});
    assetContentURLs_ = std::make_unique<AssetContentURLs>(*project_, *addresses_);
    assetPreviewRequests_ = std::make_unique<AssetPreviewRequests>(AssetPreviewRequests::Services{
        scheduler, *services_.clock, *http_, *assetPreviewDiskCache_, workers_, *assetContentURLs_, *addresses_,
        [this] { return project_->configuration().projectServerURL; },
        [this](const std::string& url) { return authorize(url); },
        [this](const std::string& line) { log(line); }});
    audioPreview_ = std::make_unique<ProjectAudioPreview>(ProjectAudioPreview::Services{
        *deferred_, *http_, workers_, *assetContentURLs_, [this] { return project_->configuration().projectServerURL; },
        [this](const std::string& url) { return authorize(url); },
        [this](const std::string& text) { setStatus(text); },
        [this](const HttpGetResult& reply) { return registerConnectionFailureIfNeeded(reply, true); },
        services_.makeAudioPreviewPlayer});
    selection_ = std::make_unique<SelectionController>(
        SelectionController::Stores{*stage_, *clientDocument_, *session_, *presentation_}, clock);
    sceneSelection_ = std::make_unique<SceneSelectionController>(
        SceneSelectionController::Stores{*session_, *presentation_, *hierarchyView_, *selection_}, scheduler);
    mirror_ = std::make_unique<LocalStageMirror>(*stage_, [this](const std::string& line) { log_.projectTiming(line); });
    naming_ = std::make_unique<PrimNaming>(PrimNaming::Stores{*stage_, *selection_});
    gates_ = std::make_unique<InstanceGates>(InstanceGates::Stores{*selection_, *session_, *clientDocument_});
    overlay_ = std::make_unique<StructuralOverlay>(*stage_, *mirror_);
    overlay_->setComponentEffect(
        [this](const ComponentAtomicOperation& operation) { editor::applyAcceptedComponentOperation(*this, operation); });
    primCommands_ = std::make_unique<PrimCommands>(
        PrimCommands::Stores{*session_, *status_},
        PrimCommands::Collaborators{*selection_, *gates_, *naming_, *mirror_},
        PrimCommands::Hooks{});
    clientDocumentController_ = std::make_unique<ClientDocumentController>(
        ClientDocumentController::Stores{*stage_, *project_, *pending_, *clientDocument_, *presentation_},
        ClientDocumentController::Services{scheduler, clock, *clientDocumentBuilder_, log_}, *selection_);
    editHelper_ = std::make_unique<EditHelperController>(
        EditHelperController::Stores{*project_, *identity_, *workspaces_, *stage_}, workers_, services_.log,
        services_.editReplyLimit);
    connectionController_ = std::make_unique<ConnectionController>(
        ConnectionController::Stores{*connection_, *status_, *project_, *identity_, *transitions_, *stage_}, log_,
        services_.forgetSessionToken);
    projectMetadata_ = std::make_unique<ProjectMetadataController>(
        ProjectMetadataController::Stores{*project_, *workspaces_, *identity_, *pending_, *status_, *history_},
        *clientDocumentController_, scheduler, random_);
    stageRefresh_ = std::make_unique<StageRefreshController>(
        StageRefreshController::Stores{*stage_, *project_, *connection_, *transitions_, *history_, *status_, *pending_,
                                       *identity_, *livePropertyPreviewStore_},
        StageRefreshController::Services{scheduler, clock, *http_, workers_, log_},
        StageRefreshController::Collaborators{*addresses_, *connectionController_, *projectMetadata_, *editHelper_},
        StageRefreshController::SwitchHooks{
            [this](RetainedWorkspaceStageRefresh result) { workspaceSwitch_->parkStageRefresh(std::move(result)); },
            [this] { workspaceSwitch_->endAfterRefreshFailure(); }});
    workspaceSwitch_ = std::make_unique<WorkspaceSwitchController>(
        WorkspaceSwitchController::Stores{*transitions_, *history_, *workspaces_, *stage_, *project_, *status_,
                                          *projectUploadStateStore_, *projectAssetUploadStore_},
        WorkspaceSwitchController::Collaborators{*stageRefresh_, *projectMetadata_, log_});
    editQueue_ = std::make_unique<EditQueueController>(
        EditQueueController::Stores{*history_, *transitions_, *stage_, *status_, *project_, *identity_, *workspaces_},
        EditQueueController::Services{workers_, *editHelper_, log_, clock});
    editRetries_ = std::make_unique<EditRetries>(EditRetries::Stores{*status_, *project_},
                                                 EditRetries::Services{*editQueue_, *editHelper_, scheduler, log_});
    submitReplies_ = std::make_unique<SubmitReplies>(
        SubmitReplies::Stores{*stage_, *status_, *pending_},
        SubmitReplies::Services{
            *editQueue_, log_, clock,
            [this](std::optional<bool> preserveDrafts) { stageRefresh_->refresh(true, preserveDrafts); },
            [this](double delaySeconds) { stageRefresh_->scheduleStageRefresh(delaySeconds); }},
        *editRetries_);
    primBatches_ = std::make_unique<PrimBatches>(
        PrimBatches::Stores{*history_, *transitions_, *status_, *stage_, *project_},
        PrimBatches::Services{*editQueue_, *editRetries_, *editHelper_, workers_, log_, clock,
                              [this] { stageRefresh_->refresh(true, false); },
                              [this](double delaySeconds) { stageRefresh_->scheduleStageRefresh(delaySeconds); }});
    gizmoCommits_ = std::make_unique<GizmoCommits>(
        GizmoCommits::Stores{*history_, *transitions_, *status_, *stage_, *project_, *livePropertyPreviewStore_},
        GizmoCommits::Services{*editQueue_, *editHelper_, workers_, scheduler, log_,
                               [this](double delaySeconds) { stageRefresh_->scheduleStageRefresh(delaySeconds); },
                               [this] { stageRefresh_->noteViewportTransformActivity(); }});
    openScene_ = std::make_unique<OpenSceneRoundTrip>(OpenSceneRoundTrip::Stores{*transitions_, *status_}, workers_);
    editQueue_->setReplies(EditQueueController::Replies{
        [this](const EditClientResponse& response, const AtomicOperation& operation) {
            submitReplies_->handleSubmitResponse(response, operation);
        },
        [this](const std::exception& error) { submitReplies_->handleSubmitFailure(error); }});
    presencePublisher_ = std::make_unique<SelectionPresencePublisher>(
        SelectionPresencePublisher::Stores{*project_, *identity_, *stage_},
        SelectionPresencePublisher::Services{scheduler, workers_, random_});
    sceneSelection_->setPublishLocalSelectionPresence(
        [this](const std::vector<std::string>& paths) { presencePublisher_->publishLocalSelectionPresence(paths); });
    // Other collaborators' selections are outlined in the viewport as their
    // rows are marked in the hierarchy, and go as they expire there.
    connect(presence_.get(), &PresenceStore::remoteSelectionPresencesChanged, this, [this] {
        session_->runtimeViewportHost().setRemoteSelections(
            viewportRemoteSelections(presence_->remoteSelectionPresencesByPath()));
    });
    toolLineHandler_ = std::make_unique<ToolLineHandler>(
        ToolLineHandler::Stores{*stage_, *presence_, *project_},
        ToolLineHandler::Actions{*mirror_, [this](double seconds) { stageRefresh_->scheduleStageRefresh(seconds); },
                                 [this](std::uint64_t delay) { projectMetadata_->scheduleProjectMetadataRefresh(delay); },
                                 [this] { deferred_->scheduleRemoteSelectionCleanup(); },
                                 [this] { return wallClock_->now(); }});
    links_ = std::make_unique<LinkActions>(LinkActions::Services{
        [this] { return publicLinkScope(); }, [this] { return session_->runtimeViewportHost().hostView(); },
        [this](const std::string& url) { return services_.openURL(url); },
        [this](const std::string& text) { copyToClipboard(text); },
        [this](const std::string& text) { setStatus(text); }});
    runtimeDebugger_ = std::make_unique<RuntimeDebugger>(RuntimeDebugger::Services{
        *http_, *addresses_, [this](const std::string& url) { return authorize(url); },
        [this](const HttpGetResult& reply) { return registerConnectionFailureIfNeeded(reply, true); },
        [this] { return session_->selection().primaryPath; },
        [this](const std::string& text) { copyToClipboard(text); },
        [this](const std::string& text) { setStatus(text); }});
    codeEditor_ = std::make_unique<CodeEditorSession>(CodeEditorSession::Services{
        *http_, workers_, *addresses_, [this] { return project_->configuration().projectServerURL; },
        [this] { return project_->configuration().webEditorURL; },
        [this] { return project_->configuration().clientId; }, [this] { return revision(); },
        [this] { return projectLabel(); }, [this](const std::string& url) { return authorize(url); },
        [this](const HttpGetResult& reply) { return registerConnectionFailureIfNeeded(reply, true); },
        [this](const std::string& url) { return services_.openURL(url); },
        [this] {
            if (services_.codeEditorPlaces) return services_.codeEditorPlaces();
            const auto environment = [](const char* name) { return environmentValue(name).value_or(""); };
            return CodeEditorPlaces{environment("HOME"), environment("PATH"), "",
                                    std::string(code_editor_defaults::kDownloadPage)};
        },
        [this](const std::string& text) { setStatus(text); }});
    profile_ = std::make_unique<UserProfile>(UserProfile::Services{
        *identity_, *services_.defaults, *http_, *addresses_, random_,
        [this](const std::string& url) { return authorize(url); },
        [this](const HttpGetResult& reply) { return registerConnectionFailureIfNeeded(reply, true); },
        [this](const std::string& text) { setStatus(text); },
        [this] { presencePublisher_->publishLocalSelectionPresence(session_->selection().paths); },
        [this] {
            if (!toolWatcher_->running()) return;
            toolWatcher_->stopToolWatcher();
            toolWatcher_->startToolWatcher();
        },
        [this](const std::string& sentToken) { connectionController_->requireVornSignIn(sentToken); }});
    toolWatcher_ = std::make_unique<ToolWatcher>(ToolWatcher::Services{
        *project_, *identity_, *deferred_, [this](const std::string& text) { setStatus(text); },
        [this](const std::string& line) { toolLineHandler_->handleToolLine(line); },
        [this] {
            presencePublisher_->cancelPendingPublication();
            deferred_->cancelRemoteSelectionCleanup();
        }});
    layerStack_ = std::make_unique<LayerStackController>(
        LayerStackController::Stores{*stage_, *hierarchyView_, *status_, *history_, *transitions_, *project_,
                                     *workspaces_, *session_},
        LayerStackController::Services{*editQueue_, *editHelper_, *services_.defaults, *presencePublisher_},
        LayerStackController::Hooks{{}, [this] { continueDeferredScopeSwitchIfReady(); }});
    stageRefresh_->setEditHooks(StageRefreshController::EditHooks{
        [this] { editQueue_->discardPendingOperations(); },
        [this](std::optional<std::uint64_t> revision) { applyOptimisticStructuralOverlay(revision); },
        [this] {
            layerStack_->reconcileActiveLayer();
            layerStack_->activateAddedLayerAfterRefreshIfNeeded();
        },
        [this](bool preserveDrafts) {
            syncDraftsFromStage(preserveDrafts);
            restoreQueuedPropertyDraftsAfterRefresh();
        },
        [this] { pushPendingEdits(); }, [this] { restartViewportFromAuthoritativeScope(); },
        [this] { maybeRunProjectSwitchProfile(); }});
    projectMetadata_->setRemote(ProjectMetadataController::Remote{
        *http_, workers_, *addresses_, *connectionController_, *connection_, *transitions_, log_,
        [this] { return hasProjectServerContext(); },
        [this](RetainedWorkspaceProjectRefresh result) {
            workspaceSwitch_->retainWorkspaceProjectRefresh(std::move(result));
            workspaceSwitch_->finishRetainedWorkspaceRefreshIfReady();
        }});
    projectMetadata_->setWorkspaceHooks(ProjectMetadataController::WorkspaceHooks{
        [this](const std::string& workspace, std::vector<ProjectWorkspaceSummary> list) {
            setWorkspaceState(workspace, std::move(list), true);
        },
        [this] { toolWatcher_->restartIfScopeChanged(); }});
    deferred_->setActions(DeferredTasks::Actions{
        [this](std::vector<EditorViewportPropertyPreview> previews) {
            publishViewportPropertyPreviewsNow(std::move(previews));
        },
        [this] { toolWatcher_->startToolWatcher(); },
        [this] { pruneRemoteSelectionPresences(); },
        [this] { audioPreview_->dropPlayerAndKeys(); }});
    wireEdits();
    buildWritePath();
}

void EditorModel::buildWritePath() {
    propertyDrafts_ = std::make_unique<PropertyDrafts>(
        PropertyDrafts::Stores{*drafts_, *livePropertyPreviewStore_, *pending_, *status_, session_->inspector()},
        *editQueue_,
        PropertyDrafts::Hooks{
            [this](const std::string& componentType, const std::string& propertyName) {
                return targetEntityPaths(componentType, propertyName);
            },
            [this](const std::vector<EditorViewportPropertyPreview>& previews) {
                publishViewportPropertyPreviewsNow(previews);
            },
            [this](const std::string& key, std::function<void()> action) {
                deferred_->scheduleDeferredPropertyCommit(key, std::move(action));
            },
            [this](const std::string& key) { deferred_->cancelDeferredPropertyCommit(key); },
            [this](const std::string& componentType, const std::string& propertyName) {
                return targetEntityPaths(componentType, propertyName, false);
            },
            [this](const std::vector<EditorViewportPropertyPreview>& previews) {
                for (const EditorViewportPropertyPreview& preview : previews) {
                    deferred_->pendingViewportPropertyPreviews.insert_or_assign(
                        livePropertyPreviewKey(preview.entityPath, preview.componentType, preview.propertyName),
                        preview);
                }
                deferred_->scheduleViewportPropertyPreviewPublish();
            },
            [this](const std::string& entityPath, const std::string& componentType,
                   const std::string& propertyName) -> std::optional<std::string> {
                const UsdPrimDetail* detail = prim(entityPath);
                if (!detail) return std::nullopt;
                for (const UsdComponent& component : detail->components) {
                    if (component.type != componentType) continue;
                    for (const ComponentProperty& property : component.properties) {
                        if (property.name == propertyName) return property.value;
                    }
                }
                return std::nullopt;
            }});
    ProjectAssetWrites::Hooks writes;
    writes.refreshProjectData = [this](bool forceReload) { refreshProjectData(forceReload); };
    openScene_->setHooks(OpenSceneRoundTrip::Hooks{
        [this](const EditClientResponse& response, const std::string& scenePath,
               const std::optional<std::string>& projectPath) {
            handleOpenSceneResponse(response, scenePath, projectPath);
        },
        [this] { restoreWorkspaceAfterProjectOpenFailure(); }});
    assetOperations_ = std::make_unique<ProjectAssetOperations>(*this);
    commentOperations_ = std::make_unique<WorkspaceCommentOperations>(*this);
    hostedUploads_ = std::make_unique<HostedAssetUploads>(*this);
    descriptorSettings_ = std::make_unique<AssetDescriptorSettings>(*this);
    projectMetadata_->setDescriptorEditsConfirmed(
        [this](const std::vector<std::string>& keys) { descriptorSettings_->cancelCommits(keys); });
    storeOperations_ = std::make_unique<StoreOperations>(*this);
    storeOperations_->setMaterialHooks(StoreOperations::MaterialHooks{
        [this](const StoreCatalogItem& item, const std::string& target, bool submit) {
            applyStoreMaterial(*this, item, target, submit);
        },
        [this](const StoreCatalogItem& item) { editor::applyStoreMaterialToSelection(*this, item); }});
    writes.createHostedProjectScript = [this](const std::string& baseName, const std::string& exampleID) {
        assetOperations_->createHostedProjectScript(baseName, exampleID);
    };
    writes.importHostedProjectAssetFile = [this](const std::filesystem::path& file, const ImportRequest& request,
                                                 bool isModel, bool isUsd) {
        hostedUploads_->importHostedProjectAssetFile(file, request, isModel, isUsd);
    };
    writes.replaceHostedProjectAsset = [this](const ProjectAssetItem& asset, const std::filesystem::path& file) {
        assetOperations_->replaceHostedProjectAsset(asset, file);
    };
    writes.replaceLocalProjectAsset = [this](const ProjectAssetItem& asset, const std::filesystem::path& file) {
        assetOperations_->replaceLocalProjectAsset(asset, file);
    };
    writes.assignDescriptorSource = [this](const ProjectAssetItem& item, const ProjectAssetItem& source) {
        assetOperations_->assignDescriptorSource(item, source);
    };
    writes.createDerivedDescriptor = [this](const ProjectAssetItem& item, bool abstract,
                                            const ProjectAssetItem& source) {
        assetOperations_->createDerivedDescriptor(item, abstract, source);
    };
    assetWrites_ = std::make_unique<ProjectAssetWrites>(ProjectAssetWrites::Stores{*project_, *status_}, *editQueue_,
                                                        *propertyDrafts_, std::move(writes));
}

void EditorModel::openScene(const std::string& scenePath, const std::optional<std::string>& projectPath) {
    workspaceHistory_->closeWorkspaceHistoryPreview(false, false);
    // The old scene's edits go, the one in flight too: the submission epoch
    // moves on, so its answer, when it comes, is not taken as the new scene's.
    editQueue_->resetQueue();
    pending_->endAllResolvingAssetPointers();
    const EditorConfiguration& configuration = project_->configuration();
    const std::string command = openSceneCommand(revision(), scenePath);
    std::shared_ptr<PersistentEditClient> helper =
        editHelper_->persistentEditClient(configuration.resolvedHelperPath(configuration.editClientPath));
    setStatus("Opening " + std::filesystem::path(scenePath).filename().string());
    openScene_->sendOpenScene(std::move(helper), command, scenePath, projectPath);
}

void EditorModel::handleOpenSceneResponse(const EditClientResponse& response, const std::string& scenePath,
                                          const std::optional<std::string>& projectPath) {
    OpenSceneReplyHooks hooks;
    hooks.restoreWorkspaceAfterProjectOpenFailure = [this] { restoreWorkspaceAfterProjectOpenFailure(); };
    hooks.hideProjectBrowser = [this] {
        projectBrowser_->setShowProjectBrowser(false);
        projectBrowser_->setProjectBrowserMode(ProjectConnectionMode::open);
        // As after a server switch: the next new project is proposed a free name.
        projectBrowser_->proposeNewHostedProjectName(suggestedHostedProjectName());
    };
    hooks.refreshHostedProjects = [this] { hostedSession_->loadHostedProjects(false); };
    hooks.rememberHostedProjectLaunchScope = [this] { rememberHostedProjectLaunchScope(); };
    hooks.reconcileActiveLayer = [this] { reconcileActiveLayer(); };
    hooks.preparePersistentEditClient = [this] { editHelper_->persistentEditClientForConfiguration(); };
    hooks.projectTiming = [this](const std::string& line) { projectTiming(line); };
    hooks.refresh = [this] { refresh(false, false, std::nullopt); };
    hooks.restartToolWatcherIfScopeChanged = [this] { toolWatcher_->restartIfScopeChanged(); };
    hooks.notifyWebEditorScene = [this](const std::string& path) { assetOperations_->notifyWebEditorScene(path); };
    editor::handleOpenSceneResponse(
        response, scenePath, projectPath,
        OpenSceneReplyStores{*project_, *stage_, *workspaces_, *transitions_, *status_, *presence_, *drafts_, *session_},
        hooks);
}

bool EditorModel::isInstanceBoundEntityPath(const std::string& path) const {
    // "/World" is never instance-bound; a path without a prim is judged by
    // its instance root alone.
    if (path == "/World") return false;
    const UsdPrimDetail* detail = prim(path);
    return (detail && detail->instanceProxy.value_or(false)) || instanceRootPath(path).has_value();
}

std::vector<std::string> EditorModel::editableEntityPaths(bool reportRefusal) const {
    const EditorSelectionSnapshot& snapshot = session_->inspector().sceneSnapshot();
    std::vector<std::string> selected;
    const auto add = [&selected](const std::string& path) {
        if (!path.empty() && std::find(selected.begin(), selected.end(), path) == selected.end()) {
            selected.push_back(path);
        }
    };
    for (const std::string& path : snapshot.entityPaths) add(path);
    if (selected.empty()) add(snapshot.entityPath);
    const auto instanceBound = [this](const std::string& path) { return isInstanceBoundEntityPath(path); };
    std::vector<std::string> paths;
    for (const std::string& path : selected) {
        if (!isStorePreviewPath(path) && !instanceBound(path)) paths.push_back(path);
    }
    if (!paths.empty() || selected.empty() || !reportRefusal) return paths;
    // Nothing editable: say why (a Store preview first, then the first
    // path inside an instance).
    if (std::any_of(selected.begin(), selected.end(), [this](const std::string& path) { return isStorePreviewPath(path); })) {
        status_->setStatus("Add the Store preview to edit it");
    } else if (const auto bound = std::find_if(selected.begin(), selected.end(), instanceBound); bound != selected.end()) {
        status_->setStatus(instanceProxyRefusalStatus(*bound));
    }
    return paths;
}

std::vector<std::string> EditorModel::targetEntityPaths(const std::string& componentType,
                                                        const std::string& propertyName, bool reportRefusal) const {
    std::vector<std::string> paths = editableEntityPaths(reportRefusal);
    // An entity without the component (or the property) is left alone
    // silently: the others of a mixed selection still take the edit.
    std::erase_if(paths, [&](const std::string& path) {
        const UsdPrimDetail* detail = prim(path);
        if (!detail) return true;
        const auto component = std::find_if(detail->components.begin(), detail->components.end(),
                                            [&](const UsdComponent& each) { return each.type == componentType; });
        if (component == detail->components.end()) return true;
        if (propertyName.empty()) return false;
        return std::none_of(component->properties.begin(), component->properties.end(),
                            [&](const ComponentProperty& each) { return each.name == propertyName; });
    });
    return paths;
}

void EditorModel::applyHostedProjectsResponse(const HostedProjectsResponse& response, bool adoptingServerCurrentScope) {
    editor::applyHostedProjectsResponse(response, adoptingServerCurrentScope, *hostedProjects_, *project_,
                                        HostedProjectListHooks{[this] { rememberHostedProjectLaunchScope(); },
                                                               [this] { maybeRunProjectSwitchProfile(); }});
}

void EditorModel::publishViewportPropertyPreviewsNow(std::vector<EditorViewportPropertyPreview> previews) {
    if (previews.empty()) return;
    // An open viewport takes them now; one not open yet finds them in the
    // controls (a new serial) when the pane next updates it.
    RuntimeViewportHost* host = session_->runtimeViewportHost().hostView();
    if (host == nullptr || !host->sendPropertyPreviewsImmediately(previews)) {
        session_->viewport().replacePropertyPreviews(std::move(previews));
    }
    deferred_->noteViewportPropertyPreviewPublish();
}

void EditorModel::pruneRemoteSelectionPresences(std::chrono::system_clock::time_point now) {
    bool remaining = false;
    // Removals only: the index stays on the safe side.
    presence_->editRemotePresences([&](PresencesByKey& byPath, PresencesByKey& byLayer, RemotePresenceIndex&) {
        const PresenceStore::Changed changed{dropRemotePresences(byPath, now), dropRemotePresences(byLayer, now)};
        remaining = !byPath.empty() || !byLayer.empty();
        return changed;
    });
    if (remaining) deferred_->scheduleRemoteSelectionCleanup();
}

void EditorModel::setConfirmDialog(ConfirmDialog confirm) {
    confirm_ = confirm;
    layerStack_->setHooks(
        LayerStackController::Hooks{std::move(confirm), [this] { continueDeferredScopeSwitchIfReady(); }});
}

void EditorModel::confirm(const ConfirmRequest& request, std::function<void(bool)> answer) {
    if (!confirm_) return answer(false);
    confirm_(request, std::move(answer));
}

std::optional<std::string> EditorModel::authorize(const std::string& url) const {
    const std::string token(trimmedWhitespace(identity_->vornSessionToken()));
    if (token.empty() || !bearerAllowed(project_->configuration().projectServerURL, url)) return std::nullopt;
    return token;
}

PresencesByKey EditorModel::layerPresenceSnapshot() {
    const LocalLayerPresence local{project_->configuration().clientId, identity_->userName(),
                                   normalizedUserColor(identity_->userColor(), random_),
                                   stage_->activeLayerIdentifier()};
    return editor::layerPresenceSnapshot(presence_->remoteLayerPresencesByIdentifier(), local,
                                         project_->activeAgents(), wallClock_->now());
}

void EditorModel::select(const std::string& path, bool revealInHierarchy) {
    sceneSelection_->select(path, revealInHierarchy);
}

void EditorModel::syncDraftsFromStage(bool preservingExisting) {
    editor::syncDraftsFromStage(*drafts_, stage_->stage(), preservingExisting);
}

void EditorModel::restoreQueuedPropertyDraftsAfterRefresh() {
    editor::restoreQueuedPropertyDraftsAfterRefresh(*drafts_, *livePropertyPreviewStore_,
                                                    editQueue_->pendingOperations(),
                                                    pendingGizmoOperations_ ? pendingGizmoOperations_() : GizmoOperations{});
}

void EditorModel::applyOptimisticStructuralOverlay(std::optional<std::uint64_t> incomingRevision) {
    editor::applyOptimisticStructuralOverlay(stage_->optimisticOverlay(), incomingRevision, localStageMirror_);
}

void EditorModel::setEditorTransformSpace(EditorTransformSpace space) {
    ViewportControlsState& viewport = session_->viewport();
    if (viewport.setTransformSpace(space)) {
        if (RuntimeViewportHost* host = session_->runtimeViewportHost().hostView()) {
            host->sendTransformToolImmediately(viewport.controls().transformTool, space);
        }
    }
    setStatus(space == EditorTransformSpace::world ? "World Space" : "Local Space");
}

void EditorModel::pushInstancedPrimPathsToViewport() {
    RuntimeViewportHost* host = session_->runtimeViewportHost().hostView();
    if (host == nullptr) return;
    std::vector<std::string> paths;
    for (const UsdPrimDetail& prim : stage_->stage().prims) {
        if (prim.instanceable.value_or(false)) paths.push_back(prim.path);
    }
    std::sort(paths.begin(), paths.end());
    host->setInstancedPrimPaths(std::move(paths), false);
}

void EditorModel::beginHostedProjectVisualTransition(const std::string& message, bool preservePresentedContent) {
    log_.switchLine("visual transition begin message=" + message);
    // A stage still on its way belongs to the project being left.
    stageRefresh_->stopAndDropResults();
    // The viewport keeps its last frame; the window shows the message. The
    // connection is usually begun already (a switch begins it, and refuses
    // to start beside another); a created project's reply enters here first.
    if (!transitions_->beginProjectConnection(message, true)) transitions_->showConnectionMessage(message);
    // Whatever asked for the switch (a picked row, a created project, a
    // link), the project sheet has done its work and goes, and so does what
    // the start-up sheet said: the destination's own load settles it anew.
    projectBrowser_->setShowProjectBrowser(false);
    connection_->beginStartUp(true);
    connection_->clearIssue();
    if (!preservePresentedContent) clearProjectScopedPresentationForTransition();
    setStatus(message);
}

void EditorModel::openRetainedViewportScope(bool forceReload) {
    RuntimeViewportHost* host = session_->runtimeViewportHost().hostView();
    if (host == nullptr) return;
    host->retarget(viewportConfiguration(), projectId(), vornSessionToken(), forceReload);
}

EditorConfiguration EditorModel::viewportConfiguration() const {
    return viewportScopeConfiguration(configuration(), transportWorkspace(), servedProjectPath());
}

void EditorModel::maybeRunProjectSwitchProfile() {
    const std::string target(trimmedWhitespace(configuration().projectSwitchProfileTarget));
    if (target.empty() || projectSwitchProfileStarted_ || !initialProjectResponsive() ||
        transitions_->projectConnectionInFlight() || hostedProjects().empty()) {
        return;
    }
    const QString wanted = QString::fromStdString(target);
    const auto contains = [&wanted](const std::string& text) {
        return QString::fromStdString(text).contains(wanted, Qt::CaseInsensitive);
    };
    const auto& projects = hostedProjects();
    const auto found = std::find_if(projects.begin(), projects.end(), [&contains](const HostedProject& project) {
        return !project.isCurrent && (contains(project.name) || contains(project.path));
    });
    if (found == projects.end()) {
        projectTiming("profile target '" + target + "' not found in hosted projects");
        return;
    }
    projectSwitchProfileStarted_ = true;
    const HostedProject project = *found;
    scheduler().postAfter(500'000'000, [model = QPointer<EditorModel>(this), project] {
        if (!model) return;
        model->projectTiming("profile auto-open firing target=" + project.name + " path=" + project.path);
        model->openHostedProject(project);
    });
}

bool EditorModel::hasProjectServerContext() const {
    const EditorConfiguration& configured = configuration();
    return !blank(projectId()) || !blank(configured.projectPath) || !blank(configured.scenePath);
}

std::string EditorModel::projectServerName() const {
    const QUrl url(QString::fromStdString(configuration().projectServerURL));
    const std::string host = url.isValid() ? url.host().toStdString() : std::string();
    return host.empty() ? std::string("Project server") : host;
}

void EditorModel::performConnectionAction(VornConnectionAction action) {
    switch (action) {
    case VornConnectionAction::none: return;
    case VornConnectionAction::login:
        // The issue stays until a later success replaces or clears it.
        signInToVorn();
        return;
    case VornConnectionAction::retry:
        // Cleared first, so a failure of the retry shows a fresh issue.
        connection_->clearIssue();
        startInitialRefresh();
        return;
    case VornConnectionAction::requestAccess: requestAccessForConnectionIssue(); return;
    case VornConnectionAction::chooseProject:
        connection_->clearIssue();
        connection_->settleByChoosingAnotherProject();
        openProject();
        return;
    }
}

void EditorModel::openProject() {
    workspaceHistory_->closeWorkspaceHistoryPreview(true, true);
    projectBrowser_->setProjectBrowserMode(ProjectConnectionMode::open);
    hostedSession_->loadHostedProjects(false);
    projectBrowser_->setShowProjectBrowser(true);
    setStatus("Choose a project");
}

void EditorModel::newProject() {
    workspaceHistory_->closeWorkspaceHistoryPreview(true, true);
    projectBrowser_->setProjectBrowserMode(ProjectConnectionMode::create);
    // A name typed earlier stays; a proposal is made again from the list as
    // it is now, since projects made meanwhile may have taken the last one.
    if (blank(projectBrowser_->newHostedProjectName()) || projectBrowser_->holdsProposedName()) {
        projectBrowser_->proposeNewHostedProjectName(suggestedHostedProjectName());
    }
    hostedSession_->loadHostedProjects(false);
    projectBrowser_->setShowProjectBrowser(true);
}

void EditorModel::authorizedData(const std::string& url, bool publishConnectionIssue, AuthorizedReply done) {
    http_->getJson(url, authorize(url), [this, publishConnectionIssue, done = std::move(done)](HttpGetResult reply) {
        std::shared_ptr<const std::exception> failure =
            registerConnectionFailureIfNeeded(reply, publishConnectionIssue);
        done(std::move(reply), std::move(failure));
    });
}

void EditorModel::authorizedData(const std::string& url, const std::string& jsonBody, bool publishConnectionIssue,
                                 AuthorizedReply done) {
    http_->post(url, authorize(url), jsonBody,
                [this, publishConnectionIssue, done = std::move(done)](HttpGetResult reply) {
                    std::shared_ptr<const std::exception> failure =
                        registerConnectionFailureIfNeeded(reply, publishConnectionIssue);
                    done(std::move(reply), std::move(failure));
                });
}

void EditorModel::restartViewportFromAuthoritativeScope() {
    RuntimeViewportHost* host = session_->runtimeViewportHost().hostView();
    if (host == nullptr) return;
    host->restartAuthoritativeScope(viewportConfiguration(), projectId(), vornSessionToken());
}

void EditorModel::wireEdits() {
    setLocalStageMirror(OverlayReplayMirror{
        [this](const PrimAtomicOperation& operation) { mirror_->insertPrimInLocalStage(operation); },
        [this](const std::string& sourcePath, const std::string& parentPath, const std::string& primName) {
            mirror_->movePrimInLocalStage(sourcePath, parentPath, primName);
        },
        [this](const std::string& path) { mirror_->removePrimFromLocalStage(path); },
        [this](const std::string& path, bool instanceable) { mirror_->applyInstanceableOverride(path, instanceable); }});
    setPendingViewportGizmoOperationsSource([this] { return gizmoCommits_->pendingViewportGizmoOperations(); });
    editQueue_->setHooks(EditQueueController::Hooks{
        [this](const AtomicOperation& operation) { return gates_->instanceGateRefusal(operation); },
        [this](const PrimAtomicOperation& operation) {
            // Shown at once: recorded for the refreshes to come, applied to
            // the mirror, patched into the client document and selected.
            overlay_->recordOptimisticStructuralOperation(operation);
            overlay_->applyAcceptedOperation(operation);
            clientDocumentController_->publishStructuralClientDocumentPatch();
            if (auto path = operation.selectedPathAfterAccept()) sceneSelection_->selectForEdit({*path});
        },
        [this] {
            gizmoCommits_->flushViewportGizmoCommitIfReady();
            applyDeferredEditorSimulationIfReady();
            continueDeferredScopeSwitchIfReady();
        },
        [this] { return gizmoCommits_->viewportGizmoCommitInFlight(); }});
    // A refused or failed edit drops a switch waiting for it.
    const auto pauseScopeSwitch = [this](const std::string& message) {
        if (hostedSession_) hostedSession_->pauseDeferredProjectSwitchForSaveFailure(message);
        if (workspaceRequests_) workspaceRequests_->cancelDeferredWorkspaceSwitchForSaveFailure(message);
    };
    SubmitReplies::Hooks replies;
    replies.cancelDeferredWorkspaceSwitchForSaveFailure = pauseScopeSwitch;
    // Only a held play is dropped: it would start the simulation for edits
    // that never landed. A held pause issues nothing when the queue drains,
    // so it is left to end there.
    replies.dropDeferredSimulationPlay = [this] {
        if (simulationPresentation_->deferredPlaying() == true) simulationPresentation_->setDeferredPlaying(std::nullopt);
    };
    replies.select = [this](const std::string& path) { sceneSelection_->selectForAcceptedEdit({path}); };
    replies.acknowledgePrimEdit = [this](const PrimAtomicOperation& operation, std::uint64_t revision,
                                         const EditClientResponse& response) {
        overlay_->acknowledgeOptimisticStructuralOperations({operation}, revision);
        overlay_->applyCreatedPrimIdentities(response.createdPrims);
    };
    replies.discardPrimEdit = [this](const PrimAtomicOperation& operation) {
        overlay_->discardOptimisticStructuralOperations({operation});
        // A refused placement of a drop: the viewport's kept preview of it
        // would stand in for an object that never comes.
        const bool placement = operation.kind == PrimOperationKind::add ||
                               operation.kind == PrimOperationKind::reference ||
                               operation.kind == PrimOperationKind::payload;
        RuntimeViewportHost* host = session_->runtimeViewportHost().hostView();
        if (placement && host != nullptr) host->discardDropPreview();
    };
    replies.clearPendingDuplicatePrimPaths = [this](const PrimAtomicOperation& operation) {
        naming_->clearPendingDuplicatePrimPaths({operation});
    };
    replies.applyAcceptedOperation = [this](const AtomicOperation& operation) {
        overlay_->applyAcceptedOperation(operation);
        // No one else says the project gained a file: the server sends no
        // project notice for it and a local listing is read only on reloads.
        if (const auto* asset = std::get_if<AssetAtomicOperation>(&operation);
            asset != nullptr && writesStoreMeshPointerFile(*asset)) {
            refreshProjectData(false);
        }
    };
    replies.clearViewportPropertyPreview = [this](const AtomicOperation& operation) {
        propertyDrafts_->clearViewportPropertyPreview(operation);
    };
    replies.discardPendingCreatedAsset = [this](const std::string& name) { discardPendingCreatedAsset(*this, name); };
    submitReplies_->setHooks(std::move(replies));

    PrimBatches::Hooks batches;
    batches.cancelDeferredWorkspaceSwitchForSaveFailure = pauseScopeSwitch;
    batches.instanceGateRefusal = [this](const PrimAtomicOperation& operation) {
        return gates_->instanceGateRefusal(operation);
    };
    batches.showPrimEdit = [this](const PrimAtomicOperation& operation) {
        overlay_->recordOptimisticStructuralOperation(operation);
        overlay_->applyAcceptedOperation(operation);
    };
    batches.publishStructuralClientDocumentPatch = [this] {
        clientDocumentController_->publishStructuralClientDocumentPatch();
    };
    batches.select = [this](const std::vector<std::string>& paths) { sceneSelection_->selectForEdit(paths); };
    batches.selectAccepted = [this](const std::vector<std::string>& paths) {
        sceneSelection_->selectForAcceptedEdit(paths);
    };
    batches.acknowledge = [this](const std::vector<PrimAtomicOperation>& operations, std::uint64_t revision,
                                 const EditClientResponse& response) {
        overlay_->acknowledgeOptimisticStructuralOperations(operations, revision);
        overlay_->applyCreatedPrimIdentities(response.createdPrims);
    };
    batches.discard = [this](const std::vector<PrimAtomicOperation>& operations) {
        naming_->clearPendingDuplicatePrimPaths(operations);
        overlay_->discardOptimisticStructuralOperations(operations);
    };
    batches.viewportGizmoCommitInFlight = [this] { return gizmoCommits_->viewportGizmoCommitInFlight(); };
    primBatches_->setHooks(std::move(batches));

    GizmoCommits::Hooks gizmo;
    gizmo.isInstanceProxyPath = [this](const std::string& path) { return gates_->isInstanceProxyPath(path); };
    gizmo.instanceProxyRefusalStatus = [this](const std::string& path) {
        return gates_->instanceProxyRefusalStatus(path);
    };
    gizmo.viewportDuplicatePath = [this](const std::string& sourcePath, const std::string& previewSessionId) {
        return primCommands_->viewportDuplicatePath(sourcePath, previewSessionId);
    };
    gizmo.continueDeferredScopeSwitchIfReady = [this] { continueDeferredScopeSwitchIfReady(); };
    gizmo.cancelDeferredWorkspaceSwitchForSaveFailure = pauseScopeSwitch;
    gizmoCommits_->setHooks(std::move(gizmo));

    primCommands_->setHooks(PrimCommands::Hooks{
        [this](const std::vector<PrimAtomicOperation>& operations, const std::string& label,
               const std::vector<std::string>& selectAfter) {
            primBatches_->submitPrimBatch(operations, label, selectAfter);
        },
        [this](const AtomicOperation& operation) { editQueue_->queue(operation); },
        [this] { editQueue_->submitNextOperation(); },
        {}});
}

void EditorModel::select(const std::vector<std::string>& paths, bool revealInHierarchy) {
    sceneSelection_->select(paths, revealInHierarchy);
}

void EditorModel::selectAllScenePrims() {
    // Over a selection that already is everything nothing new is selected:
    // no snapshot is rebuilt and no presence is published again.
    sceneSelection_->select(selectAllScenePrimPaths(stage_->stage().prims), false);
}

void EditorModel::wireStores() {
    // Every assignment of the stage asks for a client document rebuild.
    connect(stage_.get(), &StageStore::stageAssigned, this,
            [this] { clientDocumentController_->scheduleClientDocumentRebuild(true, false); });
    connect(stage_.get(), &StageStore::revisionMoved, this, [this] { assetPreviewStore_->markComposedImagesStale(); });
    // A published stage tells the viewport which prims are instanced.
    connect(stage_.get(), &StageStore::stageAssigned, this, [this] { pushInstancedPrimPathsToViewport(); });
    // The settings and the identity write through to the user defaults.
    connect(settings_.get(), &EditorSettingsStore::settingAssigned, this, [this](EditorSetting setting, bool changed) {
        persistEditorSetting(*services_.defaults, settings_->settings(), setting, changed);
    });
    connect(identity_.get(), &UserIdentityStore::userIdentityChanged, this,
            [this] { persistUserIdentity(*services_.defaults, identity_->identity()); });
    connect(identity_.get(), &UserIdentityStore::userProfilesChanged, this,
            [this] { persistUserProfiles(*services_.defaults, identity_->userProfiles(), random_); });
    // A sign-out drops every result still on its way.
    connect(connection_.get(), &ConnectionIssueStore::signedOut, this, [this] {
        stageRefresh_->stopAndDropResults();
        projectMetadata_->dropResultsInFlight();
        projectMetadata_->cancelScheduledRefresh();
        workspaceSwitch_->dropRetainedResults();
    });
}

void EditorModel::forwardStoreSignals() {
    connect(stage_.get(), &StageStore::revisionChanged, this, &EditorModel::revisionChanged);
    connect(stage_.get(), &StageStore::composedPreviewRefreshEpochChanged, this,
            &EditorModel::composedPreviewRefreshEpochChanged);
    connect(stage_.get(), &StageStore::stageApplied, this, &EditorModel::stageApplied);
    connect(stage_.get(), &StageStore::layerPaneLayersChanged, this, &EditorModel::layerPaneLayersChanged);
    connect(status_.get(), &StatusLineStore::statusChanged, this, &EditorModel::statusChanged);
    connect(project_.get(), &ProjectStore::projectIdChanged, this, &EditorModel::projectIdChanged);
    connect(project_.get(), &ProjectStore::projectScenesChanged, this, &EditorModel::projectScenesChanged);
    connect(project_.get(), &ProjectStore::activeSceneClientsChanged, this, &EditorModel::activeSceneClientsChanged);
    connect(project_.get(), &ProjectStore::activeAgentsChanged, this, &EditorModel::activeAgentsChanged);
    connect(project_.get(), &ProjectStore::workspaceCommentsChanged, this, &EditorModel::workspaceCommentsChanged);
    connect(project_.get(), &ProjectStore::projectAssetCatalogLoadingChanged, this,
            &EditorModel::projectAssetCatalogLoadingChanged);
    connect(project_.get(), &ProjectStore::workspaceCatalogLoadingChanged, this,
            &EditorModel::workspaceCatalogLoadingChanged);
    connect(workspaces_.get(), &WorkspaceStore::currentWorkspaceChanged, this, &EditorModel::currentWorkspaceChanged);
    connect(identity_.get(), &UserIdentityStore::userIdentityChanged, this, &EditorModel::userIdentityChanged);
    connect(identity_.get(), &UserIdentityStore::userProfilesChanged, this, &EditorModel::userProfilesChanged);
    connect(connection_.get(), &ConnectionIssueStore::initialStageLoadInFlightChanged, this,
            &EditorModel::initialStageLoadInFlightChanged);
    connect(connection_.get(), &ConnectionIssueStore::initialProjectStateChanged, this,
            &EditorModel::initialProjectStateChanged);
    connect(connection_.get(), &ConnectionIssueStore::connectionIssueChanged, this,
            &EditorModel::connectionIssueChanged);
    connect(connection_.get(), &ConnectionIssueStore::signedOut, this, &EditorModel::signedOut);
    connect(settings_.get(), &EditorSettingsStore::settingsChanged, this, &EditorModel::settingsChanged);
    connect(viewOptions_.get(), &EditorViewOptionsStore::viewOptionsChanged, this, &EditorModel::viewOptionsChanged);
    connect(transitions_.get(), &ProjectTransitionStore::transitionStateChanged, this,
            &EditorModel::transitionStateChanged);
    connect(history_.get(), &HistoryPreviewStore::changed, this, &EditorModel::transitionStateChanged);
    connect(pending_.get(), &PendingAssetsStore::resolvingAssetPointersChanged, this,
            &EditorModel::resolvingAssetPointersChanged);
}

void EditorModel::buildHostedSession() {
    HostedSessionController::Services services{
        *http_,
        *connectionController_,
        [this](const std::string& url) { return authorize(url); },
        [this](const std::string& url, const std::string& jsonBody, bool publish, AuthorizedReply done) {
            authorizedData(url, jsonBody, publish, std::move(done));
        },
        services_.saveSessionToken,
        services_.openURL,
        project_->configuration().clientId};
    services.switches = sharedScopeSwitch_.get();
    services.log = [this](const std::string& line) { log_.log(line); };
    services.startProjectSwitchTiming = [this] { log_.setProjectSwitchTimingStartedAt(services_.clock->nowNanoseconds()); };
    services.switchLog = [this](const std::string& line) { log_.switchLine(line); };
    services.loadSessionToken = services_.loadSessionToken;
    services.forgetSessionToken = services_.forgetSessionToken;
    HostedSessionController::Hooks hooks;
    hooks.adoptUserColor = [this](const std::string& color) {
        identity_->setUserIdentity(userName(), userId(), color);
        defaults().setText(settings_keys::kUserColor, color);
    };
    hooks.adoptUserIdentity = [this](const std::string& name, const std::string& id) {
        setUserIdentity(name, id, userColor(), true);
    };
    hooks.reloadProject = [this](std::optional<RemoteStageResponse> primed) {
        // A description of the project left behind, still on its way, would
        // name that project again.
        projectMetadata_->dropResultsInFlight();
        if (primed && !hostedSession_->needsProjectChoice()) {
            addresses_->configureRuntimeForProjectServerIfNeeded();
            stageRefresh_->refresh(false, std::nullopt, std::move(primed));
        } else {
            reloadConfiguredScope();
        }
        if (initialProjectResolved()) refreshProjectData(true);
    };
    hooks.keepStatusThroughReload = [this] { stageRefresh_->keepStatusThroughNextStage(status()); };
    hooks.rememberLaunchScope = [this] { rememberHostedProjectLaunchScope(); };
    hooks.setWorkspaceState = [this](const std::string& workspace) { setWorkspaceState(workspace, {}, true); };
    hooks.restoreActiveLayer = [this] { stage_->setActiveLayerIdentifier(layerStack_->storedActiveLayerIdentifier()); };
    hooks.hasPendingEdits = [this] { return hasPendingAuthoringChanges(); };
    hooks.pushPendingEdits = [this] { pushPendingEdits(); };
    hooks.rememberedActiveLayer = [this](const std::string& project, const std::string& projectPath,
                                         const std::string& workspace) {
        return defaults().text(activeLayerPreferenceKey(project, projectPath, workspace)).value_or("");
    };
    hooks.cachedStage = [this](const SharedClientScope& scope) {
        return cachedRemoteStage(remoteStageCacheKey(scope));
    };
    hooks.rememberStage = [this](const RemoteStageResponse& envelope, const std::string& etag,
                                 const SharedClientScope& scope) {
        rememberRemoteStage(envelope, etag, remoteStageCacheKey(scope));
    };
    hooks.revision = [this] { return revision(); };
    hooks.setRevision = [this](std::uint64_t value) { setRevision(value); };
    hooks.restoreWorkspaceState = [this](const std::string& workspace, std::vector<ProjectWorkspaceSummary> list) {
        setWorkspaceState(workspace, std::move(list), true);
    };
    hooks.endProjectTransition = [this] { transitions_->end(); };
    hooks.discardQueuedChanges = [this] { discardChangesQueuedDuringFailedScopeSwitch(); };
    hooks.beginProjectTransition = [this](const std::string& message, bool preservePresentedContent) {
        beginHostedProjectVisualTransition(message, preservePresentedContent);
    };
    hooks.openProjectBrowser = [this] { openProject(); };
    hooks.refreshWorkspaceCatalog = [this] { workspaceCatalog_->refreshWorkspaceCatalog(); };
    hooks.showProjectCreation = [this] { projectBrowser_->newProject(); };
    hooks.switchWorkspace = [this](const ProjectWorkspaceSummary& workspace) { switchWorkspace(workspace); };
    hooks.maybeRunProjectSwitchProfile = [this] { maybeRunProjectSwitchProfile(); };
    hooks.closeHistoryPreview = [this](bool refresh, bool retargetViewport) {
        workspaceHistory_->closeWorkspaceHistoryPreview(refresh, retargetViewport);
    };
    hooks.hideProjectBrowser = [this] { projectBrowser_->setShowProjectBrowser(false); };
    hooks.proposeNewProjectName = [this](const std::string& name) {
        projectBrowser_->proposeNewHostedProjectName(name);
    };
    hooks.alertSound = [this] { emit alertSoundRequested(); };
    hooks.setActiveLayer = [this](const std::string& layer) { stage_->setActiveLayerIdentifier(layer); };
    hooks.projectOpenAccepted = [this] {
        transitions_->finishProjectConnection();
        projectBrowser_->setShowProjectBrowser(false);
        projectBrowser_->setProjectBrowserMode(ProjectConnectionMode::open);
    };
    hooks.reconnectEditHelper = [this] {
        addresses_->configureRuntimeForProjectServerIfNeeded();
        editHelper_->persistentEditClientForConfiguration();
    };
    hooks.dropProjectResultsInFlight = [this] { projectMetadata_->dropResultsInFlight(); };
    hooks.openScene = [this](const std::string& scenePath, const std::optional<std::string>& projectPath) {
        openScene(scenePath, projectPath);
    };
    hooks.beginProjectConnection = [this](const std::string& message, bool preserveViewport) {
        if (!transitions_->beginProjectConnection(message, preserveViewport)) {
            setStatus(kAlreadyOpeningProjectStatus);
            return false;
        }
        setStatus(message);
        return true;
    };
    workspaceRequests_ = std::make_unique<WorkspaceOperationRequests>(*this);
    workspaceCatalog_ = std::make_unique<WorkspaceCatalogController>(*this, *workspaceRequests_);
    workspaceHistory_ = std::make_unique<WorkspaceHistoryController>(*this);
    projectInvites_ = std::make_unique<ProjectInviteController>(*this);
    hostedSession_ = std::make_unique<HostedSessionController>(
        HostedSessionController::Stores{*project_, *hostedProjects_, *workspaces_, *identity_, *status_, *connection_},
        std::move(services), std::move(hooks));
}

bool EditorModel::hasPendingAuthoringChanges() const {
    return editQueue_->submitInFlight() || !editQueue_->pendingOperations().empty() ||
           deferred_->anyDeferredPropertyCommitPending() || gizmoCommits_->viewportGizmoCommitScheduled() ||
           gizmoCommits_->viewportGizmoCommitInFlight() || !gizmoCommits_->pendingViewportGizmoOperations().empty() ||
           editQueue_->pendingAddedLayerActivationPreviousIdentifiers().has_value();
}

void EditorModel::discardChangesQueuedDuringFailedScopeSwitch() {
    deferred_->cancelAllDeferredPropertyCommits();
    descriptorSettings_->clearPendingAssetDescriptorSettingEdits();
    // The epoch moves too, so an answer still on its way for an edit of the
    // destination is dropped when it arrives.
    editQueue_->resetQueue();
    editRetries_->cancelRetries();
    gizmoCommits_->discardPendingCommits();
    deferred_->pendingViewportPropertyPreviews.clear();
    livePropertyPreviewStore_->clear();
    drafts_->setWorldDrafts({});
    syncDraftsFromStage(false);
}

void EditorModel::setWorkspaceState(const std::string& current, std::vector<ProjectWorkspaceSummary> workspaces,
                                    bool publishPresentation) {
    const std::string chosen = current.empty() ? std::string("main") : current;
    // A preview playing belongs to the workspace being left.
    if (workspaces_->currentWorkspace() != chosen) deferred_->stopProjectAudioPreview();
    {
        // Both are stored before the views see either.
        const auto suppressed = workspaces_->suppressPresentationUpdates();
        if (workspaces_->currentWorkspace() != chosen) workspaces_->setCurrentWorkspace(chosen);
        if (workspaces_->workspaces() != workspaces) workspaces_->setWorkspaces(std::move(workspaces));
    }
    if (publishPresentation) workspaces_->republish();
    rememberHostedProjectLaunchScope();
}

void EditorModel::applyDeferredEditorSimulationIfReady() {
    const std::optional<bool> deferred = simulationPresentation_->deferredPlaying();
    if (!deferred || editQueue_->submitInFlight() || !editQueue_->pendingOperations().empty()) return;
    simulationPresentation_->setDeferredPlaying(std::nullopt);
    // A held-back pause has nothing left to do: the edits it waited for are in.
    if (!*deferred) return;
    const bool fromStopped = simulationPresentation_->snapshot().state == EditorSimulationState::stopped;
    simulationPresentation_->issue(EditorSimulationState::playing, fromStopped);
}

void EditorModel::continueDeferredScopeSwitchIfReady() {
    // A waiting project switch wins over a waiting workspace switch.
    const bool projectSwitchWaits = hostedSession_ && hostedSession_->projectSwitchDeferred();
    if (workspaceRequests_) workspaceRequests_->continueDeferredWorkspaceSwitchIfReady(projectSwitchWaits);
    if (hostedSession_) hostedSession_->continueDeferredProjectSwitchIfReady();
}

void EditorModel::startInitialRefresh() {
    // First: with a server, the stage is a hosted one from the start, so the
    // start-up sheet covers the window until a project is settled (or says
    // why none is), and the helpers talk to that server.
    addresses_->configureRuntimeForProjectServerIfNeeded();
    profile_->refreshCurrentVornProfile();
    // The timing run picks its target from the list, which nothing else
    // loads on a start with a project named.
    if (!blank(configuration().projectSwitchProfileTarget)) hostedSession_->loadHostedProjects(false);
    if (blank(configuration().remoteStageURL)) {
        connection_->beginStartUp(true);
        stageRefresh_->refresh(false, false);
        return;
    }
    hostedSession_->supersedeInitialProjectResolution();
    const bool complete = hostedSession_->hasCompleteHostedLaunchScope();
    // A start that names its whole scope stays settled on a retry; one that
    // has to choose a project from the list settles only once chosen.
    // Without a project id the document names one, and the viewport would
    // open its scene again under it: it waits for the start-up to settle.
    connection_->beginStartUp(complete && initialProjectResolved(), complete && !blank(projectId()));
    // Nothing shown before (a retry's failed stage, a project left) stays
    // under the one being loaded.
    session_->clearSceneSelection();
    clearStageAndWorkspaceList();
    layerStack_->reconcileActiveLayer();
    setStatus("Loading project");
    if (!complete) {
        // The list chooses the project, and opening it comes back here.
        hostedSession_->loadHostedProjects(true);
        return;
    }
    refreshWorkspaceCatalog();
    stageRefresh_->refresh(false, false);
    askForTheDocumentBesideTheStage();
}

void EditorModel::reloadConfiguredScope() {
    addresses_->configureRuntimeForProjectServerIfNeeded();
    // A server with no project named yet: the list chooses one, and opening
    // it comes back here.
    if (hostedSession_->needsProjectChoice()) {
        hostedSession_->loadHostedProjects(true);
        return;
    }
    profile_->refreshCurrentVornProfile();
    stageRefresh_->refresh(false);
    askForTheDocumentBesideTheStage();
}

void EditorModel::askForTheDocumentBesideTheStage() {
    // The start-up settles on a stage and a project document. The first
    // stage asks for the document once it is in, but on a large scene that
    // is seconds after the document could have come: until the start-up has
    // settled, the document is asked for beside the stage (a retry over a
    // shown project whose stage or document failed included).
    if (!blank(configuration().remoteStageURL) && !initialProjectResolved()) projectMetadata_->refreshProjectData(false);
}

void EditorModel::signOutOfVorn() {
    if (services_.forgetSessionToken) services_.forgetSessionToken(configuration().projectServerURL);
    identity_->endVornSession();
    hostedProjects_->applyList({});
    // The project stays open; only what the account could see of the
    // server goes. The identity and the connection issue stay as they are.
    project_->setProjectAssets({});
    scheduleClientDocumentRebuild(false, true);
    project_->projectAssetCatalogStore().removeAll();
    setStatus(kSignedOutStatus);
}

std::string EditorModel::vornAccountLabel() const {
    return editor::vornAccountLabel(identity_->vornAuthDisplayName(), identity_->vornAuthEmail(),
                                    profile_->isVornSignedIn());
}

PublicLinkScope EditorModel::publicLinkScope() const {
    const EditorConfiguration& configuration = project_->configuration();
    return PublicLinkScope{project_->projectId(),         project_->projectSceneRef(),  project_->projectMainScene(),
                           workspaces_->currentWorkspace(), configuration.projectServerURL, configuration.webEditorURL,
                           configuration.projectPath,       configuration.scenePath};
}

void EditorModel::copyToClipboard(const std::string& text) {
    if (services_.copyToClipboard) {
        services_.copyToClipboard(text);
        return;
    }
    // A program without a GUI application has no clipboard to write.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

void EditorModel::clearStageAndWorkspaceList() {
    stage_->setStage(StageInspection{});
    project_->setProjectAssets({});
    scheduleClientDocumentRebuild(false, true);
    project_->setProjectAssetCatalogLoading(true);
    // The workspace stays until the scope being loaded names its own; only
    // the list shown goes, and loads again.
    setWorkspaceState(workspaces_->currentWorkspace(), {}, true);
    project_->setWorkspaceCatalogLoading(true);
    project_->setWorkspaceCatalogError("");
}

// What the editor shows of one project, dropped when it leaves for another:
// nothing of the old project may stay on screen under the new one's name,
// be applied to it (drafts, uploads, setting edits), or be sent there.
void EditorModel::clearProjectScopedPresentationForTransition() {
    deferred_->stopProjectAudioPreview();
    hostedUploads_->dropAllUploads();
    assetOperations_->dropRepliesInFlight();
    // The upload line goes idle, the rows and the pending creations go.
    workspaceSwitch_->clearProjectScopedPresentationForTransition();
    if (workspaceCatalog_) workspaceCatalog_->dropLoadsInFlight();

    session_->clearSceneSelection();
    if (session_->projectAssetSelection().selection()) session_->projectAssetSelection().clear();
    session_->viewportCommentMarkers().clear();
    presentation_->clearAssetSelection();
    livePropertyPreviewStore_->clear();
    deferred_->pendingViewportPropertyPreviews.clear();
    descriptorSettings_->clearPendingAssetDescriptorSettingEdits();

    clearStageAndWorkspaceList();

    project_->setActiveSceneClients({});
    project_->setActiveAgents({});
    project_->setWorkspaceComments({});
    presence_->setRemoteSelectionPresencesByPath({});
    presence_->setRemoteLayerPresencesByIdentifier({});

    // A workspace switch of the old project that was still settling ends
    // with it, and the layer it kept goes.
    if (transitions_->seamlessWorkspaceTransitionInFlight()) {
        workspaceSwitch_->dropRetainedResults();
        transitions_->setSeamlessWorkspaceTransitionInFlight(false);
    }
    stage_->setActiveLayerIdentifier("");

    drafts_->setDrafts(ComponentDrafts{});
    drafts_->setWorldDrafts({});
}

}  // namespace tovel::editor
