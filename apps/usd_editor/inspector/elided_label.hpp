#pragma once

// A label whose one-line text ends in "…" when its column is too narrow,
// instead of being cut off mid-letter. The full text stays the label's
// text (and so what accessibility and tests read); a word-wrapped label
// draws as QLabel does.

#include <QLabel>

namespace tovel::editor {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The text as drawn at the current width.
    QString shownText() const;
    // Any width: the column decides, the text is elided to fit.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tovel::editor
