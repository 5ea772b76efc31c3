/*
 * Tests the cases from the strictest to the loosest and returns a complete route from the first
 * that fits, with a status or a notice only where the user must be told something.
 */
#include "apps/usd_editor/viewport/viewport_drop_route.hpp"

namespace tovel::editor {

ViewportDropRoute routeViewportDrop(const EditorViewportDropBounds& bounds,
                                    const EditorViewportDropPlacement& placement,
                                    const std::string& addPrimParentPath) {
    if (bounds.targetOnly) {
        if (placement.valid && !placement.entityPath.empty()) {
            return ViewportDropRoute{placement.entityPath, true, placement.translation, "", ""};
        }
        // The empty target marks the refusal; there is no fallback to the default parent here.
        return ViewportDropRoute{"", false, std::nullopt, "Drop the material onto an editable object", ""};
    }
    if (placement.valid && !placement.parentPath.empty()) {
        return ViewportDropRoute{placement.parentPath, false, placement.translation, "", ""};
    }
    // The point is known even though no parent was answered, so the translation is kept and no
    // notice is given.
    if (placement.valid) return ViewportDropRoute{addPrimParentPath, false, placement.translation, "", ""};
    return ViewportDropRoute{addPrimParentPath, false, std::nullopt, "",
                             "The viewport gave no drop point: placed at the origin of " + addPrimParentPath};
}

}  // namespace tovel::editor
