#pragma once

// What Select All picks from a stage: every scene entity, in stage order.

#include <string>
#include <vector>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// For each prim in order: its entity path when it has one, else its own path
// when it is badged "entity", else nothing. Paths under the reserved scopes
// (asset holders, prototypes, component stores) are left out, and a path is
// kept once, where it first appears.
std::vector<std::string> selectAllScenePrimPaths(const PrimList& prims);

}  // namespace tovel::editor
