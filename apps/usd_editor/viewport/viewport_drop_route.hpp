#pragma once

// Where a payload dropped on the viewport goes, from the payload's bounds and
// the placement the viewport answered: a material lands on the object under
// the pointer or nowhere; anything else lands under the answered parent, or
// under the scene's default parent when the viewport gave none. Without a
// drop point from the viewport (it found no surface there, or it did not
// answer in time: busy, or restarting) nothing can stand where the pointer
// was let go; the object goes to the parent's origin, and the status line
// must say so rather than leave the user to find it there.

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
    // Shown once the object is placed, when it is not where it was dropped.
    std::string placedNotice;
};

ViewportDropRoute routeViewportDrop(const EditorViewportDropBounds& bounds,
                                    const EditorViewportDropPlacement& placement,
                                    const std::string& addPrimParentPath);

}  // namespace tovel::editor
