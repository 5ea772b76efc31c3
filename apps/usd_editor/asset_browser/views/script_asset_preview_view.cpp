/*
 * Paints the first lines of a script on a rounded card, or a symbol while there is nothing to
 * show. The text lives in a state taken from the model's store by preview key, and the view only
 * binds to it, requests it while on screen and repeats its change signal. A new key means a new
 * binding and, if visible, a new request.
 */
#include "apps/usd_editor/asset_browser/views/script_asset_preview_view.hpp"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QGuiApplication>

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

ScriptAssetPreviewView::ScriptAssetPreviewView(EditorModel& model, ProjectAssetItem asset, double cornerRadius,
                                               AssetSymbolPainter symbols, QObject* parent)
    : QObject(parent), model_(model), asset_(std::move(asset)), cornerRadius_(cornerRadius), symbols_(std::move(symbols)) {
    bindState();
}

ScriptAssetPreviewView::~ScriptAssetPreviewView() { request_.cancel(); }

// Points the view at the state for its current asset and project scope. The old connection is cut
// first, since a state still held elsewhere could otherwise go on triggering repaints here.
void ScriptAssetPreviewView::bindState() {
    previewKey_ = scriptAssetPreviewKey(asset_, model_.projectAssetScopeCachePrefix());
    state_ = model_.assetPreviewStore().textState(previewKey_);
    disconnect(stateConnection_);
    stateConnection_ = connect(state_.get(), &AssetPreviewTextState::textChanged, this, &ScriptAssetPreviewView::changed);
}

void ScriptAssetPreviewView::setAsset(ProjectAssetItem asset, double cornerRadius) {
    cornerRadius_ = cornerRadius;
    // Computed before the asset is moved away. With an equal key the running request and the bound
    // state are kept.
    const std::string key = scriptAssetPreviewKey(asset, model_.projectAssetScopeCachePrefix());
    asset_ = std::move(asset);
    if (key == previewKey_) return;
    // Cancelled before rebinding, so that the old script's request does not run on for a state
    // this view no longer shows.
    request_.cancel();
    bindState();
    if (onScreen_) request();
    emit changed();
}

void ScriptAssetPreviewView::setOnScreen(bool onScreen) {
    if (onScreen_ == onScreen) return;
    onScreen_ = onScreen;
    if (onScreen) {
        request();
    } else {
        // Only the request ends; the view keeps its state, so text that has arrived can still be
        // drawn.
        request_.cancel();
    }
}

// Both callers arrive with the previous request cancelled or none yet made, so the handle can
// simply be replaced.
void ScriptAssetPreviewView::request() { request_ = model_.requestScriptAssetPreview(asset_, state_); }

// Missing and empty text both give an empty string, so paint() shows the symbol for either.
// Shorter scripts come back whole; with a limit of two, "a\nb\nc" would give "a\nb".
QString ScriptAssetPreviewView::shownText() const {
    if (!state_->text() || state_->text()->empty()) return {};
    const QStringList lines = QString::fromStdString(*state_->text()).split(QLatin1Char('\n'));
    return lines.mid(0, kMaximumLines).join(QLatin1Char('\n'));
}

void ScriptAssetPreviewView::paint(QPainter& painter, const QRectF& box) const {
    const bool large = cornerRadius_ > 7;
    // Read at each paint, so a changed application palette shows at the next repaint.
    const QPalette palette = QGuiApplication::palette();
    painter.save();
    QPainterPath shape;
    shape.addRoundedRect(box, cornerRadius_, cornerRadius_);
    QColor background = palette.color(QPalette::Base);
    background.setAlphaF(0.72);
    painter.fillPath(shape, background);
    painter.setClipPath(shape, Qt::IntersectClip);
    const QString text = shownText();
    if (!text.isEmpty()) {
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSizeF(large ? 8.5 : 4);
        painter.setFont(font);
        QColor ink = palette.color(QPalette::Text);
        ink.setAlphaF(0.82);
        painter.setPen(ink);
        const double inset = large ? 7 : 2;
        painter.drawText(box.adjusted(inset, inset, -inset, -inset), Qt::AlignLeft | Qt::AlignTop, text);
    } else if (symbols_) {
        const double size = large ? 27 : 11;
        symbols_(painter, QStringLiteral("curlybraces"),
                 QRectF(box.center().x() - size / 2, box.center().y() - size / 2, size, size),
                 palette.color(QPalette::PlaceholderText));
    }
    // The outline straddles the shape's edge, so clipping to the shape would cut off its outer
    // half; restore() then brings back the caller's clip settings.
    painter.setClipping(false);
    QColor separator = palette.color(QPalette::Mid);
    separator.setAlphaF(0.4);
    painter.setPen(QPen(separator, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

}  // namespace tovel::editor
