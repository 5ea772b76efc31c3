#pragma once

// Building the wire diff from the client's edit records. The calls in
// authoring_calls.hpp use this; it is public for callers that assemble a diff
// of prim edits themselves.

#include "client/transport/edit_operations.hpp"
#include "protocol/tovel_runtime.pb.h"

namespace tovel::transport {

// Appends one PrimOperation mapped from the record (kinds shifted by one onto
// the wire's numbering, out-of-range kinds as ADD; initial transforms only when
// present).
void append_prim_operation(protocol::v1::UsdOperationDiff& diff, const PrimEditOperation& operation);

}  // namespace tovel::transport
