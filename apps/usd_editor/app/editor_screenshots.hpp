#pragma once

// Pictures of the editor's windows for documentation and checks, switched
// on by TOVEL_EDITOR_SCREENSHOTS=<folder>.

#include <string_view>

class QWidget;

namespace tovel::editor {

// Saves `widget.grab()` as $TOVEL_EDITOR_SCREENSHOTS/<fileName> atomically
// (a temporary file in that folder, then a rename). False when the variable
// is unset or empty, or the picture could not be written.
bool saveEditorScreenshot(QWidget& widget, std::string_view fileName);

}  // namespace tovel::editor
