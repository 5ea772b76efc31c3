#pragma once

// Where a payload dropped on the viewport goes, from the payload's bounds and
// the placement the viewport answered: a material lands on the object under
// the pointer or nowhere; anything else lands under the answered parent, or
// under the scene's default parent when the viewport gave none.

#include <optional>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/viewport_values.hpp"

namespace tovel::editor {

struct ViewportDropRoute {
    // Empty: the drop is refused and `status` says why.
    std::string target;
    // The material case: the target is selected before the payload is applied.
    bool selectTarget = false;
    std::optional<std::vector<double>> initialTranslation;
    std::string status;
};

ViewportDropRoute routeViewportDrop(const EditorViewportDropBounds& bounds,
                                    const EditorViewportDropPlacement& placement,
                                    const std::string& addPrimParentPath);

}  // namespace tovel::editor
