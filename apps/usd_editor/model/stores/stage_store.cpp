/*
 * Holds the open stage, its prim indexes, the layer pane's list and the document revision, and
 * tells views when they move. Each accepted change to the stage raises stageVersion_ and ends in
 * stageAssigned. Writes that merely give created prims their identities are also logged, so a
 * reader at an older version can replay them; other changes empty that log. The indexes are set
 * separately and carry the stage version they were built from, when that is known.
 */
#include "apps/usd_editor/model/stores/stage_store.hpp"

#include <memory>
#include <utility>

namespace tovel::editor {

StageStore::StageStore(Scheduler& scheduler, std::uint64_t revision, QObject* parent)
    : QObject(parent), scheduler_(scheduler), revision_(revision) {}

StageStore::~StageStore() {
    // The pending task captures this object, so it must not run after destruction.
    if (composedPreviewCalmTask_) scheduler_.cancel(*composedPreviewCalmTask_);
}

void StageStore::setStage(StageInspection stage) {
    stage_ = std::move(stage);
    noteStageAssigned();
}

void StageStore::editStage(const std::function<bool(StageInspection&)>& change) {
    if (change(stage_)) noteStageAssigned();
}

void StageStore::giveCreatedPrimsIdentities(const std::vector<EditClientCreatedPrim>& createdPrims) {
    const std::uint64_t before = stageVersion_;
    if (applyCreatedPrimIdentities(stage_, createdPrims) == 0) return;
    // Logged under the version announceAssignment is about to set, and before it emits, so a slot
    // on stageAssigned can already ask for this write.
    identityWrites_.emplace_back(before + 1, createdPrims);
    announceAssignment();
}

// Returns the identity writes that lead from `version` to the current stage, an empty list if it
// is current, or none if they cannot bridge the gap. With writes logged for versions 6 and 7, a
// reader at 5 gets both and one at 6 gets the second, while one at 4 gets none because the step to
// 5 was something else.
std::optional<std::vector<std::vector<EditClientCreatedPrim>>> StageStore::identitiesGivenSince(
    std::uint64_t version) const {
    std::vector<std::vector<EditClientCreatedPrim>> writes;
    if (version == stageVersion_) return writes;
    // The run of writes starts on the version before its first one.
    if (identityWrites_.empty() || version + 1 < identityWrites_.front().first || version > stageVersion_) {
        return std::nullopt;
    }
    for (const auto& [made, prims] : identityWrites_) {
        if (made > version) writes.push_back(prims);
    }
    return writes;
}

void StageStore::noteStageAssigned() {
    // A general change cannot be replayed as identities, so the log restarts after it.
    identityWrites_.clear();
    announceAssignment();
}

void StageStore::announceAssignment() {
    ++stageVersion_;
    // The layer pane's list is brought level before stageAssigned goes out, so slots on that
    // signal find both in agreement.
    if (layerPaneLayers_ != stage_.layers) {
        layerPaneLayers_ = stage_.layers;
        emit layerPaneLayersChanged();
    }
    emit stageAssigned();
}

void StageStore::setActiveLayerIdentifier(std::string identifier) {
    if (identifier == activeLayerIdentifier_) return;
    activeLayerIdentifier_ = std::move(identifier);
    emit activeLayerIdentifierChanged();
}

void StageStore::setRevision(std::uint64_t revision) {
    const std::uint64_t old = revision_;
    revision_ = revision;
    // Sent on each call, whereas revisionMoved and the preview refresh need a different number.
    emit revisionChanged();
    if (old == revision) return;
    emit revisionMoved();
    scheduleComposedPreviewRefreshAfterCalm();
}

void StageStore::scheduleComposedPreviewRefreshAfterCalm() {
    // Each new revision restarts the wait, so a burst of edits leads to one refresh after the last
    // of them.
    if (composedPreviewCalmTask_) scheduler_.cancel(*composedPreviewCalmTask_);
    composedPreviewCalmTask_ = scheduler_.postAfter(kComposedPreviewCalmDelay, [this] {
        // Forgotten before the signal, so a slot that sets a new revision does not cancel the task
        // now running.
        composedPreviewCalmTask_.reset();
        ++composedPreviewRefreshEpoch_;
        emit composedPreviewRefreshEpochChanged();
    });
}

void StageStore::setIndex(TextMap<UsdPrimDetail> primsByPath, TextMap<UsdPrimDetail> primsByEntityPath) {
    shareIndex(StagePrimIndex::holding(std::move(primsByPath)), StagePrimIndex::holding(std::move(primsByEntityPath)));
}

void StageStore::shareIndex(StagePrimIndex primsByPath, StagePrimIndex primsByEntityPath) {
    primsByPath_ = std::move(primsByPath);
    primsByEntityPath_ = std::move(primsByEntityPath);
    // Indexes of unknown origin carry no stage version; shareIndexOfStage sets it after this call,
    // since the reset would otherwise wipe it.
    indexOfStageVersion_.reset();
}

void StageStore::shareIndexOfStage(StagePrimIndex primsByPath, StagePrimIndex primsByEntityPath) {
    shareIndex(std::move(primsByPath), std::move(primsByEntityPath));
    indexOfStageVersion_ = stageVersion_;
}

// Applies one change to the stage's prims and to both indexes, matching `path` as a prim path or
// an entity path. The callback may run several times for one prim, so it must be repeatable and
// answer whether it changed anything.
void StageStore::patchPrims(const std::string& path, const std::function<bool(UsdPrimDetail&)>& change) {
    bool changed = false;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < stage_.prims.size(); ++i) {
        if (stage_.prims[i].path != path && stage_.prims[i].entityPath != path) continue;
        UsdPrimDetail& prim = stage_.prims.edit(i);
        // The callback stands before the || so that it runs for each match even after an earlier
        // one reported a change.
        changed = change(prim) || changed;
        paths.push_back(prim.path);
    }
    // The path index is keyed by prim path, so the matched prims' own paths were collected; the
    // given path is added for a prim held in the index but not in the stage.
    paths.push_back(path);
    for (const std::string& each : paths) changed = primsByPath_.patch(each, change) || changed;
    changed = primsByEntityPath_.patch(path, change) || changed;
    if (!changed) return;
    // Not an assignment: the layer pane's list, which may be ahead of the
    // stage, stays as it is.
    identityWrites_.clear();
    // The stage and the index change alike, and no path changes.
    const bool held = indexHoldsStagePaths();
    ++stageVersion_;
    // `held` was read before the version moved. An index that matched the old version got the same
    // change, so it is carried to the new one.
    if (held) indexOfStageVersion_ = stageVersion_;
    emit stageAssigned();
}

void StageStore::replaceComponents(const std::vector<UsdComponent>& components, const std::string& entityPath) {
    patchPrims(entityPath, [&](UsdPrimDetail& prim) {
        if (prim.components == components) return false;
        prim.components = components;
        return true;
    });
}

void StageStore::replacePrimAttributes(const std::string& path, const std::vector<UsdAttribute>& attributes) {
    patchPrims(path, [&](UsdPrimDetail& prim) {
        if (prim.attributes == attributes) return false;
        prim.attributes = attributes;
        return true;
    });
}

void StageStore::setLayerPaneLayers(std::vector<UsdLayerInfo> layers) {
    // The list may run ahead of the stage until the next announced assignment, which puts the
    // stage's own layers back if they differ.
    if (layers == layerPaneLayers_) return;
    layerPaneLayers_ = std::move(layers);
    emit layerPaneLayersChanged();
}

}  // namespace tovel::editor
