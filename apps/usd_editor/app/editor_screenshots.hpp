#pragma once

// Screenshots of the editor's panes for run-sample and reviews: with
// TOVEL_EDITOR_SCREENSHOTS=<folder> set, a pane is saved there as a PNG.

#include <string_view>

class QWidget;

namespace tovel::editor {

// Saves `widget.grab()` as $TOVEL_EDITOR_SCREENSHOTS/<fileName>, atomically
// (a temporary file in that folder, then a rename). False when the variable
// is unset or empty, or the file cannot be written.
bool saveEditorScreenshot(QWidget& widget, std::string_view fileName);

}  // namespace tovel::editor
