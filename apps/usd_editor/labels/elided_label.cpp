/*
 * Paints a one-line label's text cut with an ellipsis to the current contents width, computed
 * afresh at each paint so that text() stays whole; word-wrapped and rich text go to QLabel, since
 * elidedText() measures plain characters and not markup.
 */
#include "apps/usd_editor/labels/elided_label.hpp"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace tovel::editor {

QString ElidedLabel::shownText() const {
    if (wordWrap() || textFormat() == Qt::RichText) return text();
    return fontMetrics().elidedText(text(), mode_, contentsRect().width());
}

QSize ElidedLabel::minimumSizeHint() const {
    if (wordWrap()) return QLabel::minimumSizeHint();
    const QSize hint = QLabel::minimumSizeHint();
    // minimumWidth() is 0 unless one was set.
    return {std::max(minimumWidth(), 0), hint.height()};
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
    if (wordWrap() || textFormat() == Qt::RichText) return QLabel::paintEvent(event);
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), option.palette, isEnabled(),
                          shownText(), foregroundRole());
}

}  // namespace tovel::editor
