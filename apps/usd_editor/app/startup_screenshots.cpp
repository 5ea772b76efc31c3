/*
 * Opens a window's menus one after another, tries to save a picture of each and closes it again.
 * With the environment variable set, the save waits for the window's own screenshot signal and
 * runs once, dropping the returned names. The menu pointers are held until that signal, so the
 * menus must live that long.
 */
#include "apps/usd_editor/app/startup_screenshots.hpp"

#include <cstdlib>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/app/editor_window.hpp"
#include "apps/usd_editor/app/window/window_screenshot.hpp"

namespace tovel::editor {

std::string menuScreenshotName(const QMenu& menu) {
    QString title = menu.title();
    title.remove(QLatin1Char('&'));
    return "menu-" + title.toStdString() + ".png";
}

std::vector<std::string> saveMenuScreenshots(QMainWindow& window, const std::vector<QMenu*>& menus) {
    std::vector<std::string> saved;
    for (QMenu* menu : menus) {
        // Opened below its title, as a person sees it; grabbed, then closed.
        const QRect title = window.menuBar()->actionGeometry(menu->menuAction());
        // popup returns at once, where exec would block until the menu closed, so the grab below
        // can follow.
        menu->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
        const std::string name = menuScreenshotName(*menu);
        if (saveEditorScreenshot(*menu, name)) saved.push_back(name);
        menu->hide();
    }
    return saved;
}

void saveMenuScreenshotsAfterWindowScreenshot(EditorWindow& window, std::vector<QMenu*> menus) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    // The window as context drops the connection with the window.
    QObject::connect(
        &window.screenshot(), &WindowScreenshot::screenshotTaken, &window,
        [&window, menus = std::move(menus)] { saveMenuScreenshots(window, menus); }, Qt::SingleShotConnection);
}

}  // namespace tovel::editor
