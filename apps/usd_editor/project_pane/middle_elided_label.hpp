#pragma once

// A one-line label that gives way to its neighbours: the layout may shrink
// it to nothing, and it shows as much of its text as fits, cut in the
// middle. text() and the accessible name stay whole.

#include <QLabel>

namespace tovel::editor {

class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    // What the label shows at its current width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tovel::editor
