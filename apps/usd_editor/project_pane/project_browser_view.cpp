/*
 * Draws and drives the list or grid of the project pane, turning the entries of an item model into
 * tiles or rows and the user's input into calls on the pane. The delegate's rectangle functions
 * fix where each control sits, and the view uses the same functions for painting, clicks and tool
 * tips, so a control moves everywhere at once when its function changes. The view holds only
 * passing state, such as the hovered row, the pressed entry, the drop row and three animations,
 * while selection lives in the model and decisions in the pane. Whenever the rows on screen may
 * have changed, updateAnimations must run: it starts or stops the animations and tells the preview
 * store what is still shown.
 */
#include "apps/usd_editor/project_pane/project_browser_view.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>

#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/asset_browser/views/project_audio_preview_button.hpp"
#include "apps/usd_editor/model/drag/dropped_files.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/view_text/plain_tool_tip.hpp"
#include "apps/usd_editor/model/settings/window_chrome.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"

namespace tovel::editor {

namespace {

// The colour at `opacity`: a colour that is itself translucent (the
// palette's label colours) gets fainter still, as it would on the screen.
QColor withAlpha(QColor color, double opacity) {
    // Multiplies rather than replaces: a colour with alpha 0.5 asked for at 0.28 ends at 0.14,
    // while an opaque one ends at 0.28.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// The size never falls below 6 points: a 7 point base with a delta of -2 gives 6, not 5. A base
// font sized in pixels reports -1 points and so also comes out at 6.
QFont adjustedFont(const QFont& base, double pointDelta, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(std::max(6.0, base.pointSizeF() + pointDelta));
    font.setWeight(weight);
    return font;
}

// Caption 2, caption and callout against the view's body font.
QFont caption2Font(const QFont& base, QFont::Weight weight) { return adjustedFont(base, -2, weight); }
QFont captionFont(const QFont& base, QFont::Weight weight) { return adjustedFont(base, -1, weight); }

// The look every tile and row of the browser shares: the fill behind it
// (the accent when selected, a faint label colour otherwise) and, when
// selected, an accent outline over it.
void paintSelectionFill(QPainter& painter, const QRectF& rect, double radius, bool selected, const QColor& accent,
                        std::optional<QColor> unselectedFill = std::nullopt) {
    // The pen is cleared first, or an outline left over from the previous drawing would be stroked
    // around the fill. unselectedFill has no effect on a selected item.
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected ? withAlpha(accent, 0.28) : unselectedFill.value_or(withAlpha(vornQuaternaryLabelColor(), 0.18)));
    painter.drawRoundedRect(rect, radius, radius);
}

// Stroked on a rectangle 0.75 further in, half of the 1.5 wide pen, so the outer edge of the line
// meets the edge of the fill instead of spilling over it.
void paintSelectionOutline(QPainter& painter, const QRectF& rect, double radius, bool selected, const QColor& accent) {
    if (!selected) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(accent, 0.65), 1.5));
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
}

// topRight means two things: for a tile it is the whole square, and the chip sits 6 in from its
// corner; for a row it is the area whose right edge the chip ends at, centred vertically. The chip
// is its text plus 10 wide, and rowTrailing sets aside that same width, so the two must change
// together.
void paintStoreChip(QPainter& painter, const QRectF& topRight, const QFont& font, const QColor& accent,
                    const QColor& secondary, bool iconMode) {
    const QFont chipFont = caption2Font(font, QFont::DemiBold);
    const QString chip = QStringLiteral("Store");
    const QFontMetricsF metrics(chipFont);
    const QSizeF size(metrics.horizontalAdvance(chip) + 10, metrics.height() + 2);
    const QRectF rect = iconMode ? QRectF(topRight.right() - 6 - size.width(), topRight.top() + 6, size.width(), size.height())
                                 : QRectF(topRight.right() - size.width(), topRight.center().y() - size.height() / 2,
                                          size.width(), size.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(accent, 0.14));
    painter.drawRoundedRect(rect, 4, 4);
    painter.setFont(chipFont);
    painter.setPen(secondary);
    painter.drawText(rect, Qt::AlignCenter, chip);
}

// phase runs from 0 to 1 and matters only for an indeterminate bar. The run is 0.3 of the bar and
// starts at up to 0.7 of it, so it stays inside: on a bar 100 wide, phase 0.5 fills 35 to 65.
void paintUploadBar(QPainter& painter, const QRectF& bar, const ProjectAssetUploadProgressBar& progress, double phase,
                    const QColor& accent, const QColor& secondary) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(secondary, 0.25));
    painter.drawRoundedRect(bar, 1.5, 1.5);
    painter.setBrush(accent);
    if (progress.indeterminate) {
        // While the server processes the file a short run travels along the bar.
        painter.drawRoundedRect(QRectF(bar.left() + phase * bar.width() * 0.7, bar.top(), bar.width() * 0.3, bar.height()),
                                1.5, 1.5);
    } else {
        // value is a fraction from 0 to 1, so 0.4 on a bar 100 wide fills the first 40.
        painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * progress.value, bar.height()), 1.5, 1.5);
    }
}

// The painters unpack this by position into accent, secondary and tint. All three fields have the
// same type, so reordering them would swap colours without a compile error.
struct ItemColours {
    QColor accent;
    QColor secondary;
    // The entry's own colour: a material's base colour, else its kind's tint.
    QColor tint;
};

ItemColours itemColours(const QPalette& palette, const ProjectBrowserEntry& entry) {
    return {palette.color(QPalette::Highlight), palette.color(QPalette::PlaceholderText),
            entry.swatch ? *entry.swatch : projectAssetTintColor(entry.tint, palette)};
}

// The symbol follows from the caption's exact text: "Use" gives the brush and anything else the
// plus, so a reworded caption changes the symbol too.
QString storeButtonSymbol(const ProjectBrowserEntry& entry) {
    return entry.buttonCaption == "Use" ? QStringLiteral("paintbrush.fill") : QStringLiteral("plus");
}

}  // namespace

// --- ProjectBrowserDelegate ----------------------------------------------

ProjectBrowserDelegate::ProjectBrowserDelegate(ProjectBrowserView& view) : QStyledItemDelegate(&view), view_(view) {}

// Shared by the arrow's painting, its clicks, its tool tip and the start of an outline row's
// picture. A negative depth counts as 0. In a row 28 high the 16 high rectangle starts 6 below the
// top.
QRect ProjectBrowserDelegate::disclosureRect(const QRect& row, int depth) {
    return QRect(row.left() + 8 + std::max(depth, 0) * kIndent, row.top() + (row.height() - 16) / 2, 12, 16);
}

// The side comes from the width alone, so the extra height sizeHint gives a Store tile stays free
// below the square for its text. A cell narrower than its two margins gives an empty square, not a
// negative one.
QRectF ProjectBrowserDelegate::tileSquare(const QRect& cell) {
    const double side = std::max(0, cell.width() - 2 * kTileMargin);
    return QRectF(cell.left() + kTileMargin, cell.top() + kTileMargin, side, side);
}

// Taking 1 off the top and the bottom leaves a gap of 2 between the fills of neighbouring rows.
QRectF ProjectBrowserDelegate::rowRect(const QRect& cell) { return QRectF(cell).adjusted(0, 1, 0, -1); }

// The one place that decides where the Store button is: painting, pressControl and the tool tip
// all ask here. A tile has it centred 7 above the foot of its square, a row has a 22 by 22 square
// 8 in from its end.
QRect ProjectBrowserDelegate::storeButtonRect(const QRect& cell, bool iconMode) {
    if (iconMode) {
        const QRectF square = tileSquare(cell);
        const QRectF button(square.center().x() - kStoreTileButtonWidth / 2.0, square.bottom() - 7 - kStoreTileButtonHeight,
                            kStoreTileButtonWidth, kStoreTileButtonHeight);
        // Rounds outward to whole pixels, so nothing of the button is cut off: one reaching from
        // 20.5 to 80.5 becomes 20 to 81.
        return button.toAlignedRect();
    }
    // The row's own button: the item's symbol at its trailing end.
    const QRectF row = rowRect(cell);
    return QRectF(row.right() - 8 - 22, row.center().y() - 11, 22, 22).toAlignedRect();
}

// The badge is 24 by 18 and sits 7 in from the square's top right corner. The click and tool tip
// tests use it only in icon mode; in list mode the disclosure arrow does this job.
QRect ProjectBrowserDelegate::familyBadgeRect(const QRect& cell) {
    const QRectF square = tileSquare(cell);
    return QRectF(square.right() - 7 - 24, square.top() + 7, 24, 18).toAlignedRect();
}

// The verb names what a click would do, not the present state: a collapsed family of 3 reads "Show
// 3 subclasses and variants".
QString ProjectBrowserDelegate::familyBadgeHelp(const ProjectBrowserEntry& entry) {
    return QStringLiteral("%1 %2 subclasses and variants")
        .arg(entry.collapsed ? QStringLiteral("Show") : QStringLiteral("Hide"))
        .arg(entry.descendantCount);
}

// Lays out the end of a row from right to left. The running edge starts 8 inside the row and each
// piece present moves it left by its width and a gap, while an absent piece takes no room. With
// the row ending at 400 and only a warning, the edge starts at 392, the warning covers 376 to 392
// and textRight becomes 368.
ProjectBrowserDelegate::RowTrailing ProjectBrowserDelegate::rowTrailing(const QRect& cell,
                                                                        const ProjectBrowserEntry& entry,
                                                                        const QFont& font) {
    RowTrailing out;
    const QRectF row = rowRect(cell);
    double right = row.right() - 8;
    if (entry.kind == ProjectBrowserEntry::Kind::store) {
        out.button = storeButtonRect(cell, false);
        const QFontMetricsF metrics(captionFont(font, QFont::DemiBold));
        const QSizeF size(metrics.horizontalAdvance(QString::fromStdString(entry.buttonCaption)) + 16,
                          metrics.height() + 8);
        // The capsule ends 10 before the button, and what follows ends 12 before the capsule. Its
        // width is measured in the font paintRow draws the caption with, so the two fonts must
        // stay the same.
        out.capsule = QRectF(out.button.left() - 10 - size.width(), row.center().y() - size.height() / 2, size.width(),
                             size.height());
        right = out.capsule.left() - 12;
    }
    // chipArea reaches to the edge as it stands now, because paintStoreChip aligns the chip to
    // that area's right side. Only then does the edge move, by the chip's text, its padding of 10
    // and a gap of 10.
    if (entry.storeLinked) {
        out.chipArea = QRectF(row.left(), row.top(), right - row.left(), row.height());
        right -= QFontMetricsF(caption2Font(font, QFont::DemiBold)).horizontalAdvance(QStringLiteral("Store")) + 10 + 10;
    }
    if (entry.warning) {
        out.warning = QRectF(right - 16, row.center().y() - 8, 16, 16);
        right = out.warning.left() - 8;
    }
    out.textRight = right;
    return out;
}

// Gives the place of the scene clients for painting a tile and for finding the disc under the
// pointer in both modes. In a row the place depends on text widths, so the font must be the one
// the row is painted with, or help would appear beside the discs.
QRect ProjectBrowserDelegate::clientStackRect(const QRect& cell, bool iconMode, QSize size,
                                              const ProjectBrowserEntry& entry, const QFont& font) {
    if (iconMode) return QRect(tileSquare(cell).topLeft().toPoint() + QPoint(7, 7), size);
    return rowClientStackRect(cell, rowTrailing(cell, entry, font).textRight, size);
}

// Rounds the right edge down, so the stack does not reach past textRight: 368.6 ends it at 368.
// paintRow calls this directly, with the trailing layout it has already measured.
QRect ProjectBrowserDelegate::rowClientStackRect(const QRect& cell, double textRight, QSize size) {
    return QRect(static_cast<int>(std::floor(textRight)) - size.width(), cell.top() + (cell.height() - size.height()) / 2,
                 size.width(), size.height());
}

// Heights differ by kind, and the width is one cell for a tile or the full width for everything
// else. A note or loading entry that is the sole row takes the viewport's height less 2: 298 of
// 300, but never under 44. A row without an entry gets an invalid size.
QSize ProjectBrowserDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    const ProjectBrowserEntry* entry = view_.items().entry(index.row());
    const int full = view_.fullWidth();
    if (!entry) return {};
    switch (entry->kind) {
    case ProjectBrowserEntry::Kind::header:
        return {full, kHeaderHeight};
    case ProjectBrowserEntry::Kind::loading:
    case ProjectBrowserEntry::Kind::note:
        // A note alone is the area's message and fills it, centred.
        if (view_.items().rowCount() == 1) return {full, std::max(44, view_.viewport()->height() - 2)};
        return {full, 44};
    case ProjectBrowserEntry::Kind::store:
        if (!view_.iconMode()) return {full, kStoreRowHeight};
        return {view_.cellWidth(), view_.cellWidth() + kStoreTileTextHeight};
    default:
        return view_.iconMode() ? QSize(view_.cellWidth(), view_.cellWidth()) : QSize(full, kRowHeight);
    }
}

// The null check comes before save(), so each save has its restore. paintTile and paintRow change
// opacity, pen, brush and font freely and rely on the restore here to keep those changes from the
// next item.
void ProjectBrowserDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    const ProjectBrowserEntry* entry = view_.items().entry(index.row());
    if (!entry) return;
    const QPalette& palette = option.palette;
    const QColor secondary = palette.color(QPalette::PlaceholderText);
    const QRect r = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    switch (entry->kind) {
    case ProjectBrowserEntry::Kind::header: {
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(secondary);
        const QString title = QString::fromStdString(entry->title);
        const int titleWidth = QFontMetrics(font).horizontalAdvance(title);
        const QRect titleRect(r.left() + 4, r.top(), titleWidth, r.height());
        painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, title);
        const QString count = QString::number(entry->count);
        // The count's badge starts 7 after the title and grows with its digits: the text's width
        // plus 5 on either side.
        const QRect badge(titleRect.right() + 7, r.center().y() - 8, QFontMetrics(font).horizontalAdvance(count) + 10, 16);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(secondary, 0.28));
        painter->drawRoundedRect(badge, 8, 8);
        painter->setPen(secondary);
        painter->drawText(badge, Qt::AlignCenter, count);
        break;
    }
    case ProjectBrowserEntry::Kind::loading: {
        const QPointF centre = QRectF(r).center();
        const QRectF ring(centre.x() - 8, centre.y() - 20, 16, 16);
        painter->setPen(QPen(secondary, 2, Qt::SolidLine, Qt::RoundCap));
        // A quarter ring, turned by the indicator's animation.
        painter->drawArc(ring, static_cast<int>(-view_.loadingIndicatorAngle() * 16), 270 * 16);
        QFont small = font;
        small.setPointSizeF(std::max(6.0, font.pointSizeF() - 1));
        painter->setFont(small);
        painter->drawText(QRectF(r.left() + 4, ring.bottom() + 10, r.width() - 8, 18), Qt::AlignHCenter | Qt::AlignTop,
                          QString::fromStdString(entry->title));
        break;
    }
    case ProjectBrowserEntry::Kind::note:
        // The symbol is what tells the two kinds of note apart: with one, a picture, a bold title
        // and a smaller subtitle are stacked around the centre, and the break inside this block
        // skips the plain text below.
        if (!entry->symbol.empty()) {
            // An empty class browser: the type's symbol, what is missing and how to add it.
            const QPointF centre = QRectF(r).center();
            paintProjectSymbol(*painter, QString::fromStdString(entry->symbol),
                               QRectF(centre.x() - 12, centre.y() - 42, 24, 24), withAlpha(secondary, 0.7));
            QFont bold = font;
            bold.setWeight(QFont::DemiBold);
            painter->setFont(bold);
            painter->setPen(palette.color(QPalette::Text));
            painter->drawText(QRectF(r.left() + 4, centre.y() - 12, r.width() - 8, 20), Qt::AlignCenter,
                              QString::fromStdString(entry->title));
            QFont small = font;
            small.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
            painter->setFont(small);
            painter->setPen(secondary);
            painter->drawText(QRectF(r.left() + 4, centre.y() + 10, r.width() - 8, 18), Qt::AlignCenter,
                              QString::fromStdString(entry->subtitle));
            break;
        }
        // A plain note is centred when it is the area's one row, matching the full height sizeHint
        // gives it, and otherwise stands at the left among other rows. Long text wraps within its
        // rectangle.
        painter->setPen(secondary);
        painter->drawText(r.adjusted(4, 0, -4, 0),
                          (view_.items().rowCount() == 1 ? Qt::AlignCenter : Qt::AlignVCenter | Qt::AlignLeft) |
                              Qt::TextWordWrap,
                          QString::fromStdString(entry->title));
        break;
    default:
        if (view_.iconMode()) {
            paintTile(*painter, option, index.row(), *entry);
        } else {
            paintRow(*painter, option, index.row(), *entry);
        }
        break;
    }
    painter->restore();
}

// Paints from back to front: fill, picture, name, then chip, upload bar, family badge and scene
// clients, and the selection outline last so that nothing covers it. A Store tile has its own text
// and button and returns early, before the parts other tiles can carry.
void ProjectBrowserDelegate::paintTile(QPainter& painter, const QStyleOptionViewItem& option, int row,
                                       const ProjectBrowserEntry& entry) const {
    const QPalette& palette = option.palette;
    const auto [accent, secondary, tint] = itemColours(palette, entry);
    const QRect cell = option.rect;
    const QRectF square = tileSquare(cell);
    const bool selected = view_.items().isSelected(row);
    const bool store = entry.kind == ProjectBrowserEntry::Kind::store;
    const bool upload = entry.kind == ProjectBrowserEntry::Kind::upload;
    const double radius = store ? 7 : 10;
    // Below 1 only for a pending entry. It dims the fill, the picture and the name, and both
    // branches set it back to 1 before drawing controls and badges, which stay at full strength.
    painter.setOpacity(view_.entryOpacity(row));
    // Uploads never show the selection; a Store tile's rest fill is its kind's tint.
    paintSelectionFill(painter, square, radius, selected && !upload, accent,
                       store ? std::optional<QColor>(withAlpha(tint, 0.14)) : std::nullopt);
    const QRectF picture = view_.previewRect(cell, entry);
    // Three choices in order: an entry with an asset gets that asset's preview; else
    // paintItemPreview may draw one and says whether it did; else the entry's symbol stands in.
    // The symbol takes half of the picture's shorter side, so an 80 by 60 picture holds a 30 by 30
    // symbol in its middle.
    if (const ProjectAssetItem* asset = view_.entryAsset(entry)) {
        view_.paintPreview(painter, picture, *asset, 8, row, false);
    } else if (!view_.paintItemPreview(painter, picture, entry, store ? 7 : 8)) {
        const double side = std::min(picture.width(), picture.height()) * 0.5;
        paintProjectSymbol(painter, QString::fromStdString(entry.symbol),
                           QRectF(picture.center().x() - side / 2, picture.center().y() - side / 2, side, side), tint);
    }
    const QString title = QString::fromStdString(entry.title);
    if (store) {
        // Under the square: the kind's symbol and the name, then the description.
        const QFont name = adjustedFont(option.font, -0.5, QFont::Medium);
        // The name line and the description line, with 7 above each, lie below the square.
        // sizeHint provides kStoreTileTextHeight for them, so a change to these gaps or heights
        // needs that constant checked as well.
        const QRectF nameRow(square.left(), square.bottom() + 7, square.width(), kStoreTileNameHeight);
        paintProjectSymbol(painter, QString::fromStdString(entry.symbol),
                           QRectF(nameRow.left(), nameRow.center().y() - 6, 12, 12), tint);
        const QRectF nameRect = nameRow.adjusted(16 + 6, 0, 0, 0);
        painter.setFont(name);
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(name).elidedText(title, Qt::ElideMiddle, static_cast<int>(nameRect.width())));
        const QFont description = captionFont(option.font, QFont::Normal);
        const QRectF descriptionRect(square.left(), nameRow.bottom() + 7, square.width(), kStoreTileDescriptionHeight);
        painter.setFont(description);
        painter.setPen(secondary);
        painter.drawText(descriptionRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(description)
                             .elidedText(QString::fromStdString(entry.subtitle), Qt::ElideRight,
                                         static_cast<int>(descriptionRect.width())));
        // The "Use" or "Add" capsule at the foot of the square.
        const QRectF button = storeButtonRect(cell, true);
        // The button stays opaque while the rest of a pending tile pulses.
        painter.setOpacity(1);
        painter.setPen(entry.buttonEnabled ? QPen(withAlpha(Qt::white, 0.24), 1) : QPen(withAlpha(vornSeparatorColor(), 0.45), 1));
        painter.setBrush(entry.buttonEnabled ? tint : withAlpha(vornControlBackgroundColor(), 0.86));
        painter.drawRoundedRect(button, button.height() / 2, button.height() / 2);
        const QColor label = entry.buttonEnabled ? QColor(Qt::white) : secondary;
        const QFont caption = captionFont(option.font, QFont::DemiBold);
        const QString text = QString::fromStdString(entry.buttonCaption);
        const double textWidth = QFontMetricsF(caption).horizontalAdvance(text);
        // Caption, gap of 5 and symbol of 10 are centred as one piece. A caption 30 wide makes 45,
        // so around a centre at 40 the text starts at 17.5 and the symbol at 52.5.
        const double contentWidth = textWidth + 5 + 10;
        const double left = button.center().x() - contentWidth / 2;
        painter.setFont(caption);
        painter.setPen(label);
        painter.drawText(QRectF(left, button.top(), textWidth, button.height()), Qt::AlignCenter, text);
        paintProjectSymbol(painter, storeButtonSymbol(entry),
                           QRectF(left + textWidth + 5, button.center().y() - 5, 10, 10), label);
        paintSelectionOutline(painter, square, radius, selected, accent);
        return;
    }
    // The name along the foot of the tile.
    const QFont name = caption2Font(option.font, QFont::DemiBold);
    const QFontMetricsF metrics(name);
    // Stands 8 above the foot of the square. previewRect keeps the lowest 28 of the square clear,
    // which leaves 20 for this line before it would touch the picture.
    const QRectF nameRect(square.left() + 8, square.bottom() - 8 - metrics.height(), square.width() - 16, metrics.height());
    painter.setFont(name);
    painter.setPen(palette.color(QPalette::Text));
    painter.drawText(nameRect, Qt::AlignCenter,
                     QFontMetrics(name).elidedText(title, Qt::ElideMiddle, static_cast<int>(nameRect.width())));
    painter.setOpacity(1);
    if (entry.storeLinked) paintStoreChip(painter, square, option.font, accent, secondary, true);
    // The bar needs a phase from 0 to 1, so the angle is divided by 360: 90 degrees become 0.25. A
    // bar with known progress ignores it.
    if (entry.uploadBar) {
        paintUploadBar(painter, QRectF(square.left() + 7, square.top() + 6, square.width() - 14, 3), *entry.uploadBar,
                       view_.loadingIndicatorAngle() / 360, accent, secondary);
    }
    // Only a tile with descendants carries the badge. The copy drawn 1 lower is its shadow, so it
    // must come first; the badge itself is dark while the family is collapsed and in the accent
    // while it is open.
    if (entry.descendantCount > 0) {
        const QRectF badge = familyBadgeRect(cell);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Qt::black, 0.25));
        painter.drawRoundedRect(badge.translated(0, 1), 4, 4);
        painter.setBrush(entry.collapsed ? withAlpha(Qt::black, 0.78) : accent);
        painter.setPen(QPen(withAlpha(Qt::white, 0.72), 0.75));
        painter.drawRoundedRect(badge, 4, 4);
        QFont digits = caption2Font(option.font, QFont::Bold);
        digits.setStyleHint(QFont::Monospace);
        painter.setFont(digits);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, QString::number(entry.descendantCount));
    }
    // A null stack means there is nothing to draw. The place comes from clientStackRect, which
    // sceneClientHelpAt also uses, so the discs and their help agree.
    if (const AvatarRow* clients = view_.sceneClientStack(entry)) {
        clients->paint(painter, clientStackRect(cell, true, clients->size(), entry, option.font).topLeft(),
                       palette.color(QPalette::Window));
    }
    paintSelectionOutline(painter, square, radius, selected && !upload, accent);
}

// Works inward from both ends: the picture fixes where the text may start, rowTrailing and the
// client stack fix where it must end, and the name and secondary text share what is left.
void ProjectBrowserDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option, int row,
                                      const ProjectBrowserEntry& entry) const {
    const QPalette& palette = option.palette;
    const auto [accent, secondary, tint] = itemColours(palette, entry);
    const QRect cell = option.rect;
    const QRectF rowRect = ProjectBrowserDelegate::rowRect(cell);
    const bool selected = view_.items().isSelected(row);
    const bool store = entry.kind == ProjectBrowserEntry::Kind::store;
    const bool upload = entry.kind == ProjectBrowserEntry::Kind::upload;
    // A class outline's row is bare until selected, then a plain accent
    // fill without the outline the other rows wear.
    const bool outlineRow = entry.asset.has_value();
    painter.setOpacity(view_.entryOpacity(row));
    // The fill an outline row gets here is its whole sign of selection, since the outline at the
    // end of this method leaves such rows out.
    if (outlineRow) {
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(accent, 0.22));
            painter.drawRoundedRect(rowRect, 6, 6);
        }
    } else {
        paintSelectionFill(painter, rowRect, 6, selected && !upload, accent);
    }
    // The arrow points right while the children are hidden and down while they show. Its points
    // are set around the centre of the rectangle that pressControl tests, so drawing and click
    // area stay together.
    if (entry.isParent) {
        const QRect disclosure = disclosureRect(cell, entry.depth);
        painter.setPen(Qt::NoPen);
        painter.setBrush(secondary);
        QPolygonF arrow;
        const QPointF c = QRectF(disclosure).center();
        if (entry.collapsed) {
            arrow << c + QPointF(-3, -5) << c + QPointF(4, 0) << c + QPointF(-3, 5);
        } else {
            arrow << c + QPointF(-5, -3) << c + QPointF(5, -3) << c + QPointF(0, 4);
        }
        painter.drawPolygon(arrow);
    }
    // The same rectangle is used by audioButtonAt to find the play button, so the picture must not
    // be shifted here alone.
    const QRectF picture = view_.previewRect(cell, entry);
    if (const ProjectAssetItem* asset = view_.entryAsset(entry)) {
        view_.paintPreview(painter, picture, *asset, entry.asset ? 4 : 5, row, true);
    } else if (!view_.paintItemPreview(painter, picture, entry, 5)) {
        paintProjectSymbol(painter, QString::fromStdString(entry.symbol), picture.adjusted(2, 2, -2, -2), tint);
    }
    // What ends the row, right to left: the Store button and its capsule, the
    // chip, the warning; then who works in the scene.
    const RowTrailing trailing = rowTrailing(cell, entry, option.font);
    if (store) {
        paintProjectSymbol(painter, storeButtonSymbol(entry), trailing.button.adjusted(4, 4, -4, -4),
                           entry.buttonEnabled ? tint : secondary);
        painter.setPen(Qt::NoPen);
        painter.setBrush(entry.buttonEnabled ? tint : withAlpha(vornQuaternaryLabelColor(), 0.45));
        painter.drawRoundedRect(trailing.capsule, trailing.capsule.height() / 2, trailing.capsule.height() / 2);
        painter.setFont(captionFont(option.font, QFont::DemiBold));
        painter.setPen(entry.buttonEnabled ? QColor(Qt::white) : secondary);
        painter.drawText(trailing.capsule, Qt::AlignCenter, QString::fromStdString(entry.buttonCaption));
    }
    if (entry.storeLinked) paintStoreChip(painter, trailing.chipArea, option.font, accent, secondary, false);
    if (entry.warning) {
        const QRectF& box = trailing.warning;
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top() + 1);
        triangle.lineTo(box.right(), box.bottom() - 1);
        triangle.lineTo(box.left(), box.bottom() - 1);
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(projectAssetTintColor(ProjectAssetTint::orange, palette));
        painter.drawPath(triangle);
        painter.setPen(Qt::white);
        painter.drawText(box.adjusted(0, 3, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
    }
    double right = trailing.textRight;
    // The stack takes its place after all other trailing parts are known, and the text then ends
    // 12 before it. Without a stack the text may run up to textRight.
    if (const AvatarRow* clients = view_.sceneClientStack(entry)) {
        const QRect stack = rowClientStackRect(cell, trailing.textRight, clients->size());
        // A pending row is dimmed at this point, but the discs are drawn at full strength. The
        // opacity is put back afterwards because the text still to come belongs to the dimmed
        // part.
        const double opacity = painter.opacity();
        painter.setOpacity(1);
        clients->paint(painter, stack.topLeft(), palette.color(QPalette::Window));
        painter.setOpacity(opacity);
        right = stack.left() - 12;
    }
    const double left = picture.right() + 10;
    const QString title = QString::fromStdString(entry.title);
    const QString subtitle = QString::fromStdString(entry.subtitle);
    // In a narrow pane the trailing parts can start left of the picture's end; the width is then 0
    // instead of negative, and the text rectangles below stay valid.
    const double textWidth = std::max(0.0, right - left);
    if (store) {
        // Name above description.
        const QFont name = adjustedFont(option.font, -0.5, QFont::Medium);
        const QFont description = captionFont(option.font, QFont::Normal);
        const double nameHeight = QFontMetricsF(name).height();
        const double descriptionHeight = QFontMetricsF(description).height();
        // Both lines and the 2 between them are centred as one block: heights of 16 and 14 make
        // 32, so the name starts 16 above the middle of the row.
        const double top = rowRect.center().y() - (nameHeight + 2 + descriptionHeight) / 2;
        painter.setFont(name);
        painter.setPen(palette.color(QPalette::Text));
        painter.drawText(QRectF(left, top, textWidth, nameHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(name).elidedText(title, Qt::ElideMiddle, static_cast<int>(textWidth)));
        painter.setFont(description);
        painter.setPen(secondary);
        painter.drawText(QRectF(left, top + nameHeight + 2, textWidth, descriptionHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(description).elidedText(subtitle, Qt::ElideRight, static_cast<int>(textWidth)));
    } else {
        // The name, then (an outline class's badge, a material's word) the secondary text beside it.
        const QFont name = adjustedFont(option.font, -0.5, QFont::Normal);
        const QFont badge = caption2Font(option.font, QFont::DemiBold);
        // The secondary text gets at most half of the width, so a long one cannot push the name
        // out. Of 200, a text needing 50 leaves the name 142 after a gap of 8; one needing 160 is
        // held to 100 and leaves 92. An empty subtitle takes neither width nor gap.
        const double badgeWidth = subtitle.isEmpty() ? 0 : std::min(textWidth / 2, QFontMetricsF(badge).horizontalAdvance(subtitle) + 2);
        const double nameWidth = std::max(0.0, textWidth - (badgeWidth > 0 ? badgeWidth + 8 : 0));
        painter.setFont(name);
        painter.setPen(palette.color(QPalette::Text));
        // Kept in a variable because a class's badge is placed right after the text as shown:
        // after eliding, the full title's width would put it too far right.
        const QString shown = QFontMetrics(name).elidedText(title, Qt::ElideMiddle, static_cast<int>(nameWidth));
        painter.drawText(QRectF(left, rowRect.top(), nameWidth, rowRect.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (badgeWidth > 0) {
            // A class's badge follows its name; a material's word ends the row.
            const double badgeLeft = entry.asset ? left + QFontMetricsF(name).horizontalAdvance(shown) + 8 : right - badgeWidth;
            painter.setFont(entry.asset ? badge : captionFont(option.font, QFont::Normal));
            painter.setPen(entry.subtitleTinted ? tint : secondary);
            painter.drawText(QRectF(badgeLeft, rowRect.top(), badgeWidth, rowRect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                             subtitle);
        }
    }
    // From here on a pending row is at full strength again, so its upload bar and selection
    // outline do not pulse.
    painter.setOpacity(1);
    if (entry.uploadBar) {
        paintUploadBar(painter, QRectF(rowRect.left() + 8, rowRect.bottom() - 2, rowRect.width() - 16, 3), *entry.uploadBar,
                       view_.loadingIndicatorAngle() / 360, accent, secondary);
    }
    paintSelectionOutline(painter, rowRect, 6, selected && !upload && !outlineRow, accent);
}

// --- ProjectBrowserView --------------------------------------------------

ProjectBrowserView::ProjectBrowserView(ProjectPane& pane, ProjectBrowserItemModel& items)
    : QListView(&pane), pane_(pane), items_(items) {
    setObjectName(QStringLiteral("projectBrowserView"));
    setModel(&items_);
    setItemDelegate(new ProjectBrowserDelegate(*this));
    // Qt's own selection is off. The delegate asks the item model which rows are selected, and
    // clicks and keys go to the pane, so a second selection kept by Qt would only get in the way.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Headers, notes, Store rows and plain rows have different heights, so the view must ask
    // sizeHint for each item instead of reusing the first answer.
    setUniformItemSizes(false);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    setDragEnabled(false);  // drags start here, from the pressed entry, not from a Qt selection
    // Without tracking, move events would arrive only while a button is held, and the hovered row
    // that brings up the play button would not follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Must come after the setMovement above, which switches the viewport's drops off; setIconMode
    // switches them on again at its end.
    setIconMode(true);

    // These are the opacities of pending entries. One leg takes 1.2 seconds, so a full swing up
    // and back takes 2.4.
    pulse_.setStartValue(0.4);
    pulse_.setEndValue(0.85);
    pulse_.setDuration(1200);
    pulse_.setEasingCurve(QEasingCurve::InOutSine);
    // Forever, reversing at each end: up to 85 %, back to 40 %, and so on.
    connect(&pulse_, &QVariantAnimation::finished, this, [this] {
        // A finite animation sends finished at the end of a leg but not when stop() cuts it short,
        // so updateAnimations can stop the pulse without this handler starting it again.
        pulse_.setDirection(pulse_.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                               : QAbstractAnimation::Forward);
        // Started backward, the animation begins at its end value, so the opacity runs on from
        // 0.85 without a jump.
        pulse_.start();
    });
    connect(&pulse_, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });
    highlight_.setStartValue(0.0);
    highlight_.setEndValue(1.0);
    highlight_.setDuration(120);
    highlight_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&highlight_, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });
    spinner_.setStartValue(0.0);
    spinner_.setEndValue(360.0);
    spinner_.setDuration(1000);
    // Runs until updateAnimations stops it, at one turn a second. It serves both the loading ring
    // and the travelling run of an indeterminate upload bar.
    spinner_.setLoopCount(-1);
    connect(&spinner_, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });
    // A reset makes old row numbers meaningless, so the drop highlight is cleared before it could
    // appear on an unrelated entry. The new rows then decide afresh which animations are needed.
    connect(&items_, &QAbstractItemModel::modelReset, this, [this] {
        setInheritanceDropRow(-1);
        updateAnimations();
    });
}

const ProjectAssetItem* ProjectBrowserView::entryAsset(const ProjectBrowserEntry& entry) const {
    return pane_.entryAsset(entry);
}

const AvatarRow* ProjectBrowserView::sceneClientStack(const ProjectBrowserEntry& entry) const {
    return pane_.sceneClientStack(entry);
}

// Finds the disc under a viewport position, and returns an empty string when there is no entry, no
// client stack or no disc there; viewportEvent takes the empty string as a sign to try the other
// controls.
QString ProjectBrowserView::sceneClientHelpAt(QPoint at) const {
    const QModelIndex index = indexAt(at);
    const ProjectBrowserEntry* entry = items_.entry(index.row());
    const AvatarRow* clients = entry ? pane_.sceneClientStack(*entry) : nullptr;
    if (!clients) return {};
    const QRect stack =
        ProjectBrowserDelegate::clientStackRect(visualRect(index), iconMode_, clients->size(), *entry, font());
    // The stack knows its discs relative to its own corner, so the stack's place is subtracted
    // first: a pointer at 50, 20 over a stack at 40, 15 is asked for as 10, 5.
    const std::optional<std::size_t> disc = clients->discAt(QPointF(at - stack.topLeft()));
    return disc ? plainToolTip(clients->discs()[*disc].help) : QString();
}

// Also places the play button, through audioButtonAt. With the cell starting at 0 and depth 0, an
// outline row's picture starts at 28, which is 8, the arrow's 12 and another 8; a row without an
// asset of its own in the entry starts at 8. QRect::right() is the last pixel inside, hence the
// extra 1.
QRectF ProjectBrowserView::previewRect(const QRect& cell, const ProjectBrowserEntry& entry) const {
    if (iconMode_) {
        // A Store tile's picture fills its square (its button sits over the
        // foot); every other tile leaves the foot to the name.
        const QRectF square = ProjectBrowserDelegate::tileSquare(cell);
        return entry.kind == ProjectBrowserEntry::Kind::store ? square.adjusted(6, 6, -6, -6)
                                                               : square.adjusted(6, 6, -6, -28);
    }
    // A row starts 8 in; an outline's rows after their indentation and the
    // disclosure's place, an upload standing in the outline after its indentation.
    const double left = entry.asset ? ProjectBrowserDelegate::disclosureRect(cell, entry.depth).right() + 1 + 8
                                    : cell.left() + 8 + std::max(entry.depth, 0) * ProjectBrowserDelegate::kIndent;
    // Dividing by 2.0 keeps the half pixel: a row 33 high puts the 22 high picture 5.5 below its
    // top.
    return QRectF(left, cell.top() + (cell.height() - 22) / 2.0, 22, 22);
}

// The play button is painted over the preview, so it must come second. It is given the playing and
// hovered state, from which audioButtonAt also works out whether it is showing.
void ProjectBrowserView::paintPreview(QPainter& painter, const QRectF& box, const ProjectAssetItem& asset,
                                      double cornerRadius, int row, bool compact) const {
    pane_.previews().projectAssetPreview(painter, box, asset, cornerRadius);
    if (projectAssetHasAudioButton(asset)) {
        ProjectAudioPreviewButton::paint(painter, box, compact, pane_.audioPreviewPlaying(asset), hoveredRow_ == row,
                                         palette());
    }
}

// True only when the asset can be played, its button is showing at this moment and the point lies
// on it. asset may be null, and is written only when the answer is true, so callers must not read
// it otherwise.
bool ProjectBrowserView::audioButtonAt(const QModelIndex& index, const ProjectBrowserEntry& entry, QPoint at,
                                       const ProjectAssetItem** asset) const {
    const ProjectAssetItem* shown = pane_.entryAsset(entry);
    if (!shown || !projectAssetHasAudioButton(*shown)) return false;
    // Hidden, the button takes no clicks: they reach the tile.
    if (!ProjectAudioPreviewButton::shown(pane_.audioPreviewPlaying(*shown), hoveredRow_ == index.row())) return false;
    if (!ProjectAudioPreviewButton::buttonRect(previewRect(visualRect(index), entry), !iconMode_).contains(at)) {
        return false;
    }
    if (asset) *asset = shown;
    return true;
}

// Repaints just the row the pointer left and the row it entered. -1 stands for no row and repaints
// nothing, and moves within one row end at the first line.
void ProjectBrowserView::setHoveredRow(int row) {
    if (hoveredRow_ == row) return;
    const int old = hoveredRow_;
    hoveredRow_ = row;
    if (old >= 0) viewport()->update(visualRect(items_.index(old)));
    if (row >= 0) viewport()->update(visualRect(items_.index(row)));
}

bool ProjectBrowserView::paintItemPreview(QPainter& painter, const QRectF& box, const ProjectBrowserEntry& entry,
                                          double cornerRadius) const {
    return pane_.paintItemPreview(painter, box, entry, cornerRadius);
}

// Collects the asset paths and item preview ids of the rows on screen and hands both sets to the
// preview store. Sets are used, so an asset shown on two rows counts once. A hidden view passes
// empty sets: the calls are made all the same, so that nothing is kept for it.
void ProjectBrowserView::updatePreviewRange() {
    std::set<std::string> shown;
    std::set<std::string> shownItems;
    if (isVisible()) {
        for (int row = 0; row < items_.rowCount(); ++row) {
            if (!rowOnScreen(row)) continue;
            const ProjectBrowserEntry& entry = *items_.entry(row);
            if (const ProjectAssetItem* asset = pane_.entryAsset(entry)) shown.insert(asset->path);
            if (std::string id = ProjectPane::itemPreviewID(entry); !id.empty()) shownItems.insert(std::move(id));
        }
    }
    pane_.previews().keepOnly(shown);
    pane_.previews().keepOnlyItems(shownItems);
}

// A row that is only partly in the viewport counts as on screen, so a tile cut by the edge still
// animates and keeps its preview.
bool ProjectBrowserView::rowOnScreen(int row) const {
    return isVisible() && visualRect(items_.index(row)).intersects(viewport()->rect());
}

double ProjectBrowserView::entryOpacity(int row) const {
    const ProjectBrowserEntry* entry = items_.entry(row);
    if (!entry || !entry->pending) return 1;
    // Off screen the pulse stands still; a tile coming on screen starts at
    // its faint end.
    return pulseRunning() ? pulse_.currentValue().toDouble() : 0.4;
}

// Called after a model reset, on showing and hiding, and after scrolling and resizing. One visible
// pending entry keeps the pulse going, and one visible loading entry or indeterminate bar keeps
// the spinner going, so no timer repaints the view for rows nobody sees.
void ProjectBrowserView::updateAnimations() {
    updatePreviewRange();
    bool pendingShown = false;
    bool loadingShown = false;
    for (int row = 0; row < items_.rowCount() && !(pendingShown && loadingShown); ++row) {
        const ProjectBrowserEntry* entry = items_.entry(row);
        // The position is looked up only for entries that could need an animation and only until
        // one is found; the loop ends early once both answers are yes.
        if (entry->pending && !pendingShown) pendingShown = rowOnScreen(row);
        const bool travels = entry->kind == ProjectBrowserEntry::Kind::loading ||
                             (entry->uploadBar && entry->uploadBar->indeterminate);
        if (travels && !loadingShown) loadingShown = rowOnScreen(row);
    }
    // Acts only on a change, so a scroll in mid-pulse leaves a running animation alone.
    if (pendingShown && !pulseRunning()) {
        // An earlier stop may have come during a backward leg. Without this the next pulse would
        // begin at 0.85 instead of the faint 0.4.
        pulse_.setDirection(QAbstractAnimation::Forward);
        pulse_.start();
    } else if (!pendingShown && pulseRunning()) {
        pulse_.stop();
    }
    if (loadingShown && !loadingIndicatorRunning()) {
        spinner_.start();
    } else if (!loadingShown && loadingIndicatorRunning()) {
        spinner_.stop();
    }
}

// dragMoveEvent calls this at each move, so an unchanged row must return early or the fade of 120
// ms would start over with every move. -1 takes the highlight away.
void ProjectBrowserView::setInheritanceDropRow(int row) {
    if (row == inheritanceDropRow_) return;
    inheritanceDropRow_ = row;
    // start() does nothing on a running animation, so it is stopped first; moving quickly from one
    // class to the next then fades in from 0 again.
    highlight_.stop();
    if (row >= 0) highlight_.start();
    viewport()->update();
}

// 0 without a drop row, the animated value during the fade, and 1 once the fade is over.
double ProjectBrowserView::highlightStrength() const {
    if (inheritanceDropRow_ < 0) return 0;
    return highlightAnimating() ? highlight_.currentValue().toDouble() : 1.0;
}

void ProjectBrowserView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    updateAnimations();
}

// While the view is hidden rowOnScreen is false for every row, so this call stops the pulse and
// the spinner and empties the preview range.
void ProjectBrowserView::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    updateAnimations();
}

void ProjectBrowserView::scrollContentsBy(int dx, int dy) {
    // The base class must move the content first, since updateAnimations judges the rows by their
    // new places.
    QListView::scrollContentsBy(dx, dy);
    updateAnimations();
}

// Tool tip requests reach the viewport with positions in its coordinates, as indexAt expects. The
// tests run in turn and the first control under the pointer wins; returning true ends the event,
// and when nothing matches the base class shows the item's ordinary tool tip.
bool ProjectBrowserView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A scene client's disc and the Store button have help of their
        // own, apart from their tile's.
        auto* help = static_cast<QHelpEvent*>(event);
        if (const QString clientHelp = sceneClientHelpAt(help->pos()); !clientHelp.isEmpty()) {
            QToolTip::showText(help->globalPos(), clientHelp, viewport());
            return true;
        }
        const QModelIndex index = indexAt(help->pos());
        const ProjectBrowserEntry* entry = items_.entry(index.row());
        const ProjectAssetItem* audio = nullptr;
        if (entry && audioButtonAt(index, *entry, help->pos(), &audio)) {
            QToolTip::showText(help->globalPos(), ProjectAudioPreviewButton::help(pane_.audioPreviewPlaying(*audio)),
                               viewport());
            return true;
        }
        // A caption that is not empty is what marks an entry as having a Store button;
        // pressControl uses the same test.
        if (entry && !entry->buttonCaption.empty() &&
            ProjectBrowserDelegate::storeButtonRect(visualRect(index), iconMode_).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(entry->buttonHelp), viewport());
            return true;
        }
        // The arrow is tested only in list mode and the family badge only in icon mode, as each is
        // painted only there.
        if (entry && !iconMode_ && entry->isParent &&
            ProjectBrowserDelegate::disclosureRect(visualRect(index), entry->depth).contains(help->pos())) {
            QToolTip::showText(help->globalPos(),
                               entry->collapsed ? QStringLiteral("Show subclasses and variants")
                                                : QStringLiteral("Hide subclasses and variants"),
                               viewport());
            return true;
        }
        if (entry && iconMode_ && entry->descendantCount > 0 &&
            ProjectBrowserDelegate::familyBadgeRect(visualRect(index)).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), ProjectBrowserDelegate::familyBadgeHelp(*entry), viewport());
            return true;
        }
    }
    return QListView::viewportEvent(event);
}

// A view mode brings its own defaults for flow, wrapping and movement, so they are set outright
// after it; both modes then stay static and lay out again on a resize. iconMode_ is what the
// painting and the click tests read, so the mode must be changed through here and not through
// setViewMode alone.
void ProjectBrowserView::setIconMode(bool iconMode) {
    iconMode_ = iconMode;
    setViewMode(iconMode ? QListView::IconMode : QListView::ListMode);
    setFlow(iconMode ? QListView::LeftToRight : QListView::TopToBottom);
    setWrapping(iconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSpacing(0);
    // A static QListView turns drops off on its viewport (its items do not
    // move), and drops reach the view only through its viewport: without
    // this a class dragged onto a class never arrives here.
    viewport()->setAcceptDrops(true);
    // Tiles and rows differ in size, so the sizes from sizeHint have to be asked for again.
    scheduleDelayedItemsLayout();
}

void ProjectBrowserView::setColumnCount(int columns) {
    if (columns == columns_) return;
    // cellWidth divides by this count, so it is held at 1 or more.
    columns_ = std::max(columns, 1);
    scheduleDelayedItemsLayout();
}

int ProjectBrowserView::fullWidth() const {
    // The width the list lays its items out in: it keeps room for a vertical
    // bar that shows only as needed even while the bar is hidden, so cells
    // measured on the bare viewport would wrap a line early and the picture
    // would hold fewer tiles to a line than the arrow keys move by.
    int width = maximumViewportSize().width();
    if (verticalScrollBarPolicy() == Qt::ScrollBarAsNeeded) {
        width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    }
    // With 600 across and a scroll bar of 14 the result is 585. A view narrower than its scroll
    // bar still gets 1, so sizes stay positive.
    return std::max(1, width - 1);
}

// Whole-number division rounds down, so the tiles of one line fit in it: 585 over 4 columns gives
// 146, which uses 584. The upper limit counts the margins on both sides, because the cell holds
// the tile and its margins.
int ProjectBrowserView::cellWidth() const {
    // Past its widest a tile stops growing and the line's rest stays empty;
    // no further tile could fit there, since the count is the most that do.
    return std::clamp(fullWidth() / columns_, 1, ProjectBrowserDelegate::kMaxTileWidth + 2 * ProjectBrowserDelegate::kTileMargin);
}

void ProjectBrowserView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
    // Queued, so the rows are judged once the resize has been handled and not in the middle of it.
    QMetaObject::invokeMethod(this, &ProjectBrowserView::updateAnimations, Qt::QueuedConnection);
}

// Forgets the previous press first, so a press on empty space or on a header leaves nothing that a
// later move could drag.
void ProjectBrowserView::mousePressEvent(QMouseEvent* event) {
    pressPosition_.reset();
    pressSelection_.reset();
    const QModelIndex index = indexAt(event->position().toPoint());
    const ProjectBrowserEntry* entry = items_.entry(index.row());
    if (event->button() != Qt::LeftButton || !entry || !entry->selection) {
        // Other buttons and places without a selectable entry bring the focus to the pane but
        // leave the selection as it is.
        pane_.requestFocus();
        return;
    }
    // Comes before the press is recorded: a control that takes the press neither changes the
    // selection nor can start a drag.
    if (pressControl(index, *entry, event->position().toPoint())) return;
    const HierarchySelectionMode mode = projectSelectionMode(event->modifiers());
    pressPosition_ = event->position().toPoint();
    // Keeps what was pressed, not its row number, so that pressedDragData can find the entry again
    // if the click has rearranged the rows. Both values are stored before clickEntry, and entry is
    // not read after it.
    pressSelection_ = entry->selection;
    pane_.clickEntry(index.row(), mode);
}

// Tries the controls lying on a tile or row and returns true when one took the press, so the
// caller must then leave the item alone. It tests the rectangles the painter draws with. Both
// single and double clicks pass through here.
bool ProjectBrowserView::pressControl(const QModelIndex& index, const ProjectBrowserEntry& entry, QPoint at) {
    if (iconMode_ && entry.descendantCount > 0 && ProjectBrowserDelegate::familyBadgeRect(visualRect(index)).contains(at)) {
        pane_.toggleDisclosure(index.row());
        return true;
    }
    if (const ProjectAssetItem* audio = nullptr; audioButtonAt(index, entry, at, &audio)) {
        pane_.toggleAudioPreview(*audio);
        return true;
    }
    if (!entry.buttonCaption.empty() && ProjectBrowserDelegate::storeButtonRect(visualRect(index), iconMode_).contains(at)) {
        // A button, not a click on the item: the selection stays. A dimmed
        // one still answers, with why the item cannot be added.
        pane_.pressStoreButton(index.row());
        return true;
    }
    if (!iconMode_ && entry.isParent && ProjectBrowserDelegate::disclosureRect(visualRect(index), entry.depth).contains(at)) {
        pane_.toggleDisclosure(index.row());
        return true;
    }
    return false;
}

void ProjectBrowserView::mouseMoveEvent(QMouseEvent* event) {
    // The pointer is followed only in the active window.
    setHoveredRow(window()->isActiveWindow() ? indexAt(event->position().toPoint()).row() : -1);
    // Hovering ends here. A drag needs a recorded press and the left button still held.
    if (!pressPosition_ || !(event->buttons() & Qt::LeftButton)) return;
    // Below the platform's drag distance a shaky click stays a click. With a distance of 10, a
    // move of 6 across and 5 down counts 11 and starts the drag.
    if ((event->position().toPoint() - *pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the drag begins, so one press starts at most one drag, also when there turns
    // out to be nothing to carry.
    pressPosition_.reset();
    std::unique_ptr<QMimeData> mime = pressedDragData();
    if (!mime) return;
    auto* drag = new QDrag(this);
    // The drag object takes ownership of the data, hence release(); keeping the unique_ptr as
    // owner would delete it twice.
    drag->setMimeData(mime.release());
    drag->exec(Qt::CopyAction);
}

// Looks the pressed entry up again, since its row may have changed since the press. Returns null
// when nothing was pressed or the entry is no longer listed, and no drag starts. mimeData hands
// over a new object, which the unique_ptr owns until the drag takes it.
std::unique_ptr<QMimeData> ProjectBrowserView::pressedDragData() const {
    if (!pressSelection_) return nullptr;
    const int row = items_.rowOf(*pressSelection_);
    if (row < 0) return nullptr;
    return std::unique_ptr<QMimeData>(items_.mimeData({items_.index(row)}));
}

// Without a recorded position later moves cannot start a drag. pressSelection_ stays until the
// next press clears it.
void ProjectBrowserView::mouseReleaseEvent(QMouseEvent*) { pressPosition_.reset(); }

// The first press of the pair has already gone through mousePressEvent and clickEntry. No press is
// recorded here, so moving during the second press does not start a drag.
void ProjectBrowserView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const ProjectBrowserEntry* entry = items_.entry(index.row());
    if (event->button() != Qt::LeftButton || !entry || !entry->selection) return;
    // The second press of a double click on a control presses it again.
    if (pressControl(index, *entry, event->position().toPoint())) return;
    pane_.doubleClickEntry(index.row(), projectSelectionMode(event->modifiers()));
}

void ProjectBrowserView::keyPressEvent(QKeyEvent* event) {
    // The arrow keys go to the pane and not to the base class, which would otherwise move Qt's own
    // current item beside the pane's selection.
    switch (event->key()) {
    case Qt::Key_Left: return pane_.move(AssetBrowserNavigationDirection::left);
    case Qt::Key_Right: return pane_.move(AssetBrowserNavigationDirection::right);
    case Qt::Key_Up: return pane_.move(AssetBrowserNavigationDirection::up);
    case Qt::Key_Down: return pane_.move(AssetBrowserNavigationDirection::down);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        event->accept();
        return pane_.activate();
    default:
        QListView::keyPressEvent(event);
    }
}

// An entry that can be selected gets its own menu, and none opens if the pane says it has nothing
// to fill in. Empty space, headers and notes without a selection get the creation menu instead.
void ProjectBrowserView::contextMenuEvent(QContextMenuEvent* event) {
    const int row = indexAt(event->pos()).row();
    const ProjectBrowserEntry* entry = items_.entry(row);
    QMenu menu(this);
    if (entry && entry->selection) {
        if (!pane_.fillItemMenu(menu, row)) return;
    } else {
        menu.setObjectName(QStringLiteral("projectCreationMenu"));
        pane_.projectCreationContextMenu(menu);
    }
    menu.exec(event->globalPos());
}

// Files are tested first, so a drag carrying both files and text counts as files. Text is accepted
// here whatever lies under the pointer, because a drag refused on entry sends no move events;
// dragMoveEvent then decides row by row.
void ProjectBrowserView::dragEnterEvent(QDragEnterEvent* event) {
    if (!droppedLocalFiles(*event->mimeData()).empty()) {
        pane_.setDropTargeted(true);
        event->acceptProposedAction();
    } else if (event->mimeData()->hasText()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ProjectBrowserView::dragMoveEvent(QDragMoveEvent* event) {
    if (!droppedLocalFiles(*event->mimeData()).empty()) return event->acceptProposedAction();
    const QModelIndex index = indexAt(event->position().toPoint());
    // Lights up the row only while the pane would take a class there. Anywhere else the highlight
    // goes and the move is refused, so the pointer shows that a drop would do nothing.
    if (event->mimeData()->hasText() && pane_.acceptsInheritanceDrop(index.row())) {
        setInheritanceDropRow(index.row());
        return event->acceptProposedAction();
    }
    setInheritanceDropRow(-1);
    event->ignore();
}

void ProjectBrowserView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    // No move events come from outside the view, so without this the last row would keep its play
    // button showing.
    setHoveredRow(-1);
}

// A drag ends with either a leave or a drop, so both handlers clear the row highlight and the
// pane's drop mark.
void ProjectBrowserView::dragLeaveEvent(QDragLeaveEvent*) {
    setInheritanceDropRow(-1);
    pane_.setDropTargeted(false);
}

void ProjectBrowserView::dropEvent(QDropEvent* event) {
    setInheritanceDropRow(-1);
    pane_.setDropTargeted(false);
    if (std::vector<std::string> files = droppedLocalFiles(*event->mimeData()); !files.empty()) {
        event->acceptProposedAction();
        // Imported after the drop event returns: the import changes the rows under it.
        QMetaObject::invokeMethod(&pane_, [pane = &pane_, files = std::move(files)] { pane->dropFiles(files); },
                                  Qt::QueuedConnection);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    // The same test as in dragMoveEvent, so the row that lights up is the row that takes the drop.
    // It must hold only for entries with an asset, because the asset is read below without a
    // further check.
    if (!event->mimeData()->hasText() || !pane_.acceptsInheritanceDrop(index.row())) return event->ignore();
    event->acceptProposedAction();
    // Copied out now, since the event and its data are gone by the time the queued call runs.
    const std::string payload = event->mimeData()->text().toStdString();
    // The class as it is now: a document arriving before the queued call may
    // put another class on this row.
    const ProjectAssetItem target = *items_.entry(index.row())->asset;
    // The call is queued for the pane with its own copies of the target and the text. If the pane
    // is destroyed first, Qt drops the call.
    QMetaObject::invokeMethod(&pane_, [pane = &pane_, target, payload] { pane->dropOnClass(target, payload); },
                              Qt::QueuedConnection);
}

// Paints three layers: family bands, then the base class's tiles or rows, then the drop highlight.
// Each painter here lives in its own block and has ended before the base class opens its own, as a
// widget takes one active painter at a time.
void ProjectBrowserView::paintEvent(QPaintEvent* event) {
    if (iconMode_) {
        // Family bands, behind the tiles: one per grid line a family covers,
        // around the tiles' squares.
        std::map<std::string, std::vector<QRectF>> families;
        // Rows off screen are gathered too, so a family cut by the viewport's edge keeps its full
        // band, and one with a single tile in view still counts as two or more.
        for (int row = 0; row < items_.rowCount(); ++row) {
            const ProjectBrowserEntry* entry = items_.entry(row);
            if (!entry->groupID.empty()) {
                families[entry->groupID].push_back(ProjectBrowserDelegate::tileSquare(visualRect(items_.index(row))));
            }
        }
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(vornQuaternaryLabelColor(), 0.28));
        for (const auto& [group, rects] : families) {
            // A family showing one tile, such as a collapsed one, gets no band.
            if (rects.size() < 2) continue;
            // A family of three with two tiles at the end of one line and the third on the next
            // gives two bands.
            for (const QRectF& band : projectAssetInheritanceGroupBackgroundRects(rects, viewport()->width(), 6, 4)) {
                painter.drawRoundedRect(band, 11, 11);
            }
        }
    }
    QListView::paintEvent(event);
    if (inheritanceDropRow_ >= 0) {
        // Over the tile, never taking its clicks: painted, not a widget.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        painter.setOpacity(highlightStrength());
        painter.setBrush(withAlpha(accent, 0.10));
        painter.setPen(QPen(accent, 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        const QRect cell = visualRect(items_.index(inheritanceDropRow_));
        const QRectF target = iconMode_ ? ProjectBrowserDelegate::tileSquare(cell) : ProjectBrowserDelegate::rowRect(cell);
        // Drawn 1.5 further in, half of the 3 wide pen, so the whole line stays within the tile or
        // row.
        painter.drawRoundedRect(target.adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
    }
}

}  // namespace tovel::editor
