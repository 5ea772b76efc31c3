#include "apps/usd_editor/app/hierarchy_screenshot.hpp"

#include <cstdlib>

#include <QAbstractItemView>
#include <QMetaObject>

#include "apps/usd_editor/app/editor_screenshots.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_pane.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

void saveHierarchyScreenshotWhenShown(HierarchyPane& pane, EditorModel& model) {
    const char* folder = std::getenv("TOVEL_EDITOR_SCREENSHOTS");
    if (folder == nullptr || *folder == '\0') return;
    const auto save = [&pane, &model] {
        if (model.stage().usdLayersEnabled) model.setShowLayerPane(true);
        // Saved on the next turn, once the column has been laid out again.
        QMetaObject::invokeMethod(
            &pane,
            [&pane, &model] {
                // A list lays out new rows on a zero timer, which this queued
                // call can overtake: lay them out now or the picture shows
                // an empty list.
                for (QAbstractItemView* view : pane.findChildren<QAbstractItemView*>()) view->doItemsLayout();
                if (saveEditorScreenshot(pane, "hierarchy.png")) model.log("Tovel editor screenshot: saved hierarchy.png");
            },
            Qt::QueuedConnection);
    };
    if (pane.rowModel().rowCount() > 0) return save();
    QObject::connect(&pane, &HierarchyPane::firstDocumentShown, &pane, save, Qt::SingleShotConnection);
}

}  // namespace tovel::editor
