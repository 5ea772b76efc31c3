#include "apps/usd_editor/model/edits/structural_overlay.hpp"

#include <map>
#include <variant>

#include "apps/usd_editor/model/edits/prim_paths.hpp"

namespace tovel::editor {

std::string overlayPath(const PrimAtomicOperation& operation) {
    switch (operation.kind) {
        case PrimOperationKind::delete_:
        case PrimOperationKind::reset:
        case PrimOperationKind::setInstanceable:
            return operation.sourcePath;
        default:
            return primChildPath(operation.parentPath, operation.primName);
    }
}

namespace {

// The override of `path` while it still holds `instanceable`, else the end.
std::map<std::string, OptimisticInstanceableOverride>::iterator matchingOverride(OptimisticOverlay& overlay,
                                                                                const std::string& path,
                                                                                bool instanceable) {
    const auto found = overlay.instanceableOverrides.find(path);
    if (found == overlay.instanceableOverrides.end() || found->second.instanceable != instanceable) {
        return overlay.instanceableOverrides.end();
    }
    return found;
}

}  // namespace

void StructuralOverlay::recordOptimisticStructuralOperation(const PrimAtomicOperation& operation) {
    stage_.optimisticOverlay().record(operation, overlayPath(operation));
}

void StructuralOverlay::acknowledgeOptimisticStructuralOperations(const std::vector<PrimAtomicOperation>& operations,
                                                                  std::uint64_t revision) {
    OptimisticOverlay& overlay = stage_.optimisticOverlay();
    for (const PrimAtomicOperation& operation : operations) {
        const std::string path = overlayPath(operation);
        switch (operation.kind) {
            case PrimOperationKind::delete_:
                if (auto found = overlay.deletedPaths.find(path);
                    found != overlay.deletedPaths.end() && found->second == kUnansweredRevision) {
                    found->second = revision;
                }
                break;
            case PrimOperationKind::reset:
                break;
            case PrimOperationKind::setInstanceable:
                if (auto found = matchingOverride(overlay, path, operation.instanceable);
                    found != overlay.instanceableOverrides.end() &&
                    found->second.acknowledgedRevision == kUnansweredRevision) {
                    found->second.acknowledgedRevision = revision;
                }
                break;
            default:
                if (auto found = overlay.insertedPaths.find(path);
                    found != overlay.insertedPaths.end() && found->second.acknowledgedRevision == kUnansweredRevision) {
                    found->second.acknowledgedRevision = revision;
                }
                break;
        }
    }
}

void StructuralOverlay::discardOptimisticStructuralOperations(const std::vector<PrimAtomicOperation>& operations) {
    OptimisticOverlay& overlay = stage_.optimisticOverlay();
    // Only the entry the edit itself recorded goes: a duplicate's or a
    // move's source and a delete's parent and name are fields of the edit,
    // and the entries at those paths belong to other edits still on their way.
    // Inserts compare by key, which reads a NaN translation as equal to itself.
    for (const PrimAtomicOperation& operation : operations) {
        const std::string path = overlayPath(operation);
        switch (operation.kind) {
            case PrimOperationKind::delete_:
                overlay.deletedPaths.erase(path);
                break;
            case PrimOperationKind::reset:
                break;
            case PrimOperationKind::setInstanceable:
                if (auto found = matchingOverride(overlay, path, operation.instanceable);
                    found != overlay.instanceableOverrides.end()) {
                    overlay.instanceableOverrides.erase(found);
                }
                break;
            default:
                if (auto found = overlay.insertedPaths.find(path);
                    found != overlay.insertedPaths.end() && found->second.operation.replacementKey() == operation.replacementKey()) {
                    overlay.insertedPaths.erase(found);
                }
                break;
        }
    }
}

void StructuralOverlay::applyCreatedPrimIdentities(
    const std::optional<std::vector<EditClientCreatedPrim>>& createdPrims) {
    if (!createdPrims || createdPrims->empty()) return;
    stage_.giveCreatedPrimsIdentities(*createdPrims);
}

void StructuralOverlay::applyAcceptedOperation(const AtomicOperation& operation) {
    if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
        if (componentEffect_) componentEffect_(*component);
        return;
    }
    const auto* prim = std::get_if<PrimAtomicOperation>(&operation);
    if (prim == nullptr) return;
    switch (prim->kind) {
        case PrimOperationKind::add:
        case PrimOperationKind::reference:
        case PrimOperationKind::payload:
        case PrimOperationKind::duplicate:
            mirror_.insertPrimInLocalStage(*prim);
            return;
        case PrimOperationKind::reparent:
        case PrimOperationKind::rename:
            mirror_.movePrimInLocalStage(prim->sourcePath, prim->parentPath, prim->primName);
            return;
        case PrimOperationKind::delete_:
            mirror_.removePrimFromLocalStage(prim->sourcePath);
            return;
        case PrimOperationKind::reset:
        case PrimOperationKind::setInstanceable:
            return;
    }
}

}  // namespace tovel::editor
