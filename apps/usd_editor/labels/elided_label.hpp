#pragma once

// A label whose one-line text is elided ("…" at the tail, or in the middle)
// when its column is too narrow, instead of being cut off mid-letter; the
// layout may shrink it to nothing. The full text stays the label's text
// (and so what accessibility and tests read); a word-wrapped label draws as
// QLabel does.

#include <QLabel>

namespace tovel::editor {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight)
        : QLabel(parent), mode_(mode) {}

    // The text as drawn at the current width.
    QString shownText() const;
    // Any width: the column decides, the text is elided to fit.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode mode_;
};

}  // namespace tovel::editor
