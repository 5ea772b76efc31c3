/*
 * Paints one asset's preview into a caller's painter and keeps its request and its pulse in step
 * with a state object that other views may share. Fields, visibility and state signals each lead
 * to the same two steps: ask for the picture if the request identity is new, then start or stop
 * the pulse. Painting only reads what these steps left behind, so a view must be told it is on
 * screen before it fetches anything. State changes and pulse ticks both come out as `changed`,
 * which tells the owner to repaint.
 */
#include "apps/usd_editor/asset_browser/views/asset_preview_image_view.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {

namespace {

// The breathing's two ends and half-period.
constexpr double kImageDim = 0.62;
constexpr double kImageBright = 0.9;
constexpr int kImageHalfPeriodMs = 1150;
constexpr double kPlaceholderDim = 0.28;
constexpr double kPlaceholderBright = 0.72;
constexpr int kPlaceholderHalfPeriodMs = 1400;

// Gives the largest rectangle of the given width-to-height ratio that fits the box, centred in it.
// It tries the full width first: in a 100 by 50 box, aspect 1 would need a height of 100, so the
// height becomes 50 and the width 50.
QRectF fitted(const QRectF& box, double aspect) {
    // Written as a negation so that NaN, as well as zero and negative ratios, falls back to a
    // square.
    if (!(aspect > 0)) aspect = 1;
    double width = box.width();
    double height = width / aspect;
    if (height > box.height()) {
        height = box.height();
        width = height * aspect;
    }
    return QRectF(box.center().x() - width / 2, box.center().y() - height / 2, width, height);
}

}  // namespace

// The state is looked up through `fields_`, not the moved-from parameter, which relies on
// `fields_` being declared before `state_`. No request starts here, as the view begins off screen.
AssetPreviewImageView::AssetPreviewImageView(EditorModel& model, Fields fields, AssetSymbolPainter symbols,
                                             QObject* parent)
    : QObject(parent),
      model_(model),
      fields_(std::move(fields)),
      symbols_(std::move(symbols)),
      state_(model.assetPreviewStore().imageState(fields_.stateKey, !fields_.persistToDisk)) {
    // One loop goes from 0 up to 1 and back to 0, a whole breath, which is why updatePulse() sets
    // the duration to twice the half-period.
    pulse_.setStartValue(0.0);
    pulse_.setKeyValueAt(0.5, 1.0);
    pulse_.setEndValue(0.0);
    pulse_.setEasingCurve(QEasingCurve::InOutSine);
    pulse_.setLoopCount(-1);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, &AssetPreviewImageView::changed);
    for (auto signal : {&AssetPreviewImageState::imageChanged, &AssetPreviewImageState::unavailableChanged,
                        &AssetPreviewImageState::pendingChanged, &AssetPreviewImageState::placeholderColorChanged,
                        &AssetPreviewImageState::placeholderAspectChanged,
                        &AssetPreviewImageState::refreshEpochChanged}) {
        connect(state_.get(), signal, this, &AssetPreviewImageView::stateChanged);
    }
}

AssetPreviewImageView::~AssetPreviewImageView() { cancelRequest(); }

// Replaces the fields without emitting `changed`, so the caller repaints by itself. The state is
// not looked up again, so a different state key needs a new view.
void AssetPreviewImageView::setFields(Fields fields) {
    fields_ = std::move(fields);
    requestIfNeeded();
    updatePulse();
}

void AssetPreviewImageView::setOnScreen(bool onScreen) {
    // Owners call this at each paint; the early return makes repeats free of any effect.
    if (onScreen_ == onScreen) return;
    onScreen_ = onScreen;
    if (onScreen) {
        pulsing_ = state_->pending();
        requestIfNeeded();
    } else {
        cancelRequest();
    }
    updatePulse();
}

AssetPreviewDisplay AssetPreviewImageView::display() const {
    return assetPreviewDisplay(fields_.previewEnabled, state_->image().has_value(), state_->pending());
}

// Includes the state's address, so the same key and epochs on another state object count as a
// different request.
std::string AssetPreviewImageView::requestIdentity() const {
    return assetPreviewRequestIdentity(fields_.previewKey, fields_.refreshEpoch, state_->refreshEpoch(),
                                       reinterpret_cast<std::uintptr_t>(state_.get()));
}

double AssetPreviewImageView::opacity() const {
    // Without a running pulse the phase rests at an end: 1 if the state was pending when last
    // noted on screen, else 0. Halfway through a breath, a pending image is drawn at 0.62 + 0.28 *
    // 0.5 = 0.76 and a placeholder at 0.5.
    const double phase = pulseRunning() ? pulse_.currentValue().toDouble() : (pulsing_ ? 1.0 : 0.0);
    switch (display()) {
    case AssetPreviewDisplay::image:
        if (!state_->pending()) return 1;
        return kImageDim + (kImageBright - kImageDim) * phase;
    case AssetPreviewDisplay::placeholder: return kPlaceholderDim + (kPlaceholderBright - kPlaceholderDim) * phase;
    case AssetPreviewDisplay::symbol: return 0.82;
    }
    return 1;
}

void AssetPreviewImageView::paint(QPainter& painter, const QRectF& box) const {
    const bool large = assetPreviewLargeLayout(fields_.cornerRadius);
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(box, fields_.cornerRadius, fields_.cornerRadius);
    // Intersecting keeps the caller's own clip in force, just as multiplying the opacity below
    // keeps the caller's fade.
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.setOpacity(painter.opacity() * opacity());
    switch (display()) {
    case AssetPreviewDisplay::image: {
        // The dereference relies on display() answering `image` only when the state holds one.
        const QImage& image = *state_->image();
        const double aspect = image.height() > 0 ? static_cast<double>(image.width()) / image.height() : 1;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted(box, aspect), image);
        break;
    }
    case AssetPreviewDisplay::placeholder: {
        QColor fill = state_->placeholderColor().value_or(fields_.tint);
        // Only the fallback tint is thinned; a colour supplied by the state is used as it is.
        if (!state_->placeholderColor()) fill.setAlphaF(0.55);
        const double inset = large ? 10 : 3;
        const QRectF shape = fitted(box.adjusted(inset, inset, -inset, -inset), state_->placeholderAspect().value_or(1));
        // Slightly tighter than the tile's corners, but at least 2: a radius of 8 gives 6, and 3
        // gives 2.
        const double radius = std::max(2.0, fields_.cornerRadius - 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, radius, radius);
        break;
    }
    case AssetPreviewDisplay::symbol: {
        const double size = large ? 30 : 13;
        const QRectF symbolBox(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
        if (symbols_) symbols_(painter, QString::fromStdString(fields_.systemName), symbolBox, fields_.tint);
        break;
    }
    }
    painter.restore();
}

// Off screen, a shared state may still change through another view; this one then asks for nothing
// but still reports the change.
void AssetPreviewImageView::stateChanged() {
    if (onScreen_) {
        pulsing_ = state_->pending();
        requestIfNeeded();
    }
    updatePulse();
    emit changed();
}

void AssetPreviewImageView::requestIfNeeded() {
    if (!onScreen_ || !fields_.previewEnabled) return;
    const std::string identity = requestIdentity();
    if (identity == requestedIdentity_) return;
    // Must come before the new identity is stored, because cancelling clears it.
    cancelRequest();
    // Stored before the request starts: a state signal raised during that call comes back here
    // through stateChanged(), finds the identity unchanged and returns instead of cancelling and
    // asking again.
    requestedIdentity_ = identity;
    const bool force = assetPreviewRequestForced(fields_.refreshEpoch, state_->refreshEpoch(), state_->image().has_value());
    request_ = model_.requestAssetPreview(fields_.previewKey, previewQueryItems(fields_.query), state_, force,
                                          fields_.persistToDisk);
}

void AssetPreviewImageView::cancelRequest() {
    request_.cancel();
    request_ = {};
    // Coming back on screen asks again; the state's rules keep that from
    // refetching what it already holds.
    requestedIdentity_.clear();
}

// Can be called after any change, since it acts only when the wanted and actual running states
// differ. The length is chosen at the start, 2300 ms with an image and 2800 ms without, and a
// pulse already running keeps it.
void AssetPreviewImageView::updatePulse() {
    const bool run = onScreen_ && fields_.previewEnabled && state_->pending();
    if (run && pulse_.state() != QAbstractAnimation::Running) {
        pulse_.setDuration(2 * (state_->image() ? kImageHalfPeriodMs : kPlaceholderHalfPeriodMs));
        pulse_.start();
    } else if (!run && pulse_.state() == QAbstractAnimation::Running) {
        pulse_.stop();
    }
}

}  // namespace tovel::editor
