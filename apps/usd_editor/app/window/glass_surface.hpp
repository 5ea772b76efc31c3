#pragma once

// Floating panels drawn over the viewport (focus mode's panes, the start-up
// card) as translucent rounded surfaces. `GlassAppearanceObserver` counts
// changes of the look those surfaces depend on: the application palette
// changing, or the application becoming active with a palette other than
// the one last seen. Every floating glass surface repaints when the count
// grows.

#include <QObject>
#include <QPalette>
#include <QRegion>
#include <QWidget>

namespace tovel::editor {

class GlassAppearanceObserver : public QObject {
    Q_OBJECT
public:
    // Made on first use on the GUI thread; lives until the process ends.
    static GlassAppearanceObserver& shared();
    int generation() const { return generation_; }
    // Compares the application palette with the last one seen; a change adds one.
    void checkForChange();

signals:
    void generationChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlassAppearanceObserver();
    int generation_ = 0;
    QPalette lastKnownPalette_;
};

// A translucent rounded panel holding its content widgets, clipped to its
// corners: the window colour at 82 % over what lies below, with a faint
// outline in the palette's mid colour. Interactive glass reacts to the
// pointer: it brightens while the pointer is over it or any of its content.
// Made by floatingGlassSurface.
class FloatingGlassSurface : public QWidget {
    Q_OBJECT
public:
    FloatingGlassSurface(double cornerRadius, bool interactive, QWidget* parent = nullptr);
    double cornerRadius() const { return cornerRadius_; }
    bool interactive() const { return interactive_; }
    int paintedGeneration() const { return paintedGeneration_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    double cornerRadius_;
    bool interactive_;
    int paintedGeneration_ = -1;
};

// Every pixel a rounded rectangle touches, its antialiased edge included:
// all of a rounded bubble that takes the pointer, so the corners of its
// square outside the rounding belong to whatever lies below. As a mask it
// keeps everything drawn inside the rounding, edge pixels too.
QRegion roundedRectRegion(const QRect& rect, double cornerRadius);

// The floating glass surface every floating panel is drawn on: a child of
// `parent` with these corners that repaints when the glass look changes.
FloatingGlassSurface* floatingGlassSurface(double cornerRadius, bool interactive, QWidget* parent);

}  // namespace tovel::editor
