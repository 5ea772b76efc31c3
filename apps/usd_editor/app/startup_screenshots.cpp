#include "apps/usd_editor/app/startup_screenshots.hpp"

#include <cstdlib>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

std::string menuScreenshotName(const QMenu& menu) {
    QString title = menu.title();
    title.remove(QLatin1Char('&'));
    return "menu-" + title.toStdString() + ".png";
}

std::vector<std::string> saveWindowScreenshots(QMainWindow& window, const std::vector<QMenu*>& menus) {
    std::vector<std::string> saved;
    if (saveEditorScreenshot(window, "window.png")) saved.push_back("window.png");
    for (QMenu* menu : menus) {
        // Opened below its title, as a person sees it; grabbed, then closed.
        const QRect title = window.menuBar()->actionGeometry(menu->menuAction());
        menu->popup(window.menuBar()->mapToGlobal(title.bottomLeft()));
        const std::string name = menuScreenshotName(*menu);
        if (saveEditorScreenshot(*menu, name)) saved.push_back(name);
        menu->hide();
    }
    return saved;
}

void saveWindowScreenshotsAfterFirstDocument(EditorModel& model, QMainWindow& window, std::vector<QMenu*> menus) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    // Connected after the window's panes, so it runs after they have taken
    // the new document: the picture shows it. It runs inside the publication,
    // before the model logs "client document ready", which a script waiting
    // for that line relies on. The window as context drops it with the window.
    QObject::connect(
        &model.clientDocument(), &EditorClientDocumentState::snapshotChanged, &window,
        [&window, menus = std::move(menus)] { saveWindowScreenshots(window, menus); }, Qt::SingleShotConnection);
}

}  // namespace tovel::editor
