/*
 * Makes the preset labels, lines, bars and buttons of the destination views; each widget is
 * returned without a parent, so the caller must hand it to a layout or a parent.
 */
#include "apps/player/picker/destination_widgets.hpp"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace tovel::picker {

QString text_of(const std::string& text) { return QString::fromStdString(text); }

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QProgressBar* busy_indicator(const char* name, int size) {
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    bar->setRange(0, 0);  // indeterminate
    bar->setTextVisible(false);
    // Three times as wide as high: size 16 gives 48 by 16.
    bar->setFixedSize(size * 3, size);
    return bar;
}

QLabel* styled_label(const std::string& text, const char* name, int point_delta, bool bold, const char* colour) {
    auto* label = new QLabel(text_of(text));
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    // The size stops at 6 points: a 7-point font with delta -3 becomes 6, not 4.
    if (point_delta != 0) font.setPointSize(std::max(6, font.pointSize() + point_delta));
    font.setBold(bold);
    label->setFont(font);
    if (colour != nullptr) label->setStyleSheet(QString("color: %1;").arg(colour));
    return label;
}

QPushButton* plain_button(const std::string& label, const char* name) {
    auto* button = new QPushButton(text_of(label));
    button->setObjectName(name);
    // Qt makes push buttons inside a QDialog auto-default, which would let them take Return, so it
    // is turned off here.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}


}  // namespace tovel::picker
