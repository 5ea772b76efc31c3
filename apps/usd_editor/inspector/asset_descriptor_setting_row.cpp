/*
 * The constructor builds one editor for the setting's control, and refresh fills it from the
 * model's presentation and remembers the asset that later edits are written to. The row keeps no
 * value of its own: values come in through refresh and leave through write or removeOverride. The
 * colour and slider callbacks are also installed by refresh, so it has to run before those editors
 * can write. Only the editor pointer matching setting_.control is set, which is why both functions
 * switch on that field.
 */
#include "apps/usd_editor/inspector/asset_descriptor_setting_row.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>

#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/inspector/color_well.hpp"
#include "apps/usd_editor/inspector/inspector_values.hpp"
#include "apps/usd_editor/inspector/material_scalar_slider.hpp"
#include "apps/usd_editor/inspector/property_row_layout.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/records/decimal_text.hpp"

namespace tovel::editor {
namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

DescriptorMaterialRow descriptorSettingRow(const FakeAssetSettingDefinition& definition) {
    // Every kind other than boolean becomes a token menu over the control's values, so colour,
    // scalar and texture rows do not come from definitions.
    const bool boolean = definition.control.kind == FakeAssetSettingControl::Kind::boolean;
    return {definition.title, definition.property,
            boolean ? DescriptorSettingControl::boolean : DescriptorSettingControl::token,
            definition.control.defaultValue, definition.control.values};
}

AssetDescriptorSettingRow::AssetDescriptorSettingRow(EditorModel& model, DescriptorMaterialRow setting,
                                                     QWidget* parent)
    : QWidget(parent), model_(model), setting_(std::move(setting)) {
    // The parameter has been moved from by now, so the body reads setting_ only.
    setObjectName(text(setting_.property));
    const PropertyRowParts parts = layoutPropertyRow(*this);
    dot_ = parts.dot;
    title_ = parts.name;
    title_->setText(text(setting_.title));
    // Colour and scalar titles may take two lines; the others stay on one.
    title_->setWordWrap(setting_.control == DescriptorSettingControl::color ||
                        setting_.control == DescriptorSettingControl::scalar);
    QWidget* editor = parts.editorColumn;
    QHBoxLayout* editorLayout = parts.editor;

    switch (setting_.control) {
    case DescriptorSettingControl::token:
        menu_ = new QComboBox(editor);
        // The value is stored as item data as well as label; refresh looks it up there and the
        // handler below reads it back.
        for (const std::string& value : setting_.values) menu_->addItem(text(value), text(value));
        editorLayout->addWidget(menu_, 1);
        // activated fires for a user's choice and not when refresh sets the index, so showing a
        // value does not write it back.
        connect(menu_, &QComboBox::activated, this,
                [this](int index) { write(menu_->itemData(index).toString().toStdString()); });
        break;
    case DescriptorSettingControl::boolean:
        checkbox_ = new QCheckBox(editor);
        editorLayout->addWidget(checkbox_);
        editorLayout->addStretch(1);
        // clicked, unlike toggled, stays silent when setChecked is called from refresh.
        connect(checkbox_, &QCheckBox::clicked, this, [this](bool on) { write(on ? "true" : "false"); });
        break;
    case DescriptorSettingControl::color:
        color_ = new ColorWell(editor);
        color_->setFixedSize(46, 24);
        editorLayout->addWidget(color_);
        editorLayout->addStretch(1);
        break;
    case DescriptorSettingControl::scalar:
        slider_ = new MaterialScalarSlider(editor);
        editorLayout->addWidget(slider_, 1);
        break;
    case DescriptorSettingControl::texture:
        // The class inspector builds maps as DescriptorTextureSlot rows.
        break;
    }
}

void AssetDescriptorSettingRow::refresh(const ProjectAssetItem& asset) {
    asset_ = asset;
    const ProjectAssetDescriptorSettingPresentation presentation =
        model_.fakeAssetSettingPresentation(asset, setting_.property, setting_.defaultValue);
    // Only a value authored on this asset can be removed. The dot may still show an override
    // without one, and then receives an empty function in place of a reset.
    reset_ = presentation.authoredLocally;
    dot_->setInputs(presentation.isOverridden, presentation.authoredLocally, presentation.layerName,
                    reset_ ? std::function<void()>([this] { removeOverride(); }) : std::function<void()>());
    const std::string& value = presentation.value;
    switch (setting_.control) {
    case DescriptorSettingControl::token: {
        // Keeps the menu silent while its index is set from the model. findData gives -1 for an
        // unknown value, which clears the selection.
        const QSignalBlocker blocker(menu_);
        // A value no option spells marks none, and nothing is written
        // until the user picks.
        menu_->setCurrentIndex(menu_->findData(text(value)));
        break;
    }
    case DescriptorSettingControl::boolean: {
        const QSignalBlocker blocker(checkbox_);
        // Only the exact text "true" checks the box; anything else, including an empty value,
        // clears it.
        checkbox_->setChecked(value == "true");
        break;
    }
    case DescriptorSettingControl::color:
        color_->configure(colorFromVectorString(value), false,
                          [this](const SrgbColor& color) { write(vectorString(color)); });
        break;
    case DescriptorSettingControl::scalar: {
        // The default is parsed first and then backs up the stored text. With a default of "0.55",
        // an empty value shows 0.55 and "2" shows 1; a default that is not a number falls back to
        // 0.
        const double fallback = descriptorScalarValue(setting_.defaultValue, 0.0);
        slider_->configure(
            descriptorScalarValue(value, fallback),
            [this](double number) {
                // The first callback only previews the number through the model, while the second
                // stores it with write.
                model_.previewAssetDescriptorMaterialSetting(asset_, setting_.property, shortestDecimal(number));
            },
            [this](double number) { write(shortestDecimal(number)); });
        break;
    }
    case DescriptorSettingControl::texture:
        break;
    }
}

void AssetDescriptorSettingRow::write(const std::string& value) {
    // The value type comes from the control, so a scalar row sends "float" and a boolean row
    // "bool".
    model_.setAssetDescriptorSetting(asset_, setting_.property, value, descriptorSettingValueType(setting_.control));
}

void AssetDescriptorSettingRow::removeOverride() {
    // Checked again here because this is reached through callbacks, and reset_ follows the latest
    // refresh. An empty optional in place of a value is what marks the call as a removal.
    if (!reset_) return;
    model_.setAssetDescriptorSetting(asset_, setting_.property, std::nullopt,
                                     descriptorSettingValueType(setting_.control));
}

void AssetDescriptorSettingRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    if (reset_) menu.addAction(QStringLiteral("Remove override"), this, [this] { removeOverride(); });
    // Without a local value no action was added, so no menu opens.
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

}  // namespace tovel::editor
