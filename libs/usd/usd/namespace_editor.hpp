#pragma once

// UsdNamespaceEditor: moves, renames and deletes prims and properties
// across every layer of a stage's local layer stack, and fixes the
// relationship targets, connections and internal arcs that point at what
// moved. Edits are queued and applied together; an edit that would need
// relocates (the prim comes from an arc on an ancestor) is refused with the
// reason.

#include <string>
#include <vector>

#include "libs/usd/usd/stage.hpp"

namespace tovel::usd {

class UsdNamespaceEditor {
public:
    explicit UsdNamespaceEditor(const UsdStageRefPtr& stage) : stage_(stage) {}

    bool DeletePrimAtPath(const SdfPath& path) { return queue({path, SdfPath()}); }
    bool MovePrimAtPath(const SdfPath& path, const SdfPath& newPath) { return queue({path, newPath}); }
    bool DeletePrim(const UsdPrim& prim) { return DeletePrimAtPath(prim.GetPath()); }
    bool RenamePrim(const UsdPrim& prim, const TfToken& newName) {
        return MovePrimAtPath(prim.GetPath(), prim.GetPath().ReplaceName(newName));
    }
    bool ReparentPrim(const UsdPrim& prim, const UsdPrim& newParent) {
        return ReparentPrim(prim, newParent, prim.GetPath().GetNameToken());
    }
    // Moves the prim under `newParent` and names it `newName` there, in one edit.
    bool ReparentPrim(const UsdPrim& prim, const UsdPrim& newParent, const TfToken& newName) {
        return MovePrimAtPath(prim.GetPath(), newParent.GetPath().AppendChild(newName));
    }
    bool DeletePropertyAtPath(const SdfPath& path) { return queue({path, SdfPath()}); }
    bool MovePropertyAtPath(const SdfPath& path, const SdfPath& newPath) { return queue({path, newPath}); }
    bool RenameProperty(const UsdProperty& prop, const TfToken& newName) {
        return MovePropertyAtPath(prop.GetPath(), prop.GetPath().ReplaceName(newName));
    }

    // Whether every queued edit can be applied; `whyNot` gets the first reason.
    bool CanApplyEdits(std::string* whyNot = nullptr) const;
    // Applies the queued edits in order and clears the queue; false (and
    // nothing changed by the refused edit) when one cannot be applied.
    bool ApplyEdits();

    // The prims outside `path` whose specs in the local layer stack hold a
    // path at or below it (a relationship target, a connection, an internal
    // reference or payload): what moving or deleting `path` changes besides
    // its own subtree. Layer by layer, in path order of the specs holding
    // them within each; it costs what it finds, not the layers' size.
    [[nodiscard]] std::vector<SdfPath> PrimsPointingInto(const SdfPath& path) const;

private:
    struct Edit {
        SdfPath from;
        SdfPath to;  // empty: delete
    };
    bool queue(Edit edit);
    bool check(const Edit& edit, std::string* whyNot) const;
    void apply(const Edit& edit);

    UsdStageRefPtr stage_;
    std::vector<Edit> edits_;
};

}  // namespace tovel::usd
