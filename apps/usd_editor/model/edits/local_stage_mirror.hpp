#pragma once

// The local stage mirror: the stage as last reported, changed in place the
// way the server is about to change it, so a structural edit (the editor's
// own, or another client's) shows before the next stage report replaces the
// whole thing. The flat detail list and the node tree change together.
//
// The free functions work on a stage value and answer whether they changed
// it; inputs that do not fit (empty names, "/World", a target that exists, a
// move into its own subtree, a missing parent node) leave the stage as it
// was or change exactly what the rule says, never half. Every tree walk uses
// an explicit stack, so a deep stage cannot exhaust the call stack.
//
// LocalStageMirror applies them to the model's stage in place (a structural
// edit on a large stage copies nothing) and announces a change once, after
// it is whole, so views never see a half-made change. GUI thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/stage_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// Receives the project timing lines ("local insert kind=...").
using MirrorLog = std::function<void(const std::string&)>;
// Whether the stage's flat list holds a prim at a path, answered by an index
// of exactly the list's paths; empty when there is none, and the list is
// walked instead.
using HeldPath = std::function<bool(const std::string&)>;

// Adds the prim an add, reference, payload or duplicate creates (a
// duplicate copies the source subtree when the tree holds the source).
bool insertPrimInLocalStage(StageInspection& stage, const PrimAtomicOperation& operation,
                            const std::string& authoringLayerIdentifier, const MirrorLog& log = {},
                            const HeldPath& held = {});
// Moves and/or renames a prim with its subtree; the node goes last among
// its new siblings.
bool movePrimInLocalStage(StageInspection& stage, const std::string& sourcePath, const std::string& parentPath,
                          const std::string& primName, const MirrorLog& log = {}, const HeldPath& held = {});
// Removes a prim with its subtree; nothing when no detail lies in it.
bool removePrimFromLocalStage(StageInspection& stage, const std::string& path, const MirrorLog& log = {});
// Instancing on drops the contents (they are proxies now) and badges
// "instance"; off badges "loading" until the contents are back.
bool applyInstanceableOverride(StageInspection& stage, const std::string& path, bool instanceable);

// The node with that path: a node whose path and "/" begin the wanted path
// is searched first, then its later siblings.
const UsdPrimNode* findPrimNode(const std::string& path, const SharedList<UsdPrimNode>& nodes);
// The node with that path, found through the nodes above it, as the tree's
// own to change (those nodes are copied first where another tree shares
// them); null when there is none.
UsdPrimNode* editPrimNode(const std::string& path, SharedList<UsdPrimNode>& nodes);
// Before the first sibling from a layer listed earlier than the authoring
// layer; at the end when the layer is unknown.
std::size_t layerAwareInsertionIndex(const SharedList<UsdPrimNode>& siblings,
                                     const std::string& authoringLayerIdentifier,
                                     const std::vector<UsdLayerInfo>& layers);

class LocalStageMirror {
public:
    LocalStageMirror(StageStore& stage, MirrorLog log) : stage_(stage), log_(std::move(log)) {}

    void insertPrimInLocalStage(const PrimAtomicOperation& operation);
    void movePrimInLocalStage(const std::string& sourcePath, const std::string& parentPath,
                              const std::string& primName);
    void removePrimFromLocalStage(const std::string& path);
    void applyInstanceableOverride(const std::string& path, bool instanceable);
    std::size_t layerAwareInsertionIndex(const SharedList<UsdPrimNode>& siblings,
                                         const std::string& authoringLayerIdentifier) const {
        return editor::layerAwareInsertionIndex(siblings, authoringLayerIdentifier, stage_.stage().layers);
    }

private:
    // The stage store's index while it holds exactly the stage's paths (the
    // document published after every edit is of the stage as it is), so a
    // new path is not looked for among every prim.
    HeldPath heldPath() const;

    StageStore& stage_;
    MirrorLog log_;
};

}  // namespace tovel::editor
