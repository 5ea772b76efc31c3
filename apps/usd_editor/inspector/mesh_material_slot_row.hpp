#pragma once

// One material slot of a mesh asset: the slot's name over "Slot N", and a
// menu button showing the slot's material that offers "None" and every
// material of the stage. A choice goes to the mesh command, which shows it
// in the stage copy at once.

#include <cstddef>

#include <QWidget>

#include "apps/usd_editor/records/asset_record.hpp"

class QLabel;
class QMenu;
class QToolButton;

namespace tovel::editor {

class EditorModel;

class MeshMaterialSlotRow : public QWidget {
    Q_OBJECT
public:
    MeshMaterialSlotRow(EditorModel& model, QWidget* parent);

    void configure(const UsdAsset& mesh, std::size_t slotIndex, const MeshMaterialSlotItem& slot);

    QLabel* slotName() const { return name_; }
    QLabel* slotNumber() const { return number_; }
    QToolButton* materialButton() const { return button_; }
    QMenu* menu() const { return menu_; }

private:
    EditorModel& model_;
    QLabel* name_;
    QLabel* number_;
    QToolButton* button_;
    QMenu* menu_;
};

}  // namespace tovel::editor
