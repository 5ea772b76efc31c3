#pragma once

// The browser area: a QListView over the entry model, painted by the
// delegate below, as a grid of tiles (icon mode, exactly the grid's column
// count to a line) or a list of rows. Clicks, keys, drags and drops go to
// the pane; the view keeps no selection of its own (it paints the
// browser's). In the class tree's icon blocks, each family's band is painted
// behind its tiles.

#include <optional>

#include <QListView>
#include <QStyledItemDelegate>

#include "apps/usd_editor/project_pane/project_browser_item_model.hpp"

namespace tovel::editor {

class ProjectPane;
class ProjectBrowserView;

class ProjectBrowserDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kTileHeight = 104;
    static constexpr int kRowHeight = 28;
    static constexpr int kHeaderHeight = 26;
    static constexpr int kIndent = 16;

    explicit ProjectBrowserDelegate(ProjectBrowserView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The disclosure triangle of an outline row.
    static QRect disclosureRect(const QRect& row, int depth);

private:
    ProjectBrowserView& view_;
};

class ProjectBrowserView : public QListView {
    Q_OBJECT
public:
    ProjectBrowserView(ProjectPane& pane, ProjectBrowserItemModel& items);

    ProjectBrowserItemModel& items() const { return items_; }
    bool iconMode() const { return iconMode_; }
    void setIconMode(bool iconMode);
    // The tile width that fits exactly `columns` tiles to a line.
    void setColumnCount(int columns);
    int columnCount() const { return columns_; }
    int cellWidth() const;
    int fullWidth() const;
    void relayoutItems() { scheduleDelayedItemsLayout(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The creation menu (the Store's one line), except on an item: items
    // have no menu of their own yet.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ProjectPane& pane_;
    ProjectBrowserItemModel& items_;
    bool iconMode_ = true;
    int columns_ = 1;
    std::optional<QPoint> pressPosition_;
    int pressRow_ = -1;
};

}  // namespace tovel::editor
