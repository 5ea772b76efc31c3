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

void StageStore::replacePrimComponents(const std::string& entityPath, const std::vector<UsdComponent>& components) {
    bool changed = false;
    const auto assign = [&](UsdPrimDetail& prim) {
        if (prim.components == components) return;
        prim.components = components;
        changed = true;
    };
    std::vector<std::string> paths;
    for (UsdPrimDetail& prim : stage_.prims) {
        if (prim.path != entityPath && prim.entityPath != entityPath) continue;
        assign(prim);
        paths.push_back(prim.path);
    }
    paths.push_back(entityPath);
    for (const std::string& path : paths) {
        if (auto found = primsByPath_.find(path); found != primsByPath_.end()) assign(found->second);
    }
    if (auto found = primsByEntityPath_.find(entityPath); found != primsByEntityPath_.end()) assign(found->second);
    if (changed) emit stageAssigned();
}

void StageStore::setLayerPaneLayers(std::vector<UsdLayerInfo> layers) {
    if (layers == layerPaneLayers_) return;
    layerPaneLayers_ = std::move(layers);
    emit layerPaneLayersChanged();
}

}  // namespace tovel::editor
