#include "apps/usd_editor/model/edits/submit_replies.hpp"

#include "apps/usd_editor/records/decimal_text.hpp"

namespace tovel::editor {

std::optional<std::string> resolvingAssetPointerKey(const AtomicOperation& operation) {
    const auto* component = std::get_if<ComponentAtomicOperation>(&operation);
    if (component == nullptr || component->kind != ComponentOperationKind::set) return std::nullopt;
    if ((component->componentType == "MeshAsset" && component->propertyName == "asset") ||
        (component->componentType == "MaterialBinding" && component->propertyName == "material")) {
        return component->entityPath + "|" + component->componentType + "|" + component->propertyName;
    }
    return std::nullopt;
}

void SubmitReplies::restoreLayerPaneLayers() {
    if (stores_.stage.layerPaneLayers() != stores_.stage.stage().layers) {
        stores_.stage.setLayerPaneLayers(stores_.stage.stage().layers);
    }
}

void SubmitReplies::handleSubmitResponse(const EditClientResponse& response, const AtomicOperation& operation) {
    EditQueueController& queue = services_.queue;
    queue.takeInFlightOperation();
    const auto* prim = std::get_if<PrimAtomicOperation>(&operation);
    if (prim != nullptr && queue.primSubmitStartedAt()) {
        const std::uint64_t elapsed = services_.clock.nowNanoseconds() - *queue.primSubmitStartedAt();
        queue.clearPrimSubmitStartedAt();
        services_.log.projectTiming(std::string("prim response accepted=") + (response.accepted ? "true" : "false") +
                                    " elapsedMs=" + millisecondsText(elapsed) +
                                    (response.accepted ? std::string() : " message=" + response.message));
    }
    std::set<std::string> keys;
    if (auto key = resolvingAssetPointerKey(operation)) keys.insert(std::move(*key));

    if (response.accepted) {
        const std::uint64_t revision = response.revision != 0 ? response.revision : stores_.stage.revision() + 1;
        stores_.stage.setRevision(revision);
        if (prim != nullptr) {
            if (hooks_.acknowledgePrimEdit) hooks_.acknowledgePrimEdit(*prim, revision, response);
        } else if (const auto* layer = std::get_if<LayerAtomicOperation>(&operation);
                   layer != nullptr && layer->kind == LayerOperationKind::add) {
            std::set<std::string> identifiers;
            for (const UsdLayerInfo& info : stores_.stage.stage().layers) identifiers.insert(info.identifier);
            queue.setPendingAddedLayerActivationPreviousIdentifiers(std::move(identifiers));
        }
        if (auto path = selectedPathAfterAccept(operation); path && hooks_.select) hooks_.select(*path);

        if (prim != nullptr) {
            stores_.pending.endResolvingAssetPointers(keys);
            if (prim->kind == PrimOperationKind::reset) {
                services_.refresh(false);
            } else {
                services_.scheduleStageRefresh(prim->kind == PrimOperationKind::setInstanceable ? 0.25 : 2.0);
            }
        } else if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
            if (component->changesStageStructure()) {
                // The new pointer resolves once the refreshed stage shows it.
                if (!keys.empty()) stores_.pending.beginResolvingAssetPointers(keys, true);
                services_.scheduleStageRefresh(2.0);
            } else {
                stores_.pending.endResolvingAssetPointers(keys);
            }
        } else if (const auto* layer = std::get_if<LayerAtomicOperation>(&operation);
                   layer != nullptr && layer->kind == LayerOperationKind::active) {
            stores_.pending.endResolvingAssetPointers(keys);
        } else if (std::holds_alternative<HistoryAtomicOperation>(operation)) {
            services_.refresh(false);
        } else {
            services_.refresh(true);
        }
        stores_.status.setStatus(response.message);
    } else {
        if (std::holds_alternative<LayerAtomicOperation>(operation)) restoreLayerPaneLayers();
        if (response.revision != 0) stores_.stage.setRevision(response.revision);
        stores_.pending.endResolvingAssetPointers(keys);
        if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation);
            component != nullptr && component->kind == ComponentOperationKind::enable) {
            services_.refresh(std::nullopt);
        } else if (prim != nullptr) {
            if (hooks_.discardPrimEdit) hooks_.discardPrimEdit(*prim);
            services_.refresh(false);
        }
        stores_.status.setStatus("Live edit rejected: " + response.message);
    }
    queue.submitNextOperation();
}

void SubmitReplies::handleSubmitFailure(const std::exception& error) {
    EditQueueController& queue = services_.queue;
    const std::optional<AtomicOperation> failed = queue.takeInFlightOperation();
    if (failed) {
        if (std::holds_alternative<LayerAtomicOperation>(*failed)) restoreLayerPaneLayers();
        if (const auto* prim = std::get_if<PrimAtomicOperation>(&*failed)) {
            if (hooks_.discardPrimEdit) hooks_.discardPrimEdit(*prim);
            services_.refresh(false);
        }
        if (auto key = resolvingAssetPointerKey(*failed)) stores_.pending.endResolvingAssetPointers({*key});
    }
    stores_.status.setStatus(std::string("Live edit failed: ") + error.what());
    queue.submitNextOperation();
}

}  // namespace tovel::editor
