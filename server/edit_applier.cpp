#include "server/edit_applier.hpp"

namespace tovel::server {

AppliedEdit RefusingEditApplier::apply(const SceneScope&, const protocol::v1::UsdOperationDiff&,
                                       std::optional<CookedSceneSnapshot>&) {
    // Worded so that no client takes it for a passing condition worth a retry.
    return AppliedEdit{false, "this project server cannot apply edits: it has no stage store", {}, {}, {}};
}

AppliedEdit RefusingEditApplier::undo(const SceneScope&, const protocol::v1::UndoRequest& request,
                                      std::optional<CookedSceneSnapshot>&) {
    // No edit was ever applied here, so every history is empty.
    const bool redo = request.kind() == protocol::v1::UndoRequest::REDO;
    return AppliedEdit{false, redo ? "nothing to redo" : "nothing to undo", {}, {}, {}};
}

}  // namespace tovel::server
