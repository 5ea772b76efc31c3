#pragma once

// The stage refresh: reading the stage (from a primed envelope, the project
// server's remote stage, or a local run of the stage inspector), handing the
// result back, and applying it. GUI thread only; the inspector run, decoding
// and normalisation run on worker threads.
//
// Each refresh advances the refresh generation and stops the one before it
// (its inspector run is cancelled, its request aborted); a result comes back
// through GenerationalResults and is dropped when its generation moved on.
// A current result is parked while a seamless workspace switch is in flight
// (the switch commits it together with the project's), else applied.
//
// Applying: a result older than the shown revision is dropped and fetched
// again, at most eight times in a row, except during a history preview, a
// switch, a restore or a transition that keeps the viewport. Otherwise the
// stage is shown, the revision advances (during a switch it may go down),
// the transition ends, and the status tells of a first stage.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "apps/usd_editor/model/background/generational_results.hpp"
#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/refresh/connection_controller.hpp"
#include "apps/usd_editor/model/refresh/http_get.hpp"
#include "apps/usd_editor/model/refresh/project_metadata_controller.hpp"
#include "apps/usd_editor/model/refresh/project_server_addresses.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/connection_issue_store.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/records/project_response.hpp"
#include "apps/usd_editor/records/reply_caches.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

class QNetworkReply;

namespace tovel::editor {

class StageRefreshController {
public:
    struct Stores {
        StageStore& stage;
        const ProjectStore& project;
        ConnectionIssueStore& connection;
        ProjectTransitionStore& transitions;
        HistoryPreviewStore& history;
        StatusLineStore& status;
        PendingAssetsStore& pending;
        const UserIdentityStore& identity;
        LivePropertyPreviewStore& livePropertyPreviews;
    };
    struct Services {
        Scheduler& scheduler;
        const MonotonicClock& clock;
        HttpGetter& http;
        WorkerThreads& workers;
        const EditorLog& log;
    };
    struct Collaborators {
        const ProjectServerAddresses& addresses;
        ConnectionController& connection;
        ProjectMetadataController& projectMetadata;
        EditHelperController& editHelper;
    };
    // The workspace switch's side of a refresh, wired by the model.
    struct SwitchHooks {
        // A current result while a seamless switch is in flight.
        std::function<void(RetainedWorkspaceStageRefresh)> park;
        // A current refresh failed: the switch in flight, if any, ends.
        std::function<void()> refreshFailed;
    };

    // The edit pipeline's part of a refresh, wired by the model; an empty
    // hook does nothing.
    struct EditHooks {
        // A refresh that does not keep the queue drops the waiting edits.
        std::function<void()> emptyQueue;
        // Right after the new stage is stored: the assumed structural edits
        // go back over it.
        std::function<void(std::optional<std::uint64_t> incomingRevision)> replayOverlay;
        // The active layer kept or replaced, an added layer activated.
        std::function<void()> reconcileLayers;
        // The drafts read again from the stage and the queued values laid back.
        std::function<void(bool preserveDrafts)> restoreDrafts;
        // Waiting gizmo commits and queued edits may go on.
        std::function<void()> resumeEdits;
        // A restored revision's stage is in: the viewport reloads the
        // authoritative scope, and its reconnect ends the restore.
        std::function<void()> restartRestoredViewport;
        // The last step of every applied stage: a project switch being
        // profiled takes its measurement here.
        std::function<void()> projectSwitchProfile;
    };

    StageRefreshController(Stores stores, Services services, Collaborators collaborators, SwitchHooks hooks)
        : stores_(stores), services_(services), collaborators_(collaborators), hooks_(std::move(hooks)) {}
    ~StageRefreshController();

    void setEditHooks(EditHooks hooks) { editHooks_ = std::move(hooks); }

    // With a primed envelope (received with a workspace or project switch) no
    // request is made. Without `preserveQueue` the overlay of assumed edits
    // goes; drafts are kept by default when the queue is.
    void refresh(bool preserveQueue, std::optional<bool> preserveDrafts = std::nullopt,
                 std::optional<RemoteStageResponse> primedRemoteStage = std::nullopt);
    // One remote stage refresh after a hosted upload: `done(true)` when a
    // stage arrived and decoded (also when it was then dropped as stale),
    // else false. No timing line, no entity-tag cache, drafts kept. A later
    // refresh does not abort it: its caller waits for the answer.
    void refreshRemoteStageOnceForUpload(std::function<void(bool)> done);
    // A refresh after `delaySeconds`, coalesced with any scheduled before it,
    // never within 0.35 s of the last viewport transform activity.
    void scheduleStageRefresh(double delaySeconds);
    void noteViewportTransformActivity() { lastViewportTransformActivity_ = services_.clock.nowNanoseconds(); }

    void applyRefreshResultNow(StageInspection stage, std::optional<std::uint64_t> revision, std::uint64_t generation,
                               bool preserveDrafts, std::uint64_t elapsedNanoseconds);
    void applyRefreshFailure(const std::exception& error, std::uint64_t generation);

    // The next applied stage leaves the status line alone while it still
    // reads `status`: a roll-back reloading the scope it put back keeps the
    // reason the open failed. A failed refresh or a dropped one forgets it.
    void keepStatusThroughNextStage(std::string status) { keptStatus_ = std::move(status); }

    std::uint64_t refreshGeneration() const { return results_.current(); }
    std::int64_t staleStageRefreshRetries() const { return staleStageRefreshRetries_; }
    // Stops the refresh in flight and the scheduled one, and drops every
    // result on its way (a sign-out).
    void stopAndDropResults();
    // Stops the refresh in flight (its run, its request, the upload's
    // requests) and the scheduled one; teardown, before the workers are joined.
    void stopWorkInFlight();

    // The remote stage cache, keyed by the request scope's six texts.
    void rememberRemoteStage(RemoteStageResponse envelope, const std::string& etag, const std::string& scopeKey);
    std::optional<CachedRemoteStage> cachedRemoteStage(const std::string& scopeKey);

private:
    // The shown stage's records, taken on the GUI thread: a stage read
    // again shares with them, on its worker, what it did not change.
    struct ShownRecords {
        SharedList<UsdPrimNode> rootPrims;
        PrimList prims;
    };
    ShownRecords shownRecords() const;
    static StageInspection authoringStage(const StageInspection& decoded, const ShownRecords& shown);

    // Asks for what changed since the stage last received for the scope,
    // unless `askForChanges` is false.
    void fetchRemoteStage(const std::string& url, std::uint64_t generation, bool keepDrafts,
                          bool askForChanges = true);
    // A current result back on the GUI thread: parked during a seamless
    // switch, else applied.
    void handOverRefreshResult(StageInspection stage, std::optional<std::uint64_t> revision, std::uint64_t generation,
                               bool preserveDrafts, std::uint64_t elapsedNanoseconds);
    std::optional<std::string> authorize(const std::string& url) const;

    Stores stores_;
    Services services_;
    Collaborators collaborators_;
    SwitchHooks hooks_;
    EditHooks editHooks_;
    GenerationalResults results_;
    std::int64_t staleStageRefreshRetries_ = 0;
    std::optional<Scheduler::TaskId> stageChangedRefreshTask_;
    std::optional<std::uint64_t> lastViewportTransformActivity_;
    std::optional<std::string> keptStatus_;
    std::shared_ptr<ProcessCancellation> refreshCancellation_;
    QPointer<QNetworkReply> remoteReply_;
    std::vector<QPointer<QNetworkReply>> uploadRefreshReplies_;
    RemoteStageCache remoteStageCache_;
    // The stage last received from the server (read, made from changes or
    // primed), with the server's scope it came from: a refresh asks the run
    // of the server that made it for what changed since.
    struct HeldStage {
        std::string scope;
        std::shared_ptr<const RemoteStageResponse> envelope;
    };
    std::string heldStageScope(const std::string& url) const;
    void holdReceivedStage(std::string scope, std::shared_ptr<const RemoteStageResponse> stage);
    std::optional<HeldStage> heldStage_;
};

}  // namespace tovel::editor
