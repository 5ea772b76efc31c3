/*
 * Admits edits into a waiting list and publishes them one at a time. queue() changes the list and
 * never sends; submitNextOperation() takes the head, turns it into a Submission and hands that to
 * a worker thread through startRoundTrip(). The outcome returns to the object's own thread in
 * deliver(), which passes it to the reply handlers. Those must call takeInFlightOperation() and
 * then submitNextOperation(), or the queue stays held. inFlight_, submitInFlight_ and epoch_ are
 * touched on the object's thread and not by the worker, so they need no lock.
 */
#include "apps/usd_editor/model/edits/edit_queue_controller.hpp"

#include <algorithm>

#include <QMetaObject>
#include <QPointer>

#include "apps/usd_editor/model/edits/helper_reply.hpp"

namespace tovel::editor {

// Everything a round trip needs, taken on the GUI thread so the worker
// reads no model state.
struct EditQueueController::Submission {
    std::uint64_t epoch = 0;
    AtomicOperation operation;
    std::shared_ptr<PersistentEditClient> helper;  // null: a one-shot run
    std::string command;
    // Set for idempotent property writes. After an unexpected exit nobody knows whether the edit
    // was applied, and sending an add a second time could apply it twice.
    bool retryOnUnexpectedClosure = false;
    std::string executable;
    std::vector<std::string> arguments;
    std::string token;
    // Set for a one-shot run and null for a helper round trip, so helper and cancellation are
    // never both set.
    std::shared_ptr<ProcessCancellation> cancellation;
};

EditQueueController::EditQueueController(Stores stores, Services services, Hooks hooks, QObject* parent)
    : QObject(parent), stores_(stores), services_(services), hooks_(std::move(hooks)) {}

EditQueueController::~EditQueueController() { stopWorkInFlight(); }

std::optional<std::string> EditQueueController::admissionRefusal() const {
    if (stores_.history.preview()) return kHistoryPreviewReadOnly;
    const ProjectTransitionStore& transitions = stores_.transitions;
    // A seamless workspace transition does not refuse edits. They are admitted here and held in
    // submitNextOperation() until the destination is ready.
    if (!transitions.seamlessWorkspaceTransitionInFlight() && transitions.preserveViewportDuringTransition() &&
        transitions.stageRefreshInFlight()) {
        return "Finish opening the project before editing";
    }
    return std::nullopt;
}

bool EditQueueController::queue(const AtomicOperation& operation) {
    if (std::optional<std::string> refusal = admissionRefusal()) {
        stores_.status.setStatus(std::move(*refusal));
        return false;
    }
    if (hooks_.instanceGateRefusal) {
        if (auto refusal = hooks_.instanceGateRefusal(operation)) {
            stores_.status.setStatus(std::move(*refusal));
            return false;
        }
    }
    // The same edit as the one in flight adds nothing, unless an edit of its
    // key waits: then it must still win over that one (X=1 in flight, X=2
    // waiting, X=1 again must end at 1).
    const auto sameEdit = [&operation](const AtomicOperation& waiting) { return coalesces(waiting, operation); };
    // Returning here also skips the optimistic hook and the placement count, which already ran
    // when the edit in flight was admitted.
    if (inFlight_ && *inFlight_ == operation && std::none_of(pending_.begin(), pending_.end(), sameEdit)) return true;
    if (const auto* prim = std::get_if<PrimAtomicOperation>(&operation)) {
        if (prim->kind == PrimOperationKind::add || prim->kind == PrimOperationKind::reference ||
            prim->kind == PrimOperationKind::payload) {
            // Counted at admission, not on the reply, so a placement the server later rejects
            // still counts.
            ++admittedPlacements_;
        }
        if (hooks_.applyOptimisticPrimEdit) hooks_.applyOptimisticPrimEdit(*prim);
    }
    // The newer edit takes a new place at the tail instead of the old one's slot: with A=1, B=1
    // waiting, A=2 leaves B=1, A=2.
    std::erase_if(pending_, sameEdit);
    pending_.push_back(operation);
    return true;
}

void EditQueueController::submitNextOperation() {
    // A preview drops the waiting edits without calling queueDrained. An edit already in flight is
    // left to finish.
    if (stores_.history.preview()) {
        pending_.clear();
        return;
    }
    // Tested before submitInFlight_, so queueDrained can run while an edit is still being
    // published. The hook has to check for that itself.
    if (pending_.empty()) {
        if (hooks_.queueDrained) hooks_.queueDrained();
        return;
    }
    // Nothing is rescheduled when the queue is held here or by the two checks below. Whoever ends
    // the blocking state has to call this method again.
    if (submitInFlight_ || (hooks_.viewportGizmoCommitInFlight && hooks_.viewportGizmoCommitInFlight())) {
        stores_.status.setStatus("Queued live edit");
        return;
    }
    const ProjectTransitionStore& transitions = stores_.transitions;
    if (transitions.seamlessWorkspaceTransitionInFlight() ||
        (transitions.preserveViewportDuringTransition() && transitions.stageRefreshInFlight())) {
        stores_.status.setStatus("Saving change when the destination is ready");
        return;
    }
    if (pendingAddedLayerActivation_) {
        stores_.status.setStatus("Waiting for added layer");
        return;
    }

    Submission submission;
    submission.epoch = epoch_;
    submission.operation = pending_.front();
    pending_.erase(pending_.begin());
    // The in-flight state is set before the worker starts, so a repeated queue() or
    // submitNextOperation() already sees this edit as being published.
    inFlight_ = submission.operation;
    submitInFlight_ = true;
    stores_.status.setStatus("Publishing " + label(submission.operation));

    const EditorConfiguration& configuration = stores_.project.configuration();
    // Read when the edit is sent, not when it was queued, so an edit that waited behind others
    // goes out with the revision their replies left in the store.
    const std::uint64_t revision = stores_.stage.revision();
    submission.executable = configuration.resolvedHelperPath(configuration.editClientPath);
    const AtomicOperation& operation = submission.operation;
    const std::string& author = stores_.identity.userId();
    const std::string& workspace = stores_.workspaces.currentWorkspace();
    if (const auto* layer = std::get_if<LayerAtomicOperation>(&operation)) {
        submission.arguments = layer->arguments(configuration.address, revision, author, workspace);
        // The connection options go right before the authoring address.
        std::vector<std::string> connection{"--client-id", configuration.clientId, "--scene",
                                            configuration.scenePath};
        if (!stores_.stage.activeLayerIdentifier().empty()) {
            connection.emplace_back("--active-layer");
            connection.push_back(stores_.stage.activeLayerIdentifier());
        }
        // The first argument equal to the address marks the spot: "... ADDRESS ..." becomes "...
        // --client-id C --scene S ADDRESS ...". Without a match std::find gives the end and the
        // options are appended.
        auto address = std::find(submission.arguments.begin(), submission.arguments.end(), configuration.address);
        submission.arguments.insert(address, connection.begin(), connection.end());
        submission.token = stores_.identity.vornSessionToken();
        submission.cancellation = std::make_shared<ProcessCancellation>();
    } else {
        submission.helper = services_.helper.persistentEditClient(submission.executable);
        submission.retryOnUnexpectedClosure = operationIsIdempotentPropertyWrite(operation);
        if (const auto* prim = std::get_if<PrimAtomicOperation>(&operation)) {
            // A single prim edit travels as a batch of one.
            submission.command = PrimAtomicOperation::stdioBatchCommand(revision, {*prim});
            primSubmitStartedAt_ = services_.clock.nowNanoseconds();
            services_.log.projectTiming("prim submit label=" + prim->label() +
                                        " revision=" + std::to_string(revision));
        } else if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
            submission.command = component->stdioCommand(revision);
        } else if (const auto* property = std::get_if<UsdPropertyAtomicOperation>(&operation)) {
            submission.command = property->stdioCommand(revision);
        } else if (const auto* asset = std::get_if<AssetAtomicOperation>(&operation)) {
            submission.command = asset->stdioCommand(revision);
        } else {
            // The last alternative. std::get throws std::bad_variant_access if the variant gains a
            // kind that has no branch above.
            submission.command = std::get<HistoryAtomicOperation>(operation).stdioCommand(revision);
        }
    }
    startRoundTrip(std::move(submission));
}

void EditQueueController::startRoundTrip(Submission submission) {
    // Stored before the worker starts and before submission is moved into the lambda, so
    // stopWorkInFlight() can reach the round trip from its first moment. One of the two is null.
    activeHelper_ = submission.helper;
    activeRun_ = submission.cancellation;
    services_.workers.start([self = QPointer<EditQueueController>(this), target = this,
                             submission = std::move(submission)] {
        HelperReply outcome = readHelperReply([&] {
            return submission.helper
                       ? submission.helper->submit(submission.command, submission.retryOnUnexpectedClosure)
                       : runProcess(submission.executable, submission.arguments, submission.token, true,
                                    submission.cancellation);
        });
        // The controller outlives this thread (its owner joins the workers
        // first); the queued call is dropped if the controller goes before
        // it runs.
        QMetaObject::invokeMethod(
            target,
            [self, epoch = submission.epoch, operation = submission.operation, outcome = std::move(outcome)] {
                if (self) self->deliver(epoch, operation, outcome);
            },
            Qt::QueuedConnection);
    });
}

void EditQueueController::deliver(std::uint64_t epoch, const AtomicOperation& operation,
                                  const HelperReply& outcome) {
    // A trip sent in epoch 4 whose queue is reset comes back to epoch 5 and stops here. The
    // in-flight state must stay untouched on this path: resetQueue() has cleared it already, and
    // by now it may describe a newer edit.
    if (epoch != epoch_) {
        services_.log.log(kStaleEditReplyLog);
        return;
    }
    dispatchHelperReply(
        outcome,
        [&](const EditClientResponse& reply) {
            if (replies_.response) replies_.response(reply, operation);
        },
        [&](const std::exception& failure) {
            if (replies_.failure) replies_.failure(failure);
        });
}

// Clears the submission state before a handler decides what follows; submitNextOperation() would
// otherwise answer "Queued live edit". Returns nothing when the hold came from setSubmitInFlight()
// with no queued edit behind it.
std::optional<AtomicOperation> EditQueueController::takeInFlightOperation() {
    submitInFlight_ = false;
    activeHelper_.reset();
    activeRun_.reset();
    return std::exchange(inFlight_, std::nullopt);
}

// Removes a waiting edit that coalesces with this one even if it is newer, so a caller that wants
// the newer value to win has to look for it first, as schedulePropertyOperationRetry() does. The
// argument must not refer to an element of pending_, because the erase would invalidate it before
// the insert.
void EditQueueController::requeueAtHead(const AtomicOperation& operation) {
    std::erase_if(pending_, [&operation](const AtomicOperation& waiting) { return coalesces(waiting, operation); });
    pending_.insert(pending_.begin(), operation);
}

// The worker is not interrupted. activeHelper_ and activeRun_ keep their values, so teardown can
// still stop a trip whose reply will be dropped. Advancing the epoch is what separates that late
// reply from edits sent after the reset.
void EditQueueController::resetQueue() {
    pending_.clear();
    inFlight_.reset();
    submitInFlight_ = false;
    ++epoch_;
}

void EditQueueController::stopWorkInFlight() {
    if (activeHelper_) activeHelper_->interrupt();
    if (activeRun_) activeRun_->cancel();
}

}  // namespace tovel::editor
