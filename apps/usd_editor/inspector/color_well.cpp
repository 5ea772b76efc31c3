/*
 * A small swatch shows a colour and opens one colour dialog shared by all wells. The dialog
 * reports to whichever well opened it last, through a guarded owner pointer. A pick is painted at
 * once, but the callback runs later from the event loop, so a quick drag leads to fewer calls.
 */
#include "apps/usd_editor/inspector/color_well.hpp"

#include <cmath>

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace tovel::editor {
namespace {

// The tolerance absorbs rounding but is well below one 8-bit step, 1/255 or about 0.004.
bool colorsMatch(const SrgbColor& a, const SrgbColor& b) {
    return std::fabs(a.red - b.red) < 1e-4 && std::fabs(a.green - b.green) < 1e-4 &&
           std::fabs(a.blue - b.blue) < 1e-4 && std::fabs(a.alpha - b.alpha) < 1e-4;
}

// The pointer turns null when the well is destroyed, so the dialog's later signals are dropped.
QPointer<ColorWell>& dialogOwner() {
    static QPointer<ColorWell> owner;
    return owner;
}

}  // namespace

ColorWell::ColorWell(QWidget* parent) : QWidget(parent) {
    setFixedSize(46, 24);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Colour"));
}

void ColorWell::configure(const SrgbColor& color, bool supportsOpacity,
                          std::function<void(const SrgbColor&)> onChange) {
    supportsOpacity_ = supportsOpacity;
    onChange_ = std::move(onChange);
    SrgbColor desired = color;
    if (!supportsOpacity) desired.alpha = 1;
    if (!colorsMatch(color_, desired)) {
        color_ = desired;
        update();
    }
}

QColorDialog& ColorWell::sharedDialog() {
    static QPointer<QColorDialog> dialog;
    // The signal is connected only when the dialog is created; connecting on each opening would
    // deliver every pick several times.
    if (!dialog) {
        dialog = new QColorDialog();
        dialog->setOption(QColorDialog::DontUseNativeDialog, true);
        dialog->setOption(QColorDialog::NoButtons, true);
        dialog->setModal(false);
        QObject::connect(dialog, &QColorDialog::currentColorChanged, dialog, [](const QColor& color) {
            if (ColorWell* owner = dialogOwner()) {
                owner->colorPicked(SrgbColor{color.redF(), color.greenF(), color.blueF(), color.alphaF()});
            }
        });
    }
    return *dialog;
}

void ColorWell::openDialog() {
    QColorDialog& dialog = sharedDialog();
    dialogOwner() = nullptr;  // setting the start colour is not a pick
    dialog.setOption(QColorDialog::ShowAlphaChannel, supportsOpacity_);
    dialog.setCurrentColor(QColor::fromRgbF(static_cast<float>(color_.red), static_cast<float>(color_.green),
                                            static_cast<float>(color_.blue), static_cast<float>(color_.alpha)));
    dialogOwner() = this;
    dialog.show();
    dialog.raise();
}

void ColorWell::colorPicked(const SrgbColor& color) {
    color_ = color;
    if (!supportsOpacity_) color_.alpha = 1;
    update();
    pendingColor_ = color_;
    // With a delivery already queued, only the pending colour is replaced: three picks before the
    // event loop runs give one call with the third.
    if (deliveryScheduled_) return;
    deliveryScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [well = QPointer(this)] {
            if (well) well->deliver();
        },
        Qt::QueuedConnection);
}

void ColorWell::deliver() {
    // Flag and pending colour are cleared before the callback, so a pick made during it queues a
    // delivery of its own.
    deliveryScheduled_ = false;
    if (!pendingColor_) return;
    const SrgbColor color = *pendingColor_;
    pendingColor_.reset();
    if (onChange_) onChange_(color);
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Alpha is left out, so the swatch is always painted opaque.
    const QColor fill = QColor::fromRgbF(static_cast<float>(color_.red), static_cast<float>(color_.green),
                                         static_cast<float>(color_.blue));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the one-pixel outline inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
}

void ColorWell::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isEnabled()) openDialog();
}

}  // namespace tovel::editor
