#pragma once

// The hierarchy's rows as a flat list model: one row per visible prim, with
// every value its painting needs computed once per update by the pane.
//
// A new list of rows is applied by path, never by a reset: rows that left
// are removed, new rows inserted where they belong, and rows whose value
// changed (by the row equality) report dataChanged, so the view keeps its
// scroll position and only repaints what changed. The rows sit in a counted
// tree (see hierarchy_row_sequence.hpp): every read and local edit below
// costs O(log rows) besides the rows it moves in or out.

#include <string>
#include <vector>

#include <QAbstractListModel>

#include "apps/usd_editor/hierarchy/widgets/hierarchy_row.hpp"
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_sequence.hpp"
#include "apps/usd_editor/model/document/client_document_state.hpp"

namespace tovel::editor {

class HierarchyRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        PathRole = Qt::UserRole + 1,
        DepthRole,
        SymbolRole,       // the kind icon's symbol name
        KindColorRole,    // QColor
        KindTitleRole,
        HasChildrenRole,
        ExpandedRole,
        SelectedRole,
        ContainsSelectionRole,
        SelectionActiveRole,
        MultipleSelectionRole,
        OverriddenRole,
        OverrideInActiveLayerRole,
        OverrideHelpRole,
        OverrideResettableRole,
        PreviewRole,
        LoadingRole,
        PresenceColorsRole,  // QVariantList of QColor, at most four
        PresenceNamesRole,   // QStringList: the names of those dots, in their order
        PresenceLabelRole,
        DropTargetedRole,
    };

    explicit HierarchyRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `keepAlive` owns the nodes the rows point into.
    void setRows(std::vector<HierarchyRow> rows, SnapshotPointer keepAlive);
    // Local edits: the rows of a subtree go in or out under its row, one row
    // is made again; nothing else is compared.
    void insertRowsAt(int index, std::vector<HierarchyRow> rows);
    void removeRowsAt(int index, int count);
    void replaceRow(int index, HierarchyRow row);
    // After local edits that leave every row pointing into `keepAlive`.
    void adoptSnapshot(SnapshotPointer keepAlive);
    // The document the rows point into (null before the first).
    const SnapshotPointer& snapshot() const { return keepAlive_; }
    const HierarchyRow* row(int index) const;
    // The node and the depth of the row at `index` (null and -1 past the
    // end).
    const UsdPrimNode* nodeAt(int index) const;
    int depthAt(int index) const;
    // One past the last row of the subtree whose row is at `index`.
    int subtreeEnd(int index) const;
    // The last row at or before `index` whose depth is at most `depth` (the
    // row at that depth whose subtree holds `index`), or -1.
    int lastRowAtOrAbove(int index, int depth) const;
    // The first row showing `path`, or -1.
    int indexOfPath(const std::string& path) const;
    // Whether two rows show the same path: indexOfPath then finds one.
    bool repeatsPaths() const { return rows_.repeatsPaths(); }
    void setDropTargetedPath(const std::string& path);

private:
    HierarchyRowSequence rows_;
    SnapshotPointer keepAlive_;
    SnapshotPointer previousKeepAlive_;
    std::string dropTargeted_;
};

}  // namespace tovel::editor
