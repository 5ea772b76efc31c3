#pragma once

// The prim edits the hierarchy builds itself: adding a prim from the
// creation menus and removing a prim's override.

#include <string>

#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {

// An `add` of `primitiveKind` named `primName` under `parentPath`.
PrimAtomicOperation hierarchyAddPrimOperation(const std::string& primitiveKind, const std::string& primName,
                                              const std::string& parentPath);
// A `reset` of the prim at `path` (its parent and name fields carry "/" and
// "_": the prim is the one named by the source path).
PrimAtomicOperation hierarchyResetOverrideOperation(const std::string& path);

}  // namespace tovel::editor
