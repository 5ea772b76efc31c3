#pragma once

// A stage material in the inspector: its header ("Material", "Reusable"),
// the surface model, colour, roughness and metallic, five texture maps, where
// it lives, and "Remove Material". Every control writes through the material
// commands, which show the change at once; `configure` re-reads the asset
// (and the colour's pending live value) on every refresh and keeps the
// widgets. Roughness and metallic are disabled for an unlit surface.

#include <array>

#include <QWidget>

#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/records/asset_record.hpp"

class QComboBox;
class QLabel;
class QPushButton;

namespace tovel::editor {

class ColorWell;
class EditorModel;
class MaterialTextureSlot;
class RetainedNumericControlView;

class MaterialAssetInspector : public QWidget {
    Q_OBJECT
public:
    MaterialAssetInspector(EditorModel& model, QWidget* parent);

    void configure(const UsdAsset& asset);
    const UsdAsset& asset() const { return asset_; }

    QLabel* title() const { return header_->title(); }
    QLabel* symbol() const { return header_->symbol(); }
    std::vector<QString> badges() const { return header_->badges(); }
    QComboBox* surface() const { return surface_; }
    ColorWell* colorWell() const { return color_; }
    RetainedNumericControlView* roughness() const { return roughness_; }
    RetainedNumericControlView* metallic() const { return metallic_; }
    const std::array<MaterialTextureSlot*, 5>& textureSlots() const { return slots_; }
    MaterialTextureSlot* textureSlot(const std::string& name) const;
    QLabel* surfaceModelInfo() const { return surfaceInfo_; }
    QLabel* sourceInfo() const { return sourceInfo_; }
    QLabel* storeInfo() const { return storeInfo_; }
    QPushButton* removeButton() const { return remove_; }

private:
    EditorModel& model_;
    UsdAsset asset_;
    AssetInspectorHeader* header_;
    QComboBox* surface_;
    ColorWell* color_;
    RetainedNumericControlView* roughness_;
    RetainedNumericControlView* metallic_;
    std::array<MaterialTextureSlot*, 5> slots_{};
    InspectorInfoValue* surfaceInfo_;
    InspectorInfoValue* pathInfo_;
    InspectorInfoValue* sourceInfo_;
    InspectorInfoValue* storeInfo_;
    QWidget* sourceRow_;
    QWidget* storeRow_;
    QPushButton* remove_;
};

}  // namespace tovel::editor
