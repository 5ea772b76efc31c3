#include "apps/usd_editor/model/stores/stage_store.hpp"

namespace tovel::editor {

StageStore::StageStore(Scheduler& scheduler, std::uint64_t revision, QObject* parent)
    : QObject(parent), scheduler_(scheduler), revision_(revision) {}

StageStore::~StageStore() {
    if (composedPreviewCalmTask_) scheduler_.cancel(*composedPreviewCalmTask_);
}

void StageStore::setStage(StageInspection stage) {
    stage_ = std::move(stage);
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
    emit revisionChanged();
    if (old == revision) return;
    emit revisionMoved();
    if (composedPreviewCalmTask_) scheduler_.cancel(*composedPreviewCalmTask_);
    composedPreviewCalmTask_ = scheduler_.postAfter(kComposedPreviewCalmDelay, [this] {
        composedPreviewCalmTask_.reset();
        ++composedPreviewRefreshEpoch_;
        emit composedPreviewRefreshEpochChanged();
    });
}

void StageStore::setIndex(TextMap<UsdPrimDetail> primsByPath, TextMap<UsdPrimDetail> primsByEntityPath) {
    primsByPath_ = std::move(primsByPath);
    primsByEntityPath_ = std::move(primsByEntityPath);
}

void StageStore::setLayerPaneLayers(std::vector<UsdLayerInfo> layers) {
    if (layers == layerPaneLayers_) return;
    layerPaneLayers_ = std::move(layers);
    emit layerPaneLayersChanged();
}

void StageStore::setShowLayerPane(bool show) {
    if (show == showLayerPane_) return;
    showLayerPane_ = show;
    emit showLayerPaneChanged();
}

}  // namespace tovel::editor
