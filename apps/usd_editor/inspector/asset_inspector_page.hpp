#pragma once

// The asset side of the inspector column: what a project asset selection
// shows. Several selected assets get a summary (with Duplicate and Delete
// when every one is a project asset), a stage material (selection kind
// "material") the material inspector, a Store item (kind "store") the
// Store item inspector, a project file the project asset inspector.
//
// The project pane's multi-selection and its Store view are the window's to
// lend through the hooks; unset, the selection is the model's one asset.

#include <functional>
#include <memory>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/records/project_asset_records.hpp"

class QLabel;
class QPushButton;
class QScrollArea;

namespace tovel::editor {

class AssetPreviewImageState;
class EditorModel;
class MaterialAssetInspector;
class ProjectAssetInspector;
class StoreItemInspector;

struct AssetInspectorHooks {
    std::function<std::vector<ProjectAssetSelection>()> effectiveSelections;
    // The project records of those selections (Store items have none).
    std::function<std::vector<ProjectAssetItem>()> effectiveSelectedItems;
    std::function<void()> showStore;
};

class AssetInspectorPage : public QWidget {
    Q_OBJECT
public:
    AssetInspectorPage(EditorModel& model, QWidget* parent);

    void setHooks(AssetInspectorHooks hooks);
    // False when the selection names nothing this page shows.
    bool show(const ProjectAssetSelection& selection);
    MaterialAssetInspector* materialInspector() const { return material_; }
    StoreItemInspector* storeInspector() const { return store_; }
    ProjectAssetInspector* projectInspector() const { return project_; }
    QWidget* summary() const { return summary_; }
    QLabel* summaryTitle() const { return summaryTitle_; }
    QPushButton* summaryDuplicate() const { return summaryDuplicate_; }
    QPushButton* summaryDelete() const { return summaryDelete_; }

signals:
    // The shown asset's preview began or ended a refresh.
    void previewStateChanged();

private:
    bool showSummary(const std::vector<ProjectAssetSelection>& selections);
    bool showProjectAsset(const ProjectAssetPresentationRecord& record);
    void showOnly(QWidget* shown);
    void watchPreview(const std::string& path);

    EditorModel& model_;
    AssetInspectorHooks hooks_;
    MaterialAssetInspector* material_;
    StoreItemInspector* store_;
    ProjectAssetInspector* project_;
    QWidget* summary_;
    QLabel* summaryTitle_;
    QPushButton* summaryDuplicate_;
    QPushButton* summaryDelete_;
    std::vector<ProjectAssetItem> summaryItems_;
    std::string previewPath_;
    std::shared_ptr<AssetPreviewImageState> preview_;
};

}  // namespace tovel::editor
