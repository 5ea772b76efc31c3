#include "apps/usd_editor/app/project_pane_screenshot.hpp"

#include <cstdlib>

#include <QMetaObject>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"

namespace tovel::editor {

void saveProjectPaneScreenshotWhenShown(ProjectPane& pane, EditorModel& model) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    QObject::connect(
        &pane, &ProjectPane::firstDocumentShown, &pane,
        [&pane, &model] {
            ProjectBrowser& browser = pane.browser();
            if (model.projectAssetBrowserOrganization() == ProjectAssetBrowserOrganization::typeAndClass) {
                for (ProjectAssetClassType type : kAllProjectAssetClassTypes) {
                    if (projectAssets(type, browser.services().projection().projectAssets, {}).empty()) continue;
                    browser.chooseAssetType(type);
                    break;
                }
            }
            pane.setViewMode(ProjectViewMode::icon);
            // Saved on the next turn, once the grid has been laid out again.
            QMetaObject::invokeMethod(
                &pane,
                [&pane, &model] {
                    pane.view().doItemsLayout();
                    if (saveEditorScreenshot(pane, "project-pane.png")) {
                        model.log("Tovel editor screenshot: saved project-pane.png");
                    }
                },
                Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
}

}  // namespace tovel::editor
