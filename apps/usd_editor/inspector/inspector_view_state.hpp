#pragma once

// What the inspector column remembers for the life of the window, shared
// by every card: collapsed cards (per entity and component type), the
// component clipboard, the header being dragged and whether the attributes
// section is open. Nothing here is stored on disk.

#include <optional>
#include <set>
#include <string>

#include "apps/usd_editor/records/component_records.hpp"

namespace tovel::editor {

struct InspectorViewState {
    std::set<std::string> collapsedComponents;
    std::optional<UsdComponent> componentClipboard;
    std::optional<std::string> draggedComponentType;
    bool attributesExpanded = false;
};

// The primary entity path, ":", the component type.
inline std::string componentCollapseKey(const std::string& entityPath, const std::string& componentType) {
    return entityPath + ":" + componentType;
}

}  // namespace tovel::editor
