#pragma once

// The menu pictures a headless run leaves for review: right after the window
// has taken its own picture (window.png, see WindowScreenshot), each
// top-level menu, opened, as menu-<title>.png, in the folder
// TOVEL_EDITOR_SCREENSHOTS names. Nothing happens when the variable is unset.

#include <string>
#include <vector>

class QMainWindow;
class QMenu;

namespace tovel::editor {

class EditorWindow;

// "menu-" + the title without its mnemonic marks + ".png".
std::string menuScreenshotName(const QMenu& menu);

// Opens, saves and closes each menu now; the names of the pictures saved.
std::vector<std::string> saveMenuScreenshots(QMainWindow& window, const std::vector<QMenu*>& menus);

// Arms the one-time save of the menus after the window's picture.
void saveMenuScreenshotsAfterWindowScreenshot(EditorWindow& window, std::vector<QMenu*> menus);

}  // namespace tovel::editor
