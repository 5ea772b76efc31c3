/*
 * Lays out, paints and hit-tests a hierarchy row. The static rectangle functions are shared by
 * painting, tooltips and hit testing, so a mark reacts where it is drawn; change a position there
 * and all three follow. What a row shows is read from the model's roles at each call. The one
 * piece of state is the path of the hovered override dot, which the view sets and painting reads.
 */
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_delegate.hpp"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

namespace tovel::editor {

namespace {

// From the left, a row at depth 0 starting at 0 has its disclosure area at 4, its icon at 26, its
// override dot frame at 50 and its name at 71. Each level adds 14 to all four.
constexpr int kHorizontalPadding = 4;
constexpr int kDisclosureWidth = 18;
constexpr int kIconSize = 18;
constexpr int kDotFrame = 15;
constexpr int kSpacing = 6;

// The colour comes in by value, so the caller's stays as it was. The alpha is replaced, not
// multiplied.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// A small drawing per symbol name; the names stay the identity.
void paintSymbol(QPainter& painter, const QString& symbol, const QRect& box, const QColor& color) {
    painter.save();
    painter.setPen(QPen(color, 1.6));
    painter.setBrush(Qt::NoBrush);
    // The inset of 3 leaves a 12 by 12 drawing in the 18 by 18 icon box.
    const QRectF r = QRectF(box).adjusted(3, 3, -3, -3);
    if (symbol == "globe") {
        painter.drawEllipse(r);
        painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        // A quarter off each side gives an inner ellipse of half the width, 6 of 12, which reads
        // as a meridian.
        painter.drawEllipse(r.adjusted(r.width() / 4, 0, -r.width() / 4, 0));
    } else if (symbol == "circle") {
        painter.drawEllipse(r);
    } else if (symbol == "lightbulb") {
        painter.drawEllipse(r.adjusted(1, 0, -1, -4));
        painter.drawLine(QPointF(r.center().x() - 2, r.bottom()), QPointF(r.center().x() + 2, r.bottom()));
    } else if (symbol == "camera") {
        painter.drawRect(r.adjusted(0, 3, -4, -2));
        painter.drawLine(QPointF(r.right() - 4, r.center().y()), QPointF(r.right(), r.top() + 3));
    } else if (symbol == "cylinder" || symbol == "cone") {
        if (symbol == "cone") {
            painter.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.left(), r.bottom() - 2));
            painter.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.right(), r.bottom() - 2));
        } else {
            painter.drawEllipse(QRectF(r.left(), r.top(), r.width(), 4));
            painter.drawLine(r.topLeft() + QPointF(0, 2), r.bottomLeft() - QPointF(0, 2));
            painter.drawLine(r.topRight() + QPointF(0, 2), r.bottomRight() - QPointF(0, 2));
        }
        // The base that cone and cylinder share.
        painter.drawEllipse(QRectF(r.left(), r.bottom() - 4, r.width(), 4));
    } else {
        // Any other name ends as a square, so an unknown symbol still shows something. The line
        // across needs the exact name: "shippingbox.fill" is filled but gets no line.
        if (symbol.endsWith(".fill")) painter.setBrush(withAlpha(color, 0.85));
        painter.drawRect(r);
        if (symbol == "shippingbox") painter.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
    }
    painter.restore();
}

}  // namespace

QRect HierarchyRowDelegate::disclosureRect(const QRect& row, int depth) {
    return QRect(row.left() + kHorizontalPadding + depth * kIndent, row.top() + (row.height() - 22) / 2,
                 kDisclosureWidth, 22);
}

QRect HierarchyRowDelegate::overrideDotRect(const QRect& row, int depth) {
    const QRect disclosure = disclosureRect(row, depth);
    // QRect::right() is the last pixel inside, so 1 more is the first one past it, and 4 is the
    // gap to the icon. paint() repeats this sum for the icon, so the two must change together.
    const int iconLeft = disclosure.right() + 1 + 4;
    return QRect(iconLeft + kIconSize + kSpacing, row.top() + (row.height() - kDotFrame) / 2, kDotFrame, kDotFrame);
}

QRectF HierarchyRowDelegate::presenceDotRect(const QRect& row, int index, int count) {
    // 7 by 7 dots 3 apart, the last one at the row's right padding.
    const double right = row.right() - kHorizontalPadding - 10.0 * (count - 1 - index);
    // With 3 dots in a row from 0 to 199, the right edges fall at 175, 185 and 195, so the first
    // dot starts at 168. Depth plays no part.
    return QRectF(right - 7, row.center().y() - 3.5, 7, 7);
}

bool HierarchyRowDelegate::setHoveredOverrideDot(const std::string& path) {
    // An unchanged path reports false, so the caller can skip a repaint; nothing is repainted from
    // here.
    if (path == hoveredOverrideDot_) return false;
    hoveredOverrideDot_ = path;
    return true;
}

bool HierarchyRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    // Both this point and option.rect are in viewport coordinates, so they compare directly,
    // unlike the row coordinates hit() takes.
    const QPoint at = event->pos();
    const int depth = index.data(HierarchyRowModel::DepthRole).toInt();
    QString text;
    bool onMark = false;
    if (overrideDotRect(option.rect, depth).contains(at)) {
        // Set even if the help text turns out empty, so that the base class does not show the
        // row's general tooltip over the dot.
        onMark = true;
        text = index.data(HierarchyRowModel::OverrideHelpRole).toString();
    } else {
        const QStringList names = index.data(HierarchyRowModel::PresenceNamesRole).toStringList();
        // Each target is the dot grown by 1 at the sides and 2 above and below, 9 by 11 in all. Of
        // the 3 between dots 1 stays free, so targets never overlap.
        for (int i = 0; i < names.size(); ++i) {
            // A point between two dots names neither.
            if (presenceDotRect(option.rect, i, static_cast<int>(names.size())).adjusted(-1, -2, 1, 2).contains(at)) {
                onMark = true;
                text = names[i];
                break;
            }
        }
    }
    if (!onMark) return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (text.isEmpty()) {
        // Clears a tooltip still showing from another spot.
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), text, view->viewport());
    }
    return true;
}

HierarchyRowDelegate::Part HierarchyRowDelegate::hit(int depth, bool hasChildren, QPoint point) {
    // Only left edges and heights matter below, so the width just has to exceed any real row.
    const QRect row(0, 0, 100000, kRowHeight);
    if (point.y() < 0 || point.y() >= kRowHeight) return Part::none;
    // A leaf's empty disclosure area gives none, not content. At depth 1 the area spans x 18 to
    // 35, so x 20 is disclosure with children and none without, x 10 is none and x 40 is content.
    if (disclosureRect(row, depth).contains(point)) return hasChildren ? Part::disclosure : Part::none;
    // Reported whether or not the row has an override; the caller has to check the roles before
    // acting on it.
    if (overrideDotRect(row, depth).contains(point)) return Part::overrideDot;
    // Tested last, so the 3 pixels above and below the 22 high disclosure area count as content.
    if (point.x() < disclosureRect(row, depth).left()) return Part::none;
    return Part::content;
}

QSize HierarchyRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // hit() assumes this same height, so rows must not be given another.
    return QSize(option.rect.width(), kRowHeight);
}

void HierarchyRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPalette& palette = option.palette;
    const QColor accent = palette.color(QPalette::Highlight);
    const int depth = index.data(HierarchyRowModel::DepthRole).toInt();
    const bool active = index.data(HierarchyRowModel::SelectionActiveRole).toBool();

    // Background: drop hover, selection, or a selected descendant.
    const QRect content = option.rect.adjusted(depth * kIndent, 0, 0, 0);
    QColor background = Qt::transparent;
    // The first match wins: a drop target hides the selection colour, and a selected row never
    // shows the fainter tint for a selected descendant. An inactive selection turns from the
    // accent to a neutral colour.
    if (index.data(HierarchyRowModel::DropTargetedRole).toBool()) {
        background = withAlpha(accent, 0.28);
    } else if (index.data(HierarchyRowModel::SelectedRole).toBool()) {
        background = active ? withAlpha(accent, 0.3) : withAlpha(palette.color(QPalette::Midlight), 0.22);
    } else if (index.data(HierarchyRowModel::ContainsSelectionRole).toBool()) {
        background = active ? withAlpha(accent, 0.1) : withAlpha(palette.color(QPalette::Midlight), 0.08);
    }
    if (background.alpha() != 0) {
        QPainterPath rounded;
        // One pixel off top and bottom keeps neighbouring selected rows apart.
        rounded.addRoundedRect(QRectF(content).adjusted(0, 1, 0, -1), 5, 5);
        painter->fillPath(rounded, background);
    }

    const QColor secondary = palette.color(QPalette::PlaceholderText);
    const QRect disclosure = disclosureRect(option.rect, depth);
    if (index.data(HierarchyRowModel::HasChildrenRole).toBool()) {
        painter->setPen(QPen(secondary, 1.8));
        const QPointF c = QRectF(disclosure).center();
        if (index.data(HierarchyRowModel::ExpandedRole).toBool()) {
            painter->drawPolyline(QPolygonF{{c.x() - 4, c.y() - 2}, {c.x(), c.y() + 2}, {c.x() + 4, c.y() - 2}});
        } else {
            painter->drawPolyline(QPolygonF{{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}});
        }
    }

    const QRect icon(disclosure.right() + 1 + 4, option.rect.top() + (option.rect.height() - kIconSize) / 2, kIconSize,
                     kIconSize);
    paintSymbol(*painter, index.data(HierarchyRowModel::SymbolRole).toString(), icon,
                index.data(HierarchyRowModel::KindColorRole).value<QColor>());

    const QRect dot = overrideDotRect(option.rect, depth);
    if (index.data(HierarchyRowModel::OverriddenRole).toBool()) {
        const bool inActive = index.data(HierarchyRowModel::OverrideInActiveLayerRole).toBool();
        painter->setPen(Qt::NoPen);
        painter->setBrush(inActive ? accent : withAlpha(secondary, 0.55));
        painter->drawEllipse(QRectF(dot).center(), 3.5, 3.5);
        // A matching path is not enough: the override must also be resettable now, or a stale
        // hover would still draw the ring. Testing for an empty path first spares the other
        // lookups in the usual case.
        if (!hoveredOverrideDot_.empty() && index.data(HierarchyRowModel::OverrideResettableRole).toBool() &&
            index.data(HierarchyRowModel::PathRole).toString().toStdString() == hoveredOverrideDot_) {
            painter->setPen(QPen(withAlpha(accent, 0.72), 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(QRectF(dot).center(), 6.5, 6.5);
        }
    }

    // Counted from the dot's frame even if no dot was drawn, so names at one depth line up.
    int x = dot.right() + 1 + kSpacing;
    int right = option.rect.right() - kHorizontalPadding;
    const QVariantList presences = index.data(HierarchyRowModel::PresenceColorsRole).toList();
    if (!presences.isEmpty()) {
        const int count = static_cast<int>(presences.size());
        for (int i = 0; i < count; ++i) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(presences[i].value<QColor>());
            painter->drawEllipse(presenceDotRect(option.rect, i, count));
        }
        // Three dots take 34: in a row from 0 to 199 the limit drops from 195 to 161, short of the
        // first dot at 168.
        right -= 10 * count + 4;
    }
    QFont font = option.font;
    painter->setFont(font);
    painter->setPen(palette.color(QPalette::Text));
    QString tag;
    if (index.data(HierarchyRowModel::PreviewRole).toBool()) tag = QStringLiteral("Preview");
    const QFontMetrics metrics(font);
    // 10 is the padding inside the tag, both sides together, and kSpacing the gap after it.
    const int tagWidth = tag.isEmpty() ? 0 : metrics.horizontalAdvance(tag) + 10 + kSpacing;
    const int loadingWidth = index.data(HierarchyRowModel::LoadingRole).toBool() ? 14 + kSpacing : 0;
    // Tag and loading mark are set aside first, so the name is what shrinks. From 71 to 195 with a
    // loading mark of 20, it gets 104. A deep row in a narrow pane would go negative, hence the
    // floor of 0.
    const QString name = metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                            std::max(0, right - x - tagWidth - loadingWidth));
    painter->drawText(QRect(x, option.rect.top(), right - x, option.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      name);
    // Advances by the elided name's width, so the tag sits right behind the text and not at the
    // row's end.
    x += metrics.horizontalAdvance(name) + kSpacing;
    if (!tag.isEmpty()) {
        const QRect tagRect(x, option.rect.center().y() - metrics.height() / 2, tagWidth - kSpacing, metrics.height());
        QPainterPath path;
        path.addRoundedRect(QRectF(tagRect), 4, 4);
        painter->fillPath(path, withAlpha(accent, 0.14));
        painter->setPen(secondary);
        painter->drawText(tagRect, Qt::AlignCenter, tag);
        x += tagWidth;
    }
    if (loadingWidth != 0) {
        painter->setPen(QPen(secondary, 1.5));
        // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle.
        painter->drawArc(QRect(x, option.rect.center().y() - 5, 10, 10), 0, 270 * 16);
    }
    painter->restore();
}

}  // namespace tovel::editor
