#pragma once

// How one of focus mode's floating panes comes and goes when a toolbar
// toggle shows or hides it: in 0.2 s, ease-in-out, it moves in from (or out
// to) its own edge of the window while it fades in (or out). Leaving focus
// mode, or any change made without animation, jumps to the end state.
//
// The transition owns no geometry: the layout asks `place` for where the
// pane stands now, given where it rests, and the transition asks the layout
// to run again (`relayout`) at every step. The pane stays laid out while it
// slides out (`moving`), and is hidden once it is gone.

#include <functional>

#include <QRect>
#include <QVariantAnimation>

class QGraphicsOpacityEffect;
class QWidget;

namespace tovel::editor {

class FloatingPaneTransition : public QObject {
    Q_OBJECT
public:
    enum class Edge { leading, trailing, bottom };
    static constexpr int kDurationMilliseconds = 200;

    FloatingPaneTransition(QWidget& pane, Edge edge, std::function<void()> relayout, QObject* parent = nullptr);

    // Animates towards shown or hidden from wherever the pane is now.
    void animateTo(bool shown);
    // Ends at once in the given state (no animation).
    void jumpTo(bool shown);

    // 1 when fully in, 0 when gone.
    double progress() const { return progress_; }
    // Between its ends (running or paused).
    bool moving() const { return animation_.state() != QAbstractAnimation::Stopped; }
    // Where the pane stands within `content` when it rests at `rest`.
    QRect place(const QRect& rest, const QRect& content) const;
    // The running animation, for tests to drive to its end.
    QVariantAnimation& animation() { return animation_; }

private:
    void setProgress(double progress);
    void finished();

    QWidget& pane_;
    Edge edge_;
    std::function<void()> relayout_;
    QVariantAnimation animation_;
    QGraphicsOpacityEffect* fade_ = nullptr;  // only while between the ends
    double progress_ = 0;
};

}  // namespace tovel::editor
