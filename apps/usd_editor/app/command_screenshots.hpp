#pragma once

// The pictures of the window's commands a headless run leaves for review,
// taken after the menus (see startup_screenshots.hpp) in the folder
// TOVEL_EDITOR_SCREENSHOTS names, each logged "Tovel editor screenshot: saved
// <name>" once saved:
//   select-all.png       the window after Select All (what Ctrl+A calls)
//   focus-hierarchy.png  focus mode with the hierarchy floating over the 3D view
//   new-lua-script.png   the "New Lua Script" prompt, then dismissed
//   import-files.png     the import panel, then dismissed
//   prim-inspector.png   the inspector column with the selection that
//                        TOVEL_EDITOR_SCREENSHOT_SELECT names (a prim path, or
//                        "material:", "project:" or "store:" and a key)
//   project-pane-search.png  the project pane searching "ma" (Project and Store results)
//   project-pane-store.png   the project pane on the Store's first category
// The commands run as a person's would; the dismissed prompts change nothing.
// Nothing happens when the variable is unset.

namespace tovel::editor {

class EditorModel;
class EditorWindow;

// Arms the one-time tour after the window's own picture; call after the menus
// are armed so that their pictures come first.
void saveCommandScreenshotsAfterWindowScreenshot(EditorWindow& window, EditorModel& model);

}  // namespace tovel::editor
