#pragma once

// Prim batches: deleting, duplicating and moving several prims at once. When
// the edit queue is idle the batch travels as one "prims" line in a single
// round trip, its local effects (overlay, mirror, selection) shown before it
// leaves; otherwise its edits join the queue one by one. A batch rejected
// because the server's revision moved under it is sent again at the new
// revision, at most twice; a final rejection or a failure throws its
// optimistic state away and reloads the stage.
//
// A batch the helper may already have handed to the server is never sent
// twice by the helper connection (no resend after an unexpected exit): a
// failure reloads the stage, which shows whether it took.
//
// The round trip runs on a thread of the model's WorkerThreads and comes
// back by a queued call guarded by QPointer; a reply of an older submission
// epoch (the queue was reset meanwhile) is dropped. GUI thread only.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"
#include "apps/usd_editor/model/edits/edit_retries.hpp"
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

// "prim-batch:" and the edits' replacement keys joined with "|".
std::string primBatchRetryKey(const std::vector<PrimAtomicOperation>& operations);

class PrimBatches : public QObject {
    Q_OBJECT
public:
    struct Stores {
        const HistoryPreviewStore& history;
        const ProjectTransitionStore& transitions;
        StatusLineStore& status;
        StageStore& stage;
        const ProjectStore& project;
    };
    struct Services {
        EditQueueController& queue;
        EditRetries& retries;
        EditHelperController& helper;
        WorkerThreads& workers;
        const EditorLog& log;
        const MonotonicClock& clock;
        // A full stage refresh keeping the queue and dropping the drafts.
        std::function<void()> reloadStage;
        std::function<void(double delaySeconds)> scheduleStageRefresh;
    };
    struct Hooks {
        std::function<std::optional<std::string>(const PrimAtomicOperation&)> instanceGateRefusal;
        // Records the edit in the overlay and applies it to the mirror.
        std::function<void(const PrimAtomicOperation&)> showPrimEdit;
        std::function<void()> publishStructuralClientDocumentPatch;
        // Selects without revealing in the hierarchy, as the batch is shown.
        std::function<void(const std::vector<std::string>& paths)> select;
        // The same from the accepting reply, which comes late: it must not
        // take back a selection made since the batch was shown.
        std::function<void(const std::vector<std::string>& paths)> selectAccepted;
        std::function<void(const std::vector<PrimAtomicOperation>&, std::uint64_t revision,
                           const EditClientResponse&)>
            acknowledge;
        // Frees reserved duplicate names and throws the overlay entries away.
        std::function<void(const std::vector<PrimAtomicOperation>&)> discard;
        std::function<bool()> viewportGizmoCommitInFlight;
        std::function<void(const std::string& message)> cancelDeferredWorkspaceSwitchForSaveFailure;
    };

    static constexpr int kMaxResubmissions = 2;

    PrimBatches(Stores stores, Services services, Hooks hooks = {}, QObject* parent = nullptr);
    ~PrimBatches() override;
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    void submitPrimBatch(const std::vector<PrimAtomicOperation>& operations, const std::string& label,
                         const std::vector<std::string>& selectAfter);
    void handlePrimBatchResponse(const EditClientResponse& response,
                                 const std::vector<PrimAtomicOperation>& operations,
                                 const std::vector<std::string>& selectedPathsAfterAccept, const std::string& label,
                                 std::uint64_t submittedRevision);
    void handlePrimBatchFailure(const std::exception& error, const std::vector<PrimAtomicOperation>& operations);

    const std::vector<PrimAtomicOperation>& primBatchOperationsInFlight() const { return inFlight_; }

    // Teardown, before the owner joins its workers.
    void stopWorkInFlight();

private:
    struct RoundTrip;
    void startRoundTrip(RoundTrip trip);
    void endSubmission();

    Stores stores_;
    Services services_;
    Hooks hooks_;
    std::vector<PrimAtomicOperation> inFlight_;
    std::optional<std::uint64_t> startedAt_;
    std::shared_ptr<PersistentEditClient> activeHelper_;
};

}  // namespace tovel::editor
