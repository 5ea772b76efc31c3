#include "apps/usd_editor/inspector/asset_picker_list.hpp"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

#include "apps/usd_editor/asset_browser/views/script_asset_preview_view.hpp"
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
    const QImage fitted = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPointF((side - fitted.width()) / 2.0, (side - fitted.height()) / 2.0), fitted);
    painter.end();
    return QIcon(pixmap);
}

QIcon scriptPicture(const ScriptAssetPreviewView& script, int side) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    script.paint(painter, QRectF(0, 0, side, side));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

AssetPickerEntryModel::AssetPickerEntryModel(QObject* parent) : QAbstractListModel(parent) {}

AssetPickerEntryModel::~AssetPickerEntryModel() = default;

void AssetPickerEntryModel::setScriptSource(EditorModel* model) {
    scripts_.clear();
    scriptModel_ = model;
}

const ScriptAssetPreviewView* AssetPickerEntryModel::scriptPreview(int row) const {
    const auto found = scripts_.find(row);
    return found == scripts_.end() ? nullptr : found->second.get();
}

void AssetPickerEntryModel::setPreviewSource(AssetPreviewImageSource* source) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source_) connect(source_, &AssetPreviewImageSource::imageChanged, this, &AssetPickerEntryModel::previewImageChanged);
}

void AssetPickerEntryModel::setEntries(std::vector<AssetPickerEntry> entries, bool tiles) {
    beginResetModel();
    entries_ = std::move(entries);
    tiles_ = tiles;
    previews_.assign(entries_.size(), std::nullopt);
    rowsByStateKey_.clear();
    scripts_.clear();
    endResetModel();
}

const AssetPreviewSpec* AssetPickerEntryModel::preview(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    const auto index = static_cast<std::size_t>(row);
    if (!entries_[index].preview) return nullptr;
    if (!previews_[index]) {
        previews_[index] = entries_[index].preview();
        if (!previews_[index]->stateKey.empty()) rowsByStateKey_.emplace(previews_[index]->stateKey, row);
    }
    return &*previews_[index];
}

QVariant AssetPickerEntryModel::decoration(int row) const {
    const AssetPickerEntry& entry = entries_[static_cast<std::size_t>(row)];
    const AssetPreviewSpec* spec = preview(row);
    if (entry.script && scriptModel_) {
        std::unique_ptr<ScriptAssetPreviewView>& script = scripts_[row];
        if (!script) {
            script = std::make_unique<ScriptAssetPreviewView>(
                *scriptModel_, *entry.script, spec ? spec->cornerRadius : 5, paintProjectSymbol);
            // Drawing builds the view (as it builds previews): the model
            // itself is what tells the list its text arrived.
            auto* self = const_cast<AssetPickerEntryModel*>(this);
            connect(script.get(), &ScriptAssetPreviewView::changed, self, [self, row] {
                const QModelIndex changed = self->index(row);
                emit self->dataChanged(changed, changed, {Qt::DecorationRole});
            });
            script->setOnScreen(true);
        }
        return scriptPicture(*script, tiles_ ? 112 : 60);
    }
    if (!spec) return projectSymbolIcon(entries_[static_cast<std::size_t>(row)].symbol, QColor(128, 128, 128));
    if (source_) {
        if (const std::optional<QImage> image = source_->image(*spec); image && !image->isNull()) {
            return roundedPicture(*image, spec->cornerRadius, tiles_ ? 112 : 60);
        }
    }
    return projectSymbolIcon(QString::fromStdString(spec->systemName), spec->tint);
}

void AssetPickerEntryModel::previewImageChanged(const QString& stateKey) {
    const auto [first, last] = rowsByStateKey_.equal_range(stateKey.toStdString());
    for (auto it = first; it != last; ++it) {
        const QModelIndex changed = index(it->second);
        emit dataChanged(changed, changed, {Qt::DecorationRole});
    }
}

int AssetPickerEntryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant AssetPickerEntryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AssetPickerEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    if (!entry.action) return role == Qt::AccessibleTextRole ? QVariant(QStringLiteral("divider")) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        if (tiles_) return entry.title;
        if (entry.subtitle.isEmpty() && entry.trailing.isEmpty()) return entry.title;
        return entry.title + (entry.subtitle.isEmpty() ? QString() : QStringLiteral("\n") + entry.subtitle) +
               (entry.trailing.isEmpty() ? QString() : QStringLiteral("  ·  ") + entry.trailing);
    case Qt::ToolTipRole:
        return tiles_ ? entry.subtitle : entry.title;
    case Qt::DecorationRole:
        // Previews are built on first sight of the row, not when the list is made.
        return decoration(index.row());
    case Qt::UserRole:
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
    const bool hasEntry = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return bool(e.action); });
    view_->setViewMode(tiles ? QListView::IconMode : QListView::ListMode);
    view_->setResizeMode(QListView::Adjust);
    view_->setWrapping(tiles);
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
        if (entries[row].action && entries[row].title == title) {
            pickRow(static_cast<int>(row));
            return true;
        }
    }
    return false;
}

void AssetPickerList::pickRow(int row) {
    if (row < 0 || row >= model_.rowCount()) return;
    const std::function<void()> action = model_.entries()[static_cast<std::size_t>(row)].action;
    if (!action) return;
    picker_.clear();
    action();
}

}  // namespace tovel::editor
