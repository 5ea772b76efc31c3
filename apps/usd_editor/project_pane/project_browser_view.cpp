#include "apps/usd_editor/project_pane/project_browser_view.hpp"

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
#include <QToolTip>

#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/asset_browser/views/project_audio_preview_button.hpp"
#include "apps/usd_editor/model/drag/dropped_files.hpp"
#include "apps/usd_editor/model/project_asset_kinds.hpp"
#include "apps/usd_editor/model/view_text/plain_tool_tip.hpp"
#include "apps/usd_editor/project_pane/project_pane.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"

namespace tovel::editor {

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

void paintSelection(QPainter& painter, const QRectF& rect, const QPalette& palette) {
    const QColor accent = palette.color(QPalette::Highlight);
    painter.setBrush(withAlpha(accent, 0.28));
    painter.setPen(QPen(withAlpha(accent, 0.65), 1.5));
    painter.drawRoundedRect(rect, 8, 8);
}

}  // namespace

// --- ProjectBrowserDelegate ----------------------------------------------

ProjectBrowserDelegate::ProjectBrowserDelegate(ProjectBrowserView& view) : QStyledItemDelegate(&view), view_(view) {}

QRect ProjectBrowserDelegate::disclosureRect(const QRect& row, int depth) {
    return QRect(row.left() + 4 + depth * kIndent, row.top() + (row.height() - 16) / 2, 16, 16);
}

QRect ProjectBrowserDelegate::storeButtonRect(const QRect& cell, bool iconMode) {
    if (iconMode) {
        const QRect tile = cell.adjusted(4, 4, -4, -4);
        return QRect(tile.right() - 46, tile.top() + 6, 42, 20);
    }
    return QRect(cell.right() - 58, cell.top() + (cell.height() - 20) / 2, 52, 20);
}

QRect ProjectBrowserDelegate::familyBadgeRect(const QRect& cell) {
    const QRect tile = cell.adjusted(4, 4, -4, -4);
    return QRect(tile.right() - 7 - 24, tile.top() + 7, 24, 18);
}

QString ProjectBrowserDelegate::familyBadgeHelp(const ProjectBrowserEntry& entry) {
    return QStringLiteral("%1 %2 subclasses and variants")
        .arg(entry.collapsed ? QStringLiteral("Show") : QStringLiteral("Hide"))
        .arg(entry.descendantCount);
}

int ProjectBrowserDelegate::rowTrailingSpace(const ProjectBrowserEntry& entry) {
    return !entry.buttonCaption.empty() ? 64 : entry.storeLinked ? 52 : entry.warning ? 24 : 0;
}

QRect ProjectBrowserDelegate::clientStackRect(const QRect& cell, bool iconMode, QSize size,
                                              const ProjectBrowserEntry& entry) {
    if (iconMode) {
        const QRect tile = cell.adjusted(4, 4, -4, -4);
        return QRect(tile.topLeft() + QPoint(7, 7), size);
    }
    return QRect(cell.right() - rowTrailingSpace(entry) - 8 - size.width() + 1,
                 cell.top() + (cell.height() - size.height()) / 2, size.width(), size.height());
}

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
    default:
        return view_.iconMode() ? QSize(view_.cellWidth(), kTileHeight) : QSize(full, kRowHeight);
    }
}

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
        painter->setPen(secondary);
        painter->drawText(r.adjusted(4, 0, -4, 0),
                          (view_.items().rowCount() == 1 ? Qt::AlignCenter : Qt::AlignVCenter | Qt::AlignLeft) |
                              Qt::TextWordWrap,
                          QString::fromStdString(entry->title));
        break;
    default: {
        const bool selected = view_.items().isSelected(index.row());
        const QColor tint = projectAssetTintColor(entry->tint, palette);
        const QString symbol = QString::fromStdString(entry->symbol);
        const QString title = QString::fromStdString(entry->title);
        const QString subtitle = QString::fromStdString(entry->subtitle);
        const bool upload = entry->kind == ProjectBrowserEntry::Kind::upload;
        painter->setOpacity(view_.entryOpacity(index.row()));
        if (view_.iconMode()) {
            const QRectF tile = QRectF(r).adjusted(4, 4, -4, -4);
            if (selected) paintSelection(*painter, tile, palette);
            const QRectF picture(tile.center().x() - 24, tile.top() + 8, 48, 48);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(tint, 0.12));
            painter->drawRoundedRect(picture.adjusted(-4, -4, 4, 4), 10, 10);
            if (const ProjectAssetItem* asset = view_.entryAsset(*entry)) {
                view_.paintPreview(*painter, view_.previewRect(r, entry->depth), *asset, 10, index.row(), false);
            } else {
                paintProjectSymbol(*painter, symbol, picture.adjusted(6, 6, -6, -6), upload ? secondary : tint);
            }
            painter->setPen(palette.color(QPalette::Text));
            const QRectF titleRect(tile.left() + 4, picture.bottom() + 6, tile.width() - 8, 16);
            painter->drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter,
                              QFontMetrics(font).elidedText(title, Qt::ElideMiddle, static_cast<int>(titleRect.width())));
            QFont small = font;
            small.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
            painter->setFont(small);
            painter->setPen(secondary);
            const QRectF subtitleRect(tile.left() + 4, titleRect.bottom() + 1, tile.width() - 8, 14);
            painter->drawText(subtitleRect, Qt::AlignHCenter | Qt::AlignVCenter,
                              QFontMetrics(small).elidedText(subtitle, Qt::ElideRight, static_cast<int>(subtitleRect.width())));
        } else {
            const QRectF row = QRectF(r).adjusted(2, 1, -2, -1);
            if (selected) paintSelection(*painter, row, palette);
            if (entry->isParent) {
                const QRect disclosure = disclosureRect(r, entry->depth);
                painter->setPen(Qt::NoPen);
                painter->setBrush(secondary);
                QPolygonF arrow;
                const QPointF c = QRectF(disclosure).center();
                if (entry->collapsed) {
                    arrow << c + QPointF(-3, -5) << c + QPointF(4, 0) << c + QPointF(-3, 5);
                } else {
                    arrow << c + QPointF(-5, -3) << c + QPointF(5, -3) << c + QPointF(0, 4);
                }
                painter->drawPolygon(arrow);
            }
            const int left = disclosureRect(r, entry->depth).right() + 4;
            if (const ProjectAssetItem* asset = view_.entryAsset(*entry)) {
                view_.paintPreview(*painter, view_.previewRect(r, entry->depth), *asset, 4, index.row(), true);
            } else {
                paintProjectSymbol(*painter, symbol, QRectF(left, r.top() + 5, 18, 18), upload ? secondary : tint);
            }
            painter->setPen(palette.color(QPalette::Text));
            const int subtitleWidth = std::min(180, r.width() / 3);
            int right = r.right() - rowTrailingSpace(*entry);
            if (const AvatarRow* clients = view_.sceneClientStack(*entry)) {
                // The subtitle stops 8 short of `right`: 12 points clear of the stack.
                right = clientStackRect(r, false, clients->size(), *entry).left() - 4;
            }
            const QRect titleRect(left + 26, r.top(), right - left - 26 - subtitleWidth - 8, r.height());
            painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                              QFontMetrics(font).elidedText(title, Qt::ElideMiddle, titleRect.width()));
            painter->setPen(entry->subtitleTinted ? tint : secondary);
            painter->drawText(QRect(right - subtitleWidth - 8, r.top(), subtitleWidth, r.height()),
                              Qt::AlignVCenter | Qt::AlignRight,
                              QFontMetrics(font).elidedText(subtitle, Qt::ElideRight, subtitleWidth));
        }
        if (const AvatarRow* clients = view_.sceneClientStack(*entry)) {
            clients->paint(*painter, clientStackRect(r, view_.iconMode(), clients->size(), *entry).topLeft(),
                           palette.color(QPalette::Window));
        }
        if (entry->warning && !view_.iconMode()) {
            const QRectF box(r.right() - 22, r.center().y() - 8, 16, 16);
            QPainterPath triangle;
            triangle.moveTo(box.center().x(), box.top() + 1);
            triangle.lineTo(box.right(), box.bottom() - 1);
            triangle.lineTo(box.left(), box.bottom() - 1);
            triangle.closeSubpath();
            painter->setPen(Qt::NoPen);
            painter->setBrush(projectAssetTintColor(ProjectAssetTint::orange, palette));
            painter->drawPath(triangle);
            painter->setPen(Qt::white);
            painter->drawText(box.adjusted(0, 3, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
        }
        if (view_.iconMode() && entry->descendantCount > 0) {
            painter->setOpacity(1);
            const QRectF badge = familyBadgeRect(r);
            painter->setBrush(entry->collapsed ? withAlpha(Qt::black, 0.78) : palette.color(QPalette::Highlight));
            painter->setPen(QPen(withAlpha(Qt::white, 0.72), 0.75));
            painter->drawRoundedRect(badge, 4, 4);
            QFont digits = font;
            digits.setBold(true);
            digits.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
            painter->setFont(digits);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, QString::number(entry->descendantCount));
        }
        if (entry->uploadBar) {
            // A thin bar along the bottom; while the server processes the
            // file a short run travels along it instead.
            const QRectF bar = view_.iconMode() ? QRectF(r.left() + 14, r.bottom() - 10, r.width() - 28, 3)
                                                : QRectF(r.right() - 8 - 80, r.bottom() - 6, 80, 3);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(secondary, 0.25));
            painter->drawRoundedRect(bar, 1.5, 1.5);
            painter->setBrush(palette.color(QPalette::Highlight));
            if (entry->uploadBar->indeterminate) {
                const double phase = view_.loadingIndicatorAngle() / 360;
                painter->drawRoundedRect(QRectF(bar.left() + phase * bar.width() * 0.7, bar.top(), bar.width() * 0.3,
                                                bar.height()),
                                         1.5, 1.5);
            } else {
                painter->drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * entry->uploadBar->value, bar.height()),
                                         1.5, 1.5);
            }
        }
        if (entry->storeLinked) {
            QFont chipFont = font;
            chipFont.setWeight(QFont::DemiBold);
            chipFont.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
            const QString chip = QStringLiteral("Store");
            const int chipWidth = QFontMetrics(chipFont).horizontalAdvance(chip) + 10;
            const QRectF chipRect = view_.iconMode() ? QRectF(r.right() - 4 - 6 - chipWidth, r.top() + 10, chipWidth, 16)
                                                     : QRectF(r.right() - 8 - chipWidth, r.center().y() - 8, chipWidth, 16);
            painter->setPen(Qt::NoPen);
            painter->setBrush(withAlpha(palette.color(QPalette::Highlight), 0.14));
            painter->drawRoundedRect(chipRect, 4, 4);
            painter->setFont(chipFont);
            painter->setPen(secondary);
            painter->drawText(chipRect, Qt::AlignCenter, chip);
        }
        if (!entry->buttonCaption.empty()) {
            // The capsule in the kind's tint when the item is usable, else greyed.
            const QRectF button = storeButtonRect(r, view_.iconMode());
            painter->setPen(entry->buttonEnabled ? QPen(withAlpha(Qt::white, 0.24), 1) : QPen(withAlpha(secondary, 0.45), 1));
            painter->setBrush(entry->buttonEnabled ? tint : withAlpha(palette.color(QPalette::Button), 0.86));
            painter->drawRoundedRect(button, button.height() / 2, button.height() / 2);
            QFont caption = font;
            caption.setWeight(QFont::DemiBold);
            caption.setPointSizeF(std::max(6.0, font.pointSizeF() - 2));
            painter->setFont(caption);
            painter->setPen(entry->buttonEnabled ? QColor(Qt::white) : secondary);
            painter->drawText(button, Qt::AlignCenter,
                              QString::fromStdString(entry->buttonCaption) +
                                  (entry->buttonCaption == "Add" ? QStringLiteral(" +") : QString()));
        }
        break;
    }
    }
    painter->restore();
}

// --- ProjectBrowserView --------------------------------------------------

ProjectBrowserView::ProjectBrowserView(ProjectPane& pane, ProjectBrowserItemModel& items)
    : QListView(&pane), pane_(pane), items_(items) {
    setObjectName(QStringLiteral("projectBrowserView"));
    setModel(&items_);
    setItemDelegate(new ProjectBrowserDelegate(*this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSpacing(0);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    setDragEnabled(false);  // drags start here, from the pressed entry, not from a Qt selection
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setIconMode(true);

    pulse_.setStartValue(0.4);
    pulse_.setEndValue(0.85);
    pulse_.setDuration(1200);
    pulse_.setEasingCurve(QEasingCurve::InOutSine);
    // Forever, reversing at each end: up to 85 %, back to 40 %, and so on.
    connect(&pulse_, &QVariantAnimation::finished, this, [this] {
        pulse_.setDirection(pulse_.direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                               : QAbstractAnimation::Forward);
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
    spinner_.setLoopCount(-1);
    connect(&spinner_, &QVariantAnimation::valueChanged, viewport(), [this] { viewport()->update(); });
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

QString ProjectBrowserView::sceneClientHelpAt(QPoint at) const {
    const QModelIndex index = indexAt(at);
    const ProjectBrowserEntry* entry = items_.entry(index.row());
    const AvatarRow* clients = entry ? pane_.sceneClientStack(*entry) : nullptr;
    if (!clients) return {};
    const QRect stack = ProjectBrowserDelegate::clientStackRect(visualRect(index), iconMode_, clients->size(), *entry);
    const std::optional<std::size_t> disc = clients->discAt(QPointF(at - stack.topLeft()));
    return disc ? plainToolTip(clients->discs()[*disc].help) : QString();
}

QRectF ProjectBrowserView::previewRect(const QRect& cell, int depth) const {
    if (iconMode_) {
        const QRectF tile = QRectF(cell).adjusted(4, 4, -4, -4);
        return QRectF(tile.center().x() - 28, tile.top() + 4, 56, 56);
    }
    const int left = ProjectBrowserDelegate::disclosureRect(cell, depth).right() + 4;
    return QRectF(left - 2, cell.top() + 3, 22, 22);
}

void ProjectBrowserView::paintPreview(QPainter& painter, const QRectF& box, const ProjectAssetItem& asset,
                                      double cornerRadius, int row, bool compact) const {
    pane_.previews().paint(painter, box, asset, cornerRadius);
    if (isAudio(asset)) {
        ProjectAudioPreviewButton::paint(painter, box, compact, pane_.audioPreviewPlaying(asset), hoveredRow_ == row,
                                         palette());
    }
}

bool ProjectBrowserView::audioButtonAt(const QModelIndex& index, const ProjectBrowserEntry& entry, QPoint at,
                                       const ProjectAssetItem** asset) const {
    const ProjectAssetItem* shown = pane_.entryAsset(entry);
    if (!shown || !isAudio(*shown)) return false;
    // Hidden, the button takes no clicks: they reach the tile.
    if (!ProjectAudioPreviewButton::shown(pane_.audioPreviewPlaying(*shown), hoveredRow_ == index.row())) return false;
    if (!ProjectAudioPreviewButton::buttonRect(previewRect(visualRect(index), entry.depth), !iconMode_).contains(at)) {
        return false;
    }
    if (asset) *asset = shown;
    return true;
}

void ProjectBrowserView::setHoveredRow(int row) {
    if (hoveredRow_ == row) return;
    const int old = hoveredRow_;
    hoveredRow_ = row;
    if (old >= 0) viewport()->update(visualRect(items_.index(old)));
    if (row >= 0) viewport()->update(visualRect(items_.index(row)));
}

void ProjectBrowserView::updatePreviewRange() {
    std::set<std::string> shown;
    if (isVisible()) {
        for (int row = 0; row < items_.rowCount(); ++row) {
            if (!rowOnScreen(row)) continue;
            if (const ProjectAssetItem* asset = pane_.entryAsset(*items_.entry(row))) shown.insert(asset->path);
        }
    }
    pane_.previews().keepOnly(shown);
}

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

void ProjectBrowserView::updateAnimations() {
    updatePreviewRange();
    bool pendingShown = false;
    bool loadingShown = false;
    for (int row = 0; row < items_.rowCount() && !(pendingShown && loadingShown); ++row) {
        const ProjectBrowserEntry* entry = items_.entry(row);
        if (entry->pending && !pendingShown) pendingShown = rowOnScreen(row);
        const bool travels = entry->kind == ProjectBrowserEntry::Kind::loading ||
                             (entry->uploadBar && entry->uploadBar->indeterminate);
        if (travels && !loadingShown) loadingShown = rowOnScreen(row);
    }
    if (pendingShown && !pulseRunning()) {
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

void ProjectBrowserView::setInheritanceDropRow(int row) {
    if (row == inheritanceDropRow_) return;
    inheritanceDropRow_ = row;
    highlight_.stop();
    if (row >= 0) highlight_.start();
    viewport()->update();
}

double ProjectBrowserView::highlightStrength() const {
    if (inheritanceDropRow_ < 0) return 0;
    return highlightAnimating() ? highlight_.currentValue().toDouble() : 1.0;
}

void ProjectBrowserView::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    updateAnimations();
}

void ProjectBrowserView::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    updateAnimations();
}

void ProjectBrowserView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    updateAnimations();
}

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
        if (entry && !entry->buttonCaption.empty() &&
            ProjectBrowserDelegate::storeButtonRect(visualRect(index), iconMode_).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), QString::fromStdString(entry->buttonHelp), viewport());
            return true;
        }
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
    scheduleDelayedItemsLayout();
}

void ProjectBrowserView::setColumnCount(int columns) {
    if (columns == columns_) return;
    columns_ = std::max(columns, 1);
    scheduleDelayedItemsLayout();
}

int ProjectBrowserView::fullWidth() const { return std::max(1, viewport()->width() - 1); }

int ProjectBrowserView::cellWidth() const { return std::max(1, fullWidth() / columns_); }

void ProjectBrowserView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    scheduleDelayedItemsLayout();
    QMetaObject::invokeMethod(this, &ProjectBrowserView::updateAnimations, Qt::QueuedConnection);
}

void ProjectBrowserView::mousePressEvent(QMouseEvent* event) {
    pressPosition_.reset();
    pressSelection_.reset();
    const QModelIndex index = indexAt(event->position().toPoint());
    const ProjectBrowserEntry* entry = items_.entry(index.row());
    if (event->button() != Qt::LeftButton || !entry || !entry->selection) {
        pane_.requestFocus();
        return;
    }
    if (pressControl(index, *entry, event->position().toPoint())) return;
    const HierarchySelectionMode mode = projectSelectionMode(event->modifiers());
    pressPosition_ = event->position().toPoint();
    pressSelection_ = entry->selection;
    pane_.clickEntry(index.row(), mode);
}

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
        // A button, not a click on the item: the selection stays.
        if (entry.buttonEnabled) pane_.pressStoreButton(index.row());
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
    if (!pressPosition_ || !(event->buttons() & Qt::LeftButton)) return;
    if ((event->position().toPoint() - *pressPosition_).manhattanLength() < QApplication::startDragDistance()) return;
    pressPosition_.reset();
    std::unique_ptr<QMimeData> mime = pressedDragData();
    if (!mime) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime.release());
    drag->exec(Qt::CopyAction);
}

std::unique_ptr<QMimeData> ProjectBrowserView::pressedDragData() const {
    if (!pressSelection_) return nullptr;
    const int row = items_.rowOf(*pressSelection_);
    if (row < 0) return nullptr;
    return std::unique_ptr<QMimeData>(items_.mimeData({items_.index(row)}));
}

void ProjectBrowserView::mouseReleaseEvent(QMouseEvent*) { pressPosition_.reset(); }

void ProjectBrowserView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    const ProjectBrowserEntry* entry = items_.entry(index.row());
    if (event->button() != Qt::LeftButton || !entry || !entry->selection) return;
    // The second press of a double click on a control presses it again.
    if (pressControl(index, *entry, event->position().toPoint())) return;
    pane_.doubleClickEntry(index.row(), projectSelectionMode(event->modifiers()));
}

void ProjectBrowserView::keyPressEvent(QKeyEvent* event) {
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

void ProjectBrowserView::contextMenuEvent(QContextMenuEvent* event) {
    const int row = indexAt(event->pos()).row();
    const ProjectBrowserEntry* entry = items_.entry(row);
    QMenu menu(this);
    if (entry && entry->selection) {
        if (!pane_.fillItemMenu(menu, row)) return;
    } else {
        menu.setObjectName(QStringLiteral("projectCreationMenu"));
        pane_.fillCreationMenu(menu);
    }
    menu.exec(event->globalPos());
}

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
    if (event->mimeData()->hasText() && pane_.acceptsInheritanceDrop(index.row())) {
        setInheritanceDropRow(index.row());
        return event->acceptProposedAction();
    }
    setInheritanceDropRow(-1);
    event->ignore();
}

void ProjectBrowserView::leaveEvent(QEvent* event) {
    QListView::leaveEvent(event);
    setHoveredRow(-1);
}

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
    if (!event->mimeData()->hasText() || !pane_.acceptsInheritanceDrop(index.row())) return event->ignore();
    event->acceptProposedAction();
    const std::string payload = event->mimeData()->text().toStdString();
    // The class as it is now: a document arriving before the queued call may
    // put another class on this row.
    const ProjectAssetItem target = *items_.entry(index.row())->asset;
    QMetaObject::invokeMethod(&pane_, [pane = &pane_, target, payload] { pane->dropOnClass(target, payload); },
                              Qt::QueuedConnection);
}

void ProjectBrowserView::paintEvent(QPaintEvent* event) {
    if (iconMode_) {
        // Family bands, behind the tiles: one per grid line a family covers.
        std::map<std::string, std::vector<QRectF>> families;
        for (int row = 0; row < items_.rowCount(); ++row) {
            const ProjectBrowserEntry* entry = items_.entry(row);
            if (!entry->groupID.empty()) families[entry->groupID].push_back(QRectF(visualRect(items_.index(row))));
        }
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(palette().color(QPalette::Highlight), 0.10));
        for (const auto& [group, rects] : families) {
            if (rects.size() < 2) continue;
            for (const QRectF& band : projectAssetInheritanceGroupBackgroundRects(rects, viewport()->width(), 0, 0)) {
                painter.drawRoundedRect(band.adjusted(1, 1, -1, -1), 10, 10);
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
        painter.drawRoundedRect(QRectF(visualRect(items_.index(inheritanceDropRow_))).adjusted(2.5, 2.5, -2.5, -2.5), 8, 8);
    }
}

}  // namespace tovel::editor
