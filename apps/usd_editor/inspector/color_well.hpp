#pragma once

// A 46 x 24 colour swatch. Clicking it opens the one shared, non-modal
// colour dialog for this well; every colour the user picks there is passed
// on at most once per event-loop turn, carrying the newest colour. Colours
// travel as SrgbColor doubles; QColor appears only at the dialog.

#include <functional>
#include <optional>

#include <QWidget>

#include "apps/usd_editor/inspector/inspector_values.hpp"

class QColorDialog;

namespace tovel::editor {

class ColorWell : public QWidget {
    Q_OBJECT
public:
    explicit ColorWell(QWidget* parent);

    // The well keeps its own colour when it is within 1e-4 of `color`, so
    // a stored six-digit text does not make it jump while the user drags.
    void configure(const SrgbColor& color, bool supportsOpacity, std::function<void(const SrgbColor&)> onChange);
    const SrgbColor& color() const { return color_; }
    // The dialog all wells share; made on first use.
    static QColorDialog& sharedDialog();
    // What the dialog does when the user picks a colour, for this well.
    void colorPicked(const SrgbColor& color);
    void openDialog();

    QSize sizeHint() const override { return {46, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void deliver();

    SrgbColor color_;
    bool supportsOpacity_ = false;
    std::function<void(const SrgbColor&)> onChange_;
    std::optional<SrgbColor> pendingColor_;
    bool deliveryScheduled_ = false;
};

}  // namespace tovel::editor
