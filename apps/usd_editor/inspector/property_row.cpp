/*
 * Edits one component property with a widget picked by the property's editor kind. build makes and
 * connects that widget once; refresh then takes new copies of the component and property and fills
 * it from the model's draft, or from a live preview for some kinds. User input leaves through the
 * model as a draft update, a preview or a commit. The handlers read component_ and property_ when
 * they run, which is why refresh stores both before it fills anything. The override dot and the
 * context menu share removeOverride.
 */
#include "apps/usd_editor/inspector/property_row.hpp"

#include <limits>

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include "apps/usd_editor/hierarchy/widgets/override_dot_menu.hpp"
#include "apps/usd_editor/inspector/asset_picker_popover.hpp"
#include "apps/usd_editor/inspector/asset_reference_field.hpp"
#include "apps/usd_editor/inspector/color_well.hpp"
#include "apps/usd_editor/inspector/live_vector_property_fields.hpp"
#include "apps/usd_editor/inspector/property_row_layout.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"

namespace tovel::editor {
namespace {

// Rebuilds the menu only if the count, a value or a label differs, so a refresh with the same list
// leaves the items in place. Signals are blocked throughout, so neither the rebuild nor the new
// selection is announced as a change.
void setComboItems(QComboBox& menu, const std::vector<std::pair<std::string, std::string>>& items,
                   const std::string& current) {
    const QSignalBlocker blocker(&menu);
    bool same = menu.count() == static_cast<int>(items.size());
    for (int index = 0; same && index < menu.count(); ++index) {
        same = menu.itemData(index).toString().toStdString() == items[static_cast<std::size_t>(index)].first &&
               menu.itemText(index).toStdString() == items[static_cast<std::size_t>(index)].second;
    }
    if (!same) {
        menu.clear();
        for (const auto& [value, label] : items) {
            menu.addItem(QString::fromStdString(label), QString::fromStdString(value));
        }
    }
    // A value that is no item's marks none.
    menu.setCurrentIndex(menu.findData(QString::fromStdString(current)));
}

}  // namespace

// With no override layer named, the caller's own flag decides. Otherwise the retained workspace
// layer, if there is one, takes the place of the model's active layer: with "a" retained and "b"
// active, an override in "a" gives true and one in "b" gives false.
bool overrideInActiveLayer(const EditorModel& model, const std::string& overrideLayer, bool ownFlag) {
    if (overrideLayer.empty()) return ownFlag;
    const std::optional<std::string>& retained = model.retainedWorkspaceActiveLayerIdentifier();
    return overrideLayer == (retained ? *retained : model.activeLayerIdentifier());
}

// kind_ is fixed here and refresh does not work it out again, so a property that comes to need
// another kind of editor needs a new row. build runs first because refresh writes to the widgets
// it makes.
PropertyRow::PropertyRow(EditorModel& model, const UsdComponent& component, const ComponentProperty& property,
                         QWidget* parent)
    : QWidget(parent),
      model_(model),
      component_(component),
      property_(property),
      kind_(propertyEditorKind(component, property)) {
    build();
    refresh(component, property);
}

// Creates only the widgets for kind_, so other code has to branch on kind_ before it touches an
// editor pointer.
void PropertyRow::build() {
    const PropertyRowParts parts = layoutPropertyRow(*this);
    dot_ = parts.dot;
    name_ = parts.name;
    editorColumn_ = parts.editorColumn;
    QHBoxLayout* editor = parts.editor;
    editor->setSpacing(6);

    switch (kind_) {
    case PropertyEditorKind::scriptModule:
    case PropertyEditorKind::optionsMenu:
    case PropertyEditorKind::tokenMenu:
        menu_ = new QComboBox(editorColumn_);
        editor->addWidget(menu_, 1);
        connect(menu_, &QComboBox::activated, this, [this](int index) {
            // Choosing the item already shown is no change: nothing to commit.
            const std::string value = menu_->itemData(index).toString().toStdString();
            if (value == model_.draftValue(component_, property_)) return;
            model_.updateDraft(component_, property_, value, true);
        });
        break;
    case PropertyEditorKind::assetPointer:
        pointer_ = new AssetReferenceField(editorColumn_);
        editor->addWidget(pointer_, 1);
        break;
    case PropertyEditorKind::colorWell:
        color_ = new ColorWell(editorColumn_);
        color_->setAccessibleName(QString::fromStdString(property_.name));
        editor->addWidget(color_);
        editor->addStretch(1);
        break;
    case PropertyEditorKind::vectorFields:
        vectorFields_ = new LiveVectorPropertyFields(model_, model_.livePropertyPreviews(), component_, property_,
                                                     property_.kind == "vector2" ? 2 : 3, {"X", "Y", "Z"},
                                                     editorColumn_);
        editor->addWidget(vectorFields_, 1);
        // The vector's controls are listed in numeric_ as well, where the scalar kinds keep their
        // single control.
        numeric_ = vectorFields_->controls();
        break;
    case PropertyEditorKind::checkbox:
        checkbox_ = new QCheckBox(editorColumn_);
        checkbox_->setAccessibleName(QString::fromStdString(property_.name));
        editor->addWidget(checkbox_);
        editor->addStretch(1);
        // clicked is not sent by setChecked, so only a change by the user updates the draft.
        connect(checkbox_, &QCheckBox::clicked, this,
                [this](bool on) { model_.updateDraft(component_, property_, on ? "true" : "false", true); });
        break;
    case PropertyEditorKind::numberWithSlider:
    case PropertyEditorKind::numberField:
        numeric_.push_back(new RetainedNumericControlView(editorColumn_));
        numeric_.back()->field()->setAccessibleName(QString::fromStdString(property_.name));
        editor->addWidget(numeric_.back(), 1);
        break;
    case PropertyEditorKind::textField:
        text_ = new QLineEdit(editorColumn_);
        text_->setAccessibleName(QString::fromStdString(property_.name));
        text_->setMaxLength(std::numeric_limits<int>::max());  // never cut a long stored value
        editor->addWidget(text_, 1);
        // textEdited is sent for typing and not for setText, so refresh can fill the field without
        // writing a draft.
        connect(text_, &QLineEdit::textEdited, this,
                [this](const QString& text) { model_.updateDraft(component_, property_, text.toStdString(), true); });
        break;
    }
}

void PropertyRow::refresh(const UsdComponent& component, const ComponentProperty& property) {
    component_ = component;
    property_ = property;
    const QString name = QString::fromStdString(property.name);
    if (name_->text() != name) {
        name_->setText(name);
        name_->setToolTip(name);
    }
    // The dot is told both whether the value is overridden and whether that override sits in the
    // active layer. The second test is the one that decides whether the context menu offers
    // removal.
    dot_->setInputs(property.overridden,
                    overrideInActiveLayer(model_, property.overrideLayer, property.overriddenInActiveLayer),
                    property.overrideLayerName, [this] { removeOverride(); });
    const std::string draft = model_.draftValue(component, property);
    const std::string& entityPath = model_.sessionState().inspector().sceneSnapshot().entityPath;
    // The preview is looked up by entity, component type and property name. The colour well and
    // the slider prefer it to the draft, so a refresh while a preview runs does not throw them
    // back to the older value.
    const std::optional<std::string> live =
        model_.livePropertyPreviews().value(entityPath, component.type, property.name);

    switch (kind_) {
    case PropertyEditorKind::scriptModule: {
        std::vector<std::pair<std::string, std::string>> items;
        for (const std::string& module : scriptModuleOptions(model_.stage().assets, property.value)) {
            items.emplace_back(module, module);
        }
        setComboItems(*menu_, items, draft);
        // An empty module list leaves nothing to choose, so the menu is disabled until a refresh
        // finds a module.
        menu_->setEnabled(!items.empty());
        break;
    }
    case PropertyEditorKind::optionsMenu: {
        std::vector<std::pair<std::string, std::string>> items;
        for (const ComponentPropertyOption& option : property.options) {
            items.emplace_back(option.value, option.label.empty() ? option.value : option.label);
        }
        setComboItems(*menu_, items, draft);
        break;
    }
    case PropertyEditorKind::tokenMenu: {
        std::vector<std::pair<std::string, std::string>> items;
        for (const std::string& token : tokenOptions(component.type, property.name)) items.emplace_back(token, token);
        setComboItems(*menu_, items, draft);
        break;
    }
    case PropertyEditorKind::assetPointer: {
        const std::string kind = assetPointerKind(property).value_or("");
        // The popover factory reads component_ and property_ when it runs, while kind is captured
        // by value because the local ends with this case.
        pointer_->configure(
            AssetPickerRequest{component.type, property.name, kind},
            QString::fromStdString(assetPointerLabel(draft, model_.stage().assets, *model_.clientDocument().snapshot())),
            kind, model_.isAssetPointerResolving(component, property),
            [this, kind](QWidget* parent) -> QWidget* {
                return new AssetPickerPopover(model_, AssetPickerState::nearest(parent), component_, property_, kind,
                                              parent);
            });
        break;
    }
    case PropertyEditorKind::colorWell:
        color_->configure(colorFromVectorString(live ? *live : draft), false,
                          [this](const SrgbColor& color) { writeColor(vectorString(color)); });
        break;
    case PropertyEditorKind::vectorFields:
        vectorFields_->refresh(component, property);
        break;
    case PropertyEditorKind::checkbox: {
        // setChecked would send toggled; blocking it keeps a refill from looking like an edit.
        const QSignalBlocker blocker(checkbox_);
        checkbox_->setChecked(readsAsTrue(draft));
        break;
    }
    case PropertyEditorKind::numberWithSlider:
    case PropertyEditorKind::numberField: {
        const bool slider = kind_ == PropertyEditorKind::numberWithSlider;
        // Without a slider the control gets no slider spec and shows the draft even if a live
        // preview exists.
        numeric_.front()->configure(
            slider && live ? *live : draft, slider ? inspectorSliderSpec(component, property, std::nullopt) : std::nullopt,
            "", [this](const std::string& text) { previewScalar(text); },
            [this](const std::string& text) { commitScalar(text); });
        break;
    }
    case PropertyEditorKind::textField:
        text_->setPlaceholderText(name);
        // A field with focus is left alone, since replacing its text would disturb the typing and
        // move the cursor. The comparison spares a reset to the same text.
        if (!text_->hasFocus() && text_->text().toStdString() != draft) text_->setText(QString::fromStdString(draft));
        break;
    }
}

void PropertyRow::previewScalar(const std::string& text) { previewPropertyText(model_, component_, property_, text); }

void PropertyRow::writeColor(const std::string& text) {
    const std::vector<std::string> paths = model_.targetEntityPaths(component_.type, property_.name);
    const std::optional<std::string> valid = validNormalizedValue(text, property_.kind);
    // With no target entity, or a text that does not validate for the property's kind, the change
    // is dropped and nothing is scheduled.
    if (paths.empty() || !valid) return;
    // Shown live at once; one commit 40 ms after the last change of a burst.
    model_.scheduleColorCommit(component_, property_, paths, *valid);
}

void PropertyRow::commitScalar(const std::string& text) {
    model_.commitRetainedNumericControl(component_, property_, text);
}

bool PropertyRow::offersRemoveOverride() const {
    return overrideInActiveLayer(model_, property_.overrideLayer, property_.overriddenInActiveLayer);
}

void PropertyRow::removeOverride() {
    // The layer holding the override is made active before the reset; if that fails, the override
    // stays as it is.
    if (!model_.activateLayerForOverride(property_.overrideLayer)) return;
    model_.resetComponentOverride(component_, property_);
}

void PropertyRow::contextMenuEvent(QContextMenuEvent* event) {
    if (!offersRemoveOverride()) return;
    // exec returns only once the menu has closed, so a menu on the stack lives long enough.
    QMenu menu(this);
    menu.addAction(QStringLiteral("Remove override"), this, [this] { removeOverride(); });
    menu.exec(event->globalPos());
}

}  // namespace tovel::editor
