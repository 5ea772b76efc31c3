/*
 * Asks `previewAt` only when a focus path is set; if that yields nothing, the snapshot's preview
 * is returned, which may itself be none.
 */
#include "apps/usd_editor/project_pane/store_preview_focus.hpp"

namespace tovel::editor {

std::optional<StoreScenePreview> activeStorePreview(
    const std::optional<std::string>& storePreviewFocusPath,
    const std::function<std::optional<StoreScenePreview>(const std::string& path)>& previewAt,
    const SceneSelection& selection) {
    if (storePreviewFocusPath) {
        if (std::optional<StoreScenePreview> focused = previewAt(*storePreviewFocusPath)) return focused;
    }
    return selection.snapshot.storePreview;
}

}  // namespace tovel::editor
