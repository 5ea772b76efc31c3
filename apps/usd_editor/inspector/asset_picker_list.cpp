/*
 * Shows picker entries in a list view and runs the action of the one picked. `AssetPickerList`
 * sets the view up for rows or tiles and passes the entries to its model, which builds an entry's
 * preview the first time it is needed and remembers which rows wait on which key. When a preview
 * source reports a change for a key, just those rows are told to redraw. The sources do not redraw
 * rows when they are set, so set them before the entries.
 */
#include "apps/usd_editor/inspector/asset_picker_list.hpp"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "apps/usd_editor/asset_browser/views/project_asset_previews.hpp"
#include "apps/usd_editor/model/previews/asset_preview_image_source.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"

namespace tovel::editor {
namespace {

// The picture inside the tile's 5-point inset, with the preview's corners.
QIcon roundedPicture(const QImage& image, double cornerRadius, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(0, 0, side, side);
    QPainterPath clip;
    clip.addRoundedRect(box, cornerRadius, cornerRadius);
    painter.setClipPath(clip);
    // The image is scaled to cover the square and centred, and the clip cuts off the rest. At side
    // 60 a 200 by 100 image becomes 120 by 60 and is drawn from x = -30, so its middle shows.
    const QImage fitted = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPointF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0), fitted);
    painter.end();
    return QIcon(pixmap);
}

// The project pane's preview of a project file, painted as it paints it.
QIcon projectPicture(ProjectAssetPreviews& previews, const ProjectAssetPickerPreview& preview, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    previews.projectAssetPreview(painter, QRectF(0, 0, side, side), preview.asset, preview.cornerRadius,
                                 preview.previewEnabled);
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

AssetPickerEntryModel::AssetPickerEntryModel(QObject* parent) : QAbstractListModel(parent) {}

AssetPickerEntryModel::~AssetPickerEntryModel() = default;

void AssetPickerEntryModel::setPreviewSource(AssetPreviewImageSource* source) {
    // The old source may live on after being replaced, and its signals must no longer reach this
    // model.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (!source_) return;
    connect(source_, &AssetPreviewImageSource::imageChanged, this,
            [this](const QString& stateKey) { redrawRows(rowsByStateKey_, stateKey.toStdString()); });
}

void AssetPickerEntryModel::setProjectPreviews(ProjectAssetPreviews* previews) {
    if (projectPreviews_) disconnect(projectPreviews_, nullptr, this, nullptr);
    projectPreviews_ = previews;
    if (!projectPreviews_) return;
    connect(projectPreviews_, &ProjectAssetPreviews::changed, this,
            [this](const std::string& path) { redrawRows(rowsByProjectPath_, path); });
}

void AssetPickerEntryModel::setEntries(std::vector<AssetPickerEntry> entries, bool tiles) {
    beginResetModel();
    entries_ = std::move(entries);
    tiles_ = tiles;
    // One empty slot per entry: `preview` indexes both lists with the same row, so their sizes
    // must agree.
    previews_.assign(entries_.size(), std::nullopt);
    // The maps hold row numbers of the old entries, which would redraw the wrong rows after the
    // reset.
    rowsByStateKey_.clear();
    rowsByProjectPath_.clear();
    endResetModel();
}

// Builds and caches on demand although const, hence the mutable members. Null means a row out of
// range or an entry without a preview. The pointer goes into the cache and is valid until the next
// `setEntries`.
const AssetPickerPreview* AssetPickerEntryModel::preview(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    const auto index = static_cast<std::size_t>(row);
    if (!entries_[index].preview) return nullptr;
    if (!previews_[index]) {
        previews_[index] = entries_[index].preview();
        if (const auto* project = std::get_if<ProjectAssetPickerPreview>(&*previews_[index])) {
            // Several rows can show the same file, so each is added under its path and a change
            // redraws them all.
            rowsByProjectPath_.emplace(project->asset.path, row);
        } else if (const auto& spec = std::get<AssetPreviewSpec>(*previews_[index]); !spec.stateKey.empty()) {
            // A spec with an empty state key is not registered, so a change from the image source
            // does not redraw its row.
            rowsByStateKey_.emplace(spec.stateKey, row);
        }
    }
    return &*previews_[index];
}

QVariant AssetPickerEntryModel::decoration(int row) const {
    // The row is not checked here; `data` has done that before calling.
    const AssetPickerEntry& entry = entries_[static_cast<std::size_t>(row)];
    // This comes before the source is asked for an image, as it also files the row under its key;
    // a later change signal can then find it.
    const AssetPickerPreview* preview = this->preview(row);
    // Twice the icon sizes set in `AssetPickerList::setEntries`, 56 for tiles and 30 for rows.
    const int side = tiles_ ? 112 : 60;
    if (preview == nullptr) return projectSymbolIcon(entry.symbol, QColor(128, 128, 128));
    if (const auto* project = std::get_if<ProjectAssetPickerPreview>(preview)) {
        if (projectPreviews_ == nullptr) return projectSymbolIcon(entry.symbol, QColor(128, 128, 128));
        return projectPicture(*projectPreviews_, *project, side);
    }
    const AssetPreviewSpec& spec = std::get<AssetPreviewSpec>(*preview);
    if (source_) {
        if (const std::optional<QImage> image = source_->image(spec); image && !image->isNull()) {
            return roundedPicture(*image, spec.cornerRadius, side);
        }
    }
    return projectSymbolIcon(QString::fromStdString(spec.systemName), spec.tint);
}

void AssetPickerEntryModel::redrawRows(const std::multimap<std::string, int>& rows, const std::string& key) {
    const auto [first, last] = rows.equal_range(key);
    for (auto it = first; it != last; ++it) {
        // Only the decoration role is reported, so the view keeps its scroll position and
        // selection, which a model reset would drop.
        const QModelIndex changed = index(it->second);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    }
}

int AssetPickerEntryModel::rowCount(const QModelIndex& parent) const {
    // A flat list: entries have no children.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant AssetPickerEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AssetPickerEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    // A divider has no text or icon, just a name for accessibility.
    if (!entry.action) return role == Qt::AccessibleTextRole ? QVariant(QStringLiteral("divider")) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (tiles_) return entry.title;
        if (entry.subtitle.isEmpty() && entry.trailing.isEmpty()) return entry.title;
        // Title "Brick", subtitle "a/b" and trailing "Use" give "Brick", then "a/b  ·  Use" on a
        // second line. Without a subtitle it is the single line "Brick  ·  Use".
        return entry.title + (entry.subtitle.isEmpty() ? QString() : QStringLiteral("\n") + entry.subtitle) +
               (entry.trailing.isEmpty() ? QString() : QStringLiteral("  ·  ") + entry.trailing);
    case Qt::ToolTipRole:
        return tiles_ ? entry.subtitle : entry.title;
    case Qt::DecorationRole:
        // Previews are built on first sight of the row, not when the list is made.
        return decoration(index.row());
    case Qt::UserRole:
        // The bare title, since in rows the display text may also hold the subtitle and trailing
        // text.
        return entry.title;
    default:
        return {};
    }
}

Qt::ItemFlags AssetPickerEntryModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    return entries_[static_cast<std::size_t>(index.row())].action ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                                  : Qt::NoItemFlags;
}

AssetPickerList::AssetPickerList(AssetPickerState& picker, QWidget* parent)
    : QWidget(parent), picker_(picker), model_(this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QListView(this);
    view_->setModel(&model_);
    view_->setUniformItemSizes(true);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(view_);
    empty_ = new QLabel(this);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setContentsMargins(8, 8, 8, 8);
    empty_->setWordWrap(true);
    empty_->hide();
    layout->addWidget(empty_);
    connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) { pickRow(index.row()); });
}

void AssetPickerList::setEntries(std::vector<AssetPickerEntry> entries, bool tiles, const QString& emptyText) {
    // Worked out before the entries are moved into the model. Dividers do not count, so a list of
    // nothing else hides the view.
    const bool hasEntry = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return bool(e.action); });
    view_->setViewMode(tiles ? QListView::IconMode : QListView::ListMode);
    view_->setResizeMode(QListView::Adjust);
    // A view mode change leaves properties that were already set as they are, so wrapping, grid
    // and spacing are given for both modes each time; otherwise the tile values would stay on the
    // rows.
    view_->setWrapping(tiles);
    // An empty size turns the grid off, and rows take their height from their contents.
    view_->setGridSize(tiles ? QSize(100, 92) : QSize());
    view_->setIconSize(tiles ? QSize(56, 56) : QSize(30, 30));
    view_->setSpacing(tiles ? 4 : 1);
    model_.setEntries(std::move(entries), tiles);
    empty_->setText(emptyText);
    // The empty text follows whatever entries stand above it ("None").
    empty_->setVisible(!emptyText.isEmpty());
    view_->setVisible(hasEntry);
}

bool AssetPickerList::pick(const QString& title) {
    const auto& entries = model_.entries();
    for (std::size_t row = 0; row < entries.size(); ++row) {
        // Dividers are passed over, and of several entries with the same title the first is
        // picked.
        if (entries[row].action && entries[row].title == title) {
            pickRow(static_cast<int>(row));
            return true;
        }
    }
    return false;
}

void AssetPickerList::pickRow(int row) {
    if (row < 0 || row >= model_.rowCount()) return;
    // A copy, not a reference: clearing the picker may lead to the model's entries being replaced,
    // and the action still has to run afterwards.
    const std::function<void()> action = model_.entries()[static_cast<std::size_t>(row)].action;
    if (!action) return;
    picker_.clear();
    action();
}

}  // namespace tovel::editor
