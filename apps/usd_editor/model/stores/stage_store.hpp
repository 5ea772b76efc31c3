#pragma once

// The scene as last read and what is derived from it: the stage, the layers
// the layer pane shows (they follow the stage), the edit target layer, the
// stage revision last seen with the composed-preview epoch that follows it,
// the stage index (prims by path and by entity path, taken from the
// published client document), and the overlay of structural edits the
// editor assumes while they travel to the server. GUI thread only.
//
// Every assignment of the stage signals stageAssigned (the model asks for a
// client document rebuild on it). A revision that changes signals
// revisionMoved, and a calm second after the last such change the
// composed-preview epoch goes up by one, so a burst of revisions redraws
// composed previews once.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "apps/usd_editor/model/catalog/optimistic_overlay.hpp"
#include "apps/usd_editor/model/document/client_document_snapshot.hpp"
#include "apps/usd_editor/model/stores/scheduler.hpp"
#include "apps/usd_editor/model/stores/stage_prim_index.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

class StageStore : public QObject {
    Q_OBJECT
public:
    // How long the revision must stay put before composed previews redraw.
    static constexpr std::uint64_t kComposedPreviewCalmDelay = 1'000'000'000;

    StageStore(Scheduler& scheduler, std::uint64_t revision, QObject* parent = nullptr);
    // Cancels the calm-delay task: the scheduler outlives the store.
    ~StageStore() override;

    const StageInspection& stage() const { return stage_; }
    // Goes up by one on every change of the stage, so a copy taken at one
    // version is known to still be the stage while the number stays.
    std::uint64_t stageVersion() const { return stageVersion_; }
    void setStage(StageInspection stage);
    // Runs `change` on the stage itself (a structural edit on a large stage
    // copies nothing); it answers whether it changed the stage, and must
    // leave it whole either way. A change is announced as an assignment.
    void editStage(const std::function<bool(StageInspection&)>& change);
    // Gives the created prims the identities the server's acceptance names,
    // in place, and remembers the write: a rebuild from a copy of the stage
    // at an earlier version can give them too (identitiesGivenSince) instead
    // of copying the whole stage again. Announced as an assignment when it
    // changes a prim.
    void giveCreatedPrimsIdentities(const std::vector<EditClientCreatedPrim>& createdPrims);
    // The writes of giveCreatedPrimsIdentities since stage version `version`,
    // in order, when nothing else changed the stage since; none otherwise.
    // Applying them in turn to the stage of that version gives this one.
    std::optional<std::vector<std::vector<EditClientCreatedPrim>>> identitiesGivenSince(std::uint64_t version) const;
    const std::vector<UsdLayerInfo>& layerPaneLayers() const { return layerPaneLayers_; }
    // The pane's list ahead of the stage (an optimistic layer edit, or its
    // undoing). Signals only on a change.
    void setLayerPaneLayers(std::vector<UsdLayerInfo> layers);
    const std::string& activeLayerIdentifier() const { return activeLayerIdentifier_; }
    // Signals only on a change.
    void setActiveLayerIdentifier(std::string identifier);

    std::uint64_t revision() const { return revision_; }
    // Signals revisionChanged on every assignment; a new value also signals
    // revisionMoved and re-arms the calm delay.
    void setRevision(std::uint64_t revision);
    std::int64_t composedPreviewRefreshEpoch() const { return composedPreviewRefreshEpoch_; }
    // Adds 1 to the epoch once the calm delay passes with no new call (a
    // call replaces the waiting one).
    void scheduleComposedPreviewRefreshAfterCalm();
    bool composedPreviewRefreshPending() const { return composedPreviewCalmTask_.has_value(); }

    const StagePrimIndex& primsByPath() const { return primsByPath_; }
    const StagePrimIndex& primsByEntityPath() const { return primsByEntityPath_; }
    void setIndex(TextMap<UsdPrimDetail> primsByPath, TextMap<UsdPrimDetail> primsByEntityPath);
    // The published document's tables, shared: neither copied nor freed here.
    void shareIndex(StagePrimIndex primsByPath, StagePrimIndex primsByEntityPath);
    // The same, for tables built over the stage as it is now.
    void shareIndexOfStage(StagePrimIndex primsByPath, StagePrimIndex primsByEntityPath);
    // Whether the index holds exactly the stage's prim paths: it was shared
    // as the stage's own, and the stage has changed since only in what
    // replaceComponents and replacePrimAttributes change (no path). A caller
    // that asks the index of a path then need not walk the stage as well.
    bool indexHoldsStagePaths() const { return indexOfStageVersion_ == stageVersion_; }
    // Gives every prim whose path or entity path is `entityPath` these
    // components, in the stage and the index alike, in place (a component
    // edit on a large stage copies nothing else). Signals stageAssigned
    // once, and only on a change.
    void replaceComponents(const std::vector<UsdComponent>& components, const std::string& entityPath);
    // The same for the prims' raw attributes.
    void replacePrimAttributes(const std::string& path, const std::vector<UsdAttribute>& attributes);

    OptimisticOverlay& optimisticOverlay() { return optimisticOverlay_; }
    const OptimisticOverlay& optimisticOverlay() const { return optimisticOverlay_; }

    // A refresh result has been applied in full (stage, revision, the state
    // that ends with it).
    void noteRefreshApplied() { emit stageApplied(); }

signals:
    void stageAssigned();
    void layerPaneLayersChanged();
    void activeLayerIdentifierChanged();
    void revisionChanged();
    void revisionMoved();
    void composedPreviewRefreshEpochChanged();
    void stageApplied();

private:
    // What every assignment of the stage announces; it ends the run of
    // identity writes a rebuild can follow.
    void noteStageAssigned();
    void announceAssignment();
    // Runs `change` on every copy of the prims whose path or entity path is
    // `path` (the stage list and both indexes); it answers whether it
    // changed that copy. Signals stageAssigned once when any copy changed.
    void patchPrims(const std::string& path, const std::function<bool(UsdPrimDetail&)>& change);

    Scheduler& scheduler_;
    StageInspection stage_;
    std::uint64_t stageVersion_ = 0;
    // The identity writes since the last other change of the stage, each
    // with the version it made.
    std::vector<std::pair<std::uint64_t, std::vector<EditClientCreatedPrim>>> identityWrites_;
    std::vector<UsdLayerInfo> layerPaneLayers_;
    std::string activeLayerIdentifier_;
    std::uint64_t revision_;
    std::int64_t composedPreviewRefreshEpoch_ = 0;
    std::optional<Scheduler::TaskId> composedPreviewCalmTask_;
    StagePrimIndex primsByPath_;
    StagePrimIndex primsByEntityPath_;
    // The stage version the index's paths are those of, if any.
    std::optional<std::uint64_t> indexOfStageVersion_;
    OptimisticOverlay optimisticOverlay_;
};

}  // namespace tovel::editor
