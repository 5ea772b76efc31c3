#pragma once

// The hierarchy's rows as a flat list model: one row per visible prim, with
// every value its painting needs computed once per update by the pane.
//
// A new list of rows is applied by path, never by a reset: rows that left
// are removed, new rows inserted where they belong, and rows whose value
// changed (by the row equality) report dataChanged, so the view keeps its
// scroll position and only repaints what changed.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractListModel>

#include "apps/usd_editor/hierarchy/hierarchy_row_rules.hpp"
#include "apps/usd_editor/model/document/client_document_state.hpp"

namespace tovel::editor {

struct HierarchyRow {
    const UsdPrimNode* node = nullptr;  // into the snapshot the model keeps
    int depth = 0;
    bool selectionActive = false;
    std::string activeLayerIdentifier;
    bool selected = false;
    bool containsSelection = false;
    bool expanded = false;
    std::vector<RemoteSelectionPresence> presences;
    std::string presenceKey;
    std::vector<std::string> dragPaths;
    bool multipleSelection = false;

    // The row equality: the node by its own equality, the presences by key;
    // the derived values follow from these.
    bool operator==(const HierarchyRow& other) const;
};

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
    // Local edits for expanding and collapsing one row: the rows of the
    // subtree go in or out under it, nothing else is compared.
    void insertRowsAt(int index, std::vector<HierarchyRow> rows);
    void removeRowsAt(int index, int count);
    void replaceRow(int index, HierarchyRow row);
    // After local edits that leave every row pointing into `keepAlive`.
    void adoptSnapshot(SnapshotPointer keepAlive);
    const HierarchyRow* row(int index) const;
    // The node and the depth of the row at `index` (null and -1 past the
    // end), kept apart from the rows: a walk over many rows touches none.
    const UsdPrimNode* nodeAt(int index) const;
    int depthAt(int index) const;
    // One past the last row of the subtree whose row is at `index`.
    int subtreeEnd(int index) const;
    int indexOfPath(const std::string& path) const;
    void setDropTargetedPath(const std::string& path);

private:
    struct Spine {
        const UsdPrimNode* node = nullptr;
        int depth = 0;
    };
    // rows_ and spine_ change together.
    void eraseRows(std::size_t from, std::size_t to);
    void insertRows(std::size_t at, std::vector<HierarchyRow>& rows, std::size_t from, std::size_t to);
    void assignRow(std::size_t at, HierarchyRow row);

    // Each row on its own, and beside them each row's node and depth: a
    // row put in or taken out moves pointers past it, not rows, and a walk
    // that steps over the rows of 50,000 children of one prim reads 16 bytes
    // a row instead of loading every row.
    std::vector<std::unique_ptr<HierarchyRow>> rows_;
    std::vector<Spine> spine_;
    SnapshotPointer keepAlive_;
    SnapshotPointer previousKeepAlive_;
    std::string dropTargeted_;
};

}  // namespace tovel::editor
