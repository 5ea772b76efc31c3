#pragma once

// The browser area's entries as a Qt list model: one row per entry, the
// selection look of each row from the browser's effective selections, and
// the drag payload of a row as "text/plain" (mimeData).

#include <optional>
#include <vector>

#include <QAbstractListModel>

#include "apps/usd_editor/project_pane/project_browser_entries.hpp"

namespace tovel::editor {

class ProjectBrowserItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SelectedRole = Qt::UserRole + 1, PayloadRole, SelectionKeyRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    // The payload of the first index that has one; null when none has.
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // Replaces the rows only when they differ, so a repeated refresh keeps
    // the view's scroll position and hover.
    void setEntries(std::vector<ProjectBrowserEntry> entries);
    void setSelected(std::vector<ProjectAssetSelection> selected);
    const std::vector<ProjectBrowserEntry>& entries() const { return entries_; }
    const ProjectBrowserEntry* entry(int row) const;
    bool isSelected(int row) const;
    // The row of the entry that selects `selection`, or -1.
    int rowOf(const ProjectAssetSelection& selection) const;
    // The row whose title is `title`, or -1 (the first when several are).
    int rowTitled(const std::string& title) const;

private:
    std::vector<ProjectBrowserEntry> entries_;
    std::vector<ProjectAssetSelection> selected_;
};

}  // namespace tovel::editor
