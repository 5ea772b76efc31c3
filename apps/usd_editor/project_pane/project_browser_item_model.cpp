/*
 * Serves the entry list to Qt views as flat, read-only rows. Data, flags, drag and selection
 * queries go through one bounds-checked row lookup. Entries and selections are set independently
 * and matched by value when asked, so a selection survives a replaced list and finds its entry at
 * a new row.
 */
#include "apps/usd_editor/project_pane/project_browser_item_model.hpp"

#include <algorithm>

#include <QMimeData>

#include "apps/usd_editor/model/drag/plain_text_items.hpp"

namespace tovel::editor {

int ProjectBrowserItemModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children in a flat list.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant ProjectBrowserItemModel::data(const QModelIndex& index, int role) const {
    const ProjectBrowserEntry* e = entry(index.row());
    if (!e) return {};
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(e->title);
    case Qt::ToolTipRole:
        // Entries without help, such as headers and notes, show their title on hover.
        return QString::fromStdString(e->help.empty() ? e->title : e->help);
    case SelectedRole:
        return isSelected(index.row());
    case PayloadRole:
        return QString::fromStdString(e->payload);
    case SelectionKeyRole:
        return e->selection ? QString::fromStdString(e->selection->key) : QString();
    default:
        return {};
    }
}

Qt::ItemFlags ProjectBrowserItemModel::flags(const QModelIndex& index) const {
    const ProjectBrowserEntry* e = entry(index.row());
    if (!e) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled;
    if (e->selection) flags |= Qt::ItemIsSelectable;
    if (!e->payload.empty()) flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList ProjectBrowserItemModel::mimeTypes() const { return {QStringLiteral("text/plain")}; }

// Drags one payload even when several rows are selected. release() hands ownership of the object
// to the caller, as Qt expects here.
QMimeData* ProjectBrowserItemModel::mimeData(const QModelIndexList& indexes) const {
    for (const QModelIndex& index : indexes) {
        const ProjectBrowserEntry* e = entry(index.row());
        if (e && !e->payload.empty()) return tovelPlainTextItemProvider(e->payload).release();
    }
    return nullptr;
}

void ProjectBrowserItemModel::setEntries(std::vector<ProjectBrowserEntry> entries) {
    if (entries == entries_) return;
    // The assignment must stay between begin and end, or views would hold stale indexes.
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

void ProjectBrowserItemModel::setSelected(std::vector<ProjectAssetSelection> selected) {
    if (selected == selected_) return;
    selected_ = std::move(selected);
    // An empty list has no first or last index to report. Naming the role spares views from
    // refreshing anything else.
    if (!entries_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {SelectedRole});
}

const ProjectBrowserEntry* ProjectBrowserItemModel::entry(int row) const {
    if (row < 0 || row >= rowCount()) return nullptr;
    return &entries_[static_cast<std::size_t>(row)];
}

bool ProjectBrowserItemModel::isSelected(int row) const {
    const ProjectBrowserEntry* e = entry(row);
    return e && e->selection && std::find(selected_.begin(), selected_.end(), *e->selection) != selected_.end();
}

int ProjectBrowserItemModel::rowOf(const ProjectAssetSelection& selection) const {
    for (std::size_t row = 0; row < entries_.size(); ++row) {
        // An entry without a selection never equals one, so headers and notes are passed over.
        if (entries_[row].selection == selection) return static_cast<int>(row);
    }
    return -1;
}

int ProjectBrowserItemModel::rowTitled(const std::string& title) const {
    for (std::size_t row = 0; row < entries_.size(); ++row) {
        if (entries_[row].title == title) return static_cast<int>(row);
    }
    return -1;
}

}  // namespace tovel::editor
