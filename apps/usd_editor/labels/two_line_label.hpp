#pragma once

// A label of at most two lines for paths, addresses and descriptions: the
// text breaks anywhere (a path has no spaces to break at) and, when two
// lines are not enough, loses its middle so that both its start and its end
// stay readable. The shown text, with its line break, is the label's text,
// so selecting and copying work as on any label; fullText() is the whole.

#include <QLabel>

namespace tovel::editor {

class TwoLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit TwoLineLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    // The text as shown at `width` pixels with this label's font.
    QString shownTextAt(int width) const;

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reflow();

    QString full_;
};

}  // namespace tovel::editor
