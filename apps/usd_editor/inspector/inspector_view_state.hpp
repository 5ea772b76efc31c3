#pragma once

// What the inspector column remembers for the life of the window, shared
// by every card: collapsed cards (per entity and component type), the
// component clipboard, the header being dragged and whether the attributes
// section is open. Nothing here is stored on disk.

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "apps/usd_editor/records/component_records.hpp"

class QDrag;

namespace tovel::editor {

struct InspectorViewState {
    std::set<std::string> collapsedComponents;
    std::optional<UsdComponent> componentClipboard;
    std::optional<std::string> draggedComponentType;
    bool attributesExpanded = false;
    // Runs a header's drag until it ends; empty runs the platform's. The
    // drag's own event loop may rebuild the column meanwhile (tests put a
    // drag of their own here).
    std::function<void(QDrag&)> runHeaderDrag;
    // Forgets the window's focused Store preview; the preview panel runs it
    // before either of its actions. Empty: the window focuses none.
    std::function<void()> clearStorePreviewFocus;
};

// The primary entity path, ":", the component type.
inline std::string componentCollapseKey(const std::string& entityPath, const std::string& componentType) {
    return entityPath + ":" + componentType;
}

}  // namespace tovel::editor
