#pragma once

// A script asset's opening lines in a miniature code panel, in the system
// fixed font; the braces symbol until the text is known (or when it is
// empty). Painted into a delegate's cell like AssetPreviewImageView; the
// text is asked for when the view comes on screen and the request is
// cancelled when it leaves.

#include <memory>
#include <string>

#include <QObject>
#include <QRectF>

#include "apps/usd_editor/asset_browser/views/asset_preview_image_view.hpp"
#include "apps/usd_editor/model/previews/asset_preview_store.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

namespace tovel::editor {

class ScriptAssetPreviewView : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaximumLines = 7;

    ScriptAssetPreviewView(EditorModel& model, ProjectAssetItem asset, double cornerRadius,
                           AssetSymbolPainter symbols, QObject* parent = nullptr);
    ~ScriptAssetPreviewView() override;

    void setAsset(ProjectAssetItem asset, double cornerRadius);
    void setOnScreen(bool onScreen);
    bool onScreen() const { return onScreen_; }
    void paint(QPainter& painter, const QRectF& box) const;

    const std::string& previewKey() const { return previewKey_; }
    const AssetPreviewTextState& state() const { return *state_; }
    // The text shown, cut to its first lines; empty while the symbol shows.
    QString shownText() const;

signals:
    void changed();

private:
    void bindState();
    void request();

    EditorModel& model_;
    ProjectAssetItem asset_;
    double cornerRadius_;
    AssetSymbolPainter symbols_;
    std::string previewKey_;
    std::shared_ptr<AssetPreviewTextState> state_;
    QMetaObject::Connection stateConnection_;
    bool onScreen_ = false;
    AssetPreviewRequestHandle request_;
};

}  // namespace tovel::editor
