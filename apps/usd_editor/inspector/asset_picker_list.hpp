#pragma once

// The rows or tiles of a picker: a QListView over a model of entries, so
// rows are made only as they scroll into view. An entry is a title, a
// subtitle (the help text in a tile), an optional trailing text, a symbol
// and the action picking it runs; a divider entry has no action and is not
// selectable. Picking closes the open picker first, then runs the action.
// An entry with a picture of its own shows it once the preview source has
// one, its preview's symbol in the preview's tint until then; an entry for
// a project file shows the project pane's preview of it. The preview is
// built when the row is first drawn.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QWidget>

#include "apps/usd_editor/inspector/asset_picker_state.hpp"
#include "apps/usd_editor/inspector/asset_picker_previews.hpp"

class QListView;
class QLabel;

namespace tovel::editor {

class AssetPreviewImageSource;
class ProjectAssetPreviews;

struct AssetPickerEntry {
    QString title;
    QString subtitle;
    QString trailing;
    QString symbol;
    std::function<void()> action;  // none: a divider
    std::function<AssetPickerPreview()> preview{};  // none: the symbol
};

class AssetPickerEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AssetPickerEntryModel(QObject* parent = nullptr);
    ~AssetPickerEntryModel() override;
    // Where entries with a picture of their own find it; none draws symbols.
    void setPreviewSource(AssetPreviewImageSource* source);
    // Where entries showing a project file draw the project pane's preview
    // of it; none draws their symbols.
    void setProjectPreviews(ProjectAssetPreviews* previews);
    void setEntries(std::vector<AssetPickerEntry> entries, bool tiles);
    // The entry's preview as it is drawn (built on first use).
    const AssetPickerPreview* preview(int row) const;
    const std::vector<AssetPickerEntry>& entries() const { return entries_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant decoration(int row) const;
    void redrawRows(const std::multimap<std::string, int>& rows, const std::string& key);

    std::vector<AssetPickerEntry> entries_;
    bool tiles_ = false;
    AssetPreviewImageSource* source_ = nullptr;
    ProjectAssetPreviews* projectPreviews_ = nullptr;
    mutable std::vector<std::optional<AssetPickerPreview>> previews_;
    mutable std::multimap<std::string, int> rowsByStateKey_;
    mutable std::multimap<std::string, int> rowsByProjectPath_;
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
    void setPreviewSource(AssetPreviewImageSource* source) { model_.setPreviewSource(source); }
    void setProjectPreviews(ProjectAssetPreviews* previews) { model_.setProjectPreviews(previews); }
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
