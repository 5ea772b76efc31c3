#pragma once

// The content of a component property's asset picker: a "Source" switch
// ("Project" or "Store"), the list/grid switch, and the candidates of the
// selected tab (asset_picker_rules), 340 points wide in a list and 408 in a
// grid, 300 high. The lists are rebuilt from the model whenever the picker
// state or the model's document changes. Picking writes the pointer through
// the model (a draft with submit, or a project asset assignment). Rows
// and tiles show their previews' pictures through the model's preview
// store.

#include <string>

#include <QWidget>

#include "apps/usd_editor/inspector/asset_picker_state.hpp"
#include "apps/usd_editor/records/component_records.hpp"

class QToolButton;

namespace tovel::editor {

class AssetPickerList;
class AssetPreviewImageSource;
class EditorModel;
class ProjectAssetPreviews;

class AssetPickerPopover : public QWidget {
    Q_OBJECT
public:
    AssetPickerPopover(EditorModel& model, AssetPickerState& picker, UsdComponent component,
                       ComponentProperty property, std::string kind, QWidget* parent);

    QToolButton* projectTab() const { return projectTab_; }
    QToolButton* storeTab() const { return storeTab_; }
    QToolButton* iconMode() const { return iconMode_; }
    QToolButton* listMode() const { return listMode_; }
    AssetPickerList* list() const { return list_; }
    AssetPreviewImageSource& previews() const { return *previews_; }
    // The project files' previews, drawn as the project pane draws them.
    ProjectAssetPreviews& projectPreviews() const { return *projectPreviews_; }

    void rebuild();

private:
    EditorModel& model_;
    AssetPickerState& picker_;
    UsdComponent component_;
    ComponentProperty property_;
    std::string kind_;
    QToolButton* projectTab_;
    QToolButton* storeTab_;
    QToolButton* iconMode_;
    QToolButton* listMode_;
    AssetPickerList* list_;
    AssetPreviewImageSource* previews_;
    ProjectAssetPreviews* projectPreviews_;
};

}  // namespace tovel::editor
