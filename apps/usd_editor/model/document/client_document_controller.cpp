#include "apps/usd_editor/model/document/client_document_controller.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

#include "apps/usd_editor/records/decimal_text.hpp"

namespace tovel::editor {

ClientDocumentController::~ClientDocumentController() {
    if (buildTask_) services_.scheduler.cancel(*buildTask_);
}

void ClientDocumentController::publishInitialDocument() {
    stores_.document.publish(std::make_shared<const EditorClientDocumentSnapshot>(
                                 makeSnapshot(stores_.stage.stage(), stores_.project.projectAssets())),
                             true, true);
    rebuildPresentationIndex();
}

void ClientDocumentController::scheduleClientDocumentRebuild(bool stageChanged, bool projectChanged) {
    pendingStageChanged_ = pendingStageChanged_ || stageChanged;
    pendingProjectChanged_ = pendingProjectChanged_ || projectChanged;
    const std::uint64_t generation = builds_.advance();
    if (buildTask_) services_.scheduler.cancel(*buildTask_);
    // A build already on the builder's thread stops at its next check.
    if (buildCancellation_) buildCancellation_->store(true, std::memory_order_release);
    auto cancellation = std::make_shared<std::atomic<bool>>(false);
    buildCancellation_ = cancellation;
    buildTask_ = services_.scheduler.postAfter(
        kCoalescingDelay, [this, generation, cancellation = std::move(cancellation)]() mutable {
            if (!builds_.isCurrent(generation)) return;
            // Taken when the burst is over, so a burst copies the stage once,
            // and not at all after a structural patch or a build: the
            // document it published holds this very stage, or that stage
            // with the identities the server's acceptance gave the created
            // prims since.
            EditorClientDocumentBuildInput input;
            const SnapshotPointer& published = stores_.document.snapshot();
            std::optional<std::vector<std::vector<EditClientCreatedPrim>>> identities;
            if (published && published == baseSnapshot_.lock() && baseStageVersion_) {
                identities = stores_.stage.identitiesGivenSince(*baseStageVersion_);
            }
            if (identities) {
                input.published = published;
                input.createdPrimIdentities = std::move(*identities);
                // The base holds the project as it was when it was made (a
                // patch copies it from the document before): the project's
                // own unless the project changed since.
                input.publishedProjectCurrent = !pendingProjectChanged_;
            } else {
                input.stage = stores_.stage.stage();
                input.base = published;
                input.publishedProjectCurrent = published != nullptr && !pendingProjectChanged_;
            }
            if (!input.publishedProjectCurrent) input.projectAssets = stores_.project.projectAssets();
            input.pendingCreatedAssets = stores_.pending.activePendingCreatedAssets();
            input.generation = generation;
            // Without assets of its own the built document's stage is the
            // store's at this version: a later rebuild may start from it.
            std::optional<std::uint64_t> stageVersion;
            if (input.pendingCreatedAssets.empty()) stageVersion = stores_.stage.stageVersion();
            const std::uint64_t started = services_.clock.nowNanoseconds();
            services_.builder.post([this, started, stageVersion, input = std::move(input),
                                    cancellation = std::move(cancellation)]() mutable {
                const std::uint64_t generation = input.generation;
                std::optional<EditorClientDocumentSnapshot> built =
                    EditorClientDocumentBuilder::build(std::move(input), cancellation);
                if (!built) return;
                auto snapshot = std::make_shared<const EditorClientDocumentSnapshot>(std::move(*built));
                builds_.deliver(generation, [this, snapshot = std::move(snapshot), generation, started, stageVersion] {
                    const bool ofStage = stageVersion && *stageVersion == stores_.stage.stageVersion();
                    publish(snapshot, generation, services_.clock.nowNanoseconds() - started, ofStage);
                    if (stageVersion) {
                        baseSnapshot_ = snapshot;
                        baseStageVersion_ = *stageVersion;
                    }
                });
            });
        });
}

void ClientDocumentController::publish(SnapshotPointer snapshot, std::uint64_t generation,
                                       std::uint64_t elapsedNanoseconds, bool ofStage) {
    const bool stageChanged = pendingStageChanged_;
    const bool projectChanged = pendingProjectChanged_;
    pendingStageChanged_ = false;
    pendingProjectChanged_ = false;
    buildTask_.reset();
    const std::uint64_t started = services_.clock.nowNanoseconds();
    const std::size_t prims = snapshot->primsByPath.size();
    const std::size_t assets = snapshot->projectAssets.size();
    // The prim index goes first: views answering the document's signal read
    // prims through it (what is editable, what a path names).
    std::vector<SnapshotPointer> replaced = shownDocuments();
    if (stageChanged) shareStageIndex(snapshot, ofStage);
    stores_.document.publish(std::move(snapshot), stageChanged, projectChanged);
    freeOffThread(std::move(replaced));
    if (stageChanged) reconcileWithStageIndex();
    rebuildPresentationIndex();
    services_.log.projectTiming("client document ready generation=" + std::to_string(generation) +
                                " workerMs=" + millisecondsText(elapsedNanoseconds) +
                                " publishMs=" + millisecondsText(services_.clock.nowNanoseconds() - started) +
                                " prims=" + std::to_string(prims) + " assets=" + std::to_string(assets));
}

void ClientDocumentController::publishStructuralClientDocumentPatch() {
    const std::uint64_t started = services_.clock.nowNanoseconds();
    const SnapshotPointer& published = stores_.document.snapshot();
    auto patched = std::make_shared<EditorClientDocumentSnapshot>(withStage(*published, stores_.stage.stage()));
    std::vector<SnapshotPointer> replaced = shownDocuments();
    // Built over the stage as it is: the index holds its paths.
    shareStageIndex(patched, true);
    baseStageVersion_ = stores_.stage.stageVersion();
    baseSnapshot_ = patched;
    stores_.document.publish(std::move(patched), true, false);
    freeOffThread(std::move(replaced));
    reconcileWithStageIndex();
    services_.log.projectTiming("structural patch publish elapsedMs=" +
                                millisecondsText(services_.clock.nowNanoseconds() - started) +
                                " prims=" + std::to_string(stores_.stage.stage().prims.size()));
}

std::vector<SnapshotPointer> ClientDocumentController::shownDocuments() {
    return {stores_.document.snapshot(), stores_.document.hierarchyProjection().snapshot(),
            stores_.document.projectProjection().snapshot()};
}

void ClientDocumentController::freeOffThread(std::vector<SnapshotPointer> documents) {
    services_.builder.post([documents = std::move(documents)]() mutable { documents.clear(); });
}

void ClientDocumentController::rebuildPresentationIndex() {
    // An edit made before the first document (a texture dropped on a slot)
    // has nothing to index yet; the document's arrival builds the index.
    const auto& snapshot = stores_.document.snapshot();
    if (!snapshot) return;
    services_.log.projectTiming(editor::rebuildPresentationIndex(
        stores_.presentation, *snapshot, [this] { return services_.clock.nowNanoseconds(); }));
}

void ClientDocumentController::rebuildStageIndex() {
    shareStageIndex(stores_.document.snapshot());
    reconcileWithStageIndex();
}

void ClientDocumentController::shareStageIndex(const std::shared_ptr<const EditorClientDocumentSnapshot>& snapshot,
                                               bool ofStage) {
    if (!snapshot) {
        stores_.stage.shareIndex({}, {});
        return;
    }
    StagePrimIndex byPath(std::shared_ptr<const PrimTable>(snapshot, &snapshot->primsByPath));
    StagePrimIndex byEntityPath(std::shared_ptr<const PrimTable>(snapshot, &snapshot->primsByEntityPath));
    if (ofStage) {
        stores_.stage.shareIndexOfStage(std::move(byPath), std::move(byEntityPath));
    } else {
        stores_.stage.shareIndex(std::move(byPath), std::move(byEntityPath));
    }
}

void ClientDocumentController::reconcileWithStageIndex() {
    stores_.pending.reconcilePendingCreatedAssets(stores_.stage.stage().assets);
    selection_.reconcileSessionSelectionWithStage();
}

}  // namespace tovel::editor
