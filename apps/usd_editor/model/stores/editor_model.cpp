#include "apps/usd_editor/model/stores/editor_model.hpp"

#include <cstdio>
#include <cstdlib>

#include <QMetaObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/settings/user_identity.hpp"
#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/model/stores/decimal_text.hpp"
#include "apps/usd_editor/records/collation.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/path_text.hpp"
#include "apps/usd_editor/records/text_trim.hpp"
#include "client/client_target.hpp"

namespace tovel::editor {
namespace {

constexpr std::uint64_t kCalmDelay = 1'000'000'000;
constexpr std::uint64_t kClientDocumentCoalescing = 8'000'000;

bool environmentSwitch(const char* name) { return environmentSwitchValue(std::getenv(name)); }

}  // namespace

bool authoringAddressMatchesServer(std::string_view address, std::string_view serverURL) {
    client::ClientTarget target;
    client::set_target_address(target, std::string(address));
    const QUrl server(QString::fromUtf8(serverURL.data(), static_cast<qsizetype>(serverURL.size())), QUrl::StrictMode);
    if (!server.isValid() || server.host().isEmpty() || target.host.empty()) return false;
    const int serverPort = server.port(server.scheme().toLower() == QStringLiteral("https") ? 443 : 80);
    return server.host().toLower().toStdString() == path_text::asciiLowercased(target.host) && serverPort == target.port;
}

EditorModel::EditorModel(EditorConfiguration configuration, EditorModelServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), random_(services_.randomSeed) {
    // 1. Stores.
    session_ = std::make_unique<EditorSessionState>(this);
    clientDocument_ = new EditorClientDocumentState(this);
    presentation_ = new EditorPresentationStore(this);
    simulationPresentation_ = new EditorSimulationPresentationState(*services_.clock, this);
    workspacePresentation_ = new WorkspacePresentationState(this);
    sharedScopeSwitch_ = SharedScopeSwitchCoordinator::create();
    clientDocumentBuilder_ = std::make_unique<WorkQueue>();
    http_ = new HttpGetter(services_.maxReplyBytes, kProjectServerTransferTimeout, this);

    // 2. Persisted view settings and the timing switch.
    UserDefaults& defaults = *services_.defaults;
    hierarchyOrder_ = hierarchyOrderFromStored(defaults.text(settings_keys::kHierarchyOrder));
    showHierarchyStatus_ = defaults.flag(settings_keys::kShowHierarchyStatus).value_or(false);
    browserOrganization_ = browserOrganizationFromStored(defaults.text(settings_keys::kProjectAssetBrowserOrganization));
    showFakeAssetSettings_ = defaults.flag(settings_keys::kShowFakeAssetSettings).value_or(false);
    snap_.enabled = defaults.flag(settings_keys::kSnapEnabled).value_or(false);
    snap_.surfaceMode = defaults.flag(settings_keys::kSnapSurfaceMode).value_or(false);
    snap_.boundsPlacement = defaults.flag(settings_keys::kSnapBoundsPlacement).value_or(false);
    snap_.alignToSurface = defaults.flag(settings_keys::kSnapAlignToSurface).value_or(false);
    timingLogsEnabled_ = environmentSwitch("TOVEL_GIZMO_TIMING");
    assetPreviewDiskCache_ = std::make_unique<AssetPreviewDiskCache>(std::nullopt, kAssetPreviewDiskBudget);
    livePropertyPreviewStore_ = new LivePropertyPreviewStore(*services_.scheduler, *services_.clock, this);
    assetPreviewStore_ = std::make_unique<AssetPreviewStore>(*services_.scheduler, *services_.clock);
    projectUploadStateStore_ = new ProjectUploadStateStore(this);
    projectAssetUploadStore_ = new ProjectAssetUploadStore(this);
    userName_ = std::string(kPlaceholderUserName);
    userId_ = configuration.clientId;

    // 3-4. Launch scope and relative scene.
    EditorConfiguration adjusted = configuration;
    adjustToLaunchScope(adjusted);
    const std::string_view projectPath = trimmedWhitespace(adjusted.projectPath);
    const std::string_view scenePath = trimmedWhitespace(adjusted.scenePath);
    if (!projectPath.empty() && !scenePath.empty() && scenePath.front() != '/') {
        adjusted.scenePath = standardizedFilePath(std::string(projectPath) + "/" + std::string(scenePath));
    }

    // 5. Identity and client id.
    std::string name = defaults.text(settings_keys::kUserName).value_or(operatingSystemFullUserName());
    if (blank(name)) name = std::string(kPlaceholderUserName);
    const auto storedId = defaults.text(settings_keys::kUserId);
    const std::string id = sanitizedUserId(storedId ? *storedId : makeInternalUserId("user", random_), configuration.clientId);
    const std::string color = normalizedUserColor(defaults.text(settings_keys::kUserColor), random_);
    if (adjusted.clientId.empty() || adjusted.clientId == kDefaultEditorClientId) {
        adjusted.clientId = std::string(kDefaultEditorClientId) + "-" +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
    }

    // 6-7.
    configuration_ = adjusted;
    projectId_ = configuration_.projectId;
    revision_ = configuration.revision;
    vornSessionToken_ = services_.loadSessionToken ? services_.loadSessionToken(configuration_.projectServerURL) : "";
    userName_ = name;
    userId_ = id;
    userColor_ = color;

    // 8. Profiles.
    std::vector<UserProfileSummary> profiles = storedUserProfiles(defaults, random_);
    std::erase_if(profiles, [&](const UserProfileSummary& profile) { return profile.id == userId_; });
    profiles.push_back({userId_, userName_, std::nullopt, userColor_});
    sortProfiles(profiles);
    userProfiles_ = profiles;
    persistUserProfiles(defaults, userProfiles_, random_);

    // 9.
    projectTimingEnabled_ = environmentSwitch("TOVEL_PROJECT_SWITCH_TIMING");
    const char* profileTarget = std::getenv("TOVEL_PROFILE_OPEN_PROJECT_AFTER_START");
    projectSwitchProfileTarget_ = profileTarget != nullptr ? profileTarget : "";

    // 10.
    setCurrentWorkspace(configuration_.workspace.empty() ? std::string("main") : configuration_.workspace);
    workspacePresentation_->update(currentWorkspace_, workspaces_);

    // 11-12.
    clientDocument_->publish(std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(stage_, projectAssets_)),
                             true, true);
    rebuildPresentationIndex();

    // 13. A hosted project without local files starts its helper on demand.
    if (!blank(projectId_) && blank(configuration_.projectPath) &&
        (configuration_.scenePath.empty() || configuration_.scenePath.front() != '/')) {
        return;
    }
    persistentEditClient(configuration_.resolvedHelperPath(configuration_.editClientPath));
}

EditorModel::~EditorModel() {
    if (composedPreviewCalmTask_) services_.scheduler->cancel(*composedPreviewCalmTask_);
    if (clientDocumentBuildTask_) services_.scheduler->cancel(*clientDocumentBuildTask_);
    if (stageChangedRefreshTask_) services_.scheduler->cancel(*stageChangedRefreshTask_);
    for (const auto& [path, task] : pendingCreatedProjectAssetExpiryTasks_) services_.scheduler->cancel(task);
    if (refreshCancellation_) refreshCancellation_->cancel();
    HttpGetter::abort(remoteReply_);
    for (const auto& reply : uploadRefreshReplies_) HttpGetter::abort(reply);
    std::vector<Worker> workers;
    {
        const std::lock_guard guard(workersLock_);
        workers.swap(workers_);
    }
    for (auto& worker : workers) worker.thread.join();
    clientDocumentBuilder_.reset();
    // The helper's own teardown sends "quit", gives it 1 s and reaps it.
    persistentEditClient_.reset();
}

void EditorModel::adjustToLaunchScope(EditorConfiguration& configuration) {
    HostedProjectLaunchScopeStore store(*services_.defaults);
    const auto scope = store.load(configuration.projectServerURL);
    if (!scope) return;
    const bool namesTarget = !blank(configuration.projectId) || !blank(configuration.projectPath) ||
                             !blank(configuration.scenePath);
    std::string scopeScene(trimmedWhitespace(scope->scenePath));
    if (!scopeScene.empty() && scopeScene.front() != '/' && !blank(scope->projectPath)) {
        scopeScene = standardizedFilePath(std::string(trimmedWhitespace(scope->projectPath)) + "/" + scopeScene);
    }
    if (namesTarget) {
        if (configuration.projectId != scope->projectId) return;
        if (configuration.projectPath.empty()) configuration.projectPath = scope->projectPath;
        if (configuration.scenePath.empty()) configuration.scenePath = scopeScene;
        return;
    }
    configuration.projectId = scope->projectId;
    configuration.projectPath = scope->projectPath;
    configuration.scenePath = scopeScene;
    configuration.workspace = scope->workspace.empty() ? std::string("main") : scope->workspace;
}

void EditorModel::log(const std::string& line) {
    if (services_.log) services_.log(line);
    else std::fprintf(stderr, "%s\n", line.c_str());
}

void EditorModel::projectTiming(const std::string& message) {
    if (!projectTimingEnabled_) return;
    std::string line = "Vorn project timing";
    if (projectSwitchTimingStartedAt_) {
        const double seconds =
            static_cast<double>(services_.clock->nowNanoseconds() - *projectSwitchTimingStartedAt_) / 1e9;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, " t=%.3fs", seconds);
        line += buffer;
    }
    line += ": " + message;
    log(line);
}

void EditorModel::setStage(StageInspection stage) {
    stage_ = std::move(stage);
    if (layerPaneLayers_ != stage_.layers) {
        layerPaneLayers_ = stage_.layers;
        emit layerPaneLayersChanged();
    }
    scheduleClientDocumentRebuild(true, false);
}

void EditorModel::setRevision(std::uint64_t revision) {
    const std::uint64_t old = revision_;
    revision_ = revision;
    emit revisionChanged();
    if (old == revision) return;
    assetPreviewStore_->markComposedImagesStale();
    // A burst of changes redraws composed previews once, a calm second after the last.
    if (composedPreviewCalmTask_) services_.scheduler->cancel(*composedPreviewCalmTask_);
    composedPreviewCalmTask_ = services_.scheduler->postAfter(kCalmDelay, [this] {
        composedPreviewCalmTask_.reset();
        ++composedPreviewRefreshEpoch_;
        emit composedPreviewRefreshEpochChanged();
    });
}

void EditorModel::clearProjectScopedPresentationForTransition() {
    projectUploadStateStore_->setState({});
    projectAssetUploadStore_->clear();
    // Creations of the old project no longer expire into this one.
    for (const auto& [path, task] : pendingCreatedProjectAssetExpiryTasks_) services_.scheduler->cancel(task);
    pendingCreatedProjectAssetExpiryTasks_.clear();
    pendingCreatedProjectAssets_.clear();
}

void EditorModel::setStatus(std::string status) {
    status_ = std::move(status);
    emit statusChanged();
}

void EditorModel::setCurrentWorkspace(std::string workspace) {
    const bool changed = workspace != currentWorkspace_;
    currentWorkspace_ = std::move(workspace);
    emit currentWorkspaceChanged();
    if (changed && !suppressWorkspacePresentationUpdates) workspacePresentation_->update(currentWorkspace_, workspaces_);
}

void EditorModel::setWorkspaces(std::vector<ProjectWorkspaceSummary> workspaces) {
    const bool changed = workspaces != workspaces_;
    workspaces_ = std::move(workspaces);
    if (changed && !suppressWorkspacePresentationUpdates) workspacePresentation_->update(currentWorkspace_, workspaces_);
}

void EditorModel::setHierarchyOrder(HierarchyOrder order) {
    const bool changed = order != hierarchyOrder_;
    hierarchyOrder_ = order;
    emit settingsChanged();
    if (changed) services_.defaults->setText(settings_keys::kHierarchyOrder, rawValue(order));
}

void EditorModel::setProjectAssetBrowserOrganization(ProjectAssetBrowserOrganization organization) {
    browserOrganization_ = organization;
    emit settingsChanged();
    services_.defaults->setText(settings_keys::kProjectAssetBrowserOrganization, rawValue(organization));
}

void EditorModel::setShowHierarchyStatus(bool value) {
    showHierarchyStatus_ = value;
    emit settingsChanged();
    services_.defaults->setFlag(settings_keys::kShowHierarchyStatus, showHierarchyStatus_);
}

void EditorModel::setShowFakeAssetSettings(bool value) {
    showFakeAssetSettings_ = value;
    emit settingsChanged();
    services_.defaults->setFlag(settings_keys::kShowFakeAssetSettings, showFakeAssetSettings_);
}

void EditorModel::setSnapEnabled(bool value) {
    snap_.enabled = value;
    emit settingsChanged();
    services_.defaults->setFlag(settings_keys::kSnapEnabled, snap_.enabled);
}

void EditorModel::setSnapSurfaceMode(bool value) {
    snap_.surfaceMode = value;
    emit settingsChanged();
    services_.defaults->setFlag(settings_keys::kSnapSurfaceMode, snap_.surfaceMode);
}

void EditorModel::setSnapBoundsPlacement(bool value) {
    snap_.boundsPlacement = value;
    emit settingsChanged();
    services_.defaults->setFlag(settings_keys::kSnapBoundsPlacement, snap_.boundsPlacement);
}

void EditorModel::setSnapAlignToSurface(bool value) {
    snap_.alignToSurface = value;
    emit settingsChanged();
    services_.defaults->setFlag(settings_keys::kSnapAlignToSurface, snap_.alignToSurface);
}

void EditorModel::rememberHostedProjectLaunchScope() {
    if (blank(configuration_.projectServerURL)) return;
    const std::string project(trimmedWhitespace(projectId_));
    const std::string scene = hostedScenePath(configuration_.scenePath, configuration_.projectPath);
    if (project.empty() || scene.empty()) return;
    HostedProjectLaunchScopeStore store(*services_.defaults);
    store.save({project, configuration_.projectPath, scene, currentWorkspace_.empty() ? "main" : currentWorkspace_},
               configuration_.projectServerURL);
}

void EditorModel::setUserIdentity(const std::string& name, const std::string& id, const std::string& color) {
    userName_ = blank(name) ? std::string(kPlaceholderUserName) : name;
    userId_ = id;
    userColor_ = color;
    services_.defaults->setText(settings_keys::kUserName, userName_);
    services_.defaults->setText(settings_keys::kUserId, userId_);
    services_.defaults->setText(settings_keys::kUserColor, userColor_);
    emit userIdentityChanged();
}

void EditorModel::applyUserProfiles(const std::vector<UserProfileSummary>& profiles) {
    std::vector<UserProfileSummary> merged =
        mergedUserProfiles(userProfiles_, profiles, {userId_, userName_, std::nullopt, userColor_}, random_);
    if (merged == userProfiles_) return;
    userProfiles_ = std::move(merged);
    emit userProfilesChanged();
    persistUserProfiles(*services_.defaults, userProfiles_, random_);
}

std::string EditorModel::projectLabel() const {
    if (!blank(configuration_.projectPath)) {
        std::string last(path_text::lastComponent(configuration_.projectPath));
        const auto dot = last.rfind('.');
        if (dot != std::string::npos && dot != 0) last.resize(dot);
        return last;
    }
    if (!blank(configuration_.remoteStageURL)) return "Loading project";
    if (blank(configuration_.scenePath)) return "No project";
    return std::string(path_text::lastComponent(configuration_.scenePath));
}

void EditorModel::setInitialStageLoadInFlight(bool value) {
    initialStageLoadInFlight_ = value;
    emit initialStageLoadInFlightChanged();
}

void EditorModel::startWorker(std::function<void()> job) {
    const std::lock_guard guard(workersLock_);
    // Finished workers are joined as new ones start, so a long session does
    // not collect threads; the rest are joined at teardown.
    std::erase_if(workers_, [](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
    auto finished = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([job = std::move(job), finished] {
                            job();
                            finished->store(true);
                        }),
                        finished});
}

std::string EditorModel::editHelperToken() const {
    return authoringAddressMatchesServer(configuration_.address, configuration_.projectServerURL) ? vornSessionToken_
                                                                                                 : std::string();
}

std::shared_ptr<PersistentEditClient> EditorModel::persistentEditClient(const std::string& executable) {
    EditClientLaunchSettings settings{executable,
                                      configuration_.address,
                                      userId_,
                                      configuration_.clientId,
                                      configuration_.scenePath,
                                      currentWorkspace_.empty() ? std::string("main") : currentWorkspace_,
                                      activeLayerIdentifier_,
                                      editHelperToken()};
    if (persistentEditClient_ && persistentEditClient_->settings() == settings) return persistentEditClient_;
    retirePersistentEditClient();
    persistentEditClient_ = std::make_shared<PersistentEditClient>(std::move(settings), services_.log);
    persistentEditClient_->prewarm();
    return persistentEditClient_;
}

void EditorModel::retirePersistentEditClient() {
    if (!persistentEditClient_) return;
    // The old client's teardown (quit, 1 s, kill, reap) runs on a worker.
    startWorker([old = std::move(persistentEditClient_)]() mutable { old.reset(); });
}

void EditorModel::configureRuntimeForProjectServerIfNeeded() {
    if (blank(configuration_.projectServerURL)) return;
    if (blank(configuration_.remoteStageURL)) configuration_.remoteStageURL = resolvedRemoteStageURL();
    if (const auto derived = configuration_.projectServerDerivedAuthoringAddress()) configuration_.address = *derived;
}

void EditorModel::startInitialRefresh() {
    configureRuntimeForProjectServerIfNeeded();
    refresh(false);
}

void EditorModel::refresh(bool preserveQueue, std::optional<bool> preserveDrafts,
                          std::optional<RemoteStageResponse> primedRemoteStage) {
    if (!preserveQueue) {
        // The edit queue comes with the edits work; the overlay of assumed edits goes now.
        optimisticOverlay_.insertedPaths.clear();
        optimisticOverlay_.deletedPaths.clear();
        optimisticOverlay_.instanceableOverrides.clear();
    }
    const std::uint64_t generation = ++refreshGeneration_;
    if (stage_.rootPrims.empty()) setInitialStageLoadInFlight(true);
    const bool keepDrafts = preserveDrafts.value_or(preserveQueue);
    const std::string inspector = configuration_.resolvedHelperPath(configuration_.inspectorPath);
    const std::string remoteURL = resolvedRemoteStageURL();
    projectTiming("stage refresh begin generation=" + std::to_string(generation) +
                  " preserveQueue=" + (preserveQueue ? "true" : "false") + " scene=" + configuration_.scenePath +
                  " remoteStageURL=" + remoteURL);
    // A superseded refresh stops its inspector run: rapid refreshes never
    // pile up cooking processes.
    if (refreshCancellation_) refreshCancellation_->cancel();
    refreshCancellation_ = std::make_shared<ProcessCancellation>();
    HttpGetter::abort(remoteReply_);
    if (primedRemoteStage) {
        projectTiming("stage refresh using workspace-open envelope generation=" + std::to_string(generation));
        startWorker([this, generation, keepDrafts, envelope = std::move(*primedRemoteStage)] {
            const std::uint64_t started = services_.clock->nowNanoseconds();
            StageInspection stage = normalizedAuthoringStage(envelope.stage);
            const std::uint64_t elapsed = services_.clock->nowNanoseconds() - started;
            QMetaObject::invokeMethod(
                this,
                [this, stage = std::move(stage), revision = envelope.revision, generation, keepDrafts, elapsed]() mutable {
                    handOverRefreshResult(std::move(stage), revision, generation, keepDrafts, elapsed);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    if (!remoteURL.empty()) {
        fetchRemoteStage(remoteURL, generation, keepDrafts);
        return;
    }
    MonotonicClock* clock = services_.clock;
    startWorker([this, generation, keepDrafts, inspector, scene = configuration_.scenePath,
                 cancellation = refreshCancellation_, clock] {
        const std::uint64_t started = clock->nowNanoseconds();
        try {
            const std::string output = runProcess(inspector, {scene}, "", false, cancellation);
            StageInspection stage = normalizedAuthoringStage(decode_record<StageInspection>(output));
            const std::uint64_t elapsed = clock->nowNanoseconds() - started;
            QMetaObject::invokeMethod(
                this,
                [this, stage = std::move(stage), generation, keepDrafts, elapsed]() mutable {
                    handOverRefreshResult(std::move(stage), std::nullopt, generation, keepDrafts, elapsed);
                },
                Qt::QueuedConnection);
        } catch (const std::exception& error) {
            QMetaObject::invokeMethod(
                this,
                [this, message = std::string(error.what()), code = dynamic_cast<const EditorError*>(&error)
                                                                       ? dynamic_cast<const EditorError&>(error).code()
                                                                       : 1,
                 generation] { applyRefreshFailure(EditorError(code, message), generation); },
                Qt::QueuedConnection);
        }
    });
}

void EditorModel::rememberRemoteStage(const RemoteStageResponse& envelope, const std::string& etag,
                                      const std::string& scopeKey) {
    remoteStageCache_.store(scopeKey, CachedRemoteStage{envelope, etag, 0});
}

std::optional<CachedRemoteStage> EditorModel::cachedRemoteStage(const std::string& scopeKey) {
    return remoteStageCache_.lookup(scopeKey);
}

void EditorModel::fetchRemoteStage(const std::string& url, std::uint64_t generation, bool keepDrafts) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty()) {
        applyRefreshFailure(EditorError(1, "Invalid remote stage URL"), generation);
        return;
    }
    const std::string token(trimmedWhitespace(vornSessionToken_));
    std::optional<std::string> bearer;
    if (!token.empty() && bearerAllowed(configuration_.projectServerURL, url)) bearer = token;
    const std::string scopeKey = remoteStageScopeKey();
    const std::uint64_t started = services_.clock->nowNanoseconds();
    remoteReply_ = http_->get(url, bearer, [this, generation, keepDrafts, scopeKey, started](HttpGetResult reply) {
        if (const auto failure = authorizedReplyFailure(reply, true)) {
            applyRefreshFailure(*failure, generation);
            return;
        }
        // The request layer lets a 304 through; without a cached tag sent it is a failure here.
        if (reply.status < 200 || reply.status > 299) {
            applyRefreshFailure(EditorError(reply.status, "Remote stage returned HTTP " + std::to_string(reply.status)),
                                generation);
            return;
        }
        // Decoding and normalisation run on a worker; the result comes back
        // queued and is dropped when its generation moved on.
        startWorker([this, generation, keepDrafts, scopeKey, started, body = std::move(reply.body),
                     etag = std::move(reply.etag)] {
            try {
                RemoteStageResponse envelope = decode_record<RemoteStageResponse>(body);
                StageInspection stage = normalizedAuthoringStage(envelope.stage);
                const std::uint64_t elapsed = services_.clock->nowNanoseconds() - started;
                QMetaObject::invokeMethod(
                    this,
                    [this, envelope = std::move(envelope), stage = std::move(stage), etag, scopeKey, generation,
                     keepDrafts, elapsed]() mutable {
                        rememberRemoteStage(envelope, etag, scopeKey);
                        handOverRefreshResult(std::move(stage), envelope.revision, generation, keepDrafts, elapsed);
                    },
                    Qt::QueuedConnection);
            } catch (const std::exception& error) {
                QMetaObject::invokeMethod(
                    this,
                    [this, message = std::string(error.what()), generation] {
                        applyRefreshFailure(EditorError(1, message), generation);
                    },
                    Qt::QueuedConnection);
            }
        });
    });
}

void EditorModel::refreshRemoteStageOnceForUpload(std::function<void(bool)> done) {
    const std::string url = resolvedRemoteStageURL();
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (url.empty() || !parsed.isValid() || parsed.host().isEmpty()) {
        done(false);
        return;
    }
    if (refreshCancellation_) refreshCancellation_->cancel();
    HttpGetter::abort(remoteReply_);
    const std::uint64_t generation = ++refreshGeneration_;
    const std::uint64_t started = services_.clock->nowNanoseconds();
    const std::string token(trimmedWhitespace(vornSessionToken_));
    std::optional<std::string> bearer;
    if (!token.empty() && bearerAllowed(configuration_.projectServerURL, url)) bearer = token;
    std::erase_if(uploadRefreshReplies_, [](const QPointer<QNetworkReply>& reply) { return reply.isNull(); });
    uploadRefreshReplies_.push_back(http_->get(url, bearer, [this, generation, started, done = std::move(done)](HttpGetResult reply) {
        std::optional<RemoteStageResponse> envelope;
        std::shared_ptr<const std::exception> failure = authorizedReplyFailure(reply, true);
        if (!failure && (reply.status < 200 || reply.status > 299)) {
            failure = std::make_shared<EditorError>(reply.status, "Remote stage returned HTTP " + std::to_string(reply.status));
        }
        if (!failure) {
            try {
                envelope = decode_record<RemoteStageResponse>(reply.body);
            } catch (const std::exception& error) {
                failure = std::make_shared<EditorError>(1, error.what());
            }
        }
        if (failure) {
            applyRefreshFailure(*failure, generation);
            done(false);
            return;
        }
        const std::uint64_t elapsed = services_.clock->nowNanoseconds() - started;
        startWorker([this, generation, elapsed, envelope = std::move(*envelope), done]() mutable {
            StageInspection stage = normalizedAuthoringStage(envelope.stage);
            QMetaObject::invokeMethod(
                this,
                [this, stage = std::move(stage), revision = envelope.revision, generation, elapsed, done]() mutable {
                    handOverRefreshResult(std::move(stage), revision, generation, true, elapsed);
                    done(true);
                },
                Qt::QueuedConnection);
        });
    }));
}

void EditorModel::scheduleStageRefresh(double delaySeconds) {
    if (stageChangedRefreshTask_) services_.scheduler->cancel(*stageChangedRefreshTask_);
    const auto delay = static_cast<std::uint64_t>(std::max(delaySeconds, 0.0) * 1e9);
    // The quiet period re-arms itself until 0.35 s have passed since the last
    // viewport transform activity.
    auto fire = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = fire;  // the pending task owns it, not itself
    *fire = [this, weak] {
        constexpr std::uint64_t kQuiet = 350'000'000;
        const std::uint64_t now = services_.clock->nowNanoseconds();
        if (lastViewportTransformActivity_ && now - *lastViewportTransformActivity_ < kQuiet) {
            stageChangedRefreshTask_ = services_.scheduler->postAfter(kQuiet - (now - *lastViewportTransformActivity_),
                                                                      [self = weak.lock()] { (*self)(); });
            return;
        }
        if (timingLogsEnabled_) log("Tovel editor timing deferred-stage-refresh firing");
        refresh(true, false);
    };
    stageChangedRefreshTask_ = services_.scheduler->postAfter(delay, [fire] { (*fire)(); });
}

void EditorModel::scheduleClientDocumentRebuild(bool stageChanged, bool projectChanged) {
    clientDocumentPendingStageChanged_ = clientDocumentPendingStageChanged_ || stageChanged;
    clientDocumentPendingProjectChanged_ = clientDocumentPendingProjectChanged_ || projectChanged;
    const std::uint64_t generation = ++clientDocumentBuildGeneration_;
    if (clientDocumentBuildTask_) services_.scheduler->cancel(*clientDocumentBuildTask_);
    // The builder's input: the stage with the pending created assets it does not list yet.
    StageInspection input = stage_;
    for (auto& pending : activePendingCreatedAssets()) {
        const bool listed = std::any_of(stage_.assets.begin(), stage_.assets.end(),
                                        [&](const UsdAsset& asset) { return asset.path == pending.path; });
        if (!listed) input.assets.push_back(std::move(pending));
    }
    clientDocumentBuildTask_ = services_.scheduler->postAfter(
        kClientDocumentCoalescing, [this, generation, stage = std::move(input), assets = projectAssets_]() mutable {
            if (generation != clientDocumentBuildGeneration_) return;
            const std::uint64_t started = services_.clock->nowNanoseconds();
            clientDocumentBuilder_->post([this, generation, started, stage = std::move(stage),
                                          assets = std::move(assets)]() mutable {
                auto snapshot = std::make_shared<const EditorClientDocumentSnapshot>(makeSnapshot(std::move(stage), std::move(assets)));
                QMetaObject::invokeMethod(
                    this,
                    [this, snapshot = std::move(snapshot), generation, started]() mutable {
                        publishClientDocument(std::move(snapshot), generation,
                                              services_.clock->nowNanoseconds() - started);
                    },
                    Qt::QueuedConnection);
            });
        });
}

void EditorModel::publishClientDocument(SnapshotPointer snapshot, std::uint64_t generation,
                                        std::uint64_t elapsedNanoseconds) {
    if (generation != clientDocumentBuildGeneration_) return;
    const bool stageChanged = clientDocumentPendingStageChanged_;
    const bool projectChanged = clientDocumentPendingProjectChanged_;
    clientDocumentPendingStageChanged_ = false;
    clientDocumentPendingProjectChanged_ = false;
    clientDocumentBuildTask_.reset();
    const std::uint64_t started = services_.clock->nowNanoseconds();
    const std::size_t prims = snapshot->primsByPath.size();
    const std::size_t assets = snapshot->projectAssets.size();
    clientDocument_->publish(std::move(snapshot), stageChanged, projectChanged);
    if (stageChanged) rebuildStageIndex();
    rebuildPresentationIndex();
    projectTiming("client document ready generation=" + std::to_string(generation) +
                  " workerMs=" + millisecondsText(elapsedNanoseconds) +
                  " publishMs=" + millisecondsText(services_.clock->nowNanoseconds() - started) +
                  " prims=" + std::to_string(prims) + " assets=" + std::to_string(assets));
}

void EditorModel::publishStructuralClientDocumentPatch() {
    const std::uint64_t started = services_.clock->nowNanoseconds();
    auto patched = std::make_shared<EditorClientDocumentSnapshot>(*clientDocument_->snapshot());
    patched->stage = stage_;
    indexPrims(patched->stage.prims, patched->primsByPath, patched->primsByEntityPath);
    const HierarchyNodeIndex& previous = patched->hierarchyNodesByPath;
    // Only nodes new to the tree start collapsed; collapsed paths already known stay.
    HierarchyNodeIndex nodes = HierarchyNodeIndex::build(
        patched->stage.rootPrims, patched->defaultCollapsedHierarchyPaths,
        [&previous](const std::string& path) { return !previous.contains(path); }, previous.size() + 8);
    patched->hierarchyNodesByPath = std::move(nodes);
    clientDocument_->publish(std::move(patched), true, false);
    rebuildStageIndex();
    projectTiming("structural patch publish elapsedMs=" +
                  millisecondsText(services_.clock->nowNanoseconds() - started) +
                  " prims=" + std::to_string(stage_.prims.size()));
}

void EditorModel::rebuildPresentationIndex() {
    projectTiming(editor::rebuildPresentationIndex(*presentation_, *clientDocument_->snapshot(),
                                                  [this] { return services_.clock->nowNanoseconds(); }));
}

void EditorModel::rebuildStageIndex() {
    const auto& snapshot = clientDocument_->snapshot();
    primsByPath_ = snapshot->primsByPath;
    primsByEntityPath_ = snapshot->primsByEntityPath;
    reconcilePendingCreatedAssets(stage_.assets);
    reconcileSessionSelectionWithStage();
}

const UsdPrimDetail* EditorModel::prim(const std::string& path) const {
    return StageIndexView{primsByPath_, primsByEntityPath_, stage_.catalog, clientDocument_->snapshot()->storeItemsByURI}
        .prim(path);
}

EditorSelectionSnapshot EditorModel::selectionSnapshot(const std::string& primaryPath,
                                                       const std::vector<std::string>& paths) const {
    const bool timed = tovelSelectionTimingEnabled();
    const std::uint64_t started = timed ? services_.clock->nowNanoseconds() : 0;
    const StageIndexView index{primsByPath_, primsByEntityPath_, stage_.catalog,
                               clientDocument_->snapshot()->storeItemsByURI};
    EditorSelectionSnapshot snapshot = editor::selectionSnapshot(index, primaryPath, paths);
    if (timed) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.2f",
                      static_cast<double>(services_.clock->nowNanoseconds() - started) / 1e6);
        if (primaryPath.empty() && paths.empty()) {
            tovelSelectionTimingLog(std::string("snapshot empty elapsed_ms=") + elapsed);
        } else {
            tovelSelectionTimingLog("snapshot path=" + primaryPath + " components=" +
                                    std::to_string(snapshot.components.size()) + " attributes=" +
                                    std::to_string(snapshot.attributes.size()) + " elapsed_ms=" + elapsed);
        }
    }
    return snapshot;
}

void EditorModel::selectProjectAsset(ProjectAssetSelectionKind kind, const std::string& key) {
    const bool timed = tovelSelectionTimingEnabled();
    const std::uint64_t started = timed ? services_.clock->nowNanoseconds() : 0;
    presentation_->selectAsset(kind, key);
    session_->projectAssetSelection().select(kind, key);
    session_->inspector().setTarget(InspectorTarget{ProjectAssetSelection{kind, key}});
    if (!timed) return;
    const auto line = [this, kind, key, started](const char* prefix) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.3f",
                      static_cast<double>(services_.clock->nowNanoseconds() - started) / 1e6);
        tovelSelectionTimingLog(std::string(prefix) + "kind=" + std::string(rawValue(kind)) + " key=" + key +
                                " elapsed_ms=" + elapsed);
    };
    line("selectProjectAsset ");
    QMetaObject::invokeMethod(this, [line] { line("selectProjectAsset next-runloop "); }, Qt::QueuedConnection);
}

bool EditorModel::isStorePreviewPath(const std::string& path) const {
    const UsdPrimDetail* detail = prim(path);
    return detail != nullptr && storePreview(*detail, clientDocument_->snapshot()->storeItemsByURI).has_value();
}

void EditorModel::addPendingCreatedAsset(UsdAsset asset) {
    const std::string path = asset.path;
    pendingCreatedAssets_.insert_or_assign(path, std::make_pair(std::move(asset), services_.clock->nowNanoseconds()));
}

std::vector<UsdAsset> EditorModel::activePendingCreatedAssets() {
    constexpr std::uint64_t kLifetime = 60'000'000'000;
    const std::uint64_t now = services_.clock->nowNanoseconds();
    std::erase_if(pendingCreatedAssets_, [&](const auto& entry) { return now - entry.second.second >= kLifetime; });
    std::vector<UsdAsset> assets;
    assets.reserve(pendingCreatedAssets_.size());
    for (const auto& [path, entry] : pendingCreatedAssets_) assets.push_back(entry.first);
    return assets;
}

void EditorModel::reconcilePendingCreatedAssets(const std::vector<UsdAsset>& assets) {
    if (pendingCreatedAssets_.empty() || assets.empty()) return;
    for (const auto& asset : assets) pendingCreatedAssets_.erase(asset.path);
}

void EditorModel::reconcileSessionSelectionWithStage() {
    std::string primary = session_->sceneSelection().primaryPath();
    std::vector<std::string> kept;
    for (const auto& path : session_->sceneSelection().paths()) {
        if (primsByPath_.count(path) != 0 || primsByEntityPath_.count(path) != 0) kept.push_back(path);
    }
    std::string fallback;
    if (const UsdPrimDetail* world = prim("/World")) fallback = world->path;
    else if (!stage_.prims.empty()) fallback = stage_.prims.front().path;
    if (!primary.empty() && !stageContainsPrim(primary)) primary = fallback;
    if (primary.empty()) primary = kept.empty() ? fallback : kept.front();
    std::vector<std::string> paths;
    if (kept.empty()) {
        if (!primary.empty()) paths.push_back(primary);
    } else {
        paths = kept;
        if (std::find(kept.begin(), kept.end(), primary) == kept.end()) primary = kept.front();
    }
    EditorSelectionSnapshot snapshot = selectionSnapshot(primary, paths);
    const std::uint64_t serial = session_->applySceneSelection(primary, paths, false);
    session_->replaceSceneSelectionSnapshot(std::move(snapshot), serial);
    if (!session_->inspector().target().projectAsset) presentation_->selectPrim(primary, paths);
}

}  // namespace tovel::editor
