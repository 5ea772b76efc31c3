#pragma once

// The one queue every edit of the editor passes through. queue() admits an
// operation (or refuses it with a status text) and coalesces it with the
// waiting operation that stands for the same edit; submitNextOperation()
// sends the head of the queue when nothing else is being published: through
// the warm edit helper as one command line, or, for a layer edit, through a
// one-shot run of the edit client. At most one queued edit is in flight.
//
// Each round trip runs on a thread of the model's WorkerThreads and comes
// back to the GUI thread by a queued call; the reply handlers (set with
// setReplies) clear the in-flight state and call submitNextOperation again.
//
// Every reset that clears the edit in flight (opening a scene, the discard
// after a failed switch) advances the submission epoch. A round trip carries
// the epoch it was sent in; a reply of an older epoch is logged and changes
// nothing, so a reset queue never sees the answer to an edit it dropped.
//
// Teardown: stopWorkInFlight() kills the helper or one-shot run a round trip
// is blocked on, so the owner's join of its workers never waits on a silent
// helper. GUI thread only, except where stated.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/background/worker_threads.hpp"
#include "apps/usd_editor/model/edits/helper_reply.hpp"
#include "apps/usd_editor/model/process/edit_helper_controller.hpp"
#include "apps/usd_editor/model/process/run_process.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/history_preview_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/project_transition_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/status_line_store.hpp"
#include "apps/usd_editor/model/stores/user_identity_store.hpp"
#include "apps/usd_editor/model/stores/workspace_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

inline constexpr const char* kStaleEditReplyLog = "Vorn edit reply dropped after the edit queue was reset";

class EditQueueController : public QObject {
    Q_OBJECT
public:
    struct Stores {
        const HistoryPreviewStore& history;
        const ProjectTransitionStore& transitions;
        const StageStore& stage;
        StatusLineStore& status;
        const ProjectStore& project;
        const UserIdentityStore& identity;
        const WorkspaceStore& workspaces;
    };
    struct Services {
        WorkerThreads& workers;
        EditHelperController& helper;
        const EditorLog& log;
        const MonotonicClock& clock;
    };
    // What other flows lend the queue; an empty hook does nothing (or, for a
    // question, answers no).
    struct Hooks {
        // A refusal text for edits the instance gate holds back.
        std::function<std::optional<std::string>(const AtomicOperation&)> instanceGateRefusal;
        // The optimistic effects of an admitted prim edit (overlay, local
        // stage mirror, client document patch, selection).
        std::function<void(const PrimAtomicOperation&)> applyOptimisticPrimEdit;
        // Waiting work of other flows, given its chance when the queue is empty.
        std::function<void()> queueDrained;
        // A viewport transform commit is being sent outside the queue.
        std::function<bool()> viewportGizmoCommitInFlight;
    };
    struct Replies {
        std::function<void(const EditClientResponse&, const AtomicOperation&)> response;
        std::function<void(const std::exception&)> failure;
    };

    EditQueueController(Stores stores, Services services, Hooks hooks = {}, QObject* parent = nullptr);
    ~EditQueueController() override;

    void setReplies(Replies replies) { replies_ = std::move(replies); }
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

    // Whether the edit was admitted (waiting, or the same as the one in
    // flight); a refusal has written its reason into the status.
    bool queue(const AtomicOperation& operation);
    // Why no edit may be queued now (a history preview, a project still
    // opening), or nothing.
    std::optional<std::string> admissionRefusal() const;
    // Safe to call at any time; starts at most one submission.
    void submitNextOperation();

    const std::vector<AtomicOperation>& pendingOperations() const { return pending_; }
    const std::optional<AtomicOperation>& inFlightOperation() const { return inFlight_; }
    bool submitInFlight() const { return submitInFlight_; }
    // Also held while a prim batch travels outside the queue.
    void setSubmitInFlight(bool value) { submitInFlight_ = value; }
    // For the reply handlers: ends the submission and hands back the edit
    // that was in flight.
    std::optional<AtomicOperation> takeInFlightOperation();
    // For a retry: the edit goes back to the head of the queue, in place of
    // any waiting edit it coalesces with.
    void requeueAtHead(const AtomicOperation& operation);

    std::optional<std::uint64_t> primSubmitStartedAt() const { return primSubmitStartedAt_; }
    void clearPrimSubmitStartedAt() { primSubmitStartedAt_.reset(); }

    // Present while a newly added layer waits to become active: the layer
    // identifiers the stage had before it. Holds the queue.
    const std::optional<std::set<std::string>>& pendingAddedLayerActivationPreviousIdentifiers() const {
        return pendingAddedLayerActivation_;
    }
    void setPendingAddedLayerActivationPreviousIdentifiers(std::optional<std::set<std::string>> identifiers) {
        pendingAddedLayerActivation_ = std::move(identifiers);
    }

    // Drops the waiting edits (a refresh that does not keep the queue); the
    // edit in flight goes on.
    void discardPendingOperations() { pending_.clear(); }
    // Empties the queue, forgets the edit in flight and advances the epoch.
    void resetQueue();
    std::uint64_t submissionEpoch() const { return epoch_; }
    // How many edits that put a new prim into the scene (an add, a reference,
    // a payload) were ever admitted: a drop compares it before and after to
    // know whether it placed anything.
    std::uint64_t admittedPlacements() const { return admittedPlacements_; }

    // Teardown, before the owner joins its workers.
    void stopWorkInFlight();

private:
    struct Submission;
    void startRoundTrip(Submission submission);
    void deliver(std::uint64_t epoch, const AtomicOperation& operation, const HelperReply& outcome);

    Stores stores_;
    Services services_;
    Hooks hooks_;
    Replies replies_;
    std::vector<AtomicOperation> pending_;
    std::optional<AtomicOperation> inFlight_;
    bool submitInFlight_ = false;
    std::uint64_t epoch_ = 0;
    std::uint64_t admittedPlacements_ = 0;
    std::optional<std::uint64_t> primSubmitStartedAt_;
    std::optional<std::set<std::string>> pendingAddedLayerActivation_;

    // The round trip in progress (or last started), for teardown.
    std::shared_ptr<PersistentEditClient> activeHelper_;
    std::shared_ptr<ProcessCancellation> activeRun_;
};

}  // namespace tovel::editor
