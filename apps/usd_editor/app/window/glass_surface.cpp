/*
 * Paints translucent rounded surfaces from palette colours and keeps them in step with the
 * application's palette. One shared observer watches application events, compares palettes and
 * raises a generation number when they differ; each surface repaints on that signal and notes the
 * generation it painted. Separately, roundedRectRegion builds a pixel region for a rounded
 * rectangle.
 */
#include "apps/usd_editor/app/window/glass_surface.hpp"

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace tovel::editor {

namespace {

// Under the pointer, interactive glass lets more of its own light through.
void paintGlass(QPainter& painter, const QRectF& rect, double cornerRadius, const QPalette& palette, bool lit) {
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::Window);
    if (lit) fill = fill.lighter(112);
    fill.setAlphaF(lit ? 0.9f : 0.82f);
    QPainterPath path;
    // The half-pixel inset puts the centre of the one-pixel outline on pixel centres, so the
    // straight edges stay sharp and inside the rectangle.
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    QColor outline = palette.color(QPalette::Mid);
    outline.setAlphaF(0.6f);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

}  // namespace

// Created on first use and never deleted, so surfaces can connect to it at any time. The first
// call needs a living QApplication, because the constructor installs a filter on it.
GlassAppearanceObserver& GlassAppearanceObserver::shared() {
    static GlassAppearanceObserver* observer = new GlassAppearanceObserver();
    return *observer;
}

GlassAppearanceObserver::GlassAppearanceObserver() : lastKnownPalette_(QApplication::palette()) {
    // A filter on the application object sees the events of other objects too, which is why
    // eventFilter first tests what is watched.
    qApp->installEventFilter(this);
}

void GlassAppearanceObserver::checkForChange() {
    const QPalette current = QApplication::palette();
    // Without this test, every return to the application would repaint all surfaces even with the
    // same colours.
    if (current == lastKnownPalette_) return;
    lastKnownPalette_ = current;
    ++generation_;
    emit generationChanged();
}

bool GlassAppearanceObserver::eventFilter(QObject* watched, QEvent* event) {
    // Both triggers run the same check, so a change seen by one is not
    // counted again by the other.
    if (watched != qApp) return QObject::eventFilter(watched, event);
    const bool activated = event->type() == QEvent::ApplicationActivate ||
                           (event->type() == QEvent::ApplicationStateChange &&
                            static_cast<QApplicationStateChangeEvent*>(event)->applicationState() ==
                                Qt::ApplicationActive);
    if (event->type() == QEvent::ApplicationPaletteChange || activated) checkForChange();
    // The event is only observed, and goes on to its normal handling.
    return QObject::eventFilter(watched, event);
}

// Counts a pixel as inside once it has any coverage, so the partly covered pixels of the
// antialiased corners belong to the region. An empty rectangle gives an empty region.
QRegion roundedRectRegion(const QRect& rect, double cornerRadius) {
    if (rect.isEmpty()) return {};
    QImage coverage(rect.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        // The inner block ends the painter before the image's rows are read.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(rect.size())), cornerRadius, cornerRadius);
        painter.fillPath(path, Qt::black);
    }
    // The shape is convex: each row it touches is one run of pixels.
    QRegion region;
    for (int y = 0; y < coverage.height(); ++y) {
        const uchar* row = coverage.constScanLine(y);
        int first = 0;
        while (first < coverage.width() && row[first] == 0) ++first;
        int last = coverage.width() - 1;
        while (last >= first && row[last] == 0) --last;
        // Image columns are moved to the rectangle's place: for a rectangle at (10, 20), row 0
        // covered from 3 to 96 adds a run at x 13, y 20, 94 wide. A row without coverage leaves
        // first past last and adds nothing.
        if (first <= last) region += QRect(rect.x() + first, rect.y() + y, last - first + 1, 1);
    }
    return region;
}

FloatingGlassSurface::FloatingGlassSurface(double cornerRadius, bool interactive, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), interactive_(interactive) {
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    // With the surface as context object, the connection ends when the surface is destroyed,
    // though the observer lives on.
    connect(&GlassAppearanceObserver::shared(), &GlassAppearanceObserver::generationChanged, this,
            [this] { update(); });
}

FloatingGlassSurface* floatingGlassSurface(double cornerRadius, bool interactive, QWidget* parent) {
    return new FloatingGlassSurface(cornerRadius, interactive, parent);
}

void FloatingGlassSurface::paintEvent(QPaintEvent*) {
    paintedGeneration_ = GlassAppearanceObserver::shared().generation();
    QPainter painter(this);
    paintGlass(painter, QRectF(rect()), cornerRadius_, palette(), interactive_ && underMouse());
}

// Entering or leaving a content widget from the surface itself is no
// crossing of the surface: it stays lit over its content.
void FloatingGlassSurface::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    // Only the interactive look depends on the pointer, so other surfaces skip the repaint.
    if (interactive_) update();
}

void FloatingGlassSurface::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (interactive_) update();
}

void FloatingGlassSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Children are clipped to the rounded shape.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    // A mask has no partial pixels and does not follow the widget's size, so it is built again on
    // each resize. It also keeps the pointer from hitting the cut-off corners.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace tovel::editor
