/*
 * Replays the uncovered optimistic edits as calls on the mirror's callbacks, in three passes over
 * one overlay. The order matters: a path that was both inserted and listed as deleted is created
 * by the first pass and taken away by the second.
 */
#include "apps/usd_editor/model/refresh/overlay_replay.hpp"

namespace tovel::editor {

void applyOptimisticStructuralOverlay(OptimisticOverlay& overlay, std::optional<std::uint64_t> incomingRevision,
                                      const OverlayReplayMirror& mirror) {
    for (const OptimisticStructuralInsert& insert : overlay.keepUncovered(incomingRevision)) {
        const PrimAtomicOperation& operation = insert.operation;
        switch (operation.kind) {
            case PrimOperationKind::add:
            case PrimOperationKind::reference:
            case PrimOperationKind::payload:
            case PrimOperationKind::duplicate:
                if (mirror.insertPrim) mirror.insertPrim(operation);
                break;
            // Both kinds send the whole destination, parent and name, whichever half the edit
            // changed.
            case PrimOperationKind::reparent:
            case PrimOperationKind::rename:
                if (mirror.movePrim) mirror.movePrim(operation.sourcePath, operation.parentPath, operation.primName);
                break;
            case PrimOperationKind::delete_:
                if (mirror.removePrim) mirror.removePrim(operation.sourcePath);
                break;
            // Neither kind calls the mirror here; instanceable flags come from
            // instanceableOverrides in the last loop, once the inserts and moves are done.
            case PrimOperationKind::reset:
            case PrimOperationKind::setInstanceable:
                break;
        }
    }
    for (const auto& [path, revision] : overlay.deletedPaths) {
        // The world prim and the stage root are never removed locally.
        if (path.empty() || path == "/World") continue;
        if (mirror.removePrim) mirror.removePrim(path);
    }
    for (const auto& [path, flag] : overlay.instanceableOverrides) {
        if (mirror.applyInstanceableOverride) mirror.applyInstanceableOverride(path, flag.instanceable);
    }
}

}  // namespace tovel::editor
