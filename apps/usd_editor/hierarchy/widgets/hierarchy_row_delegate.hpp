#pragma once

// Paints one hierarchy row from its model roles: indent of 14 points per
// level, the 18 by 22 disclosure area (empty for a leaf, so names align),
// the kind icon in its colour, the 15 by 15 override dot, the name elided
// in the middle, the "Preview" tag, a loading mark and up to four presence
// dots. Also answers which part of a row a point hits, so the view can
// route clicks, and the tooltips of the override dot (its help text) and of
// each presence dot (its collaborator's name). The view names the row whose
// actionable override dot the pointer is over; that dot gets its ring.

#include <string>

#include <QRect>
#include <QStyledItemDelegate>

namespace tovel::editor {

class HierarchyRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 28;
    static constexpr int kIndent = 14;

    using QStyledItemDelegate::QStyledItemDelegate;

    enum class Part { none, disclosure, overrideDot, content };
    // Where `point` (in row coordinates: x from the row's left, y from its
    // top) falls in a row of the given depth.
    static Part hit(int depth, bool hasChildren, QPoint point);
    static QRect disclosureRect(const QRect& row, int depth);
    static QRect overrideDotRect(const QRect& row, int depth);
    // The `index`th of `count` presence dots, laid from the row's right end.
    static QRectF presenceDotRect(const QRect& row, int index, int count);

    // The prim path whose override dot shows the hover ring ("" for none);
    // true when that changed.
    bool setHoveredOverrideDot(const std::string& path);
    const std::string& hoveredOverrideDot() const { return hoveredOverrideDot_; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    std::string hoveredOverrideDot_;
};

}  // namespace tovel::editor
