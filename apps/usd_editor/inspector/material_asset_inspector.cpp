/*
 * Builds the editor for one stage material and keeps it in step with the record. The constructor
 * creates the widgets once, in a header, an editing card, an information card and a remove button,
 * and `configure` then refills them from an asset. Edits flow the other way: the handlers hand
 * `asset_` and the new value to the model's material commands. They read `asset_` when they fire,
 * so an edit goes to the material configured last, and `configure` must have run before a control
 * is used.
 */
#include "apps/usd_editor/inspector/material_asset_inspector.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/asset_inspector_parts.hpp"
#include "apps/usd_editor/inspector/color_well.hpp"
#include "apps/usd_editor/inspector/material_inspector_rules.hpp"
#include "apps/usd_editor/inspector/material_texture_slot.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"
#include "apps/usd_editor/project_pane/project_browser_rules.hpp"
#include "apps/usd_editor/project_pane/project_pane_state.hpp"
#include "libs/base/number_text.hpp"

namespace tovel::editor {
namespace {

// A row of the card: `title`, then `control`, which a screen reader names
// after it (`field` is what takes the focus where the control holds more).
QHBoxLayout* titledRow(QVBoxLayout* card, const QString& title, QWidget* control, QWidget* field, int stretch,
                       QWidget* parent) {
    // The row is returned so that a caller can add to it after the control. Where the control is a
    // single widget, `control` and `field` are the same pointer and the name is simply set twice.
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(title, parent);
    label->setFixedWidth(130);
    label->setBuddy(field);
    control->setAccessibleName(title);
    field->setAccessibleName(title);
    row->addWidget(label);
    row->addWidget(control, stretch);
    card->addLayout(row);
    return row;
}

// Roughness and metallic share this range. It shapes the control only: the callbacks in
// `configure` pass on the number they parse without clamping it to 0..1 there.
constexpr InspectorSliderSpec kUnitSlider{0, 1, 0.01};

}  // namespace

MaterialAssetInspector::MaterialAssetInspector(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("MaterialAssetInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    header_ = new AssetInspectorHeader(this);
    column->addWidget(header_);

    QVBoxLayout* properties = addAssetInspectorCard(*column, 10, this);
    surface_ = new QComboBox(this);
    // Each item shows the title and carries the id as its data. Selection and edits both go by the
    // id, so the order of the options carries no meaning. The explicit lengths mean the texts need
    // no terminating null.
    for (const MaterialShaderModelOption& option : kMaterialShaderModelOptions) {
        surface_->addItem(QString::fromUtf8(option.title.data(), static_cast<int>(option.title.size())),
                          QString::fromUtf8(option.id.data(), static_cast<int>(option.id.size())));
    }
    titledRow(properties, QStringLiteral("Surface"), surface_, surface_, 1, this);
    color_ = new ColorWell(this);
    // No stretch on the well and a stretch after it keep the well at its own width beside the
    // label, where the other rows let the control fill the line.
    titledRow(properties, QStringLiteral("Color"), color_, color_, 0, this)->addStretch(1);
    roughness_ = new RetainedNumericControlView(this);
    titledRow(properties, QStringLiteral("Roughness"), roughness_, roughness_->field(), 1, this);
    metallic_ = new RetainedNumericControlView(this);
    titledRow(properties, QStringLiteral("Metallic"), metallic_, metallic_->field(), 1, this);
    // The role tells a slider from its field.
    roughness_->slider()->setAccessibleName(QStringLiteral("Roughness"));
    metallic_->slider()->setAccessibleName(QStringLiteral("Metallic"));
    // The second text of a pair is the slot name that `MaterialTextureSlot::configure` compares
    // with its known names and that `textureSlot` looks up. A name it does not know would show an
    // empty reference. The array's size must match that of `slots_`, since one index walks both.
    const std::array<std::pair<const char*, const char*>, 5> maps{{{"Base Color Map", "baseColorTexture"},
                                                                   {"Normal Map", "normalTexture"},
                                                                   {"Roughness Map", "roughnessTexture"},
                                                                   {"Metallic Map", "metallicTexture"},
                                                                   {"Emissive Map", "emissiveTexture"}}};
    for (std::size_t i = 0; i < maps.size(); ++i) {
        slots_[i] = new MaterialTextureSlot(model_, QString::fromUtf8(maps[i].first), maps[i].second, this);
        properties->addWidget(slots_[i]);
    }

    QVBoxLayout* info = addAssetInspectorCard(*column, 8, this);
    surfaceInfo_ = addInfoRow(*info, "Surface Model", false, this);
    pathInfo_ = addInfoRow(*info, "Path", true, this);
    // The last argument receives the whole row, label included, so that `configure` can hide it
    // when there is nothing to show.
    sourceInfo_ = addInfoRow(*info, "Source", true, this, &sourceRow_);
    storeInfo_ = addInfoRow(*info, "Store URI", true, this, &storeRow_);

    remove_ = new QPushButton(QStringLiteral("Remove Material"), this);
    column->addWidget(remove_, 0, Qt::AlignLeft);

    // `activated` fires when the user picks an item, even the one already shown, and not when code
    // sets the index. The id is read from the item's data at that moment.
    connect(surface_, &QComboBox::activated, this, [this](int index) {
        updateMaterialShaderModel(model_, asset_, surface_->itemData(index).toString().toStdString());
    });
    connect(remove_, &QPushButton::clicked, this, [this] { removeMaterialAsset(model_, asset_); });
}

// The comparison is exact, case included; an unknown name gives null, which the caller has to
// check.
MaterialTextureSlot* MaterialAssetInspector::textureSlot(const std::string& name) const {
    for (MaterialTextureSlot* slot : slots_) {
        if (slot->slotName() == name) return slot;
    }
    return nullptr;
}

void MaterialAssetInspector::configure(const UsdAsset& asset) {
    // The copy is what the handlers work on after this call returns, so nothing here depends on
    // how long the caller's record lives.
    asset_ = asset;
    header_->configure(QString::fromStdString(asset.name), QString::fromStdString(asset.path),
                       QStringLiteral("paintbrush.fill"), {QStringLiteral("Material"), QStringLiteral("Reusable")});
    const std::string model = materialShaderModel(asset);
    {
        // The blocker silences the box while the index follows the record, so that a refresh
        // cannot pass for an edit; its scope ends with the braces. An id that is not among the
        // options makes `findData` return -1, which leaves the box with no selection.
        const QSignalBlocker blocker(surface_);
        surface_->setCurrentIndex(surface_->findData(QString::fromStdString(model)));
    }
    // A pending live colour wins over the one in the record, so a refresh in the middle of a
    // colour edit does not set the well back to the old value.
    color_->configure(materialColor(asset, model_.livePropertyPreviews().value(asset.path, "Material", "baseColor")),
                      false, [this](const SrgbColor& color) {
                          updateMaterialBaseColor(model_, asset_, vectorString(color));
                      });
    const bool unlit = model == "unlit";
    // Sets up one scalar control. Text that does not parse as a number is dropped by both
    // callbacks, so a half-typed value neither previews nor commits. `property` is captured as a
    // bare pointer, which holds only because the callers pass string literals. An unlit surface
    // still shows its values, but the control is disabled.
    const auto slider = [this, unlit](RetainedNumericControlView* control, double value, const char* property) {
        control->configure(
            general6_text(value), kUnitSlider, "",
            [this, property](const std::string& text) {
                if (auto number = parseDecimalNumber(text)) previewRetainedMaterialSlider(model_, asset_, property, *number);
            },
            [this, property](const std::string& text) {
                if (auto number = parseDecimalNumber(text)) commitRetainedMaterialSlider(model_, asset_, property, *number);
            });
        control->setEnabled(!unlit);
    };
    // These values come from the record alone; unlike the colour, no pending live value is looked
    // up here.
    slider(roughness_, asset.roughness, "tovel:roughness");
    slider(metallic_, asset.metallic, "tovel:metallic");
    for (MaterialTextureSlot* slot : slots_) slot->configure(asset);
    surfaceInfo_->setValue(QString::fromStdString(materialShaderModelTitle(asset.shaderModel)));
    pathInfo_->setValue(QString::fromStdString(asset.path));
    sourceInfo_->setValue(QString::fromStdString(asset.source));
    // The stage names a material with no file of its own by its path as its
    // source: that repeats the "Path" row, and is no source to show.
    sourceRow_->setVisible(!asset.source.empty() && asset.source != asset.path);
    storeInfo_->setValue(QString::fromStdString(asset.storeURI));
    storeRow_->setVisible(!asset.storeURI.empty());
}

}  // namespace tovel::editor
