#pragma once

// A material setting between 0 and 1 (roughness, metallic) on the
// retained numeric control: the slider runs 0 to 1 by 0.01 and the field
// shows the value clamped into that range with two decimals. Typed numbers
// pass as typed ("1.5" previews and commits 1.5, though the slider stops at
// 1); only finite ones leave the control, so a typed "1e999" never becomes
// "inf" in a layer. What a preview or a commit does is the caller's.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <QWidget>

namespace tovel::editor {

class RetainedNumericControlView;

// The field's text for a value: clamped to [0, 1], "%.2f"; a value that is
// not a number shows as 0.
std::string materialSliderText(double value);
// The number a control text stands for: the whole text, finite; else none.
std::optional<double> materialSliderNumber(std::string_view text);

class MaterialScalarSlider : public QWidget {
public:
    using Callback = std::function<void(double)>;

    explicit MaterialScalarSlider(QWidget* parent);

    void configure(double value, Callback onPreview, Callback onCommit);
    RetainedNumericControlView* control() const { return control_; }

private:
    RetainedNumericControlView* control_;
};

}  // namespace tovel::editor
