/*
 * Paints a label's text with its middle cut out to fit, working out the cut from the current width
 * at each paint, so resizing needs no stored state.
 */
#include "apps/usd_editor/project_pane/middle_elided_label.hpp"

#include <QPainter>

namespace tovel::editor {

QSize MiddleElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

QString MiddleElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

}  // namespace tovel::editor
