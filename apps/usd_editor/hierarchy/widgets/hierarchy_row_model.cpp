#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_model.hpp"

#include <algorithm>
#include <string_view>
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

HierarchyRowModel::HierarchyRowModel(QObject* parent) : QAbstractListModel(parent) {}

int HierarchyRowModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

const HierarchyRow* HierarchyRowModel::row(int index) const {
    if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(index)];
}

const UsdPrimNode* HierarchyRowModel::nodeAt(int index) const {
    const HierarchyRow* r = row(index);
    return r ? r->node : nullptr;
}

int HierarchyRowModel::depthAt(int index) const {
    const HierarchyRow* r = row(index);
    return r ? r->depth : -1;
}

int HierarchyRowModel::subtreeEnd(int index) const {
    return static_cast<int>(rows_.nextAtOrAbove(static_cast<std::size_t>(index) + 1, depthAt(index)));
}

int HierarchyRowModel::lastRowAtOrAbove(int index, int depth) const {
    if (index < 0 || rows_.size() == 0) return -1;
    const std::size_t found =
        rows_.lastAtOrAbove(std::min(static_cast<std::size_t>(index), rows_.size() - 1), depth);
    return found == HierarchyRowSequence::npos ? -1 : static_cast<int>(found);
}

int HierarchyRowModel::indexOfPath(const std::string& path) const {
    const std::size_t found = rows_.find(path);
    return found == HierarchyRowSequence::npos ? -1 : static_cast<int>(found);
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
    if (rows_.size() == 0) {
        // Nothing to match by path: the first rows of a document go in whole.
        insertRowsAt(0, std::move(rows));
        previousKeepAlive_.reset();
        return;
    }
    std::unordered_set<std::string_view> incoming;
    incoming.reserve(rows.size());
    for (const HierarchyRow& r : rows) incoming.insert(r.node->path);
    const auto pathAt = [this](std::size_t at) -> const std::string& { return rows_[at].node->path; };

    // Remove the rows that left, bottom up in contiguous runs.
    for (int end = static_cast<int>(rows_.size()) - 1; end >= 0;) {
        if (incoming.count(pathAt(static_cast<std::size_t>(end))) != 0) {
            --end;
            continue;
        }
        int begin = end;
        while (begin > 0 && incoming.count(pathAt(static_cast<std::size_t>(begin - 1))) == 0) --begin;
        beginRemoveRows(QModelIndex(), begin, end);
        rows_.erase(static_cast<std::size_t>(begin), static_cast<std::size_t>(end) + 1);
        endRemoveRows();
        end = begin - 1;
    }

    // Walk the new order. Invariant: rows_[0, i) match rows[0, i); every old
    // row from i on is in `remaining`. A row that is in `remaining` but not
    // at i is further down, so the old row at i is out of order: it goes,
    // and comes back as an insertion at its new place. The paths are copied:
    // a row assigned below views its new node's path, and the old node may
    // be the only holder of the path `remaining` would view.
    std::unordered_set<std::string> remaining;
    remaining.reserve(rows_.size());
    for (std::size_t at = 0; at < rows_.size(); ++at) remaining.insert(pathAt(at));
    std::size_t i = 0;
    while (i < rows.size()) {
        const std::string& path = rows[i].node->path;
        if (i < rows_.size() && pathAt(i) == path) {
            const bool changed = !(rows_[i] == rows[i]);
            rows_.assign(i, std::move(rows[i]));
            remaining.erase(pathAt(i));
            if (changed) emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
            ++i;
            continue;
        }
        if (remaining.count(path) != 0) {
            remaining.erase(pathAt(i));
            beginRemoveRows(QModelIndex(), static_cast<int>(i), static_cast<int>(i));
            rows_.erase(i, i + 1);
            endRemoveRows();
            continue;
        }
        std::size_t run = i + 1;
        while (run < rows.size() && remaining.count(rows[run].node->path) == 0) ++run;
        beginInsertRows(QModelIndex(), static_cast<int>(i), static_cast<int>(run - 1));
        rows_.insert(i, rows, i, run);
        endInsertRows();
        i = run;
    }
    if (rows_.size() > rows.size()) {
        beginRemoveRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(rows_.size()) - 1);
        rows_.erase(rows.size(), rows_.size());
        endRemoveRows();
    }
    previousKeepAlive_.reset();
}

void HierarchyRowModel::insertRowsAt(int at, std::vector<HierarchyRow> rows) {
    if (rows.empty()) return;
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(rows.size()) - 1);
    rows_.insert(static_cast<std::size_t>(at), rows, 0, rows.size());
    endInsertRows();
}

void HierarchyRowModel::removeRowsAt(int at, int count) {
    if (count <= 0) return;
    beginRemoveRows(QModelIndex(), at, at + count - 1);
    rows_.erase(static_cast<std::size_t>(at), static_cast<std::size_t>(at + count));
    endRemoveRows();
}

void HierarchyRowModel::replaceRow(int at, HierarchyRow row) {
    // Taken even when it shows the same: it may point into a newer document.
    const bool changed = !(rows_[static_cast<std::size_t>(at)] == row);
    rows_.assign(static_cast<std::size_t>(at), std::move(row));
    if (changed) emit dataChanged(index(at), index(at));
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
