/*
 * Sorts an edit batch by the kinds of operation it carries, words the refusal for a shape that
 * cannot be applied, and compares the batch's base revision with the current one.
 */
#include "server/edit_batch.hpp"

namespace tovel::server {

EditBatchShape edit_batch_shape(const protocol::v1::UsdOperationDiff& batch) {
    // Counts the kinds present, not the operations: five prim operations give 1, while one prim
    // and one layer operation give 2, which is mixed.
    const int kinds = (batch.component_operations_size() > 0) + (batch.asset_operations_size() > 0) +
                      (batch.prim_operations_size() > 0) + (batch.usd_property_operations_size() > 0) +
                      (batch.layer_operations_size() > 0);
    const bool traced = batch.operation_trace_size() > 0;
    if (kinds == 0) return traced ? EditBatchShape::trace_only : EditBatchShape::empty;
    // Trace lines travel in a batch of their own; with operations they make
    // the batch mixed as much as a second kind does.
    return kinds == 1 && !traced ? EditBatchShape::one_kind : EditBatchShape::mixed;
}

const char* edit_batch_shape_problem(EditBatchShape shape) {
    switch (shape) {
    case EditBatchShape::empty:
        return "the edit batch holds no operations";
    case EditBatchShape::mixed:
        return "an edit batch carries one kind of operation";
    case EditBatchShape::trace_only:
    case EditBatchShape::one_kind:
        break;
    }
    return nullptr;
}

std::optional<std::string> stale_base_message(std::uint64_t base_revision, std::uint64_t current_revision) {
    // Any other difference is stale, even a base ahead of the current revision: against 5, both 3
    // and 7 are refused.
    if (base_revision == 0 || base_revision == current_revision) return std::nullopt;
    return "stale base revision " + std::to_string(base_revision) + "; current revision is " +
           std::to_string(current_revision);
}

}  // namespace tovel::server
