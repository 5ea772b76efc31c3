/*
 * Publishes several prim edits as one command at one stage revision and shows them locally before
 * the helper answers. When other work is under way, the edits go to the edit queue one by one
 * instead. The queue's in-flight flag is held while a batch is out, and its submission epoch tells
 * whether a reply still belongs to the current submission. An accepted batch sets the new revision
 * and schedules a refresh; a rejected one is either submitted again at a newer revision or
 * discarded with a stage reload.
 */
#include "apps/usd_editor/model/edits/prim_batches.hpp"

#include <QMetaObject>
#include <QPointer>

#include "apps/usd_editor/records/decimal_text.hpp"
#include "apps/usd_editor/model/edits/helper_reply.hpp"

namespace tovel::editor {

// Two operations with the keys a and b give "prim-batch:a|b". The revision is not part of the key,
// so the attempt count carries over when the same batch is resubmitted at a newer one.
std::string primBatchRetryKey(const std::vector<PrimAtomicOperation>& operations) {
    std::string key = "prim-batch:";
    for (std::size_t i = 0; i < operations.size(); ++i) {
        if (i > 0) key += '|';
        key += operations[i].replacementKey();
    }
    return key;
}

// The values of one submission as they were when it was sent. The worker and the completion read
// these rather than the members, which may change meanwhile.
struct PrimBatches::RoundTrip {
    std::uint64_t epoch = 0;
    std::shared_ptr<PersistentEditClient> helper;
    std::string command;
    std::vector<PrimAtomicOperation> operations;
    std::vector<std::string> selectAfter;
    std::string label;
    std::uint64_t revision = 0;
};

PrimBatches::PrimBatches(Stores stores, Services services, Hooks hooks, QObject* parent)
    : QObject(parent), stores_(stores), services_(std::move(services)), hooks_(std::move(hooks)) {}

PrimBatches::~PrimBatches() { stopWorkInFlight(); }

void PrimBatches::submitPrimBatch(const std::vector<PrimAtomicOperation>& operations, const std::string& label,
                                  const std::vector<std::string>& selectAfter) {
    if (stores_.history.preview()) {
        stores_.status.setStatus(kHistoryPreviewReadOnly);
        return;
    }
    if (operations.empty()) return;
    // Every operation is asked before anything is shown or sent: if the second of three is
    // refused, the first does not go out either.
    if (hooks_.instanceGateRefusal) {
        for (const PrimAtomicOperation& operation : operations) {
            if (std::optional<std::string> refusal = hooks_.instanceGateRefusal(operation)) {
                stores_.status.setStatus(std::move(*refusal));
                return;
            }
        }
    }
    EditQueueController& queue = services_.queue;
    const ProjectTransitionStore& transitions = stores_.transitions;
    // A stage refresh counts as busy only while the viewport is being preserved. Pending
    // operations count too, so a batch cannot overtake edits queued before it.
    const bool idle = !transitions.seamlessWorkspaceTransitionInFlight() &&
                      !(transitions.preserveViewportDuringTransition() && transitions.stageRefreshInFlight()) &&
                      !queue.submitInFlight() &&
                      !(hooks_.viewportGizmoCommitInFlight && hooks_.viewportGizmoCommitInFlight()) &&
                      queue.pendingOperations().empty();
    if (!idle) {
        for (const PrimAtomicOperation& operation : operations) queue.queue(AtomicOperation{operation});
        queue.submitNextOperation();
        return;
    }

    // Set before the hooks run, so a batch submitted from inside one of them is queued instead of
    // going out beside this one.
    queue.setSubmitInFlight(true);
    stores_.status.setStatus("Publishing " + label);
    // Each edit is shown before its path is selected, because the path may exist only once the
    // edit is in place. The document patch follows once for the whole batch, and `selectAfter`
    // comes last so that it has the final say.
    for (const PrimAtomicOperation& operation : operations) {
        if (hooks_.showPrimEdit) hooks_.showPrimEdit(operation);
        if (auto path = operation.selectedPathAfterAccept(); path && hooks_.select) hooks_.select({*path});
    }
    if (hooks_.publishStructuralClientDocumentPatch) hooks_.publishStructuralClientDocumentPatch();
    if (!selectAfter.empty() && hooks_.select) hooks_.select(selectAfter);
    inFlight_ = operations;
    startedAt_ = services_.clock.nowNanoseconds();
    const std::uint64_t revision = stores_.stage.revision();
    services_.log.projectTiming("prim batch submit label=" + label + " revision=" + std::to_string(revision));

    RoundTrip trip;
    // Compared with the queue's epoch when the reply comes back.
    trip.epoch = queue.submissionEpoch();
    trip.command = PrimAtomicOperation::stdioBatchCommand(revision, operations);
    const EditorConfiguration& configuration = stores_.project.configuration();
    trip.helper = services_.helper.persistentEditClient(configuration.resolvedHelperPath(configuration.editClientPath));
    trip.operations = operations;
    trip.selectAfter = selectAfter;
    trip.label = label;
    trip.revision = revision;
    startRoundTrip(std::move(trip));
}

void PrimBatches::startRoundTrip(RoundTrip trip) {
    activeHelper_ = trip.helper;
    services_.workers.start([self = QPointer<PrimBatches>(this), target = this, trip = std::move(trip)] {
        // No resend after an unexpected exit: the server may have applied it.
        HelperReply outcome = readHelperReply([&] { return trip.helper->submit(trip.command, false); });
        QMetaObject::invokeMethod(
            target,
            [self, trip, outcome = std::move(outcome)] {
                if (!self) return;
                // Nothing is settled for a stale reply: ending the submission here could clear the
                // flag and helper of a newer one.
                if (trip.epoch != self->services_.queue.submissionEpoch()) {
                    self->services_.log.log(kStaleEditReplyLog);
                    return;
                }
                dispatchHelperReply(
                    outcome,
                    [&](const EditClientResponse& reply) {
                        self->handlePrimBatchResponse(reply, trip.operations, trip.selectAfter, trip.label,
                                                      trip.revision);
                    },
                    [&](const std::exception& failure) { self->handlePrimBatchFailure(failure, trip.operations); });
            },
            Qt::QueuedConnection);
    });
}

// Both handlers call this first, since a resubmission or the queue's next operation needs the flag
// down. It empties inFlight_, so the handlers work on the operations carried by the round trip.
void PrimBatches::endSubmission() {
    services_.queue.setSubmitInFlight(false);
    inFlight_.clear();
    activeHelper_.reset();
}

void PrimBatches::handlePrimBatchResponse(const EditClientResponse& response,
                                          const std::vector<PrimAtomicOperation>& operations,
                                          const std::vector<std::string>& selectedPathsAfterAccept,
                                          const std::string& label, std::uint64_t submittedRevision) {
    endSubmission();
    if (startedAt_) {
        const std::uint64_t elapsed = services_.clock.nowNanoseconds() - *startedAt_;
        // Reset so that a resubmission is timed from its own start.
        startedAt_.reset();
        services_.log.projectTiming(std::string("prim batch response accepted=") +
                                    (response.accepted ? "true" : "false") + " elapsedMs=" +
                                    millisecondsText(elapsed) +
                                    (response.accepted ? std::string() : " message=" + response.message));
    }
    std::map<std::string, int>& attempts = services_.retries.operationRetryAttempts();
    const std::string key = primBatchRetryKey(operations);
    if (response.accepted) {
        attempts.erase(key);
        // A revision of 0 means the reply named none, and the local one is advanced by one: at 41,
        // a reply with 0 gives 42, and a reply with 45 gives 45.
        const std::uint64_t revision = response.revision != 0 ? response.revision : stores_.stage.revision() + 1;
        stores_.stage.setRevision(revision);
        if (hooks_.acknowledge) hooks_.acknowledge(operations, revision, response);
        if (hooks_.selectAccepted) {
            if (!selectedPathsAfterAccept.empty()) {
                hooks_.selectAccepted(selectedPathsAfterAccept);
            } else if (auto path = operations.back().selectedPathAfterAccept()) {
                hooks_.selectAccepted({*path});
            }
        }
        services_.scheduleStageRefresh(2.0);
        stores_.status.setStatus(response.message);
    } else {
        // Taken over before the retry below, because submitPrimBatch builds its command from the
        // stage's revision.
        if (response.revision != 0) stores_.stage.setRevision(response.revision);
        const auto found = attempts.find(key);
        const int made = found == attempts.end() ? 0 : found->second;
        // Only a rejection that names another revision is worth repeating. Sent at 41 and rejected
        // at 43, the batch goes out again at 43; rejected at 43 once more, it was refused for some
        // other reason and is discarded.
        if (response.revision != 0 && response.revision != submittedRevision && made + 1 <= kMaxResubmissions) {
            attempts[key] = made + 1;
            services_.log.projectTiming("prim batch retry " + std::to_string(made + 1) + " label=" + label +
                                        " revision=" + std::to_string(stores_.stage.revision()));
            // Goes through the full submit again, so the preview, instance and idle checks apply
            // afresh and the batch may end up in the queue.
            submitPrimBatch(operations, label.empty() ? std::string("edit") : label, selectedPathsAfterAccept);
            return;
        }
        // Forgets the count, so the same batch submitted later starts with all its attempts.
        attempts.erase(key);
        if (hooks_.discard) hooks_.discard(operations);
        stores_.status.setStatus("Live edit rejected: " + response.message);
        if (hooks_.cancelDeferredWorkspaceSwitchForSaveFailure) {
            hooks_.cancelDeferredWorkspaceSwitchForSaveFailure(response.message);
        }
        // The edits were already shown locally, so the stage is loaded again after they are
        // discarded.
        services_.reloadStage();
    }
    // Lets edits that were queued while the batch was out go ahead.
    services_.queue.submitNextOperation();
}

// Without a usable reply it is unknown whether the batch was applied, so it is not resubmitted;
// the reload shows what the stage really holds.
void PrimBatches::handlePrimBatchFailure(const std::exception& error,
                                         const std::vector<PrimAtomicOperation>& operations) {
    endSubmission();
    startedAt_.reset();
    if (hooks_.discard) hooks_.discard(operations);
    const std::string description = error.what();
    stores_.status.setStatus("Live edit failed: " + description);
    if (hooks_.cancelDeferredWorkspaceSwitchForSaveFailure) {
        hooks_.cancelDeferredWorkspaceSwitchForSaveFailure(description);
    }
    services_.reloadStage();
    services_.queue.submitNextOperation();
}

// Does nothing when no batch is out. The helper stays recorded here; endSubmission is what lets go
// of it.
void PrimBatches::stopWorkInFlight() {
    if (activeHelper_) activeHelper_->interrupt();
}

}  // namespace tovel::editor
