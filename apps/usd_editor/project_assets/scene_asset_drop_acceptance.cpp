/*
 * Decides between the two forms a scene drop can take: a list with at least one local file goes
 * whole to the model's import, and any other drop with text goes to the payload router.
 */
#include "apps/usd_editor/project_assets/scene_asset_drop_acceptance.hpp"

#include <vector>

#include <QMimeData>
#include <QUrl>

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

bool acceptSceneAssetDrop(EditorModel& model, SceneAssetDrops& drops, const QMimeData& data, const std::string& onto,
                          StoreDropBehavior storeBehavior, bool allowPrimReparent) {
    const QList<QUrl> urls = data.urls();
    const bool offersFile = std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
    if (offersFile) {
        // No translation is given on either route, so the placement is left to the receiver.
        return model.importDroppedFiles(std::vector<QUrl>(urls.begin(), urls.end()), onto, std::nullopt);
    }
    if (!data.hasText()) return false;
    drops.handleSceneAssetDropPayload(data.text().toStdString(), onto, storeBehavior, std::nullopt, allowPrimReparent);
    // True even if the router refused the payload, which it reports through the status line.
    return true;
}

}  // namespace tovel::editor
