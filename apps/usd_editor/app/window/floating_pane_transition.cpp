/*
 * Runs a pane's slide and fade from one number, progress_. Each animation step stores it, sets the
 * opacity and calls relayout_, and place turns the same number into an offset from the resting
 * rectangle. Animated and immediate changes both end in finished, which removes the effect and
 * lays out once more.
 */
#include "apps/usd_editor/app/window/floating_pane_transition.hpp"

#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace tovel::editor {

FloatingPaneTransition::FloatingPaneTransition(QWidget& pane, Edge edge, std::function<void()> relayout,
                                               QObject* parent)
    : QObject(parent), pane_(pane), edge_(edge), relayout_(std::move(relayout)) {
    animation_.setDuration(kDurationMilliseconds);
    animation_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&animation_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    connect(&animation_, &QVariantAnimation::finished, this, &FloatingPaneTransition::finished);
}

void FloatingPaneTransition::animateTo(bool shown) {
    const double target = shown ? 1.0 : 0.0;
    animation_.stop();
    if (progress_ == target) return;
    // The opacity effect renders the pane through a buffer: it is there only
    // while the pane is between its ends.
    if (fade_ == nullptr) {
        fade_ = new QGraphicsOpacityEffect(&pane_);
        fade_->setOpacity(progress_);
        pane_.setGraphicsEffect(fade_);  // the pane owns it from here
    }
    // Starting from the current progress avoids a jump when the direction changes midway: hiding
    // at 0.4 runs from 0.4 to 0, still over the full duration.
    animation_.setStartValue(progress_);
    animation_.setEndValue(target);
    animation_.start();
}

void FloatingPaneTransition::jumpTo(bool shown) {
    animation_.stop();
    progress_ = shown ? 1.0 : 0.0;
    // Stopping an animation midway does not emit its finished signal, so the clean-up is called
    // directly.
    finished();
}

void FloatingPaneTransition::setProgress(double progress) {
    progress_ = progress;
    if (fade_ != nullptr) fade_->setOpacity(progress);
    relayout_();
}

void FloatingPaneTransition::finished() {
    if (fade_ != nullptr) {
        pane_.setGraphicsEffect(nullptr);  // deletes it
        fade_ = nullptr;
    }
    relayout_();
}

QRect FloatingPaneTransition::place(const QRect& rest, const QRect& content) const {
    // Fully out, the pane's far side sits on the window's edge.
    const double out = 1.0 - progress_;
    switch (edge_) {
    case Edge::leading:
        // QRect::right() is x + width - 1, hence the + 1. A pane resting at x 10 with width 260 in
        // content starting at 0 has 270 to travel; at progress 0.5 it is shifted by -135.
        return rest.translated(-static_cast<int>(std::lround(out * (rest.right() + 1 - content.x()))), 0);
    case Edge::trailing:
        return rest.translated(static_cast<int>(std::lround(out * (content.right() + 1 - rest.x()))), 0);
    case Edge::bottom:
        return rest.translated(0, static_cast<int>(std::lround(out * (content.bottom() + 1 - rest.y()))));
    }
    return rest;
}

}  // namespace tovel::editor
