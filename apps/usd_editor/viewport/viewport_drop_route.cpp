#include "apps/usd_editor/viewport/viewport_drop_route.hpp"

namespace tovel::editor {

ViewportDropRoute routeViewportDrop(const EditorViewportDropBounds& bounds,
                                    const EditorViewportDropPlacement& placement,
                                    const std::string& addPrimParentPath) {
    if (bounds.targetOnly) {
        if (placement.valid && !placement.entityPath.empty()) {
            return ViewportDropRoute{placement.entityPath, true, placement.translation, ""};
        }
        return ViewportDropRoute{"", false, std::nullopt, "Drop the material onto an editable object"};
    }
    if (placement.valid && !placement.parentPath.empty()) {
        return ViewportDropRoute{placement.parentPath, false, placement.translation, ""};
    }
    return ViewportDropRoute{addPrimParentPath, false,
                             placement.valid ? std::optional(placement.translation) : std::nullopt, ""};
}

}  // namespace tovel::editor
