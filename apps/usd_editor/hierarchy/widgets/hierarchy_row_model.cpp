#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include <QColor>

namespace tovel::editor {

namespace {

bool hasBadge(const UsdPrimNode& node, const char* badge) {
    return std::find(node.badges.begin(), node.badges.end(), badge) != node.badges.end();
}

struct DrawnPresence {
    QColor color;
    QString name;
};

// The dots a row draws, in order: the first presences whose colour reads,
// at most kMaxRemoteSelectionDots. The colours and the names a tooltip
// gives them come from this one list, so each name goes with its dot.
std::vector<DrawnPresence> drawnPresences(const HierarchyRow& row) {
    std::vector<DrawnPresence> drawn;
    for (const auto& presence : row.presences) {
        if (drawn.size() == kMaxRemoteSelectionDots) break;
        const auto rgb = rgbColorFromHex(presence.color);
        if (!rgb) continue;
        drawn.push_back({QColor::fromRgbF(static_cast<float>(rgb->red), static_cast<float>(rgb->green),
                                          static_cast<float>(rgb->blue)),
                         QString::fromStdString(presence.name)});
    }
    return drawn;
}

}  // namespace

bool HierarchyRow::operator==(const HierarchyRow& other) const {
    return (node == other.node || (node && other.node && *node == *other.node)) && depth == other.depth &&
           selectionActive == other.selectionActive && activeLayerIdentifier == other.activeLayerIdentifier &&
           selected == other.selected && containsSelection == other.containsSelection &&
           expanded == other.expanded && presenceKey == other.presenceKey && dragPaths == other.dragPaths &&
           multipleSelection == other.multipleSelection;
}

HierarchyRowModel::HierarchyRowModel(QObject* parent) : QAbstractListModel(parent) {}

int HierarchyRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

const UsdPrimNode* HierarchyRowModel::nodeAt(int index) const {
    if (index < 0 || index >= static_cast<int>(spine_.size())) return nullptr;
    return spine_[static_cast<std::size_t>(index)].node;
}

int HierarchyRowModel::depthAt(int index) const {
    if (index < 0 || index >= static_cast<int>(spine_.size())) return -1;
    return spine_[static_cast<std::size_t>(index)].depth;
}

int HierarchyRowModel::subtreeEnd(int index) const {
    const int depth = depthAt(index);
    int end = index + 1;
    while (depthAt(end) > depth) ++end;
    return end;
}

const HierarchyRow* HierarchyRowModel::row(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(index)].get();
}

int HierarchyRowModel::indexOfPath(const std::string& path) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (spine_[i].node->path == path) return static_cast<int>(i);
    }
    return -1;
}

QVariant HierarchyRowModel::data(const QModelIndex& index, int role) const {
    const HierarchyRow* r = row(index.row());
    if (!r || index.parent().isValid()) return {};
    const UsdPrimNode& node = *r->node;
    switch (role) {
        case Qt::DisplayRole: return QString::fromStdString(node.name);
        case Qt::ToolTipRole:
        case KindTitleRole: return QString::fromStdString(hierarchyKindVisual(node, r->depth).title);
        case PathRole: return QString::fromStdString(node.path);
        case DepthRole: return r->depth;
        case SymbolRole: return QString::fromStdString(hierarchyKindVisual(node, r->depth).symbol);
        case KindColorRole: {
            const HierarchyKindVisual visual = hierarchyKindVisual(node, r->depth);
            return QColor(visual.red, visual.green, visual.blue);
        }
        case HasChildrenRole: return !node.children.empty();
        case ExpandedRole: return r->expanded;
        case SelectedRole: return r->selected;
        case ContainsSelectionRole: return r->containsSelection;
        case SelectionActiveRole: return r->selectionActive;
        case MultipleSelectionRole: return r->multipleSelection;
        case OverriddenRole: return primOverrideDot(node, r->activeLayerIdentifier).isOverridden;
        case OverrideInActiveLayerRole: return primOverrideDot(node, r->activeLayerIdentifier).inActiveLayer;
        case OverrideHelpRole: {
            const OverrideDotInputs dot = primOverrideDot(node, r->activeLayerIdentifier);
            return QString::fromStdString(overrideDotHelpText(dot.isOverridden, dot.inActiveLayer, dot.layerName));
        }
        case OverrideResettableRole: {
            const OverrideDotInputs dot = primOverrideDot(node, r->activeLayerIdentifier);
            return dot.isOverridden && dot.inActiveLayer;
        }
        case PreviewRole: return hasBadge(node, "preview");
        case LoadingRole: return hasBadge(node, "loading");
        case PresenceColorsRole: {
            QVariantList colors;
            for (const DrawnPresence& dot : drawnPresences(*r)) colors.push_back(dot.color);
            return colors;
        }
        case PresenceNamesRole: {
            QStringList names;
            for (const DrawnPresence& dot : drawnPresences(*r)) names.push_back(dot.name);
            return names;
        }
        case PresenceLabelRole: return QString::fromStdString(remoteSelectionDotsLabel(r->presences));
        case DropTargetedRole: return !dropTargeted_.empty() && dropTargeted_ == node.path;
        default: return {};
    }
}

QHash<int, QByteArray> HierarchyRowModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(PathRole, "path");
    names.insert(SymbolRole, "symbol");
    // Named for whoever reads rows without knowing this model (the probe).
    names.insert(SelectedRole, "selected");
    return names;
}

void HierarchyRowModel::setRows(std::vector<HierarchyRow> rows, SnapshotPointer keepAlive) {
    // The old rows may point into the previous snapshot until they are
    // replaced one by one below: keep it alive through the update.
    previousKeepAlive_ = std::move(keepAlive_);
    keepAlive_ = std::move(keepAlive);
    std::unordered_set<std::string> incoming;
    incoming.reserve(rows.size());
    for (const HierarchyRow& r : rows) incoming.insert(r.node->path);

    // Remove the rows that left, bottom up in contiguous runs.
    for (int end = static_cast<int>(rows_.size()) - 1; end >= 0;) {
        if (incoming.count(rows_[static_cast<std::size_t>(end)]->node->path) != 0) {
            --end;
            continue;
        }
        int begin = end;
        while (begin > 0 && incoming.count(rows_[static_cast<std::size_t>(begin - 1)]->node->path) == 0) --begin;
        beginRemoveRows(QModelIndex(), begin, end);
        eraseRows(static_cast<std::size_t>(begin), static_cast<std::size_t>(end) + 1);
        endRemoveRows();
        end = begin - 1;
    }

    // Walk the new order. Invariant: rows_[0, i) match rows[0, i); every old
    // row from i on is in `remaining`. A row that is in `remaining` but not
    // at i is further down, so the old row at i is out of order: it goes,
    // and comes back as an insertion at its new place.
    std::unordered_set<std::string> remaining;
    remaining.reserve(rows_.size());
    for (const auto& r : rows_) remaining.insert(r->node->path);
    std::size_t i = 0;
    while (i < rows.size()) {
        const std::string& path = rows[i].node->path;
        if (i < rows_.size() && rows_[i]->node->path == path) {
            const bool changed = !(*rows_[i] == rows[i]);
            assignRow(i, std::move(rows[i]));
            remaining.erase(rows_[i]->node->path);
            if (changed) emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
            ++i;
            continue;
        }
        if (remaining.count(path) != 0) {
            remaining.erase(rows_[i]->node->path);
            beginRemoveRows(QModelIndex(), static_cast<int>(i), static_cast<int>(i));
            eraseRows(i, i + 1);
            endRemoveRows();
            continue;
        }
        std::size_t run = i + 1;
        while (run < rows.size() && remaining.count(rows[run].node->path) == 0) ++run;
        beginInsertRows(QModelIndex(), static_cast<int>(i), static_cast<int>(run - 1));
        insertRows(i, rows, i, run);
        endInsertRows();
        i = run;
    }
    if (rows_.size() > rows.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(rows_.size()) - 1);
        eraseRows(rows.size(), rows_.size());
        endRemoveRows();
    }
    previousKeepAlive_.reset();
}

void HierarchyRowModel::insertRowsAt(int at, std::vector<HierarchyRow> rows) {
    if (rows.empty()) return;
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(rows.size()) - 1);
    insertRows(static_cast<std::size_t>(at), rows, 0, rows.size());
    endInsertRows();
}

void HierarchyRowModel::removeRowsAt(int at, int count) {
    if (count <= 0) return;
    beginRemoveRows(QModelIndex(), at, at + count - 1);
    eraseRows(static_cast<std::size_t>(at), static_cast<std::size_t>(at + count));
    endRemoveRows();
}

void HierarchyRowModel::replaceRow(int at, HierarchyRow row) {
    // Taken even when it shows the same: it may point into a newer document.
    const bool changed = !(*rows_[static_cast<std::size_t>(at)] == row);
    assignRow(static_cast<std::size_t>(at), std::move(row));
    if (changed) emit dataChanged(index(at), index(at));
}

void HierarchyRowModel::eraseRows(std::size_t from, std::size_t to) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(from), rows_.begin() + static_cast<std::ptrdiff_t>(to));
    spine_.erase(spine_.begin() + static_cast<std::ptrdiff_t>(from), spine_.begin() + static_cast<std::ptrdiff_t>(to));
}

void HierarchyRowModel::insertRows(std::size_t at, std::vector<HierarchyRow>& rows, std::size_t from, std::size_t to) {
    std::vector<std::unique_ptr<HierarchyRow>> owned;
    std::vector<Spine> spine;
    owned.reserve(to - from);
    spine.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        spine.push_back({rows[i].node, rows[i].depth});
        owned.push_back(std::make_unique<HierarchyRow>(std::move(rows[i])));
    }
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(owned.begin()),
                 std::make_move_iterator(owned.end()));
    spine_.insert(spine_.begin() + static_cast<std::ptrdiff_t>(at), spine.begin(), spine.end());
}

void HierarchyRowModel::assignRow(std::size_t at, HierarchyRow row) {
    spine_[at] = {row.node, row.depth};
    *rows_[at] = std::move(row);
}

void HierarchyRowModel::adoptSnapshot(SnapshotPointer keepAlive) {
    keepAlive_ = std::move(keepAlive);
    previousKeepAlive_.reset();
}

void HierarchyRowModel::setDropTargetedPath(const std::string& path) {
    if (dropTargeted_ == path) return;
    const int before = dropTargeted_.empty() ? -1 : indexOfPath(dropTargeted_);
    dropTargeted_ = path;
    const int after = path.empty() ? -1 : indexOfPath(path);
    if (before >= 0) emit dataChanged(index(before), index(before), {DropTargetedRole});
    if (after >= 0) emit dataChanged(index(after), index(after), {DropTargetedRole});
}

}  // namespace tovel::editor
