/*
 * Builds the rows for the scene-wide settings once, then fills them from the model in refresh().
 * Edits go straight to the model through the callbacks and the check boxes' signals; no value is
 * kept here. The strength goes two ways: previews to the viewport while it is being edited, and
 * one commit at the end of the edit.
 */
#include "apps/usd_editor/inspector/world_settings_section.hpp"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "apps/usd_editor/inspector/color_well.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"
#include "libs/base/number_text.hpp"

namespace tovel::editor {
namespace {

constexpr double kStrengthFallback = 1.65;
constexpr InspectorSliderSpec kStrengthSlider{0, 3, 0.05};

QLabel* fixedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // One width whatever the text, so the length of a label does not shift the control beside it.
    label->setFixedWidth(130);
    return label;
}

// The whole text as a finite number; anything else is dropped.
std::optional<double> strengthFromText(const std::string& text) {
    const std::optional<double> number = parseStrictNumber(text);
    // NaN has to stop here: comparisons with it are false, so the min and max in the preview would
    // let it through.
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

}  // namespace

WorldSettingsSection::WorldSettingsSection(EditorModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);
    // Takes the member pointer by reference, so that one lambda builds a row and sets background_
    // or ambient_. The order of the calls is the order on screen.
    const auto colorRow = [&](const QString& label, ColorWell*& well) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->addWidget(fixedLabel(label, row));
        well = new ColorWell(row);
        well->setAccessibleName(label);
        rowLayout->addWidget(well);
        rowLayout->addStretch(1);
        layout->addWidget(row);
    };
    colorRow(QStringLiteral("Background"), background_);
    colorRow(QStringLiteral("Ambient Light"), ambient_);
    occlusion_ = new QCheckBox(QStringLiteral("Ambient Occlusion"), this);
    layout->addWidget(occlusion_);
    strengthRow_ = new QWidget(this);
    auto* strengthLayout = new QHBoxLayout(strengthRow_);
    strengthLayout->setContentsMargins(0, 0, 0, 0);
    strengthLayout->setSpacing(8);
    strengthLayout->addWidget(fixedLabel(QStringLiteral("AO Strength"), strengthRow_));
    strength_ = new RetainedNumericControlView(strengthRow_);
    strengthLayout->addWidget(strength_, 1);
    layout->addWidget(strengthRow_);
    shadows_ = new QCheckBox(QStringLiteral("Shadows"), this);
    layout->addWidget(shadows_);

    // clicked is not emitted by setChecked, so refresh() filling the boxes does not write the
    // value back to the model.
    connect(occlusion_, &QCheckBox::clicked, this,
            [this](bool on) { model_.updateWorldBool("ambientOcclusionEnabled", on); });
    connect(shadows_, &QCheckBox::clicked, this, [this](bool on) { model_.updateWorldBool("shadowsEnabled", on); });
    // Has to come last: refresh() uses the child pointers, which have no value until the lines
    // above set them.
    refresh();
}

// This class does not listen to the model, so after the constructor's first fill a later change
// shows only when refresh() is called again.
void WorldSettingsSection::refresh() {
    background_->configure(colorFromVectorString(model_.worldColorValue("backgroundColor")), false,
                           [this](const SrgbColor& color) { model_.updateWorldColor("backgroundColor", vectorString(color)); });
    ambient_->configure(colorFromVectorString(model_.worldColorValue("ambientColor")), false,
                        [this](const SrgbColor& color) { model_.updateWorldColor("ambientColor", vectorString(color)); });
    const bool occlusion = model_.worldBoolValue("ambientOcclusionEnabled", false);
    {
        // Keeps toggled from reaching listeners that took the box from its accessor.
        const QSignalBlocker blocker(occlusion_);
        occlusion_->setChecked(occlusion);
    }
    {
        const QSignalBlocker blocker(shadows_);
        shadows_->setChecked(model_.worldBoolValue("shadowsEnabled", true));
    }
    strengthRow_->setVisible(occlusion);
    // The hidden control keeps its last text and callbacks until a refresh with occlusion on.
    if (!occlusion) return;
    std::string shown;
    // Two decimals are for display only: a stored 1.234 shows as 1.23, and showing it does not
    // change the model.
    append_fixed_text(shown, model_.worldNumberValue("ambientOcclusionStrength", kStrengthFallback), 2);
    strength_->configure(
        shown, kStrengthSlider, "",
        [this](const std::string& text) {
            const std::optional<double> number = strengthFromText(text);
            if (!number) return;
            // A typed 5 previews as 3, and -1 as 0.
            const double clamped = std::min(std::max(*number, kStrengthSlider.min), kStrengthSlider.max);
            model_.publishViewportPropertyPreview({"/World"}, "WorldSettings", "ambientOcclusionStrength",
                                                  general6_text(clamped), false);
        },
        [this](const std::string& text) {
            const std::optional<double> number = strengthFromText(text);
            if (!number) return;
            // The number goes on as typed with the limits beside it: 5 is passed as 5, 0 and 3.
            model_.commitRetainedWorldNumber("ambientOcclusionStrength", *number, kStrengthSlider.min,
                                             kStrengthSlider.max);
        });
}

void WorldSettingsSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Mid);
    // Comes to an alpha of 0.2625, so the parent's background shows through the card.
    fill.setAlphaF(0.75f * 0.35f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(path, fill);
}

}  // namespace tovel::editor
