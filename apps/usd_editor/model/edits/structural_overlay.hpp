#pragma once

// The optimistic structural overlay's operations: an edit queued or sent in
// a batch is recorded unanswered, acknowledged with the revision of the reply
// that accepted it, or discarded when it finally fails; every stage refresh
// replays what the incoming revision does not cover yet (the replay lives
// with the refresh). Accepted edits and the queue's immediate local effect
// change the local stage mirror through applyAcceptedOperation.
//
// Paths: an insert (add, reference, payload, duplicate, reparent, rename) is
// keyed by its created path; a delete and an instanceable flag by the source
// path. GUI thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/helper_lines.hpp"

namespace tovel::editor {

class StructuralOverlay {
public:
    // The local effect of an accepted component edit; empty until the
    // component commands provide it.
    using ComponentEffect = std::function<void(const ComponentAtomicOperation&)>;

    StructuralOverlay(StageStore& stage, LocalStageMirror& mirror) : stage_(stage), mirror_(mirror) {}
    void setComponentEffect(ComponentEffect effect) { componentEffect_ = std::move(effect); }

    void recordOptimisticStructuralOperation(const PrimAtomicOperation& operation);
    // An entry keeps the first revision it was acknowledged with; an entry a
    // newer edit replaced is left alone.
    void acknowledgeOptimisticStructuralOperations(const std::vector<PrimAtomicOperation>& operations,
                                                   std::uint64_t revision);
    void discardOptimisticStructuralOperations(const std::vector<PrimAtomicOperation>& operations);
    // Gives created prims their runtime identities; republishes the stage
    // only when a detail changed.
    void applyCreatedPrimIdentities(const std::optional<std::vector<EditClientCreatedPrim>>& createdPrims);
    void applyAcceptedOperation(const AtomicOperation& operation);

private:
    StageStore& stage_;
    LocalStageMirror& mirror_;
    ComponentEffect componentEffect_;
};

// The path an overlay entry of the operation is kept under.
std::string overlayPath(const PrimAtomicOperation& operation);

}  // namespace tovel::editor
