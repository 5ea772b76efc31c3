#pragma once

// One project asset in the inspector: its header (name, path, kind and
// folder badges), the import status with the upload's progress, the class
// card of an asset class, its facts, a mesh's import settings and material
// slots, its Store link, and the actions (Open Stage, Duplicate, Replace,
// Delete). `configure` re-reads the record, the uploads and the preview's
// pending flag; widgets are kept and shown or hidden as the record says.

#include <functional>
#include <vector>

#include <QWidget>

#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/model/browser/project_asset_uploads.hpp"
#include "apps/usd_editor/records/project_asset_records.hpp"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace tovel::editor {

class AssetClassInspector;
class EditorModel;
class MeshMaterialSlotRow;
class MeshMaterialSlots;

class ProjectAssetInspector : public QWidget {
    Q_OBJECT
public:
    ProjectAssetInspector(EditorModel& model, QWidget* parent);

    // `showStore` shows the Store in the project pane ("Show in Store").
    void setShowStore(std::function<void()> showStore) { showStore_ = std::move(showStore); }
    void configure(const ProjectAssetPresentationRecord& record, const std::vector<ProjectAssetUploadItem>& uploads,
                   bool previewPending);
    const ProjectAssetPresentationRecord& record() const { return record_; }

    QLabel* title() const { return header_->title(); }
    TwoLineLabel* subtitle() const { return header_->subtitle(); }
    QLabel* symbol() const { return header_->symbol(); }
    std::vector<QString> badges() const;
    QLabel* statusLabel() const { return status_; }
    QLabel* statusDetail() const { return detail_; }
    QProgressBar* progress() const { return progress_; }
    AssetClassInspector* classInspector() const { return class_; }
    QLabel* folderInfo() const { return folder_; }
    QLabel* pathInfo() const { return path_; }
    QWidget* importCard() const { return importCard_; }
    QCheckBox* doubleSided() const { return doubleSided_; }
    QWidget* slotsCard() const { return slotsCard_; }
    const std::vector<MeshMaterialSlotRow*>& slotRows() const;
    QWidget* storeCard() const { return storeCard_; }
    QWidget* storeURIRow() const { return storeURIRow_; }
    QPushButton* showInStoreButton() const { return showInStore_; }
    QPushButton* openStageButton() const { return openStage_; }
    QPushButton* duplicateButton() const { return duplicate_; }
    QPushButton* replaceButton() const { return replace_; }
    QPushButton* deleteButton() const { return delete_; }

private:
    EditorModel& model_;
    std::function<void()> showStore_;
    ProjectAssetPresentationRecord record_;
    AssetInspectorHeader* header_;
    InspectorInfoValue* status_;
    QProgressBar* progress_;
    QLabel* detail_;
    AssetClassInspector* class_;
    InspectorInfoValue* kind_;
    InspectorInfoValue* folder_;
    InspectorInfoValue* path_;
    QWidget* importCard_;
    QCheckBox* doubleSided_;
    QWidget* slotsCard_;
    MeshMaterialSlots* slots_;
    QWidget* storeCard_;
    InspectorInfoValue* storeAsset_;
    InspectorInfoValue* storeURI_;
    QWidget* storeURIRow_;
    QPushButton* showInStore_;
    QPushButton* openStage_;
    QPushButton* duplicate_;
    QPushButton* replace_;
    QPushButton* delete_;
};

}  // namespace tovel::editor
