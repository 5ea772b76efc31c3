#pragma once

// What a drop on the scene (the viewport) takes: local files of a
// text/uri-list go to the model's dropped-file import with the target prim;
// otherwise the first plain text is routed as a payload. A text is never
// read as a file path, so a dragged path string cannot import a file.

#include <string>

#include "apps/usd_editor/project_assets/scene_asset_drops.hpp"

class QMimeData;

namespace tovel::editor {

class EditorModel;

// True when the drop is taken (files whose import started, or a text payload).
bool acceptSceneAssetDrop(EditorModel& model, SceneAssetDrops& drops, const QMimeData& data, const std::string& onto,
                          StoreDropBehavior storeBehavior, bool allowPrimReparent);

}  // namespace tovel::editor
