#pragma once

// The checks an edit batch passes before it reaches the stage: its shape
// (one kind of operation, or trace lines alone) and its base revision.

#include "protocol/tovel_runtime.pb.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tovel::server {

enum class EditBatchShape { empty, trace_only, one_kind, mixed };

[[nodiscard]] EditBatchShape edit_batch_shape(const protocol::v1::UsdOperationDiff& batch);

// The refusal text of a shape that cannot be applied; null for trace_only and one_kind.
[[nodiscard]] const char* edit_batch_shape_problem(EditBatchShape shape);

// A base revision of 0 names no revision and is never stale.
[[nodiscard]] std::optional<std::string> stale_base_message(std::uint64_t base_revision,
                                                            std::uint64_t current_revision);

}  // namespace tovel::server
