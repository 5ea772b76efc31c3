/*
 * Decides from the selection index, the session's selection and the document snapshot whether a
 * prim or an operation may be edited, and words the refusal if not. The instance checks rest on
 * one walk up a path's ancestors to the nearest instance root; the proxy test, the parent lock and
 * the refusal texts build on it. The operation gates turn those into an optional text, where
 * nullopt lets the operation pass. The selection helpers filter paths through the hierarchy
 * editability test. No result is kept between calls.
 */
#include "apps/usd_editor/model/edits/instance_gates.hpp"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include "apps/usd_editor/model/edits/prim_paths.hpp"
#include "apps/usd_editor/model/stores/selection_snapshot.hpp"

namespace tovel::editor {
namespace {

constexpr const char* kInstanceEditPrefix = "Part of an instance \u2014 disable Instance on ";
constexpr const char* kInstanceInsertPrefix = "Can't add inside an instance \u2014 disable Instance on ";

bool flagSet(const std::optional<bool>& flag) { return flag.value_or(false); }

// An instanceable prim that is itself a proxy lies within an outer instance, so it does not count
// and the ancestor walk goes on to the outer root.
bool isInstanceRoot(const UsdPrimDetail& prim) { return flagSet(prim.instanceable) && !flagSet(prim.instanceProxy); }

bool hasProtectedBadge(const UsdPrimDetail& prim) {
    return std::any_of(prim.badges.begin(), prim.badges.end(), [](const std::string& badge) {
        return badge == "internal" || badge == "component" || badge == "asset";
    });
}

}  // namespace

bool InstanceGates::canEditHierarchyPrim(const UsdPrimDetail& prim) const {
    if (prim.path.empty() || prim.path == kWorldPrimPath) return false;
    if (hasProtectedBadge(prim) || flagSet(prim.instanceProxy)) return false;
    const SnapshotPointer& snapshot = stores_.document.snapshot();
    // Without a snapshot there are no Store items to compare with, so the prim counts as editable.
    return snapshot == nullptr || !storePreview(prim, snapshot->storeItemsByURI).has_value();
}

bool InstanceGates::isInstanceProxyPath(const std::string& path) const {
    if (path.empty() || path == kWorldPrimPath) return false;
    // The prim's own flag answers first; the ancestor walk covers paths the index does not know or
    // has not flagged.
    if (const UsdPrimDetail* prim = stores_.selection.prim(path); prim != nullptr && flagSet(prim->instanceProxy)) {
        return true;
    }
    return instanceRootPath(path).has_value();
}

std::optional<std::string> InstanceGates::instanceRootPath(const std::string& path) const {
    // Ancestors nearest first: cut at the last "/" while it is not the first character.
    std::string_view ancestor = path;
    // "/World/Car/Wheel" looks up "/World/Car", then "/World"; the next slash is at 0, which ends
    // the loop, so the empty path is never looked up.
    for (std::size_t slash = ancestor.rfind('/'); slash != std::string_view::npos && slash > 0;
         slash = ancestor.rfind('/')) {
        ancestor = ancestor.substr(0, slash);
        const UsdPrimDetail* prim = stores_.selection.prim(std::string(ancestor));
        if (prim != nullptr && isInstanceRoot(*prim)) return prim->path;
    }
    return std::nullopt;
}

std::optional<std::string> InstanceGates::instanceRootPathLockingParent(const std::string& parentPath) const {
    if (parentPath.empty()) return std::nullopt;
    // The parent is tested on its own because the walk below starts above it.
    if (const UsdPrimDetail* parent = stores_.selection.prim(parentPath); parent != nullptr && isInstanceRoot(*parent)) {
        return parent->path;
    }
    if (isInstanceProxyPath(parentPath)) {
        if (std::optional<std::string> root = instanceRootPath(parentPath)) return root;
        // A parent flagged as a proxy with no known root above it still locks: its own path stands
        // in for the root, and the refusal text then names the parent.
        return parentPath;
    }
    return std::nullopt;
}

std::string InstanceGates::instanceProxyRefusalStatus(const std::string& path) const {
    if (const std::optional<std::string> root = instanceRootPath(path)) {
        if (const UsdPrimDetail* prim = stores_.selection.prim(*root)) {
            return kInstanceEditPrefix + prim->name + " to edit";
        }
    }
    return "Part of an instance and read-only";
}

std::string InstanceGates::instanceInsertRefusalStatus(const std::string& parentPath) const {
    if (const std::optional<std::string> root = instanceRootPathLockingParent(parentPath)) {
        if (const UsdPrimDetail* prim = stores_.selection.prim(*root)) {
            return kInstanceInsertPrefix + prim->name + " first";
        }
    }
    return "Can't add inside an instance";
}

std::optional<std::string> InstanceGates::instanceGateRefusal(const PrimAtomicOperation& operation) const {
    const auto editRefusal = [&](const std::string& path) -> std::optional<std::string> {
        if (path.empty() || path == kWorldPrimPath || !isInstanceProxyPath(path)) return std::nullopt;
        return instanceProxyRefusalStatus(path);
    };
    const auto insertRefusal = [&](const std::string& parentPath) -> std::optional<std::string> {
        if (!instanceRootPathLockingParent(parentPath)) return std::nullopt;
        return instanceInsertRefusalStatus(parentPath);
    };
    switch (operation.kind) {
        // An instance root outside any other instance passes here, as it is no proxy; otherwise
        // setInstanceable could never turn an instance off.
        case PrimOperationKind::delete_:
        case PrimOperationKind::rename:
        case PrimOperationKind::setInstanceable:
            return editRefusal(operation.sourcePath);
        case PrimOperationKind::duplicate:
        case PrimOperationKind::reparent:
            // Both ends count: the source must not lie inside an instance, and the new parent must
            // be neither a root nor inside one. The source's text wins when both are locked.
            if (isInstanceProxyPath(operation.sourcePath)) return instanceProxyRefusalStatus(operation.sourcePath);
            return insertRefusal(operation.parentPath);
        case PrimOperationKind::add:
        case PrimOperationKind::reference:
        case PrimOperationKind::payload:
            return insertRefusal(operation.parentPath);
        case PrimOperationKind::reset:
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> InstanceGates::instanceGateRefusal(const AtomicOperation& operation) const {
    if (const auto* component = std::get_if<ComponentAtomicOperation>(&operation)) {
        const std::string& path = component->entityPath;
        if (path.empty() || path == kWorldPrimPath || !isInstanceProxyPath(path)) return std::nullopt;
        return instanceProxyRefusalStatus(path);
    }
    if (const auto* property = std::get_if<UsdPropertyAtomicOperation>(&operation)) {
        if (property->kind != UsdPropertyOperationKind::set || !isInstanceProxyPath(property->primPath)) {
            return std::nullopt;
        }
        return instanceProxyRefusalStatus(property->primPath);
    }
    if (const auto* prim = std::get_if<PrimAtomicOperation>(&operation)) return instanceGateRefusal(*prim);
    return std::nullopt;
}

std::vector<std::string> InstanceGates::selectionCandidatePaths() const {
    const SceneSelection selection = stores_.session.selection();
    if (!selection.paths.empty()) return selection.paths;
    return {selection.primaryPath};
}

std::vector<std::string> InstanceGates::editableTopLevelSelectedHierarchyPaths() const {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& path : selectionCandidatePaths()) {
        // The first occurrence keeps its place; later repeats are skipped.
        if (!seen.insert(path).second) continue;
        const UsdPrimDetail* prim = stores_.selection.prim(path);
        if (prim != nullptr && canEditHierarchyPrim(*prim)) kept.push_back(path);
    }
    std::vector<std::string> topLevel;
    for (const std::string& path : kept) {
        // Compared with the kept paths only, so a prim below a selected but uneditable one stays:
        // selecting "/World" and "/World/A" yields "/World/A". The slash test keeps "/World/AB"
        // from counting as below "/World/A", and the length test before it keeps the index in
        // range.
        const bool below = std::any_of(kept.begin(), kept.end(), [&](const std::string& other) {
            return path.size() > other.size() && path[other.size()] == '/' && path.starts_with(other);
        });
        if (!below) topLevel.push_back(path);
    }
    return topLevel;
}

std::vector<std::string> InstanceGates::hierarchyActionPaths(const std::string& rowPath) const {
    const SceneSelection selection = stores_.session.selection();
    // A row that is part of the selection stands for the whole selection; a row outside it acts
    // alone.
    if (std::find(selection.paths.begin(), selection.paths.end(), rowPath) != selection.paths.end()) {
        std::vector<std::string> selected = editableTopLevelSelectedHierarchyPaths();
        if (!selected.empty()) return selected;
    }
    if (const UsdPrimDetail* prim = stores_.selection.prim(rowPath); prim != nullptr && canEditHierarchyPrim(*prim)) {
        return {rowPath};
    }
    return {};
}

std::string InstanceGates::hierarchySelectionRefusalStatus() const {
    // The first candidate inside an instance sets the text. Paths refused for another reason, such
    // as a protected badge, end at the general text.
    for (const std::string& path : selectionCandidatePaths()) {
        if (path.empty() || path == kWorldPrimPath) continue;
        const UsdPrimDetail* prim = stores_.selection.prim(path);
        if ((prim != nullptr && flagSet(prim->instanceProxy)) || instanceRootPath(path)) {
            return instanceProxyRefusalStatus(path);
        }
    }
    return "No editable prim selected";
}

}  // namespace tovel::editor
