/*
 * Turns hierarchy requests into PrimAtomicOperation values and hands them to the hooks. A
 * request's paths first pass the instance gates and a lookup through the selection controller;
 * prims that are unknown or not editable drop out, and when nothing is left a refusal goes to the
 * status line. New names are settled before an operation is sent, so the created paths are known
 * at once and can be passed along as the next selection. Duplicates leave two traces between
 * calls: the pending paths held by PrimNaming, and the map from viewport session to created path.
 * The operations refer to prims by path strings, so nothing sent depends on the looked-up
 * pointers.
 */
#include "apps/usd_editor/model/edits/prim_commands.hpp"

#include <algorithm>
#include <unordered_set>

#include "apps/usd_editor/model/edits/prim_paths.hpp"
#include "apps/usd_editor/records/text_trim.hpp"

namespace tovel::editor {
namespace {

// The match is exact, letter case included. The two callers use it differently: addPrimParentPath
// steps from such a prim to its entity, while reparentPrims refuses it as a drop target.
bool hasSupportBadge(const UsdPrimDetail& prim) {
    return std::any_of(prim.badges.begin(), prim.badges.end(), [](const std::string& badge) {
        return badge == "internal" || badge == "component" || badge == "asset";
    });
}

// "<verb> <path>" for one operation, "<verb> <n> prims" for several.
std::string batchLabel(const char* verb, const std::vector<PrimAtomicOperation>& operations) {
    // For a duplicate or a move the path shown is the source, not the created one. Callers return
    // early on an empty list, so a count of 0 does not reach the second form.
    if (operations.size() == 1) return std::string(verb) + " " + operations.front().sourcePath;
    return std::string(verb) + " " + std::to_string(operations.size()) + " prims";
}

// Follows the order of the operations and joins parentPath with primName, so for a duplicate or
// move it gives where the prim will be, not where it came from.
std::vector<std::string> createdPaths(const std::vector<PrimAtomicOperation>& operations) {
    std::vector<std::string> paths;
    paths.reserve(operations.size());
    for (const PrimAtomicOperation& operation : operations) {
        paths.push_back(primChildPath(operation.parentPath, operation.primName));
    }
    return paths;
}

PrimAtomicOperation primOperation(PrimOperationKind kind, std::string parentPath, std::string primName,
                                  std::string primitiveKind, std::string sourcePath) {
    PrimAtomicOperation operation;
    operation.kind = kind;
    operation.parentPath = std::move(parentPath);
    operation.primName = std::move(primName);
    operation.primitiveKind = std::move(primitiveKind);
    operation.sourcePath = std::move(sourcePath);
    return operation;
}

}  // namespace

// Only an empty parent is replaced; a parent of "/" comes back unchanged, whereas
// addPrimParentPath maps that one to the world prim too.
std::string primParentOrWorld(const UsdPrimDetail& prim) {
    return prim.parent.empty() ? std::string(kWorldPrimPath) : prim.parent;
}

// A new prim goes beside the selection, not inside it: with "/World/A/B" selected and "/World/A"
// as its parent, the answer is "/World/A". No selection, the world prim itself, and a prim
// directly under "/" all give the world prim.
std::string PrimCommands::addPrimParentPath() const {
    const std::optional<UsdPrimDetail> selected = stores_.session.selection().snapshot.prim;
    if (!selected) return std::string(kWorldPrimPath);
    const UsdPrimDetail* prim = &*selected;
    // A support prim stands for its entity, so the new prim goes beside the entity. If the entity
    // cannot be looked up, the selected prim is used as it is.
    if (hasSupportBadge(*prim) && !prim->entityPath.empty()) {
        if (const UsdPrimDetail* entity = collaborators_.selection.prim(prim->entityPath)) prim = entity;
    }
    if (prim->path.empty() || prim->path == kWorldPrimPath) return std::string(kWorldPrimPath);
    if (prim->parent.empty() || prim->parent == "/") return std::string(kWorldPrimPath);
    return prim->parent;
}

// Prims that are missing or locked are skipped without a message, so a mixed selection still
// deletes the rest; only an empty result makes the callers refuse. Order is kept, and neither
// repeated nor nested paths are filtered here: the lists must arrive already reduced.
std::vector<PrimAtomicOperation> PrimCommands::deleteOperations(const std::vector<std::string>& paths) const {
    std::vector<PrimAtomicOperation> operations;
    for (const std::string& path : paths) {
        const UsdPrimDetail* prim = collaborators_.selection.prim(path);
        if (prim == nullptr || !collaborators_.gates.canEditHierarchyPrim(*prim)) continue;
        operations.push_back(
            primOperation(PrimOperationKind::delete_, primParentOrWorld(*prim), prim->name, "delete", prim->path));
    }
    return operations;
}

void PrimCommands::refuseRowCommand(const std::string& path, const char* prefix) {
    if (collaborators_.gates.isInstanceProxyPath(path)) {
        stores_.status.setStatus(collaborators_.gates.instanceProxyRefusalStatus(path));
    } else {
        stores_.status.setStatus(prefix + path);
    }
}

void PrimCommands::submitBatch(const std::vector<PrimAtomicOperation>& operations, const std::string& label,
                               const std::vector<std::string>& selectAfter) {
    if (hooks_.submitPrimBatch) hooks_.submitPrimBatch(operations, label, selectAfter);
}

// The operation has to be in the queue before the queue is asked to send its next one.
void PrimCommands::queueAndSubmit(const PrimAtomicOperation& operation) {
    if (hooks_.queue) hooks_.queue(AtomicOperation{operation});
    if (hooks_.submitNextOperation) hooks_.submitNextOperation();
}

// The gates decide which paths a command on this row covers, so the batch may hold several prims,
// while a refusal names the row's own path. Nothing is selected afterwards.
void PrimCommands::deletePrim(const std::string& path) {
    const std::vector<PrimAtomicOperation> operations =
        deleteOperations(collaborators_.gates.hierarchyActionPaths(path));
    if (operations.empty()) return refuseRowCommand(path, "Cannot delete ");
    submitBatch(operations, batchLabel("delete", operations), {});
}

void PrimCommands::deleteSelectedPrims() {
    const std::vector<PrimAtomicOperation> operations =
        deleteOperations(collaborators_.gates.editableTopLevelSelectedHierarchyPaths());
    if (operations.empty()) {
        stores_.status.setStatus(collaborators_.gates.hierarchySelectionRefusalStatus());
        return;
    }
    submitBatch(operations, batchLabel("delete", operations), {});
}

std::vector<PrimAtomicOperation> PrimCommands::duplicatePrimOperations(const std::vector<std::string>& paths) {
    if (paths.empty()) return {};
    // A working copy that grows with each name picked. Duplicating "/World/Box" and "/World/Box_1"
    // together, with nothing else there, shortens both names to the stem "Box": the first becomes
    // "Box_2", and the second skips that reserved path and becomes "Box_3".
    std::set<std::string> reserved = collaborators_.naming.pendingDuplicatePrimPaths();
    std::vector<PrimAtomicOperation> operations;
    for (const std::string& path : paths) {
        if (std::optional<PrimAtomicOperation> operation = duplicatePrimOperation(path, reserved)) {
            operations.push_back(std::move(*operation));
        }
    }
    return operations;
}

// Building the operation already has an effect: its path joins the pending duplicates. Call it
// only for an operation that will be submitted, otherwise the name stays reserved.
std::optional<PrimAtomicOperation> PrimCommands::duplicatePrimOperation(const std::string& path,
                                                                        std::set<std::string>& reservedPaths) {
    collaborators_.naming.prunePendingDuplicatePrimPaths(reservedPaths);
    const UsdPrimDetail* prim = collaborators_.selection.prim(path);
    if (prim == nullptr || !collaborators_.gates.canEditHierarchyPrim(*prim)) return std::nullopt;
    std::string parent = primParentOrWorld(*prim);
    std::string name = collaborators_.naming.nextDuplicatePrimName(prim->name, parent, reservedPaths);
    PrimAtomicOperation operation =
        primOperation(PrimOperationKind::duplicate, std::move(parent), std::move(name), "duplicate", prim->path);
    // Outlives the caller's reserved set, so a second duplicate command issued before the stage
    // shows this prim picks another name. The path is read back from the operation because parent
    // and name were moved into it.
    collaborators_.naming.addPendingDuplicatePrimPath(primChildPath(operation.parentPath, operation.primName));
    return operation;
}

void PrimCommands::duplicatePrim(const std::string& path) {
    const std::vector<PrimAtomicOperation> operations =
        duplicatePrimOperations(collaborators_.gates.hierarchyActionPaths(path));
    if (operations.empty()) return refuseRowCommand(path, "Cannot duplicate ");
    submitBatch(operations, batchLabel("duplicate", operations), createdPaths(operations));
}

void PrimCommands::duplicateSelectedPrims() {
    const std::vector<PrimAtomicOperation> operations =
        duplicatePrimOperations(collaborators_.gates.editableTopLevelSelectedHierarchyPaths());
    if (operations.empty()) {
        stores_.status.setStatus(collaborators_.gates.hierarchySelectionRefusalStatus());
        return;
    }
    submitBatch(operations, batchLabel("duplicate", operations), createdPaths(operations));
}

// Can be called repeatedly during one drag: the first call for a key submits a duplicate, and
// later calls return the same path without sending anything. The path is returned without waiting
// for the batch's outcome.
std::optional<std::string> PrimCommands::viewportDuplicatePath(const std::string& sourcePath,
                                                               const std::string& previewSessionId) {
    const std::string key = previewSessionId.empty() ? sourcePath : previewSessionId;
    if (const auto found = viewportDuplicatePathsByPreviewSession_.find(key);
        found != viewportDuplicatePathsByPreviewSession_.end()) {
        return found->second;
    }
    std::set<std::string> reserved = collaborators_.naming.pendingDuplicatePrimPaths();
    // Pending paths can be freed while a session still remembers its path, so the remembered ones
    // are reserved as well and two sessions do not receive the same name.
    for (const auto& [session, path] : viewportDuplicatePathsByPreviewSession_) reserved.insert(path);
    std::optional<PrimAtomicOperation> operation = duplicatePrimOperation(sourcePath, reserved);
    if (!operation) {
        stores_.status.setStatus("Cannot duplicate " + sourcePath);
        return std::nullopt;
    }
    const std::string created = primChildPath(operation->parentPath, operation->primName);
    // Stored before the submit, so a call that arrives while the hook runs finds the entry instead
    // of duplicating again.
    viewportDuplicatePathsByPreviewSession_[key] = created;
    // The 129th key clears the map down to the entry just made, which the current drag still
    // needs. An older session that asks again gets a new duplicate.
    if (viewportDuplicatePathsByPreviewSession_.size() > kMaxViewportDuplicateSessions) {
        viewportDuplicatePathsByPreviewSession_ = {{key, created}};
    }
    submitBatch({*operation}, "duplicate " + sourcePath, {created});
    return created;
}

// The completion holds a copy of the prim's detail, since the looked-up pointer need not stay
// valid while the prompt is open.
void PrimCommands::renamePrim(const std::string& path) {
    const UsdPrimDetail* prim = collaborators_.selection.prim(path);
    if (prim == nullptr || !collaborators_.gates.canEditHierarchyPrim(*prim)) {
        refuseRowCommand(path, "Cannot rename ");
        return;
    }
    if (!renamePrompt_) return;
    // The prompt may answer after the commands are gone: the completion
    // checks first.
    promptForPrimRename(prim->name, [this, alive = std::weak_ptr<bool>(alive_),
                                     detail = *prim](std::optional<std::string> answer) {
        if (alive.expired()) return;
        completePrimRename(detail, answer);
    });
}

void PrimCommands::completePrimRename(const UsdPrimDetail& prim, const std::optional<std::string>& answer) {
    if (!answer) return;
    // Trimming comes first because sanitising would turn outer spaces into underscores: " my box "
    // becomes "my_box", not "_my_box_". The later checks then compare the name that would really
    // be saved.
    const std::string name = sanitizePrimName(trimmedWhitespace(*answer));
    if (name.empty()) {
        stores_.status.setStatus("Prim name cannot be empty");
        return;
    }
    // Compared with letter case, so "Box" to "box" goes on as a rename; the sibling check below
    // leaves out the prim's own path and does not refuse it for its old name.
    if (name == prim.name) return;
    std::string parent = primParentOrWorld(prim);
    const std::string path = primChildPath(parent, name);
    // The server saves a rename as a move that takes the next free numbered
    // name when a sibling holds the name in any ASCII case: refuse instead of
    // showing a name that will not be saved.
    if (collaborators_.selection.stageContainsPrim(path) || collaborators_.naming.primPathTaken(path) ||
        collaborators_.naming.siblingNameTakenIgnoringCase(parent, name, prim.path)) {
        stores_.status.setStatus("Name already exists: " + name);
        return;
    }
    queueAndSubmit(primOperation(PrimOperationKind::rename, std::move(parent), name, "rename", prim.path));
}

void PrimCommands::reparentPrims(const std::vector<std::string>& sourcePaths, const std::string& targetPath) {
    const UsdPrimDetail* target = collaborators_.selection.prim(targetPath);
    if (target == nullptr || hasSupportBadge(*target)) {
        stores_.status.setStatus("Drop prims onto scene prims");
        return;
    }
    const std::string parent = target->path.empty() ? std::string(kWorldPrimPath) : target->path;
    if (collaborators_.gates.instanceRootPathLockingParent(parent)) {
        stores_.status.setStatus(collaborators_.gates.instanceInsertRefusalStatus(parent));
        return;
    }
    std::vector<const UsdPrimDetail*> sources;
    std::unordered_set<std::string> seen;
    for (const std::string& path : sourcePaths) {
        // A path listed twice would otherwise yield two moves of the same prim.
        if (!seen.insert(path).second) continue;
        const UsdPrimDetail* prim = collaborators_.selection.prim(path);
        if (prim != nullptr && collaborators_.gates.canEditHierarchyPrim(*prim)) sources.push_back(prim);
    }
    std::vector<const UsdPrimDetail*> movable;
    for (const UsdPrimDetail* source : sources) {
        // A source below another source travels along with it: given "/World/A" and "/World/A/B",
        // only "/World/A" is moved. The length test limits this to paths strictly below the other.
        const bool belowAnother = std::any_of(sources.begin(), sources.end(), [&](const UsdPrimDetail* other) {
            return other != source && source->path.size() > other->path.size() &&
                   pathInSubtree(source->path, other->path);
        });
        // A prim cannot move into itself or its own subtree.
        if (!belowAnother && !pathInSubtree(parent, source->path)) movable.push_back(source);
    }
    if (movable.empty()) {
        stores_.status.setStatus("No editable prims to move");
        return;
    }
    // Shared by the whole batch, so two prims named "Box" from different parents arrive as "Box"
    // and "Box2" when the target has no such child.
    std::set<std::string> reserved;
    std::vector<PrimAtomicOperation> operations;
    for (const UsdPrimDetail* source : movable) {
        std::string name = collaborators_.naming.uniquePrimName(source->name, parent, reserved);
        operations.push_back(primOperation(PrimOperationKind::reparent, parent, std::move(name), "reparent",
                                           source->path));
    }
    submitBatch(operations, batchLabel("move", operations), createdPaths(operations));
}

void PrimCommands::setPrimInstanceable(const std::string& path, bool instanceable) {
    if (path.empty() || path == kWorldPrimPath) return;
    // The local mirror changes before the viewport hook runs and before anything is queued, so the
    // switch does not wait for the server.
    collaborators_.mirror.applyInstanceableOverride(path, instanceable);
    if (hooks_.pushInstancedPrimPathsToViewport) hooks_.pushInstancedPrimPathsToViewport();
    // The prim is identified by sourcePath alone; parent and name are fixed values that do not
    // depend on it. The flag is set separately because primOperation does not take it.
    PrimAtomicOperation operation =
        primOperation(PrimOperationKind::setInstanceable, "/", "_", "set-instanceable", path);
    operation.instanceable = instanceable;
    queueAndSubmit(operation);
}

}  // namespace tovel::editor
