/*
 * Shows one numeric control per axis of a vector property and passes edits on to the model. The
 * constructor builds the labels and controls once; refresh then writes texts, slider ranges and
 * callbacks into those same controls. Typed text travels from a control through its callback to
 * the model's preview or commit call, along with the component and property stored by the latest
 * refresh.
 */
#include "apps/usd_editor/inspector/live_vector_property_fields.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/inspector_values.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "apps/usd_editor/model/write/property_values.hpp"

namespace tovel::editor {

void previewPropertyText(EditorModel& model, const UsdComponent& component, const ComponentProperty& property,
                         const std::string& text) {
    // Nothing editable drops the preview silently; the commit says why.
    const std::vector<std::string> paths = model.targetEntityPaths(component.type, property.name, false);
    // The normalised text is what gets published, not the text as typed.
    const std::optional<std::string> valid = validNormalizedValue(text, property.kind);
    if (paths.empty() || !valid) return;
    model.publishViewportPropertyPreview(paths, component.type, property.name, *valid, false);
}

// count_ is capped by the number of labels, so indexing labels_ by axis stays in range. It reads
// the labels parameter before labels_ moves from it, and members are initialised in declaration
// order, so count_ must stay declared ahead of labels_.
LiveVectorPropertyFields::LiveVectorPropertyFields(EditorModel& model, const LivePropertyPreviewStore& livePreviews,
                                                   const UsdComponent& component, const ComponentProperty& property,
                                                   std::size_t count, std::vector<std::string> labels,
                                                   QWidget* parent)
    : QWidget(parent),
      model_(model),
      livePreviews_(livePreviews),
      component_(component),
      property_(property),
      count_(std::min(count, labels.size())),
      labels_(std::move(labels)) {
    bool sliders = false;
    for (std::size_t axis = 0; axis < count_; ++axis) {
        // One axis with a slider is enough to stack all axes vertically, one per line; without any
        // they share a single row. This is settled here and not revisited by refresh.
        sliders = sliders || inspectorSliderSpec(component_, property_, static_cast<int>(axis)).has_value();
    }
    QBoxLayout* axes = nullptr;
    if (sliders) {
        axes = new QVBoxLayout(this);
        axes->setSpacing(4);
    } else {
        axes = new QHBoxLayout(this);
        axes->setSpacing(6);
    }
    axes->setContentsMargins(0, 0, 0, 0);
    for (std::size_t axis = 0; axis < count_; ++axis) {
        auto* axisLabel = new QLabel(QString::fromStdString(labels_[axis]), this);
        auto* control = new RetainedNumericControlView(this);
        control->field()->setAccessibleName(QString::fromStdString(property_.name + " " + labels_[axis]));
        if (sliders) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(axisLabel);
            line->addWidget(control, 1);
            // Hands the parentless line to the outer layout, which then owns it.
            axes->addLayout(line);
        } else {
            axes->addWidget(axisLabel);
            axes->addWidget(control, 1);
        }
        controls_.push_back(control);
    }
}

void LiveVectorPropertyFields::refresh(const UsdComponent& component, const ComponentProperty& property) {
    // Stored before the controls are configured because the callbacks read these members when they
    // run, so they see the latest refresh and not the values from construction.
    component_ = component;
    property_ = property;
    const std::string& entityPath = model_.sessionState().inspector().sceneSnapshot().entityPath;
    const std::optional<std::string> live = livePreviews_.value(entityPath, component.type, property.name);
    const std::string draft = model_.draftValue(component, property);
    // A live preview value takes precedence over the draft. The loop below reads one text per
    // control from the result.
    const std::vector<std::string> axes = vectorFieldTexts(live ? *live : draft, property.value, controls_.size());
    for (std::size_t axis = 0; axis < controls_.size(); ++axis) {
        // The slider range is looked up per axis, so a Camera's clippingRange gets 0.001 to 10 on
        // the first control and 1 to 5000 on the second. axis is captured by value, since the loop
        // variable is gone when a callback runs.
        controls_[axis]->configure(
            axes[axis], inspectorSliderSpec(component, property, static_cast<int>(axis)), labels_[axis],
            [this, axis](const std::string& text) { model_.previewVectorAxis(component_, property_, count_, axis, text); },
            [this, axis](const std::string& text) { model_.commitVectorAxis(component_, property_, count_, axis, text); });
    }
}

}  // namespace tovel::editor
