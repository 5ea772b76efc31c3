#pragma once

// Which prims the editor may edit, and the refusal texts when it may not.
// Hierarchy commands never touch "/World", the support prims badged
// "internal", "component" or "asset", an instance proxy, or a Store item's
// scene preview. Every prim below an instance root (an instanceable prim
// that is not itself a proxy) is a read-only proxy: editing it, and adding
// under it, is refused with a text that names the root.
//
// Lookups go through the stage index (by prim path, then by entity path); a
// path the index does not know counts as not editable and, unless an
// ancestor is an instance root, as not inside an instance. Reads only; GUI
// thread only.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/document/client_document_state.hpp"
#include "apps/usd_editor/model/selection/selection_controller.hpp"
#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"

namespace tovel::editor {

class InstanceGates {
public:
    struct Stores {
        const SelectionController& selection;
        EditorSessionState& session;
        const EditorClientDocumentState& document;
    };

    explicit InstanceGates(Stores stores) : stores_(stores) {}

    bool canEditHierarchyPrim(const UsdPrimDetail& prim) const;
    bool isInstanceProxyPath(const std::string& path) const;
    // The nearest instance root among the path's ancestors (never the path itself).
    std::optional<std::string> instanceRootPath(const std::string& path) const;
    // The instance root that forbids creating a prim under the parent: the
    // parent itself when it is a root.
    std::optional<std::string> instanceRootPathLockingParent(const std::string& parentPath) const;
    std::string instanceProxyRefusalStatus(const std::string& path) const;
    std::string instanceInsertRefusalStatus(const std::string& parentPath) const;
    std::optional<std::string> instanceGateRefusal(const PrimAtomicOperation& operation) const;
    std::optional<std::string> instanceGateRefusal(const AtomicOperation& operation) const;
    // The selected paths a selection command acts on: editable, without
    // repeats and without prims below another selected prim, in selection order.
    std::vector<std::string> editableTopLevelSelectedHierarchyPaths() const;
    // The paths a command invoked on one hierarchy row acts on.
    std::vector<std::string> hierarchyActionPaths(const std::string& rowPath) const;
    std::string hierarchySelectionRefusalStatus() const;

private:
    std::vector<std::string> selectionCandidatePaths() const;

    Stores stores_;
};

}  // namespace tovel::editor
