#pragma once

// The asset side of the inspector column: what a project asset selection
// shows. A stage material (selection kind "material") gets the material
// inspector, a Store item (kind "store") the Store item inspector; project
// files are not shown here yet and leave the pane's message in place.

#include <QWidget>

#include "apps/usd_editor/records/project_asset_records.hpp"

class QScrollArea;

namespace tovel::editor {

class EditorModel;
class MaterialAssetInspector;
class StoreItemInspector;

class AssetInspectorPage : public QWidget {
    Q_OBJECT
public:
    AssetInspectorPage(EditorModel& model, QWidget* parent);

    // False when the selection names nothing this page shows.
    bool show(const ProjectAssetSelection& selection);
    MaterialAssetInspector* materialInspector() const { return material_; }
    StoreItemInspector* storeInspector() const { return store_; }

private:
    EditorModel& model_;
    MaterialAssetInspector* material_;
    StoreItemInspector* store_;
};

}  // namespace tovel::editor
