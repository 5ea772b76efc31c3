#pragma once

// Pictures of the editor for people reviewing a run without a display: when
// TOVEL_EDITOR_SCREENSHOTS names a folder, a widget's picture is saved there.

#include <string_view>

class QWidget;

namespace tovel::editor {

// Saves `widget.grab()` as $TOVEL_EDITOR_SCREENSHOTS/<fileName> (PNG),
// written atomically (temporary file in the folder, then rename) so a reader
// never sees half a picture; the folder is created when missing. False when
// the variable is unset or empty, or the picture could not be written.
bool saveEditorScreenshot(QWidget& widget, std::string_view fileName);

}  // namespace tovel::editor
