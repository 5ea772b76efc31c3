#pragma once

// A thin line between two panes that the user drags to resize them. The
// layout budgets `visibleThickness` (1) for it across the line, but the
// widget itself is `hitThickness` (12) wide and is laid centred over that
// slot, above its neighbours, so it can be grabbed 6 points either side of
// the line and shows the resize cursor over the same area. It resizes
// nothing itself: the window connects to its drag signals and owns the
// sizes. While hovered the line is 2 points in the accent colour at 0.55.

#include <QPointF>
#include <QWidget>

namespace tovel::editor {

enum class PaneDividerOrientation { vertical, horizontal };

class PaneDivider : public QWidget {
    Q_OBJECT
public:
    explicit PaneDivider(PaneDividerOrientation orientation, QWidget* parent = nullptr);

    PaneDividerOrientation orientation() const { return orientation_; }
    bool isHovering() const { return isHovering_; }
    double visibleThickness() const { return visibleThickness_; }
    double hitThickness() const { return hitThickness_; }
    // Places the divider over the 1-point slot at `slot` (its rectangle in
    // the parent), growing it to the hit thickness across the line.
    void placeOverSlot(const QRect& slot);
    // The thickness of the drawn line now: 2 while hovered, else visible.
    double drawnThickness() const { return isHovering_ ? 2.0 : visibleThickness_; }

signals:
    // Global pointer positions: where the drag began and where it is now.
    // A drag changes at once, at the press (with both positions the same),
    // and then at every move, so a window that anchors the drag at its first
    // change anchors it at the press.
    void dragChanged(QPointF start, QPointF current);
    void dragEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovering(bool hovering);

    PaneDividerOrientation orientation_;
    bool isHovering_ = false;
    double visibleThickness_ = 1;
    double hitThickness_ = 12;
    bool dragging_ = false;
    QPointF dragStart_;
};

}  // namespace tovel::editor
