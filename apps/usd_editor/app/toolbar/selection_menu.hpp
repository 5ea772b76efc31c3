#pragma once

// An icon and a title with a check mark: as a menu entry
// (`selectionMenuToggle`) and as a clickable list row (`selectionMenuLabel`).
// The entry's check mirrors the state it is given; choosing it always runs
// the action, also when it is already checked, and stores nothing itself.

#include <functional>

#include <QString>
#include <QWidget>

class QAction;
class QMenu;

namespace tovel::editor {

QAction* selectionMenuToggle(QMenu& menu, const QString& title, const QString& symbol, bool selected,
                             std::function<void()> action);

// A row: a 12-wide check column, a 16-wide symbol column, the title (plain
// text), 7 apart.
class SelectionRow : public QWidget {
    Q_OBJECT
public:
    SelectionRow(const QString& title, const QString& symbol, bool selected, QWidget* parent);
    bool selected() const { return selected_; }
    QString title() const { return title_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
    bool selected_;
};

SelectionRow* selectionMenuLabel(const QString& title, const QString& symbol, bool selected, QWidget* parent);

}  // namespace tovel::editor
