#include "apps/usd_editor/labels/two_line_label.hpp"

#include <QResizeEvent>
#include <QTextLayout>

#include <vector>

namespace tovel::editor {
namespace {

// The text broken into lines of at most `width` pixels, breaking at a word
// boundary where there is one and anywhere else where there is not.
std::vector<QString> wrapped(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QString> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QString joined(const std::vector<QString>& lines) {
    QString text;
    for (const QString& line : lines) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += line;
    }
    return text;
}

QString keepingEnds(const QString& text, int kept) {
    const int head = (kept + 1) / 2;
    return text.left(head) + QChar(0x2026) + text.right(kept - head);
}

}  // namespace

TwoLineLabel::TwoLineLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(false);
    // The column decides the width; the text follows it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void TwoLineLabel::setFullText(const QString& text) {
    full_ = text;
    reflow();
}

QString TwoLineLabel::shownTextAt(int width) const {
    if (width <= 0 || full_.isEmpty()) return full_;
    const std::vector<QString> lines = wrapped(full_, font(), width);
    if (lines.size() <= 2) return joined(lines);
    // The longest start-and-end that still fits in two lines.
    int low = 0;
    int high = static_cast<int>(full_.size()) - 1;
    while (low < high) {
        const int kept = (low + high + 1) / 2;
        if (wrapped(keepingEnds(full_, kept), font(), width).size() <= 2) {
            low = kept;
        } else {
            high = kept - 1;
        }
    }
    return joined(wrapped(keepingEnds(full_, low), font(), width));
}

QSize TwoLineLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void TwoLineLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) reflow();
}

void TwoLineLabel::reflow() {
    const QString shown = shownTextAt(contentsRect().width());
    if (shown != text()) setText(shown);
}

}  // namespace tovel::editor
