#include "apps/usd_editor/app/window/glass_surface.hpp"

#include <QApplication>
#include <QApplicationStateChangeEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace tovel::editor {

GlassAppearanceObserver& GlassAppearanceObserver::shared() {
    static GlassAppearanceObserver* observer = new GlassAppearanceObserver();
    return *observer;
}

GlassAppearanceObserver::GlassAppearanceObserver() : lastKnownPalette_(QApplication::palette()) {
    qApp->installEventFilter(this);
}

void GlassAppearanceObserver::checkForChange() {
    const QPalette current = QApplication::palette();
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
    return QObject::eventFilter(watched, event);
}

FloatingGlassSurface::FloatingGlassSurface(double cornerRadius, bool interactive, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius), interactive_(interactive) {
    setAttribute(Qt::WA_StyledBackground, false);
    setAutoFillBackground(false);
    if (!interactive) setAttribute(Qt::WA_Hover, false);
    connect(&GlassAppearanceObserver::shared(), &GlassAppearanceObserver::generationChanged, this,
            [this] { update(); });
}

FloatingGlassSurface* floatingGlassSurface(double cornerRadius, bool interactive, QWidget* parent) {
    return new FloatingGlassSurface(cornerRadius, interactive, parent);
}

void paintGlassSurface(QPainter& painter, const QRectF& rect, double cornerRadius, const QPalette& palette,
                       bool edge) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette.color(QPalette::Window);
    fill.setAlphaF(0.82f);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    if (edge) {
        QColor outline = palette.color(QPalette::Mid);
        outline.setAlphaF(0.6f);
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

void FloatingGlassSurface::paintEvent(QPaintEvent*) {
    paintedGeneration_ = GlassAppearanceObserver::shared().generation();
    QPainter painter(this);
    paintGlassSurface(painter, QRectF(rect()), cornerRadius_, palette());
}

void FloatingGlassSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Children are clipped to the rounded shape.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace tovel::editor
