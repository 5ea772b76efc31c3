/*
 * Provides two forms of a selectable entry, a checkable menu action and a standalone row widget,
 * both showing a mark, a symbol and a title. Neither changes its own selection: the caller passes
 * it in and rebuilds or replaces the entry when the state changes.
 */
#include "apps/usd_editor/app/toolbar/selection_menu.hpp"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "apps/usd_editor/app/toolbar/symbols.hpp"

namespace tovel::editor {

QAction* selectionMenuToggle(QMenu& menu, const QString& title, const QString& symbol, bool selected,
                             std::function<void()> action) {
    QAction* entry = menu.addAction(title);
    setSymbol(*entry, symbol);
    entry->setCheckable(true);
    entry->setChecked(selected);
    // A checkable entry flips its own mark when chosen; the mark must come
    // from `selected` only (the model's state), so it is put back after the
    // action. The action may rebuild the menu and delete the entry.
    QObject::connect(entry, &QAction::triggered, &menu, [entry = QPointer<QAction>(entry), selected,
                                                         action = std::move(action)] {
        action();
        if (entry) entry->setChecked(selected);
    });
    return entry;
}

SelectionRow::SelectionRow(const QString& title, const QString& symbol, bool selected, QWidget* parent)
    : QWidget(parent), title_(title), selected_(selected) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(7);
    auto* check = new QLabel(this);
    check->setObjectName(QStringLiteral("check"));
    check->setFixedWidth(12);
    check->setProperty("symbol", selected ? QStringLiteral("checkmark") : QString());
    check->setText(selected ? QStringLiteral("\u2713") : QString());
    auto* icon = new QLabel(this);
    icon->setFixedWidth(16);
    icon->setProperty("symbol", symbol);
    const QIcon picture = symbolIcon(symbol);
    // Without a picture the label stays empty but keeps its fixed width, so titles line up across
    // rows.
    if (!picture.isNull()) icon->setPixmap(picture.pixmap(16, 16));
    auto* text = new QLabel(this);
    // Shows a title that contains markup characters literally.
    text->setTextFormat(Qt::PlainText);
    text->setText(title);
    layout->addWidget(check);
    layout->addWidget(icon);
    layout->addWidget(text, 1);
}

// Releasing outside the row emits nothing, so moving away calls off the click.
void SelectionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// The row belongs to `parent`; with a null parent the caller has to delete it.
SelectionRow* selectionMenuLabel(const QString& title, const QString& symbol, bool selected, QWidget* parent) {
    return new SelectionRow(title, symbol, selected, parent);
}

}  // namespace tovel::editor
