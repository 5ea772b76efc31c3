#pragma once

// One setting of an asset class: the override dot and the title in the
// label column (40 % of the width), and its control (a token menu, a check
// box, a colour well or a 0 to 1 slider) in the rest; a texture map is a
// DescriptorTextureSlot in the same layout.
// Every value comes from the model's presentation of the setting, read
// again on each `refresh`; every change and the reset go to the model's
// descriptor setting write with the control's value type. Only a value
// authored in the active layer offers "Remove override", which sends no
// value at all.

#include <QWidget>

#include "apps/usd_editor/inspector/asset_class_rules.hpp"

class QCheckBox;
class QComboBox;
class QLabel;

namespace tovel::editor {

class ColorWell;
class EditorModel;
class MaterialScalarSlider;
class OverrideDotMenu;

// A table definition as a row of the generic control kinds.
DescriptorMaterialRow descriptorSettingRow(const FakeAssetSettingDefinition& definition);

class AssetDescriptorSettingRow : public QWidget {
    Q_OBJECT
public:
    AssetDescriptorSettingRow(EditorModel& model, DescriptorMaterialRow setting, QWidget* parent);

    void refresh(const ProjectAssetItem& asset);
    const DescriptorMaterialRow& setting() const { return setting_; }
    bool offersRemoveOverride() const { return reset_; }
    void removeOverride();
    void write(const std::string& value);

    OverrideDotMenu* dot() const { return dot_; }
    QComboBox* menu() const { return menu_; }
    QCheckBox* checkbox() const { return checkbox_; }
    ColorWell* colorWell() const { return color_; }
    MaterialScalarSlider* slider() const { return slider_; }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    EditorModel& model_;
    DescriptorMaterialRow setting_;
    ProjectAssetItem asset_;
    bool reset_ = false;
    OverrideDotMenu* dot_ = nullptr;
    QLabel* title_ = nullptr;
    QComboBox* menu_ = nullptr;
    QCheckBox* checkbox_ = nullptr;
    ColorWell* color_ = nullptr;
    MaterialScalarSlider* slider_ = nullptr;
};

}  // namespace tovel::editor
