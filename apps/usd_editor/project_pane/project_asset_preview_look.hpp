#pragma once

// How the project pane draws a project asset that has no picture yet, for
// every view that shows the pane's own preview of it (the pane, the
// inspector's asset pickers): the class type's symbol, else the kind's, in
// the kind's tint, as the pane's line drawings.

#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"

class QWidget;

namespace tovel::editor {

// Tints follow `paletteSource`'s palette as it is when a picture is drawn;
// the widget outlives the previews it serves.
ProjectAssetPreviews::Look projectAssetPreviewLook(const QWidget& paletteSource);

}  // namespace tovel::editor
