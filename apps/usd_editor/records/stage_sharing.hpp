#pragma once

// A stage read again from the server is, after most edits, the stage shown
// with a few prims changed. Decoding it makes every record anew, so on its
// own every prim and tree node would differ from the shown one by identity:
// the document would be built whole, the hierarchy would make all its rows
// again and the window would free the whole old stage. Sharing the records
// that did not change with the stage shown (on the thread that decoded it)
// leaves only what changed new, which is what the document patch and the
// hierarchy rows look for.

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// Replaces every prim detail of `incoming` equal to the shown detail of the
// same path, and every tree node equal to the shown node of the same path
// with the same records below it, by the shown record. What `incoming`
// holds stays equal; `shownRoots` and `shownPrims` are only read (they may
// be copies another thread shares: their records are never changed).
void shareUnchangedRecords(StageInspection& incoming, const SharedList<UsdPrimNode>& shownRoots,
                           const PrimList& shownPrims);

}  // namespace tovel::editor
