/*
 * Builds the labels and the menu button once, then refills them on each call to configure. The
 * slot's own data comes in as arguments, while the list of materials comes from the client
 * document's snapshot in the model. A choice goes out through updateMeshMaterialSlot with the
 * mesh, the slot index and a material path. The handler leaves the button text alone, so the new
 * choice shows with the next configure.
 */
#include "apps/usd_editor/inspector/mesh_material_slot_row.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/material_inspector_rules.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/project_pane/project_symbols.hpp"

namespace tovel::editor {

MeshMaterialSlotRow::MeshMaterialSlotRow(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = new QLabel(this);
    number_ = new QLabel(this);
    number_->setForegroundRole(QPalette::PlaceholderText);
    QFont caption = number_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    number_->setFont(caption);
    names->addWidget(name_);
    names->addWidget(number_);
    auto* column = new QWidget(this);
    column->setFixedWidth(130);
    column->setLayout(names);
    names->setContentsMargins(0, 0, 0, 0);
    row->addWidget(column);
    button_ = new QToolButton(this);
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setIconSize(QSize(14, 14));
    button_->setObjectName(QStringLiteral("MeshMaterialButton"));
    button_->setStyleSheet(QStringLiteral(
        "#MeshMaterialButton { padding: 0 9px; border: none; border-radius: 6px;"
        " background: rgba(128,128,128,0.14); text-align: left; }"
        " #MeshMaterialButton::menu-indicator { subcontrol-position: right center; }"));
    button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button_->setFixedHeight(30);
    menu_ = new QMenu(button_);
    button_->setMenu(menu_);
    row->addWidget(button_, 1);
}

void MeshMaterialSlotRow::configure(const UsdAsset& mesh, std::size_t slotIndex, const MeshMaterialSlotItem& slot) {
    name_->setText(QString::fromStdString(slot.name));
    // Slots are indexed from 0 but shown from 1, so index 0 reads "Slot 1".
    number_->setText(QStringLiteral("Slot %1").arg(static_cast<qulonglong>(slotIndex) + 1));
    const auto& snapshot = model_.clientDocument().snapshot();
    // Without a snapshot the list is empty, and the menu then holds just "None" with no separator.
    const std::vector<UsdAsset> materials = snapshot ? snapshot->materialAssets : std::vector<UsdAsset>{};
    button_->setText(QString::fromStdString(meshMaterialLabel(slot.material, materials)));
    const bool assigned = !slot.material.empty();
    button_->setProperty("assigned", assigned);
    const QPalette& colours = palette();
    button_->setIcon(projectSymbolIcon(QStringLiteral("paintbrush.fill"),
                                       colours.color(assigned ? QPalette::WindowText : QPalette::PlaceholderText)));
    // The entries are rebuilt on each call because their handlers hold the mesh, index and path of
    // the call that made them.
    menu_->clear();
    // The handlers hold the mesh by value, so they stay usable after the caller's reference is
    // gone.
    menu_->addAction(QStringLiteral("None"), this,
                     [this, mesh, slotIndex] { updateMeshMaterialSlot(model_, mesh, slotIndex, ""); });
    if (!materials.empty()) menu_->addSeparator();
    for (const UsdAsset& material : materials) {
        menu_->addAction(QString::fromStdString(material.name), this, [this, mesh, slotIndex, path = material.path] {
            updateMeshMaterialSlot(model_, mesh, slotIndex, path);
        });
    }
}

}  // namespace tovel::editor
