#pragma once

// The rows or tiles of a picker: a QListView over a model of entries, so
// rows are made only as they scroll into view. An entry is a title, a
// subtitle (the help text in a tile), an optional trailing text, a symbol
// and the action picking it runs; a divider entry has no action and is not
// selectable. Picking closes the open picker first, then runs the action.
// An entry with a preview shows its picture once the preview source has
// one, its preview's symbol in the preview's tint until then; the preview
// is built when the row is first drawn.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractListModel>
#include <QWidget>

#include "apps/usd_editor/inspector/asset_picker_state.hpp"
#include "apps/usd_editor/model/previews/asset_preview_specs.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

class QListView;
class QLabel;

namespace tovel::editor {

class AssetPreviewImageSource;
class EditorModel;
class ScriptAssetPreviewView;

struct AssetPickerEntry {
    QString title;
    QString subtitle;
    QString trailing;
    QString symbol;
    std::function<void()> action;  // none: a divider
    std::function<AssetPreviewSpec()> preview{};  // none: the symbol
    // A project script shows its opening lines in place of a picture.
    std::optional<ProjectAssetItem> script{};
};

class AssetPickerEntryModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit AssetPickerEntryModel(QObject* parent = nullptr);
    ~AssetPickerEntryModel() override;
    // Where entries with a preview find their pictures; none draws symbols.
    void setPreviewSource(AssetPreviewImageSource* source);
    // Where script entries read their opening lines; none draws symbols.
    void setScriptSource(EditorModel* model);
    // The script view of a row once it has been drawn; null otherwise.
    const ScriptAssetPreviewView* scriptPreview(int row) const;
    void setEntries(std::vector<AssetPickerEntry> entries, bool tiles);
    // The entry's preview as it is drawn (built on first use).
    const AssetPreviewSpec* preview(int row) const;
    const std::vector<AssetPickerEntry>& entries() const { return entries_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QVariant decoration(int row) const;
    void previewImageChanged(const QString& stateKey);

    std::vector<AssetPickerEntry> entries_;
    bool tiles_ = false;
    AssetPreviewImageSource* source_ = nullptr;
    mutable std::vector<std::optional<AssetPreviewSpec>> previews_;
    mutable std::multimap<std::string, int> rowsByStateKey_;
    EditorModel* scriptModel_ = nullptr;
    // Made when the row is first drawn; their text requests end with them.
    mutable std::map<int, std::unique_ptr<ScriptAssetPreviewView>> scripts_;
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
    void setScriptSource(EditorModel* model) { model_.setScriptSource(model); }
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
