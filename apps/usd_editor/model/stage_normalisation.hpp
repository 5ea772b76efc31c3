#pragma once

// What the editor never shows of a stage: the asset holder prims, the
// reserved prototype prims, the prims that store engine components, and
// override-only prims with no payload, no entity and no components.

#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// The asset holders, the prototypes and the component stores, with
// everything below them.
bool isHiddenAuthoringPath(std::string_view path);

// A copy of `stage` whose flat prim list and prim tree leave out hidden and
// override-only prims; every other list comes back unchanged. The two
// filters agree on hidden paths but not on override-only prims: a detail
// that carries components stays in the flat list, and a tree node takes its
// whole subtree with it when it goes.
StageInspection normalizedAuthoringStage(const StageInspection& stage);

// The tree filter on its own (walks with an explicit stack).
SharedList<UsdPrimNode> prune(const SharedList<UsdPrimNode>& nodes);

// The display text of an asset folder: its last path component, or "Assets"
// for a folder that is empty once trimmed.
std::string clientDocumentFolderDisplayName(std::string_view folder);

}  // namespace tovel::editor
