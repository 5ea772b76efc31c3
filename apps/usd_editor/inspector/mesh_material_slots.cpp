/*
 * Keeps a list of slot rows in step with the mesh named by meshPath_. Stage changes, snapshot
 * changes and a new path all lead to the same refresh, which looks the mesh up afresh, adjusts the
 * number of rows and configures them again.
 */
#include "apps/usd_editor/inspector/mesh_material_slots.hpp"

#include <QVBoxLayout>

#include "apps/usd_editor/inspector/mesh_material_slot_row.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/path_text.hpp"

namespace tovel::editor {

MeshMaterialSlots::MeshMaterialSlots(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(8);
    connect(&model_.stageStore(), &StageStore::stageAssigned, this, &MeshMaterialSlots::refresh);
    connect(&model_.clientDocument(), &EditorClientDocumentState::snapshotChanged, this, &MeshMaterialSlots::refresh);
}

void MeshMaterialSlots::setMeshPath(std::string path) {
    meshPath_ = std::move(path);
    refresh();
}

void MeshMaterialSlots::refresh() {
    const UsdAsset* mesh = nullptr;
    if (!meshPath_.empty()) {
        for (const UsdAsset& asset : model_.stage().assets) {
            // The kind is compared in lower case, so "Mesh" matches too.
            if (asset.path == meshPath_ && path_text::asciiLowercased(asset.kind) == "mesh") {
                mesh = &asset;
                break;
            }
        }
    }
    const std::size_t count = mesh ? mesh->materialSlots.size() : 0;
    // Surplus rows go from the end, so rows_[i] stays the row of slot i: from 4 slots to 2, rows 3
    // and 2 go. Deleting a widget also takes it out of the layout.
    while (rows_.size() > count) {
        delete rows_.back();
        rows_.pop_back();
    }
    while (rows_.size() < count) {
        rows_.push_back(new MeshMaterialSlotRow(model_, this));
        layout_->addWidget(rows_.back());
    }
    for (std::size_t index = 0; index < count; ++index) {
        rows_[index]->configure(*mesh, index, mesh->materialSlots[index]);
    }
    setVisible(count > 0);
}

}  // namespace tovel::editor
