/*
 * Draws a small override marker and offers to remove the override it stands for. setInputs()
 * stores the values that the look, the texts and the actions derive from, and actionable() gates
 * the hover ring, the left press and the context menu alike. Both ways of removing end in the
 * caller's reset callback, which is copied before a popup opens, because the dot may be destroyed
 * while the popup is up.
 */
#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"

#include <algorithm>

#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/usd_editor/connection/system_symbol.hpp"
#include "apps/usd_editor/hierarchy/hierarchy_row_rules.hpp"

namespace tovel::editor {

OverrideDotMenu::OverrideDotMenu(QWidget* parent) : QWidget(parent) {
    setFixedSize(15, 15);
    setAttribute(Qt::WA_Hover, true);
    refreshAccessibility();
}

void OverrideDotMenu::setInputs(bool isOverridden, bool inActiveLayer, std::string layerName,
                                std::function<void()> reset) {
    isOverridden_ = isOverridden;
    inActiveLayer_ = inActiveLayer;
    layerName_ = std::move(layerName);
    reset_ = std::move(reset);
    // The help text and the accessible name are computed from the fields, so they must be
    // refreshed after the assignments above.
    setToolTip(helpText());
    refreshAccessibility();
    update();
}

QString OverrideDotMenu::helpText() const {
    return QString::fromStdString(overrideDotHelpText(isOverridden_, inActiveLayer_, layerName_));
}

void OverrideDotMenu::refreshAccessibility() {
    setAccessibleName(!isOverridden_ ? QString() : inActiveLayer_ ? QStringLiteral("Active layer override")
                                                                  : QStringLiteral("Layer override"));
}

void OverrideDotMenu::paintEvent(QPaintEvent*) {
    if (!isOverridden_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QColor accent = palette().color(QPalette::Highlight);
    const QPointF centre(7.5, 7.5);
    if (actionable() && hovering_) {
        QColor ring = accent;
        ring.setAlphaF(0.72f);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.5 pen lies outside the radius, so the ring reaches 6.5 + 0.75 = 7.25 from
        // the centre and just fits the 7.5 available.
        painter.drawEllipse(centre, 6.5, 6.5);
    }
    QColor dot = inActiveLayer_ ? accent : palette().color(QPalette::PlaceholderText);
    if (!inActiveLayer_) dot.setAlphaF(0.55f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(centre, 3.5, 3.5);
}

void OverrideDotMenu::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void OverrideDotMenu::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

void OverrideDotMenu::mousePressEvent(QMouseEvent* event) {
    // The base handler ignores the press, so it goes on to the parent widget.
    if (event->button() != Qt::LeftButton || !actionable()) return QWidget::mousePressEvent(event);
    showActionsPopover(this, mapToGlobal(QPoint(width(), height() / 2)), helpText(), reset_);
}

void OverrideDotMenu::contextMenuEvent(QContextMenuEvent* event) {
    if (!actionable()) return;
    // The menu runs its own event loop, in which the owner may rebuild its
    // rows and delete this dot: the menu must not be its child.
    QMenu menu;
    // A copy, since the dot and its reset_ may be gone by the time the action runs.
    const auto reset = reset_;
    menu.addAction(QStringLiteral("Remove override"), [reset] { reset(); });
    menu.exec(event->globalPos());
}

// The popup closes on a click outside it and deletes itself on closing, so the returned pointer is
// only good while it is open. It is also a child of the given parent and is destroyed with it.
QFrame* OverrideDotMenu::showActionsPopover(QWidget* parent, QPoint globalAnchor, const QString& helpText,
                                            std::function<void()> reset) {
    auto* popover = new QFrame(parent, Qt::Popup);
    popover->setObjectName(QStringLiteral("overrideDotPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose, true);
    popover->setMinimumWidth(180);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* help = new QLabel(helpText, popover);
    help->setObjectName(QStringLiteral("overrideDotHelp"));
    // Caption size in the secondary colour: the line explains, the button acts.
    QFont caption = help->font();
    // One point smaller but never below 6: 9 gives 8, and 6.5 gives 6.
    caption.setPointSizeF(std::max(6.0, caption.pointSizeF() - 1));
    help->setFont(caption);
    help->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(help, 0, Qt::AlignLeading);
    auto* remove = new QPushButton(QStringLiteral("Remove override"), popover);
    remove->setObjectName(QStringLiteral("removeOverrideButton"));
    remove->setProperty("destructive", true);
    showSystemSymbol(*remove, QStringLiteral("trash"), QString());
    layout->addWidget(remove, 0, Qt::AlignLeading);
    // Closing only schedules the popover's deletion, so this handler and its copy of reset are
    // still there for the call that follows.
    QObject::connect(remove, &QPushButton::clicked, popover, [popover, reset] {
        popover->close();  // closes before the reset runs
        reset();
    });
    popover->adjustSize();
    popover->move(globalAnchor);
    popover->show();
    return popover;
}

}  // namespace tovel::editor
