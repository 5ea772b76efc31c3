#pragma once

// The pictures a headless run leaves for review: once the first client
// document after start is published (the window then shows the opened
// scene), the window as window.png and each top-level menu, opened, as
// menu-<title>.png, in the folder TOVEL_EDITOR_SCREENSHOTS names. Nothing
// happens when the variable is unset.

#include <string>
#include <vector>

class QMainWindow;
class QMenu;

namespace tovel::editor {

class EditorModel;

// "menu-" + the title without its mnemonic marks + ".png".
std::string menuScreenshotName(const QMenu& menu);

// Saves the window and its menus now; the names of the pictures saved.
std::vector<std::string> saveWindowScreenshots(QMainWindow& window, const std::vector<QMenu*>& menus);

// Arms the one-time save on the next client document publication; call it
// once the window and its panes are built.
void saveWindowScreenshotsAfterFirstDocument(EditorModel& model, QMainWindow& window, std::vector<QMenu*> menus);

}  // namespace tovel::editor
