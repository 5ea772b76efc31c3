/*
 * Shows and edits one texture reference of a material. `configure` stores the material and fills
 * the field with the reference that the slot's name selects. Changes come either from the picker,
 * whose rows are built by `makePopover`, or from a text drop resolved against the project and the
 * stage. Both end in `updateMaterialTexture` on the model, except that a refused drop only sets
 * the status text.
 */
#include "apps/usd_editor/inspector/material_texture_slot.hpp"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QToolButton>

#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_rules.hpp"
#include "apps/usd_editor/inspector/asset_reference_field.hpp"
#include "apps/usd_editor/inspector/material_inspector_rules.hpp"
#include "apps/usd_editor/inspector/texture_slot_parts.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

MaterialTextureSlot::MaterialTextureSlot(EditorModel& model, const QString& label, std::string slotName,
                                         QWidget* parent)
    : QWidget(parent), model_(model), slot_(std::move(slotName)) {
    // The slot name also serves as the object name, so the widget can be found by it.
    setObjectName(QString::fromStdString(slot_));
    // Without this Qt delivers no drag or drop events to the row.
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(label, this);
    // The same width as the labels of `titledRow` in the material inspector, which keeps the
    // controls of the card in one column.
    title->setFixedWidth(130);
    row->addWidget(title);
    field_ = new AssetReferenceField(this);
    field_->setAccessibleName(label);
    field_->pickButton()->setAccessibleName(QStringLiteral("Choose ") + label);
    row->addWidget(field_, 1);
}

void MaterialTextureSlot::configure(const UsdAsset& material) {
    material_ = material;
    // The names are those the inspector passes to the constructor. With any other name `value`
    // stays empty and the field shows no reference.
    std::string value;
    if (slot_ == "baseColorTexture") value = material.baseColorTexture;
    if (slot_ == "normalTexture") value = material.normalTexture;
    if (slot_ == "roughnessTexture") value = material.roughnessTexture;
    if (slot_ == "metallicTexture") value = material.metallicTexture;
    if (slot_ == "emissiveTexture") value = material.emissiveTexture;
    // Resolving a label needs the project's records, so until there is a client document the field
    // shows the raw reference instead.
    const auto& snapshot = model_.clientDocument().snapshot();
    const QString label = snapshot ? text(assetPointerLabel(value, model_.stage().assets, *snapshot)) : text(value);
    // The request identifies the slot by material path and slot name, such as
    // "Material:/World/Looks/Brick" with "normalTexture", so the same map on two materials stays
    // distinct. The popover is passed as a callback and reads the asset lists when it is called,
    // not when the row is configured.
    field_->configure(AssetPickerRequest{"Material:" + material.path, slot_, "texture"}, label, "texture", false,
                      [this](QWidget* parent) { return makePopover(parent); });
}

QWidget* MaterialTextureSlot::makePopover(QWidget* parent) {
    AssetPickerList* list = textureSlotPickerList(parent);
    const QString symbol = text(assetPointerIcon("texture", false));
    // The rows capture copies of the material and slot, so a pick changes the material the popover
    // was opened for even if `configure` has since moved this row to another. They still use
    // `this` to reach the model, so the row must outlive them.
    const UsdAsset material = material_;
    const std::string slot = slot_;
    std::vector<AssetPickerEntry> entries;
    entries.push_back({QStringLiteral("None"), QStringLiteral("Remove the texture reference"), QString(),
                       QStringLiteral("nosign"),
                       [this, material, slot] { updateMaterialTexture(model_, material, slot, std::string()); }});
    const std::vector<UsdAsset> textures = materialTextureAssets(model_.stage().assets);
    // Without a client document only the stage's textures are offered. Images already on the stage
    // are left out here, because they appear among those textures.
    const auto& snapshot = model_.clientDocument().snapshot();
    const std::vector<ProjectAssetItem> images =
        snapshot ? unplacedProjectTextures(textures, projectMaterialTextureAssets(snapshot->projectAssets))
                 : std::vector<ProjectAssetItem>{};
    // An empty entry goes in only between groups that both have rows. Two textures and one image
    // give six entries: "None", an empty one, the two textures, another empty one and the image.
    if (!textures.empty() || !images.empty()) entries.push_back({});
    for (const UsdAsset& texture : textures) {
        const std::string reference = stageTextureReference(texture);
        entries.push_back({text(texture.name), text(reference), QString(), symbol, [this, material, slot, reference] {
                               updateMaterialTexture(model_, material, slot, reference);
                           }});
    }
    if (!textures.empty() && !images.empty()) entries.push_back({});
    // These rows pass the whole project record, not a reference, because the image has no stage
    // texture to point at yet. Each captures its own copy, as `images` is gone once this method
    // returns.
    for (const ProjectAssetItem& image : images) {
        entries.push_back({text(image.name), text(image.path), QStringLiteral("Image"), symbol,
                           [this, material, slot, image] { updateMaterialTexture(model_, material, slot, image); }});
    }
    // Worked out from the two groups and not from `entries`, which always holds at least the
    // "None" row.
    const bool none = textures.empty() && images.empty();
    list->setEntries(std::move(entries), false,
                     none ? QStringLiteral("No image or texture assets in this project") : QString());
    return list;
}

void MaterialTextureSlot::acceptMaterialTextureDrop(const std::string& dropped) {
    // Before the first client document there are no project files to match,
    // but the stage's own textures still are, and anything else is refused
    // with the slot's status rather than dropped without a word.
    static const EditorClientDocumentSnapshot noDocument;
    const auto& snapshot = model_.clientDocument().snapshot();
    const StageTextureDrop drop =
        resolveStageTextureDrop(dropped, snapshot ? *snapshot : noDocument, model_.stage().assets);
    // The resolver returns one of three alternatives, so once the image and the reference are
    // ruled out, the refusal is what remains and `std::get` finds it. The image and the reference
    // go to different overloads.
    if (const auto* image = std::get_if<ProjectAssetItem>(&drop)) {
        updateMaterialTexture(model_, material_, slot_, *image);
    } else if (const auto* path = std::get_if<std::string>(&drop)) {
        updateMaterialTexture(model_, material_, slot_, *path);
    } else {
        model_.setStatus(std::get<TextureDropRefusal>(drop).status);
    }
}

void MaterialTextureSlot::dragEnterEvent(QDragEnterEvent* event) { acceptTextureDrag(*event); }

void MaterialTextureSlot::dropEvent(QDropEvent* event) {
    // A drop that yields no payload ends here, leaving the material and the status as they were.
    if (const std::optional<std::string> payload = takeTextureDrop(*event)) acceptMaterialTextureDrop(*payload);
}

}  // namespace tovel::editor
