#pragma once

// The material slots of a mesh in the stage: one slot row per entry of the
// mesh's slot list, read from the stage each time the stage or the client
// document changes, so a choice shows at once (the command writes the
// stage's copy) and a material added to the stage is offered with the next
// snapshot. Rows are kept while the number of slots stays. Shows nothing
// for an asset that is not a mesh of the stage.

#include <string>
#include <vector>

#include <QWidget>

class QVBoxLayout;

namespace tovel::editor {

class EditorModel;
class MeshMaterialSlotRow;

class MeshMaterialSlots : public QWidget {
    Q_OBJECT
public:
    MeshMaterialSlots(EditorModel& model, QWidget* parent);

    // The stage path of the mesh asset; empty shows nothing.
    void setMeshPath(std::string path);
    const std::vector<MeshMaterialSlotRow*>& rows() const { return rows_; }
    void refresh();

private:
    EditorModel& model_;
    std::string meshPath_;
    QVBoxLayout* layout_;
    std::vector<MeshMaterialSlotRow*> rows_;
};

}  // namespace tovel::editor
