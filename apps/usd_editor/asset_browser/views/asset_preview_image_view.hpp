#pragma once

// The picture of one asset in a tile, a row or a picker: the server-made
// preview when the kind has one, a breathing placeholder in the asset's
// average colour while it is being made, else the tinted symbol. Not a
// widget: the delegates that draw tiles paint it into their cell, and tell
// it when it comes on screen and leaves (the request runs only in between).
//
// It asks the model for its picture when it comes on screen and again
// whenever its request identity changes (its epoch, the state's epoch, the
// key); a request in flight when it leaves or is replaced is cancelled. The
// state's own rules decide whether a request actually goes out. The pulse
// runs only while the view is on screen and its state is pending.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantAnimation>

#include "apps/usd_editor/asset_browser/model/asset_preview_rules.hpp"
#include "apps/usd_editor/model/previews/asset_preview_requests.hpp"

class QPainter;

namespace tovel::editor {

class EditorModel;

// Draws a fallback symbol (the pane's line drawings, or a picker's).
using AssetSymbolPainter = std::function<void(QPainter&, const QString& symbol, const QRectF& box, const QColor&)>;

class AssetPreviewImageView : public QObject {
    Q_OBJECT
public:
    struct Fields {
        std::string previewKey;
        // Views of one state key share one state, whatever their request keys.
        std::string stateKey;
        AssetPreviewQuery query;
        std::string systemName;
        QColor tint;
        double cornerRadius = 8;
        bool previewEnabled = false;
        std::int64_t refreshEpoch = 0;
        bool persistToDisk = true;
    };

    AssetPreviewImageView(EditorModel& model, Fields fields, AssetSymbolPainter symbols, QObject* parent = nullptr);
    ~AssetPreviewImageView() override;

    // New fields for the same item (the state stays the one first taken).
    void setFields(Fields fields);
    const Fields& fields() const { return fields_; }
    void setOnScreen(bool onScreen);
    bool onScreen() const { return onScreen_; }

    void paint(QPainter& painter, const QRectF& box) const;

    const AssetPreviewImageState& state() const { return *state_; }
    AssetPreviewDisplay display() const;
    std::string requestIdentity() const;
    // The identity of the request last started; empty before the first.
    const std::string& requestedIdentity() const { return requestedIdentity_; }
    bool pulseRunning() const { return pulse_.state() == QAbstractAnimation::Running; }
    // The opacity the picture or placeholder is drawn at now.
    double opacity() const;

signals:
    // Something the view draws changed: repaint its cell.
    void changed();

private:
    void stateChanged();
    void requestIfNeeded();
    void cancelRequest();
    void updatePulse();

    EditorModel& model_;
    Fields fields_;
    AssetSymbolPainter symbols_;
    std::shared_ptr<AssetPreviewImageState> state_;
    bool onScreen_ = false;
    bool pulsing_ = false;
    std::string requestedIdentity_;
    AssetPreviewRequestHandle request_;
    QVariantAnimation pulse_;
};

}  // namespace tovel::editor
