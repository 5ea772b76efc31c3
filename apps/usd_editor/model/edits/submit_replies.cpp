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

void SubmitReplies::acceptedFollowUp(const AtomicOperation& operation, const std::set<std::string>& keys) {
    PendingAssetsStore& pending = stores_.pending;
    if (const auto* prim = std::get_if<PrimAtomicOperation>(&operation)) {
        pending.endResolvingAssetPointers(keys);
        if (prim->kind == PrimOperationKind::reset) {
            services_.refresh(false);
        } else {
            services_.scheduleStageRefresh(prim->kind == PrimOperationKind::setInstanceable ? 0.25 : 2.0);
        }
    } else if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
        if (component->changesStageStructure()) {
            // The new pointer resolves once the refreshed stage shows it.
            if (!keys.empty()) pending.beginResolvingAssetPointers(keys, true);
            services_.scheduleStageRefresh(2.0);
        } else {
            pending.endResolvingAssetPointers(keys);
        }
    } else if (const auto* layer = std::get_if<LayerAtomicOperation>(&operation);
               layer != nullptr && layer->kind == LayerOperationKind::active) {
        pending.endResolvingAssetPointers(keys);
    } else if (std::holds_alternative<HistoryAtomicOperation>(operation)) {
        if (!keys.empty()) pending.beginResolvingAssetPointers(keys, true);
        services_.refresh(false);
    } else {
        if (!keys.empty()) pending.beginResolvingAssetPointers(keys, true);
        services_.refresh(true);
    }
}

void SubmitReplies::undoRejectedTraces(const AtomicOperation& operation) {
    if (std::holds_alternative<LayerAtomicOperation>(operation)) {
        restoreLayerPaneLayers();
    } else if (const auto* asset = std::get_if<AssetAtomicOperation>(&operation)) {
        if (hooks_.discardPendingCreatedAsset) hooks_.discardPendingCreatedAsset(asset->name);
    } else if (const auto* prim = std::get_if<PrimAtomicOperation>(&operation)) {
        if (hooks_.clearPendingDuplicatePrimPaths) hooks_.clearPendingDuplicatePrimPaths(*prim);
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
    const std::string retryKey = replacementKey(operation);

    if (response.accepted) {
        retries_.operationRetryAttempts().erase(retryKey);
        const std::uint64_t revision = response.revision != 0 ? response.revision : stores_.stage.revision() + 1;
        stores_.stage.setRevision(revision);
        if (prim != nullptr) {
            // The mirror changed when the edit was queued; only the overlay
            // and the created identities follow the reply.
            if (hooks_.acknowledgePrimEdit) hooks_.acknowledgePrimEdit(*prim, revision, response);
        } else {
            if (const auto* layer = std::get_if<LayerAtomicOperation>(&operation);
                layer != nullptr && layer->kind == LayerOperationKind::add) {
                std::set<std::string> identifiers;
                for (const UsdLayerInfo& info : stores_.stage.stage().layers) identifiers.insert(info.identifier);
                queue.setPendingAddedLayerActivationPreviousIdentifiers(std::move(identifiers));
            }
            if (hooks_.applyAcceptedOperation) hooks_.applyAcceptedOperation(operation);
        }
        if (auto path = selectedPathAfterAccept(operation); path && hooks_.select) hooks_.select(*path);
        acceptedFollowUp(operation, keys);
        const std::string* reported = prim != nullptr ? &prim->acceptedStatus : nullptr;
        if (const auto* asset = std::get_if<AssetAtomicOperation>(&operation)) reported = &asset->acceptedStatus;
        stores_.status.setStatus(reported != nullptr && !reported->empty() ? *reported : response.message);
        queue.submitNextOperation();
        return;
    }

    undoRejectedTraces(operation);
    const std::uint64_t previousRevision = stores_.stage.revision();
    if (response.revision != 0) stores_.stage.setRevision(response.revision);
    if (operationIsIdempotentPropertyWrite(operation) && responseMeansPropertyIsAlreadyApplied(response.message)) {
        retries_.operationRetryAttempts().erase(retryKey);
        stores_.pending.endResolvingAssetPointers(keys);
        if (hooks_.applyAcceptedOperation) hooks_.applyAcceptedOperation(operation);
        stores_.status.setStatus("Already up to date");
        queue.submitNextOperation();
        return;
    }
    if (shouldRetryPropertyResponse(response, operation, previousRevision) &&
        retries_.schedulePropertyOperationRetry(operation, response.message)) {
        return;
    }
    // A prim edit rejected at a moved revision may pass at the new one.
    if (prim != nullptr && response.revision != 0 && response.revision != previousRevision &&
        retries_.schedulePropertyOperationRetry(operation, response.message)) {
        return;
    }
    retries_.operationRetryAttempts().erase(retryKey);
    stores_.pending.endResolvingAssetPointers(keys);
    if (hooks_.clearViewportPropertyPreview) hooks_.clearViewportPropertyPreview(operation);
    if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation);
        component != nullptr && component->kind == ComponentOperationKind::enable) {
        services_.refresh(std::nullopt);
    } else if (prim != nullptr) {
        if (hooks_.discardPrimEdit) hooks_.discardPrimEdit(*prim);
        services_.refresh(false);
    }
    if (hooks_.dropDeferredSimulationPlay) hooks_.dropDeferredSimulationPlay();
    stores_.status.setStatus("Live edit rejected: " + response.message);
    if (hooks_.cancelDeferredWorkspaceSwitchForSaveFailure) {
        hooks_.cancelDeferredWorkspaceSwitchForSaveFailure(response.message);
    }
    queue.submitNextOperation();
}

void SubmitReplies::handleSubmitFailure(const std::exception& error) {
    EditQueueController& queue = services_.queue;
    const std::optional<AtomicOperation> failed = queue.takeInFlightOperation();
    const std::string description = error.what();
    if (failed) {
        if (std::holds_alternative<LayerAtomicOperation>(*failed)) restoreLayerPaneLayers();
        if (operationIsIdempotentPropertyWrite(*failed) &&
            retries_.schedulePropertyOperationRetry(*failed, description)) {
            return;
        }
        if (const auto* asset = std::get_if<AssetAtomicOperation>(&*failed)) {
            if (hooks_.discardPendingCreatedAsset) hooks_.discardPendingCreatedAsset(asset->name);
        } else if (const auto* prim = std::get_if<PrimAtomicOperation>(&*failed)) {
            // The server may have applied it before the helper failed: show
            // what the server has rather than what the editor assumed.
            if (hooks_.clearPendingDuplicatePrimPaths) hooks_.clearPendingDuplicatePrimPaths(*prim);
            if (hooks_.discardPrimEdit) hooks_.discardPrimEdit(*prim);
            services_.refresh(false);
        }
        retries_.operationRetryAttempts().erase(replacementKey(*failed));
        if (auto key = resolvingAssetPointerKey(*failed)) stores_.pending.endResolvingAssetPointers({*key});
        if (hooks_.clearViewportPropertyPreview) hooks_.clearViewportPropertyPreview(*failed);
    }
    if (hooks_.dropDeferredSimulationPlay) hooks_.dropDeferredSimulationPlay();
    stores_.status.setStatus("Live edit failed: " + description);
    if (hooks_.cancelDeferredWorkspaceSwitchForSaveFailure) {
        hooks_.cancelDeferredWorkspaceSwitchForSaveFailure(description);
    }
    queue.submitNextOperation();
}

}  // namespace tovel::editor
