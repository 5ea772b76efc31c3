/*
 * Lets the user choose, drop or clear one texture setting of a material. configure() reads the
 * setting's current presentation from the model and pushes it into the override dot and the
 * reference field, so it has to run before the slot can write anything meaningful. The picker, a
 * drop and the remove action all end in the same model call with the material stored by
 * configure(). The slot does not update its own display after a write; the new value shows at the
 * next configure().
 */
#include "apps/usd_editor/inspector/descriptor_texture_slot.hpp"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>

#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/inspector/asset_picker_list.hpp"
#include "apps/usd_editor/inspector/asset_picker_rules.hpp"
#include "apps/usd_editor/inspector/asset_reference_field.hpp"
#include "apps/usd_editor/inspector/material_inspector_rules.hpp"
#include "apps/usd_editor/inspector/property_row_layout.hpp"
#include "apps/usd_editor/inspector/texture_slot_parts.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

// Sent with a removal as well as with a value, so both calls describe the same kind of setting.
constexpr const char* kAssetValueType = "asset";

}  // namespace

DescriptorTextureSlot::DescriptorTextureSlot(EditorModel& model, const QString& title, std::string property,
                                             QWidget* parent)
    : QWidget(parent), model_(model), property_(std::move(property)) {
    // Uses the member because the parameter was moved from in the initializer list.
    setObjectName(QString::fromStdString(property_));
    setAcceptDrops(true);
    // The class's rows share one layout, so the maps line up with the
    // Surface, Color and slider rows above them.
    const PropertyRowParts parts = layoutPropertyRow(*this);
    dot_ = parts.dot;
    title_ = parts.name;
    title_->setText(title);
    title_->setWordWrap(false);
    field_ = new AssetReferenceField(parts.editorColumn);
    parts.editor->addWidget(field_, 1);
}

void DescriptorTextureSlot::configure(const ProjectAssetItem& material) {
    material_ = material;
    const ProjectAssetDescriptorSettingPresentation presentation =
        model_.fakeAssetSettingPresentation(material, property_, std::string());
    // Stored as well as passed on, because removeOverride() and the context menu test it later.
    authoredLocally_ = presentation.authoredLocally;
    // The dot gets an empty callback unless the override is local, so it has no removal to run for
    // a value that comes from another layer.
    dot_->setInputs(presentation.isOverridden, presentation.authoredLocally, presentation.layerName,
                    authoredLocally_ ? std::function<void()>([this] { removeOverride(); }) : std::function<void()>());
    const auto& snapshot = model_.clientDocument().snapshot();
    // Without a document snapshot the pointer cannot be turned into an asset label, so the raw
    // value is shown instead.
    const QString label = snapshot ? text(assetPointerLabel(presentation.value, model_.stage().assets, *snapshot))
                                   : text(presentation.value);
    // The request combines material path and property, which tells this slot's picker apart from
    // those of the other maps and materials. The list itself is built by the callback, from the
    // snapshot current at that time.
    field_->configure(AssetPickerRequest{"AssetClassMaterial:" + material.path, property_, "texture"}, label,
                      "texture", false, [this](QWidget* parent) { return makePopover(parent); });
}

// Each entry carries its own write, so picking an entry needs no lookup afterwards. The None entry
// is present even when there is no snapshot.
QWidget* DescriptorTextureSlot::makePopover(QWidget* parent) {
    AssetPickerList* list = textureSlotPickerList(parent);
    std::vector<AssetPickerEntry> entries;
    entries.push_back({QStringLiteral("None"), QStringLiteral("Override this material with no texture"), QString(),
                       QStringLiteral("nosign"), [this] { write(std::string()); }});
    const auto& snapshot = model_.clientDocument().snapshot();
    // No snapshot gives an empty list, and that is what makes dereferencing snapshot inside the
    // loop below valid.
    const std::vector<ProjectAssetItem> images =
        snapshot ? descriptorMaterialTextureAssets(snapshot->projectAssets) : std::vector<ProjectAssetItem>{};
    // The blank entry sits between None and the images and is left out when no image follows.
    if (!images.empty()) entries.push_back({});
    const QString symbol = text(assetPointerIcon("texture", false));
    for (const ProjectAssetItem& image : images) {
        // Worked out now and captured by value, since the image list and its items are gone when
        // the user picks an entry.
        const std::string pointer = descriptorMaterialTexturePointer(image, *snapshot);
        entries.push_back({text(image.name), text(image.path), text(descriptorTextureTrailing(image)), symbol,
                           [this, pointer] { write(pointer); }});
    }
    list->setEntries(std::move(entries), false,
                     images.empty() ? QStringLiteral("No image or texture assets in this project") : QString());
    return list;
}

// Authors a value in every case, None included. Going back to the inherited value takes the
// std::nullopt that removeOverride() passes.
void DescriptorTextureSlot::write(const std::string& value) {
    model_.setAssetDescriptorSetting(material_, property_, value, kAssetValueType);
}

bool DescriptorTextureSlot::removeOverride() {
    // Checked here and not just in the menu, so a call from elsewhere sends no write when there is
    // no local override. The result tells the caller whether a removal was sent.
    if (!authoredLocally_) return false;
    model_.setAssetDescriptorSetting(material_, property_, std::nullopt, kAssetValueType);
    return true;
}

void DescriptorTextureSlot::acceptDescriptorMaterialTextureDrop(const std::string& dropped) {
    const auto& snapshot = model_.clientDocument().snapshot();
    const DescriptorTextureDrop drop =
        snapshot ? resolveDescriptorTextureDrop(dropped, *snapshot)
                 : DescriptorTextureDrop(TextureDropRefusal{"Drop a concrete texture or image asset onto this slot"});
    // The result holds either a pointer to write or a refusal with its reason; a refused drop
    // leaves the setting alone and just sets the status line.
    if (const auto* pointer = std::get_if<std::string>(&drop)) return write(*pointer);
    model_.setStatus(std::get<TextureDropRefusal>(drop).status);
}

void DescriptorTextureSlot::dragEnterEvent(QDragEnterEvent* event) { acceptTextureDrag(*event); }

void DescriptorTextureSlot::dropEvent(QDropEvent* event) {
    // An event that yields no payload ends here without a write or a status message.
    if (const std::optional<std::string> payload = takeTextureDrop(*event)) acceptDescriptorMaterialTextureDrop(*payload);
}

void DescriptorTextureSlot::contextMenuEvent(QContextMenuEvent* event) {
    // Without a local override the menu is empty: nothing is shown, and the
    // event stops here rather than opening a menu of the card behind.
    event->accept();
    if (!authoredLocally_) return;
    QMenu menu(this);
    menu.addAction(QStringLiteral("Remove override"), this, [this] { removeOverride(); });
    menu.exec(event->globalPos());
}

}  // namespace tovel::editor
