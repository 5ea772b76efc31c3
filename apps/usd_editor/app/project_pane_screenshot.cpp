/*
 * Arms a one-time picture of the project pane: the environment is read once at the call, and the
 * rest runs when the pane first reports a shown document.
 */
#include "apps/usd_editor/app/project_pane_screenshot.hpp"

#include <cstdlib>

#include "apps/usd_editor/app/screenshot_steps.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_browser_view.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"

namespace tovel::editor {

void saveProjectPaneScreenshotWhenShown(ProjectPane& pane, EditorModel& model) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    // The pane is also the context object, so its destruction drops the connection. The model is
    // captured by reference and must still exist when the signal arrives.
    QObject::connect(
        &pane, &ProjectPane::firstDocumentShown, &pane,
        [&pane, &model] {
            ProjectBrowser& browser = pane.browser();
            if (model.projectAssetBrowserOrganization() == ProjectAssetBrowserOrganization::typeAndClass) {
                for (ProjectAssetClassType type : kAllProjectAssetClassTypes) {
                    // Types without assets are skipped; if every type is empty, the browser's
                    // current choice stays.
                    if (projectAssets(type, browser.services().projection().projectAssets, {}).empty()) continue;
                    browser.chooseAssetType(type);
                    break;
                }
            }
            pane.setViewMode(ProjectViewMode::icon);
            saveProjectPaneWhenSettled(pane, model, "project-pane.png", {});
        },
        Qt::SingleShotConnection);
}

}  // namespace tovel::editor
