#pragma once

// Names for the prims the editor creates, moves and renames, chosen so the
// server keeps them: the server saves a name through the same byte rule
// (libs/base/prim_name.hpp), refuses an add or a duplicate onto an existing
// path, and gives a moved or renamed prim the next free numbered name when a
// sibling holds the name in any ASCII letter case. So a candidate counts as
// taken when the stage index finds it, when the local stage mirror holds it,
// when an optimistic insert still waiting for the server created it, or when
// a caller's reserved set holds it; the unique-name picker and the rename
// check also treat a sibling that differs only in ASCII case as taken.
//
// The reserved set belongs to one command: each picker skips its paths and
// adds the path it hands out, so several names picked for one batch never
// collide. The pending duplicate paths live here, from the moment a
// duplicate is built until the stage index shows the prim or the duplicate
// fails. GUI thread only.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/usd_editor/model/edits/child_name_index.hpp"
#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {

// The server's byte rule: ASCII letters, digits and "_" stay, every other
// byte becomes "_", a leading digit gains "_"; "" stays "".
std::string sanitizePrimName(std::string_view text);
// The stem of a duplicate's name: sanitised, without a trailing "_copy" (any
// case), then without one trailing "_" and digits; "Prim" when nothing is left.
std::string duplicatePrimBaseName(std::string_view name);

class PrimNaming {
public:
    struct Stores {
        const StageStore& stage;
        const SelectionController& selection;
    };

    explicit PrimNaming(Stores stores) : stores_(stores) {}

    // The sanitised base ("Prim" when empty), else base2, base3, ...
    std::string uniquePrimName(std::string_view base, const std::string& parentPath,
                               std::set<std::string>& reservedPaths) const;
    // stem_1, stem_2, ... under the parent.
    std::string nextDuplicatePrimName(std::string_view base, const std::string& parentPath,
                                      std::set<std::string>& reservedPaths) const;

    // Taken by the stage index, the mirror or an unanswered optimistic insert.
    bool primPathTaken(const std::string& path) const;
    // A prim under the parent whose name equals `name` in ASCII case-insensitive
    // comparison, other than the prim at `exceptPath`.
    bool siblingNameTakenIgnoringCase(const std::string& parentPath, std::string_view name,
                                      std::string_view exceptPath = {}) const;

    const std::set<std::string>& pendingDuplicatePrimPaths() const { return pendingDuplicatePrimPaths_; }
    void addPendingDuplicatePrimPath(const std::string& path) { pendingDuplicatePrimPaths_.insert(path); }
    // Keeps the pending paths the stage index does not show yet and reserves them.
    void prunePendingDuplicatePrimPaths(std::set<std::string>& reservedPaths);
    // Frees the created paths of the duplicates among the operations.
    void clearPendingDuplicatePrimPaths(const std::vector<PrimAtomicOperation>& operations);
    void resetPendingDuplicatePrimPaths() { pendingDuplicatePrimPaths_.clear(); }

private:
    // The names of the parent's children other than `exceptPath` that the
    // stage's list does not answer for (the unanswered inserts, and the
    // stage index while it is not the stage's own), lower-cased, of those
    // that begin with `lowerStem` in any ASCII case.
    std::set<std::string> lowerCaseSiblingNames(const std::string& parentPath, std::string_view exceptPath,
                                                std::string_view lowerStem) const;
    // The index of the stage list's children's names, brought to the stage
    // as it is now.
    ChildNameIndex& stageChildNames() const;

    Stores stores_;
    mutable ChildNameIndex childNames_;
    std::set<std::string> pendingDuplicatePrimPaths_;
};

}  // namespace tovel::editor
