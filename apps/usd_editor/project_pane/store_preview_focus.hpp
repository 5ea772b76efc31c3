#pragma once

// Which Store preview the viewport treats as current: the one the last
// preview drop placed, while its prim is still a preview; else the preview
// the scene selection's snapshot holds.

#include <functional>
#include <optional>
#include <string>

#include "apps/usd_editor/model/stores/selection_stores.hpp"
#include "apps/usd_editor/records/store_records.hpp"

namespace tovel::editor {

// `previewAt`: the preview of the prim at a path; none when there is no such
// prim or it is not a preview.
std::optional<StoreScenePreview> activeStorePreview(
    const std::optional<std::string>& storePreviewFocusPath,
    const std::function<std::optional<StoreScenePreview>(const std::string& path)>& previewAt,
    const SceneSelection& selection);

}  // namespace tovel::editor
