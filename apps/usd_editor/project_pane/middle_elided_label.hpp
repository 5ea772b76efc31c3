#pragma once

// A one-line label that gives way: it asks for its whole text's width but
// lets a layout squeeze it to nothing, and then shows its text cut in the
// middle ("Very long … name"). text() stays the whole text.

#include <QLabel>

namespace tovel::editor {

class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize minimumSizeHint() const override;
    // What it shows at its width now.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tovel::editor
