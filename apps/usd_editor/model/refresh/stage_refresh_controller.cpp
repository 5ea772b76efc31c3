#include "apps/usd_editor/model/refresh/stage_refresh_controller.hpp"

#include "libs/base/project_server_flush.hpp"

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <utility>

#include <QUrl>
#include <QUrlQuery>

#include "apps/usd_editor/model/process/editor_error.hpp"
#include "apps/usd_editor/model/refresh/connection_issues.hpp"
#include "apps/usd_editor/model/stage_normalisation.hpp"
#include "apps/usd_editor/records/decimal_text.hpp"
#include "apps/usd_editor/records/json_fields.hpp"
#include "apps/usd_editor/records/stage_reply_decoder.hpp"
#include "apps/usd_editor/records/stage_sharing.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// Fetched again while older than the shown revision, at most this often in a row.
constexpr std::int64_t kMaxStaleRetries = 8;
constexpr std::uint64_t kViewportQuiet = 350'000'000;

bool parsesWithHost(const std::string& url) {
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty();
}

EditorError remoteStageStatusError(int status) {
    return EditorError(status, "Remote stage returned HTTP " + std::to_string(status));
}

std::ifstream openReplyBody(const std::shared_ptr<const ReplyBodyFile>& file) {
    if (!file) throw EditorError(EditorErrorCode::failed, "The stage reply has no body.");
    std::ifstream text(file->path(), std::ios::binary);
    if (!text) throw EditorError(EditorErrorCode::failed, "The stage reply could not be read back.");
    return text;
}

// The stage envelope from the file its reply went to.
RemoteStageResponse decodeStageFile(const std::shared_ptr<const ReplyBodyFile>& file) {
    std::ifstream text = openReplyBody(file);
    return decode_remote_stage(text);
}

// `url` without the query items named, then with the ones given.
std::string withQueryItems(const std::string& url, std::initializer_list<const char*> dropped,
                           std::initializer_list<std::pair<const char*, std::string>> added = {}) {
    QUrl parsed(QString::fromStdString(url));
    QUrlQuery query(parsed);
    for (const char* item : dropped) query.removeAllQueryItems(QString::fromLatin1(item));
    for (const auto& [item, value] : added) {
        query.addQueryItem(QString::fromLatin1(item), QString::fromStdString(value));
    }
    parsed.setQuery(query);
    return parsed.toString(QUrl::FullyEncoded).toStdString();
}

// `url` without the query items that do not decide which stage the server
// reports: the active layer (the report does not depend on it) and a delta's
// own items.
std::string withoutStageIrrelevantItems(const std::string& url) {
    return withQueryItems(url, {"activeLayer", "active_layer", "since", "epoch", "childrenAsHeld"});
}

// `url` asking for the stage as what changed since `revision` of the
// server's run `epoch`, nodes whose children did not change told without
// them (which this editor reads).
std::string withSince(const std::string& url, std::uint64_t revision, const std::string& epoch) {
    return withQueryItems(url, {"since", "epoch", "childrenAsHeld"},
                          {{"since", std::to_string(revision)}, {"epoch", epoch}, {"childrenAsHeld", "1"}});
}

}  // namespace

StageRefreshController::~StageRefreshController() { stopWorkInFlight(); }

void StageRefreshController::stopWorkInFlight() {
    if (stageChangedRefreshTask_) services_.scheduler.cancel(*stageChangedRefreshTask_);
    stageChangedRefreshTask_.reset();
    if (refreshCancellation_) refreshCancellation_->cancel();
    HttpGetter::abort(remoteReply_);
    for (const auto& reply : uploadRefreshReplies_) HttpGetter::abort(reply);
}

void StageRefreshController::stopAndDropResults() {
    if (refreshCancellation_) refreshCancellation_->cancel();
    HttpGetter::abort(remoteReply_);
    if (stageChangedRefreshTask_) services_.scheduler.cancel(*stageChangedRefreshTask_);
    stageChangedRefreshTask_.reset();
    results_.advance();
    keptStatus_.reset();
}

std::optional<std::string> StageRefreshController::authorize(const std::string& url) const {
    const std::string token(trimmedWhitespace(stores_.identity.vornSessionToken()));
    if (token.empty() || !bearerAllowed(stores_.project.configuration().projectServerURL, url)) return std::nullopt;
    return token;
}

StageRefreshController::ShownRecords StageRefreshController::shownRecords() const {
    return {stores_.stage.stage().rootPrims, stores_.stage.stage().prims};
}

StageInspection StageRefreshController::authoringStage(const StageInspection& decoded, const ShownRecords& shown) {
    StageInspection stage = normalizedAuthoringStage(decoded);
    shareUnchangedRecords(stage, shown.rootPrims, shown.prims);
    // Here on the worker, so the window's first edit of the stage finds the
    // prims of a subtree without reading every path.
    stage.prims.findSpans();
    return stage;
}

void StageRefreshController::refresh(bool preserveQueue, std::optional<bool> preserveDrafts,
                                     std::optional<RemoteStageResponse> primedRemoteStage) {
    if (!preserveQueue) {
        collaborators_.projectMetadata.refreshLocalProjectData();
        // The waiting edits and the overlay of assumed edits go now.
        if (editHooks_.emptyQueue) editHooks_.emptyQueue();
        OptimisticOverlay& overlay = stores_.stage.optimisticOverlay();
        overlay.insertedPaths.clear();
        overlay.deletedPaths.clear();
        overlay.instanceableOverrides.clear();
    }
    const std::uint64_t generation = results_.advance();
    if (stores_.stage.stage().rootPrims.empty()) stores_.connection.setInitialStageLoadInFlight(true);
    const bool keepDrafts = preserveDrafts.value_or(preserveQueue);
    const EditorConfiguration& configuration = stores_.project.configuration();
    const std::string inspector = configuration.resolvedHelperPath(configuration.inspectorPath);
    const std::string remoteURL = collaborators_.addresses.resolvedRemoteStageURL();
    services_.log.projectTiming("stage refresh begin generation=" + std::to_string(generation) +
                                " preserveQueue=" + (preserveQueue ? "true" : "false") +
                                " scene=" + configuration.scenePath + " remoteStageURL=" + remoteURL);
    // A superseded refresh stops its inspector run: rapid refreshes never
    // pile up cooking processes.
    if (refreshCancellation_) refreshCancellation_->cancel();
    refreshCancellation_ = std::make_shared<ProcessCancellation>();
    HttpGetter::abort(remoteReply_);
    if (primedRemoteStage) {
        services_.log.projectTiming("stage refresh using workspace-open envelope generation=" +
                                    std::to_string(generation));
        services_.workers.start([this, generation, keepDrafts, envelope = std::move(*primedRemoteStage),
                                 scope = heldStageScope(remoteURL), shown = shownRecords()]() mutable {
            const std::uint64_t started = services_.clock.nowNanoseconds();
            StageInspection stage = authoringStage(envelope.stage, shown);
            const std::uint64_t elapsed = services_.clock.nowNanoseconds() - started;
            const std::uint64_t revision = envelope.revision;
            results_.deliver(
                generation,
                [this, stage = std::move(stage), revision, generation, keepDrafts, elapsed]() mutable {
                    handOverRefreshResult(std::move(stage), revision, generation, keepDrafts, elapsed);
                },
                [this, scope, received = std::make_shared<const RemoteStageResponse>(std::move(envelope))] {
                    holdReceivedStage(scope, received);
                });
        });
        return;
    }
    if (!remoteURL.empty()) {
        fetchRemoteStage(remoteURL, generation, keepDrafts);
        return;
    }
    services_.workers.start([this, generation, keepDrafts, inspector, scene = configuration.scenePath,
                             project = configuration.projectPath,
                             token = std::string(trimmedWhitespace(stores_.identity.vornSessionToken())),
                             cancellation = refreshCancellation_, shown = shownRecords()] {
        const std::uint64_t started = services_.clock.nowNanoseconds();
        try {
            // The project server editing this folder may hold acknowledged
            // edits in its edit log only: it writes them before the read
            // (a failure to ask is logged, on the GUI thread, and the files
            // are read as they are).
            const std::string unflushed = blank(project) ? std::string() : flush_project_files(project, token);
            const std::string output = runProcess(inspector, {scene}, "", false, cancellation);
            StageInspection stage = authoringStage(decode_stage_inspection(output), shown);
            const std::uint64_t elapsed = services_.clock.nowNanoseconds() - started;
            results_.deliver(generation, [this, stage = std::move(stage), generation, keepDrafts, elapsed,
                                          unflushed]() mutable {
                if (!unflushed.empty()) services_.log.log("stage refresh: " + unflushed);
                handOverRefreshResult(std::move(stage), std::nullopt, generation, keepDrafts, elapsed);
            });
        } catch (const std::exception& error) {
            // A failed run keeps its exit status as the code.
            const auto* failed = dynamic_cast<const EditorError*>(&error);
            EditorError failure = failed != nullptr ? *failed : EditorError(EditorErrorCode::failed, error.what());
            results_.deliver(generation, [this, failure, generation] { applyRefreshFailure(failure, generation); });
        }
    });
}

std::string StageRefreshController::heldStageScope(const std::string& url) const {
    // The server's scope of the stage, and the address it is read from
    // without the query items that do not change which stage it is.
    return collaborators_.addresses.remoteStageServerScopeKey() + '\n' + withoutStageIrrelevantItems(url);
}

void StageRefreshController::holdReceivedStage(std::string scope, std::shared_ptr<const RemoteStageResponse> stage) {
    // The stage it replaces is freed on a worker: what it does not share with
    // the new one takes a tenth of a second at real size.
    if (heldStage_) {
        services_.workers.start([replaced = std::move(heldStage_->envelope)]() mutable { replaced.reset(); });
    }
    // A stage that names no run of a server cannot be asked about again.
    heldStage_.reset();
    if (stage && !stage->epoch.empty()) heldStage_ = HeldStage{std::move(scope), std::move(stage)};
}

void StageRefreshController::rememberRemoteStage(RemoteStageResponse envelope, const std::string& etag,
                                                 const std::string& scopeKey) {
    auto dropped = std::make_shared<std::vector<CachedRemoteStage>>();
    remoteStageCache_.store(scopeKey, CachedRemoteStage{std::move(envelope), etag, 0}, dropped.get());
    // A stage of real size takes a tenth of a second to free: the envelope
    // it replaces goes on a worker, not in the window's time.
    if (!dropped->empty()) services_.workers.start([dropped] { dropped->clear(); });
}

std::optional<CachedRemoteStage> StageRefreshController::cachedRemoteStage(const std::string& scopeKey) {
    return remoteStageCache_.lookup(scopeKey);
}

void StageRefreshController::fetchRemoteStage(const std::string& url, std::uint64_t generation, bool keepDrafts,
                                              bool askForChanges) {
    if (!parsesWithHost(url)) {
        applyRefreshFailure(EditorError(EditorErrorCode::failed, "Invalid remote stage URL"), generation);
        return;
    }
    const std::string scopeKey = collaborators_.addresses.remoteStageScopeKey();
    const std::string serverScope = heldStageScope(url);
    const std::uint64_t started = services_.clock.nowNanoseconds();
    // The stage last received for this scope: the server answers with what
    // changed since it when it still has its report, else with the whole.
    std::shared_ptr<const RemoteStageResponse> held;
    std::string requestURL = url;
    if (askForChanges && heldStage_ && heldStage_->scope == serverScope) {
        held = heldStage_->envelope;
        requestURL = withSince(url, held->revision, held->epoch);
    }
    remoteReply_ = services_.http.getToFile(requestURL, authorize(requestURL), [this, url, generation, keepDrafts,
                                                                                scopeKey, serverScope, started,
                                                                                held](HttpGetResult reply) {
        if (const auto failure = collaborators_.connection.registerConnectionFailureIfNeeded(reply, true)) {
            applyRefreshFailure(*failure, generation);
            return;
        }
        // The request layer lets a 304 through; without a cached tag sent it is a failure here.
        if (reply.status < 200 || reply.status > 299) {
            applyRefreshFailure(remoteStageStatusError(reply.status), generation);
            return;
        }
        // The body waits in a file and is decoded as it is read: a stage of
        // hundreds of megabytes is never held as text and as record at once.
        services_.workers.start([this, url, generation, keepDrafts, scopeKey, serverScope, started, held,
                                 body = std::move(reply.bodyFile), etag = std::move(reply.etag),
                                 epoch = std::move(reply.stageEpoch), shown = shownRecords()]() mutable {
            try {
                std::ifstream text = openReplyBody(body);
                StageReply decoded = decode_stage_reply(text);
                RemoteStageResponse envelope = std::move(decoded.envelope);
                envelope.epoch = epoch;
                std::optional<std::uint64_t> toldSince;
                if (decoded.delta || decoded.unreadDelta) {
                    // Changes the editor did not ask for: reading again
                    // whole would get them again.
                    if (!held) {
                        throw EditorError(EditorErrorCode::failed,
                                          "The stage reply holds changes to a stage that was not named.");
                    }
                    try {
                        // Told in a form this editor does not read (a newer
                        // server's): the whole stage reads without it.
                        if (decoded.unreadDelta) throw *decoded.unreadDelta;
                        toldSince = decoded.delta->since;
                        if (held->revision != decoded.delta->since) {
                            throw RecordDecodeError("since", "names a stage this editor does not hold");
                        }
                        envelope.stage = apply_stage_delta(held->stage, *decoded.delta);
                    } catch (const RecordDecodeError& misfit) {
                        // The whole stage, then: it needs nothing held.
                        results_.deliver(generation, [this, url, generation, keepDrafts,
                                                      why = std::string(misfit.what())] {
                            services_.log.log("stage refresh: the changes did not fit the stage held (" + why +
                                              "); reading the whole stage");
                            fetchRemoteStage(url, generation, keepDrafts, false);
                        });
                        return;
                    }
                }
                // A tagged stage is cached as well as held for the next
                // delta: copied here, off the window's thread. One made from
                // changes has no tag of the server's to be cached under.
                std::optional<RemoteStageResponse> tagged;
                if (!etag.empty()) tagged = envelope;
                auto received = std::make_shared<const RemoteStageResponse>(std::move(envelope));
                StageInspection stage = authoringStage(received->stage, shown);
                const std::uint64_t elapsed = services_.clock.nowNanoseconds() - started;
                const std::optional<std::uint64_t> revision = received->revision;
                // The envelope is cached also when a later refresh overtook it.
                results_.deliver(
                    generation,
                    [this, stage = std::move(stage), revision, toldSince, generation, keepDrafts,
                     elapsed]() mutable {
                        if (toldSince) {
                            services_.log.log("stage refresh: revision " + std::to_string(*revision) +
                                              " read as the changes since revision " + std::to_string(*toldSince));
                        }
                        handOverRefreshResult(std::move(stage), revision, generation, keepDrafts, elapsed);
                    },
                    // Moved, not copied: this runs on the GUI thread, and a
                    // stage of real size takes a tenth of a second to copy.
                    [this, tagged = std::move(tagged), etag, scopeKey, serverScope,
                     received = std::move(received)]() mutable {
                        holdReceivedStage(serverScope, std::move(received));
                        if (tagged) rememberRemoteStage(std::move(*tagged), etag, scopeKey);
                    });
            } catch (const std::exception& error) {
                results_.deliver(generation, [this, message = std::string(error.what()), generation] {
                    applyRefreshFailure(EditorError(EditorErrorCode::failed, message), generation);
                });
            }
        });
    });
}

void StageRefreshController::refreshRemoteStageOnceForUpload(std::function<void(bool)> done) {
    const std::string url = collaborators_.addresses.resolvedRemoteStageURL();
    if (url.empty() || !parsesWithHost(url)) {
        done(false);
        return;
    }
    if (refreshCancellation_) refreshCancellation_->cancel();
    HttpGetter::abort(remoteReply_);
    const std::uint64_t generation = results_.advance();
    const std::uint64_t started = services_.clock.nowNanoseconds();
    std::erase_if(uploadRefreshReplies_, [](const QPointer<QNetworkReply>& reply) { return reply.isNull(); });
    uploadRefreshReplies_.push_back(services_.http.getToFile(url, authorize(url), [this, generation, started,
                                                                              done = std::move(done)](
                                                                                 HttpGetResult reply) {
        std::shared_ptr<const std::exception> failure = collaborators_.connection.registerConnectionFailureIfNeeded(reply, true);
        if (!failure && (reply.status < 200 || reply.status > 299)) {
            failure = std::make_shared<EditorError>(remoteStageStatusError(reply.status));
        }
        if (failure) {
            applyRefreshFailure(*failure, generation);
            done(false);
            return;
        }
        // Decoded on a worker like every stage reply: a stage of real size
        // takes seconds to read, which the window must not wait for.
        services_.workers.start([this, generation, started, body = std::move(reply.bodyFile), done,
                                 shown = shownRecords()] {
            try {
                RemoteStageResponse envelope = decodeStageFile(body);
                StageInspection stage = authoringStage(envelope.stage, shown);
                const std::uint64_t elapsed = services_.clock.nowNanoseconds() - started;
                results_.deliver(
                    generation,
                    [this, stage = std::move(stage), revision = envelope.revision, generation, elapsed]() mutable {
                        handOverRefreshResult(std::move(stage), revision, generation, true, elapsed);
                    },
                    [done] { done(true); });
            } catch (const std::exception& error) {
                results_.deliver(
                    generation,
                    [this, message = std::string(error.what()), generation] {
                        applyRefreshFailure(EditorError(EditorErrorCode::failed, message), generation);
                    },
                    [done] { done(false); });
            }
        });
    }));
}

void StageRefreshController::scheduleStageRefresh(double delaySeconds) {
    if (stageChangedRefreshTask_) services_.scheduler.cancel(*stageChangedRefreshTask_);
    const auto delay = static_cast<std::uint64_t>(std::max(delaySeconds, 0.0) * 1e9);
    // The quiet period re-arms itself until 0.35 s have passed since the last
    // viewport transform activity.
    auto fire = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weak = fire;  // the pending task owns it, not itself
    *fire = [this, weak] {
        const std::uint64_t now = services_.clock.nowNanoseconds();
        if (lastViewportTransformActivity_ && now - *lastViewportTransformActivity_ < kViewportQuiet) {
            stageChangedRefreshTask_ = services_.scheduler.postAfter(
                kViewportQuiet - (now - *lastViewportTransformActivity_), [self = weak.lock()] { (*self)(); });
            return;
        }
        if (services_.log.timingLogsEnabled()) services_.log.log("Tovel editor timing deferred-stage-refresh firing");
        refresh(true, false);
    };
    stageChangedRefreshTask_ = services_.scheduler.postAfter(delay, [fire] { (*fire)(); });
}

void StageRefreshController::handOverRefreshResult(StageInspection stage, std::optional<std::uint64_t> revision,
                                                   std::uint64_t generation, bool preserveDrafts,
                                                   std::uint64_t elapsedNanoseconds) {
    stores_.connection.setInitialStageLoadInFlight(false);
    if (stores_.transitions.seamlessWorkspaceTransitionInFlight()) {
        hooks_.park(RetainedWorkspaceStageRefresh{std::move(stage), revision, generation, preserveDrafts,
                                                  elapsedNanoseconds});
        return;
    }
    applyRefreshResultNow(std::move(stage), revision, generation, preserveDrafts, elapsedNanoseconds);
}

void StageRefreshController::applyRefreshResultNow(StageInspection stage, std::optional<std::uint64_t> revision,
                                                   std::uint64_t generation, bool preserveDrafts,
                                                   std::uint64_t elapsedNanoseconds) {
    StageStore& shown = stores_.stage;
    const EditorLog& log = services_.log;
    const bool seamless = stores_.transitions.seamlessWorkspaceTransitionInFlight();
    const bool restorePending = stores_.history.restoreStageRefreshPending();
    const bool previewShown = stores_.history.preview().has_value();
    const bool keptViewport =
        stores_.transitions.preserveViewportDuringTransition() && stores_.transitions.stageRefreshInFlight();
    // A local inspector result carries no revision.
    if (revision && *revision < shown.revision() && staleStageRefreshRetries_ < kMaxStaleRetries && !previewShown &&
        !seamless && !restorePending && !keptViewport) {
        ++staleStageRefreshRetries_;
        log.projectTiming("stage refresh stale generation=" + std::to_string(generation) +
                          " revision=" + std::to_string(*revision) + " local=" + std::to_string(shown.revision()) +
                          " retry=" + std::to_string(staleStageRefreshRetries_));
        if (editHooks_.resumeEdits) editHooks_.resumeEdits();
        scheduleStageRefresh(0.25);
        return;
    }
    staleStageRefreshRetries_ = 0;
    log.projectTiming("stage refresh apply generation=" + std::to_string(generation) +
                      " elapsedMs=" + millisecondsText(elapsedNanoseconds) +
                      " roots=" + std::to_string(stage.rootPrims.size()) +
                      " prims=" + std::to_string(stage.prims.size()));
    const std::uint64_t applyStarted = services_.clock.nowNanoseconds();
    std::uint64_t phaseStarted = applyStarted;
    const auto phase = [&](const char* name) {
        if (!log.timingLogsEnabled()) return;
        const std::uint64_t now = services_.clock.nowNanoseconds();
        log.projectTiming(std::string("stage refresh phase=") + name + " phaseMs=" +
                          millisecondsText(now - phaseStarted) + " totalMs=" + millisecondsText(now - applyStarted));
        phaseStarted = now;
    };
    const bool firstStage = shown.stage().rootPrims.empty() || seamless;
    const std::optional<std::string> kept = std::exchange(keptStatus_, std::nullopt);

    shown.setStage(std::move(stage));
    collaborators_.projectMetadata.publishProjectAssetsFromStage(shown.stage().assets);
    if (editHooks_.replayOverlay) editHooks_.replayOverlay(revision);
    phase("publish-stage");
    if (editHooks_.reconcileLayers) editHooks_.reconcileLayers();
    phase("active-layer");
    // During a seamless switch the new workspace's revision may be lower.
    if (revision && !previewShown && (seamless || *revision > shown.revision())) shown.setRevision(*revision);
    stores_.livePropertyPreviews.clear();
    if (editHooks_.restoreDrafts) editHooks_.restoreDrafts(preserveDrafts);
    phase("drafts");
    stores_.pending.endResolvingAssetPointersAwaitingRefresh();

    stores_.connection.markProjectResponsive();
    stores_.history.noteStageRefreshApplied();
    stores_.transitions.finishStageRefresh();
    phase("finish-state");

    // The edit helper follows the workspace the switch landed on.
    if (seamless && !previewShown) collaborators_.editHelper.persistentEditClientForConfiguration();
    // Nothing else reconnects the viewport after a restore: without this the
    // restore would wait for a connect that never comes.
    if (restorePending && !previewShown && editHooks_.restartRestoredViewport) editHooks_.restartRestoredViewport();
    if (editHooks_.resumeEdits) editHooks_.resumeEdits();
    log.projectTiming("stage refresh completed generation=" + std::to_string(generation));
    if (firstStage && !previewShown) collaborators_.projectMetadata.scheduleProjectMetadataRefresh(40'000'000);
    if (editHooks_.projectSwitchProfile) editHooks_.projectSwitchProfile();
    if (previewShown) stores_.status.setStatus("Viewing an earlier revision · Read-only");
    else if (restorePending) stores_.status.setStatus("Refreshing restored viewport");
    else if (firstStage && (!kept || stores_.status.status() != *kept)) {
        stores_.status.setStatus("Loaded composed USD stage");
    }
    if (log.timingLogsEnabled() && elapsedNanoseconds > 8'000'000) {
        log.log("Tovel editor timing stage-refresh " + std::to_string(elapsedNanoseconds / 1000) + "us");
    }
    shown.noteRefreshApplied();
}

void StageRefreshController::applyRefreshFailure(const std::exception& error, std::uint64_t generation) {
    if (!results_.isCurrent(generation)) return;
    keptStatus_.reset();
    stores_.connection.setInitialStageLoadInFlight(false);
    services_.log.projectTiming("stage refresh failure generation=" + std::to_string(generation) +
                                " error=" + error.what());
    hooks_.refreshFailed();
    if (isUnauthorizedError(error)) {
        collaborators_.connection.requireVornSignIn();
        return;
    }
    collaborators_.connection.handleConnectionFailure(error, std::string("Refresh failed"));
    if (!blank(stores_.project.configuration().remoteStageURL) && !stores_.connection.initialProjectResponsive()) {
        const auto& issue = stores_.connection.connectionIssue();
        const bool signIn = issue && issue->primaryAction == VornConnectionAction::login;
        stores_.connection.setInitialProjectFailure(signIn, issue ? issue->message : stores_.status.status());
    }
}

}  // namespace tovel::editor
