#pragma once

// Building and publishing the client document. A rebuild request carries
// which side changed (stage, project assets); requests within 8 ms coalesce
// into one build, which runs on the builder's thread from the stage (with
// the created assets it does not list yet) and the project's asset list as
// they are when the delay ends, and is published only while it is the
// latest request. A stage the last structural patch published (with the
// identities an acceptance gave its created prims since) is handed over
// without a copy on the GUI thread. Publishing a document
// whose stage changed rebuilds the stage index and reconciles the selection;
// every publication rebuilds the presentation index. GUI thread only.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "apps/usd_editor/model/background/generational_results.hpp"
#include "apps/usd_editor/model/document/client_document_state.hpp"
#include "apps/usd_editor/model/document/editor_client_document_builder.hpp"
#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/settings/editor_log.hpp"
#include "apps/usd_editor/model/stores/pending_assets_store.hpp"
#include "apps/usd_editor/model/stores/project_store.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/model/stores/work_queue.hpp"

namespace tovel::editor {

class ClientDocumentController {
public:
    static constexpr std::uint64_t kCoalescingDelay = 8'000'000;

    struct Stores {
        StageStore& stage;
        const ProjectStore& project;
        PendingAssetsStore& pending;
        EditorClientDocumentState& document;
        EditorPresentationStore& presentation;
    };
    struct Services {
        Scheduler& scheduler;
        const MonotonicClock& clock;
        // The builder's thread; jobs still queued when it goes are dropped.
        WorkQueue& builder;
        const EditorLog& log;
    };

    ClientDocumentController(Stores stores, Services services, SelectionController& selection)
        : stores_(stores), services_(services), selection_(selection) {}
    // Cancels the coalescing task: the scheduler outlives the controller.
    ~ClientDocumentController();

    // Builds the document of the current stage and assets here, at once, and
    // publishes it with both sides changed (the model's first document).
    void publishInitialDocument();
    void scheduleClientDocumentRebuild(bool stageChanged, bool projectChanged);
    // After a structural prim edit: the prim tables and the hierarchy patched
    // into the published snapshot at once, before the full rebuild lands.
    // The prims it collapses by default are the ones a build would.
    void publishStructuralClientDocumentPatch();
    void rebuildPresentationIndex();
    void rebuildStageIndex();
    std::uint64_t clientDocumentBuildGeneration() const { return builds_.current(); }

private:
    // `ofStage`: the document was built over the stage as it is now.
    void publish(SnapshotPointer snapshot, std::uint64_t generation, std::uint64_t elapsedNanoseconds, bool ofStage);
    // The stage store's index becomes the document's own prim tables, shared.
    // `ofStage`: the document was built over the stage as it is now.
    void shareStageIndex(const std::shared_ptr<const EditorClientDocumentSnapshot>& snapshot, bool ofStage = false);
    // After the prim index changed: pending created assets and the selection
    // follow the stage.
    void reconcileWithStageIndex();
    // The documents a publication is about to replace, wherever they are
    // held; handed to freeOffThread once it is done.
    std::vector<SnapshotPointer> shownDocuments();
    // Lets go of `documents` on the builder's thread: at 50,000 prims freeing
    // a document is tens of milliseconds the window's thread need not spend.
    void freeOffThread(std::vector<SnapshotPointer> documents);

    Stores stores_;
    Services services_;
    SelectionController& selection_;
    GenerationalResults builds_;
    bool pendingStageChanged_ = false;
    bool pendingProjectChanged_ = false;
    std::optional<Scheduler::TaskId> buildTask_;
    std::shared_ptr<std::atomic<bool>> buildCancellation_;
    // The document the last structural patch, or the last build that added
    // no assets of its own, published and the stage version it holds: while
    // the document is current and the stage has changed since only by
    // identity writes, a rebuild reads its stage.
    std::weak_ptr<const EditorClientDocumentSnapshot> baseSnapshot_;
    std::optional<std::uint64_t> baseStageVersion_;
};

}  // namespace tovel::editor
