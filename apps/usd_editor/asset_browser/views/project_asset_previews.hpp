#pragma once

// The pictures of the project assets a list view paints: a script's opening
// lines or an image preview (with the symbol as fallback), one per asset
// path, made when the asset is first painted and dropped when it leaves the
// visible range (which cancels its request). Stage materials and Store items
// have theirs too, one per tile id. The states behind them live in
// the model's preview store, so a dropped picture comes back at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include <QColor>
#include <QObject>

#include "apps/usd_editor/asset_browser/views/asset_preview_image_view.hpp"
#include "apps/usd_editor/asset_browser/views/script_asset_preview_view.hpp"

namespace tovel::editor {

class ProjectAssetPreviews : public QObject {
    Q_OBJECT
public:
    // How the browser draws an asset without a picture.
    struct Look {
        // The asset's symbol (its class type's, else its kind's).
        std::function<std::string(const ProjectAssetItem&)> symbol;
        std::function<QColor(const std::string& kind)> tint;
        AssetSymbolPainter paintSymbol;
    };

    ProjectAssetPreviews(EditorModel& model, Look look, QObject* parent = nullptr);
    ~ProjectAssetPreviews() override;

    // The project asset's preview picture (a script's opening lines, else
    // its image with the symbol as fallback), painted into `box` and
    // counted as on screen.
    void projectAssetPreview(QPainter& painter, const QRectF& box, const ProjectAssetItem& asset, double cornerRadius,
                             bool previewEnabled = true);
    // Every picture whose path is not listed leaves the screen and goes.
    void keepOnly(const std::set<std::string>& visiblePaths);

    // The picture of an item that is no project file (a stage material, a
    // Store item), under the id its tile gives it; the fields say what it is
    // asked with. A new state key is another picture.
    void paintItem(QPainter& painter, const QRectF& box, const std::string& id, AssetPreviewImageView::Fields fields);
    void keepOnlyItems(const std::set<std::string>& visibleIDs);
    const AssetPreviewImageView* itemView(const std::string& id) const;

    std::size_t count() const { return pictures_.size(); }
    // Pictures on screen, project assets' and items' alike, whose look is
    // still to change by itself: a placeholder or an image breathing while
    // its request runs, a script whose opening lines have not arrived. One
    // the server called unavailable shows its symbol and is not waiting.
    std::size_t waitingCount() const;
    const AssetPreviewImageView* imageView(const std::string& path) const;
    const ScriptAssetPreviewView* scriptView(const std::string& path) const;

signals:
    // The picture of this path has something new to draw.
    void changed(const std::string& path);

private:
    struct Picture;
    Picture& pictureFor(const ProjectAssetItem& asset, double cornerRadius, bool previewEnabled);

    EditorModel& model_;
    Look look_;
    std::unordered_map<std::string, std::unique_ptr<Picture>> pictures_;
    std::unordered_map<std::string, std::unique_ptr<AssetPreviewImageView>> items_;
};

}  // namespace tovel::editor
