#pragma once

// The browser area: a QListView over the entry model, painted by the
// delegate below, as a grid of tiles (icon mode, exactly the grid's column
// count to a line) or a list of rows. Clicks, keys, drags and drops go to
// the pane; the view keeps no selection of its own (it paints the
// browser's). In the class tree's icon blocks, each family's band is painted
// behind its tiles.

#include <memory>
#include <optional>

#include <QListView>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include "apps/usd_editor/avatars/avatar_row.hpp"
#include "apps/usd_editor/project_pane/project_browser_item_model.hpp"

class QMimeData;

namespace tovel::editor {

class ProjectPane;
class ProjectBrowserView;

class ProjectBrowserDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // A tile is a square inside its cell, 10 from its neighbours; a row is
    // at least 28 high (a Store row 34), 2 from the next.
    static constexpr int kTileMargin = 5;
    static constexpr int kMaxTileWidth = 132;
    static constexpr int kRowHeight = 30;
    static constexpr int kStoreRowHeight = 36;
    // Under a Store tile's square: 7, the name line, 7, the description.
    static constexpr int kStoreTileNameHeight = 18;
    static constexpr int kStoreTileDescriptionHeight = 15;
    static constexpr int kStoreTileTextHeight = 7 + kStoreTileNameHeight + 7 + kStoreTileDescriptionHeight;
    static constexpr int kStoreTileButtonWidth = 58;
    static constexpr int kStoreTileButtonHeight = 22;
    static constexpr int kHeaderHeight = 26;
    static constexpr int kIndent = 16;

    explicit ProjectBrowserDelegate(ProjectBrowserView& view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The square a tile is drawn in, and the part of a list cell a row fills.
    static QRectF tileSquare(const QRect& cell);
    static QRectF rowRect(const QRect& cell);
    // The disclosure triangle of an outline row.
    static QRect disclosureRect(const QRect& row, int depth);
    // A Store item's "Use" or "Add" button in its tile or row.
    static QRect storeButtonRect(const QRect& cell, bool iconMode);
    // A class tile's count badge, which opens and closes its family.
    static QRect familyBadgeRect(const QRect& cell);
    // The badge's help: "Show 3 subclasses and variants" or "Hide ...".
    static QString familyBadgeHelp(const ProjectBrowserEntry& entry);
    // What ends a row, right to left: a Store item's button and status
    // capsule, the Store chip, the warning sign; `textRight` is where what
    // leads the row has to stop.
    struct RowTrailing {
        QRectF button;
        QRectF capsule;
        QRectF chipArea;  // the chip sits at this area's trailing end
        QRectF warning;
        double textRight = 0;
    };
    static RowTrailing rowTrailing(const QRect& cell, const ProjectBrowserEntry& entry, const QFont& font);
    // A scene client stack of `size`: inset 7 in a tile's square from its
    // top-leading corner; in a row, after the name and subtitle, before
    // what ends the row.
    static QRect clientStackRect(const QRect& cell, bool iconMode, QSize size, const ProjectBrowserEntry& entry,
                                 const QFont& font);
    // A row's stack when its trailing layout is already worked out.
    static QRect rowClientStackRect(const QRect& cell, double textRight, QSize size);

private:
    void paintTile(QPainter& painter, const QStyleOptionViewItem& option, int row, const ProjectBrowserEntry& entry) const;
    void paintRow(QPainter& painter, const QStyleOptionViewItem& option, int row, const ProjectBrowserEntry& entry) const;

    ProjectBrowserView& view_;
};

class ProjectBrowserView : public QListView {
    Q_OBJECT
public:
    ProjectBrowserView(ProjectPane& pane, ProjectBrowserItemModel& items);

    ProjectBrowserItemModel& items() const { return items_; }
    bool iconMode() const { return iconMode_; }
    void setIconMode(bool iconMode);
    // The tile width that fits exactly `columns` tiles to a line (at most
    // 132 wide: a few columns leave the line's end empty).
    void setColumnCount(int columns);
    int columnCount() const { return columns_; }
    int cellWidth() const;
    int fullWidth() const;
    void relayoutItems() { scheduleDelayedItemsLayout(); }

    // The pending pulse: a just-created asset's tile fades between 85 % and
    // 40 % and back, 1.2 s each way. The animation runs only while such a
    // tile is on screen; every other tile is drawn at full opacity.
    bool pulseRunning() const { return pulse_.state() == QAbstractAnimation::Running; }
    double entryOpacity(int row) const;
    // The loading view's indicator (and a processing upload's bar) moves
    // only while it is shown.
    bool loadingIndicatorRunning() const { return spinner_.state() == QAbstractAnimation::Running; }
    double loadingIndicatorAngle() const { return spinner_.currentValue().toDouble(); }
    // Starts or stops both animations by what is on screen now.
    void updateAnimations();
    // The class a project asset is dragged over, highlighted; -1 when none.
    // The highlight fades in over 0.12 s (it runs only while a drag is over
    // that tile) and goes at once when the drag leaves.
    int inheritanceDropRow() const { return inheritanceDropRow_; }
    bool highlightAnimating() const { return highlight_.state() == QAbstractAnimation::Running; }
    double highlightStrength() const;

    // The project asset an entry shows (null for other entries), its
    // picture's area in a cell, and its picture with the audio button.
    const ProjectAssetItem* entryAsset(const ProjectBrowserEntry& entry) const;
    // Who works in the scene the entry shows; null when nobody is drawn.
    const AvatarRow* sceneClientStack(const ProjectBrowserEntry& entry) const;
    // The hover help of the scene client disc at `at` (viewport
    // coordinates), as a plain-text tool tip; empty when no disc is there.
    QString sceneClientHelpAt(QPoint at) const;
    QRectF previewRect(const QRect& cell, const ProjectBrowserEntry& entry) const;
    void paintPreview(QPainter& painter, const QRectF& box, const ProjectAssetItem& asset, double cornerRadius,
                      int row, bool compact) const;
    // A material's or Store item's picture; false when the entry has none.
    bool paintItemPreview(QPainter& painter, const QRectF& box, const ProjectBrowserEntry& entry, double cornerRadius) const;
    // The row under the pointer (-1 when none, or while the window is not active).
    int hoveredRow() const { return hoveredRow_; }
    // Pictures of rows that left the visible range go (their requests with them).
    void updatePreviewRange();
    // What a drag starting now carries: the payload of the item last
    // pressed, wherever a document arriving since has moved it; none once
    // it is gone or when nothing draggable was pressed.
    std::unique_ptr<QMimeData> pressedDragData() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // An item's own menu on a project asset, Store item or material; the
    // creation menu (the Store's one line) elsewhere.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    bool rowOnScreen(int row) const;
    // A press on a tile's or row's own control (family badge, Store button,
    // disclosure triangle) works that control; false when `at` is on none.
    bool pressControl(const QModelIndex& index, const ProjectBrowserEntry& entry, QPoint at);
    void setInheritanceDropRow(int row);
    void setHoveredRow(int row);
    // Whether `at` is on the shown audio button of the entry; `asset` gets its asset.
    bool audioButtonAt(const QModelIndex& index, const ProjectBrowserEntry& entry, QPoint at,
                       const ProjectAssetItem** asset) const;

    ProjectPane& pane_;
    ProjectBrowserItemModel& items_;
    bool iconMode_ = true;
    int columns_ = 1;
    std::optional<QPoint> pressPosition_;
    // The item, not its row: the rows may be rebuilt while the button is down.
    std::optional<ProjectAssetSelection> pressSelection_;
    int inheritanceDropRow_ = -1;
    int hoveredRow_ = -1;
    QVariantAnimation pulse_;
    QVariantAnimation highlight_;
    QVariantAnimation spinner_;
};

}  // namespace tovel::editor
