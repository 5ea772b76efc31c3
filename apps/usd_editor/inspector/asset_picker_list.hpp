#pragma once

// The rows or tiles of a picker: a QListView over a model of entries, so
// rows are made only as they scroll into view. An entry is a title, a
// subtitle (the help text in a tile), an optional trailing text, a symbol
// and the action picking it runs; a divider entry has no action and is not
// selectable. Picking closes the open picker first, then runs the action.

#include <functional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QWidget>

#include "apps/usd_editor/inspector/asset_picker_state.hpp"

class QListView;
class QLabel;

namespace tovel::editor {

struct AssetPickerEntry {
    QString title;
    QString subtitle;
    QString trailing;
    QString symbol;
    std::function<void()> action;  // none: a divider
};

class AssetPickerEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setEntries(std::vector<AssetPickerEntry> entries, bool tiles);
    const std::vector<AssetPickerEntry>& entries() const { return entries_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<AssetPickerEntry> entries_;
    bool tiles_ = false;
};

class AssetPickerList : public QWidget {
    Q_OBJECT
public:
    AssetPickerList(AssetPickerState& picker, QWidget* parent);
    // An empty list shows `emptyText` instead.
    void setEntries(std::vector<AssetPickerEntry> entries, bool tiles, const QString& emptyText);

    QListView* view() const { return view_; }
    QLabel* emptyLabel() const { return empty_; }
    const AssetPickerEntryModel& model() const { return model_; }
    // Picks the first entry titled `title` (tests and keyboard use); false when none.
    bool pick(const QString& title);
    void pickRow(int row);

private:
    AssetPickerState& picker_;
    AssetPickerEntryModel model_;
    QListView* view_;
    QLabel* empty_;
};

}  // namespace tovel::editor
