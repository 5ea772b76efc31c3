#pragma once

// The structural edits the window makes, through the local stage mirror, as
// random tests pick them: an add, a copy, a move, a rename or a removal at
// a prim, each named in the line it returns.

#include <string>

#include "apps/usd_editor/model/edits/local_stage_mirror.hpp"

namespace tovel::editor::testing {

enum class MirrorEdit { add, duplicate, move, rename, remove };

// `edit` at `path` (a move goes under `other`); `made` numbers the names
// the edit gives.
inline std::string makeMirrorEdit(StageInspection& stage, MirrorEdit edit, const std::string& path,
                                  const std::string& other, int& made) {
    const std::string parent = path.substr(0, path.rfind('/'));
    switch (edit) {
        case MirrorEdit::add: {
            PrimAtomicOperation add;
            add.kind = PrimOperationKind::add;
            add.parentPath = path;
            add.primName = "Added" + std::to_string(made++);
            add.primitiveKind = "cube";
            insertPrimInLocalStage(stage, add, "");
            return "add " + add.primName + " under " + path;
        }
        case MirrorEdit::duplicate: {
            PrimAtomicOperation duplicate;
            duplicate.kind = PrimOperationKind::duplicate;
            duplicate.parentPath = parent.empty() ? "/" : parent;
            duplicate.sourcePath = path;
            duplicate.primName = "Copy" + std::to_string(made++);
            insertPrimInLocalStage(stage, duplicate, "");
            return "duplicate " + path;
        }
        case MirrorEdit::move:
            movePrimInLocalStage(stage, path, other, "Moved" + std::to_string(made++));
            return "move " + path + " under " + other;
        case MirrorEdit::rename:
            if (!parent.empty()) movePrimInLocalStage(stage, path, parent, "Renamed" + std::to_string(made++));
            return "rename " + path;
        case MirrorEdit::remove:
            removePrimFromLocalStage(stage, path);
            return "remove " + path;
    }
    return {};
}

}  // namespace tovel::editor::testing
