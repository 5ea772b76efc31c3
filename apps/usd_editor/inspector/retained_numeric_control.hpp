#pragma once

// Every number of the inspector is edited with this control: a field and,
// when a slider range is known, a slider beside it. It keeps the value as
// text. While the user types or drags it previews at most once per turn of
// the event loop; an interaction that ends with a changed value commits
// exactly once. Where the value comes from and what a preview or commit
// does belong to the caller, which calls `configure` on every refresh.
//
// Editing begins at the first edit after the field gains focus and ends on
// Return, Tab or focus loss; an end without a begin does nothing. A slider
// press starts a drag and its release ends it. While either runs,
// `configure` updates callbacks and range but leaves the text and knob to
// the user. Moves made by `configure` or by typing never reach the slider's
// handlers (its signals are blocked around them).
//
// Slider positions are whole numbers 0..ceil((max - min) / step), position
// i standing for min + i * step; past 1,000,000 positions (or a range that
// is not finite) the range is cut into 1,000,000 even positions and values
// snapped to the step. No position stands for NaN.

#include <functional>
#include <optional>
#include <string>

#include <QValidator>
#include <QWidget>

#include "apps/usd_editor/inspector/inspector_values.hpp"

class QLineEdit;
class QSlider;

namespace tovel::editor {

// Acceptable for every beginning of a number, Invalid for anything else
// (Intermediate would make QLineEdit swallow Return).
class PartialNumericEntryFormatter : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

class RetainedNumericControlView : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::string&)>;

    explicit RetainedNumericControlView(QWidget* parent);

    void configure(const std::string& value, std::optional<InspectorSliderSpec> spec, const std::string& placeholder,
                   Callback onPreview, Callback onCommit);

    QLineEdit* field() const { return field_; }
    QSlider* slider() const { return slider_; }
    bool editingField() const { return editingField_; }
    bool trackingSlider() const { return trackingSlider_; }

private:
    void textEdited();
    void editingFinished();
    void sliderPressed();
    void sliderChanged(int position);
    void finishSliderTracking();
    void schedulePreview(const std::string& text);
    void flushPreview();
    // The value a slider position stands for, snapped to the step.
    double positionValue(int position) const;
    void setSliderValue(double value);
    void setFieldText(const std::string& text);

    QLineEdit* field_;
    QSlider* slider_;
    bool editingField_ = false;
    bool trackingSlider_ = false;
    std::optional<InspectorSliderSpec> spec_;
    std::optional<std::string> pendingPreview_;
    bool previewScheduled_ = false;
    Callback onPreview_;
    Callback onCommit_;
    std::string interactionStartValue_;
    std::string lastConfiguredValue_;
};

}  // namespace tovel::editor
