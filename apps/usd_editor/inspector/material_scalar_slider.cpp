/*
 * Puts number-based callbacks around the text-based numeric control: a value goes in as clamped
 * text, and text coming back is parsed before the caller hears of it.
 */
#include "apps/usd_editor/inspector/material_scalar_slider.hpp"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>

#include "apps/usd_editor/inspector/inspector_values.hpp"
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"
#include "libs/base/number_text.hpp"

namespace tovel::editor {
namespace {

constexpr InspectorSliderSpec kUnitRange{0, 1, 0.01};

}  // namespace

std::string materialSliderText(double value) {
    // NaN is handled first because `std::clamp` would hand it back unchanged. A value of 1.7 shows
    // as "1.00", and an infinity shows as the nearer end.
    const double shown = std::isnan(value) ? 0 : std::clamp(value, kUnitRange.min, kUnitRange.max);
    std::string text;
    append_fixed_text(text, shown, 2);
    return text;
}

std::optional<double> materialSliderNumber(std::string_view text) {
    const std::optional<double> number = parseStrictNumber(text);
    if (!number || !std::isfinite(*number)) return std::nullopt;
    return number;
}

MaterialScalarSlider::MaterialScalarSlider(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    control_ = new RetainedNumericControlView(this);
    control_->setMinimumHeight(22);
    layout->addWidget(control_);
}

void MaterialScalarSlider::configure(double value, Callback onPreview, Callback onCommit) {
    // Preview and commit get the same filter, each owning its callback. An empty callback is
    // skipped, since calling an empty `std::function` throws.
    const auto passFinite = [](Callback callback) {
        return [callback = std::move(callback)](const std::string& text) {
            const std::optional<double> number = materialSliderNumber(text);
            if (number && callback) callback(*number);
        };
    };
    control_->configure(materialSliderText(value), kUnitRange, "", passFinite(std::move(onPreview)),
                        passFinite(std::move(onCommit)));
}

}  // namespace tovel::editor
