/*
 * Keeps a number's text, its slider and the owner's callbacks in step through typing, dragging and
 * single slider steps. User input goes from a Qt signal to a handler, which updates the other
 * widget and queues a preview; the end of the interaction flushes that preview and then commits if
 * the value changed. `interactionStartValue_` is the baseline for typing and drags, and
 * `lastConfiguredValue_` the one for key and wheel steps. The two interaction flags decide whether
 * `configure` may write the value.
 */
#include "apps/usd_editor/inspector/retained_numeric_control.hpp"

#include <cmath>
#include <limits>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>

#include "libs/base/number_text.hpp"

namespace tovel::editor {
namespace {

// Serves as a cap and as a marker: a count that reaches it makes `positionValue` and
// `setSliderValue` both switch to even positions. The two must switch together, or a knob position
// would read back as another value.
constexpr double kMaximumPositions = 1'000'000;

// The count of slider steps, capped; zero when no slider is meaningful.
double positionCount(const InspectorSliderSpec& spec) {
    const double span = spec.max - spec.min;
    if (!std::isfinite(span) || span <= 0) return kMaximumPositions;
    // Rounding up gives the tail of the range a position: a span of 1 with step 0.3 has 4 steps,
    // not 3. A zero step makes the quotient infinite and ends at the cap below.
    const double count = std::ceil(span / spec.step);
    if (!std::isfinite(count) || count > kMaximumPositions) return kMaximumPositions;
    return std::max(count, 1.0);
}

}  // namespace

QValidator::State PartialNumericEntryFormatter::validate(QString& input, int&) const {
    return isPartialNumericEntry(input.toStdString()) ? Acceptable : Invalid;
}

RetainedNumericControlView::RetainedNumericControlView(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)), slider_(new QSlider(Qt::Horizontal, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(field_);
    layout->addWidget(slider_, 1);
    field_->setValidator(new PartialNumericEntryFormatter(field_));
    // QLineEdit cuts at 32,767 characters by default; a longer stored value
    // must not be cut short and written back.
    field_->setMaxLength(std::numeric_limits<int>::max());
    field_->setMinimumHeight(22);
    setMinimumHeight(22);
    slider_->hide();
    // `textEdited` is emitted for user edits and not for `setText`, so text written by
    // `setFieldText` never starts an edit.
    connect(field_, &QLineEdit::textEdited, this, [this] { textEdited(); });
    connect(field_, &QLineEdit::editingFinished, this, [this] { editingFinished(); });
    connect(slider_, &QSlider::sliderPressed, this, [this] { sliderPressed(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) { sliderChanged(position); });
    connect(slider_, &QSlider::sliderReleased, this, [this] { finishSliderTracking(); });
}

void RetainedNumericControlView::configure(const std::string& value, std::optional<InspectorSliderSpec> spec,
                                           const std::string& placeholder, Callback onPreview, Callback onCommit) {
    // Callbacks and range are taken over before the early return below, so an edit in progress
    // ends with the newest callbacks.
    onPreview_ = std::move(onPreview);
    onCommit_ = std::move(onCommit);
    field_->setPlaceholderText(QString::fromStdString(placeholder));
    spec_ = spec;
    slider_->setVisible(spec.has_value());
    if (spec) {
        field_->setFixedWidth(72);
        // A smaller range can move the knob, and the resulting signal would reach `sliderChanged`
        // and commit a value nobody chose.
        const QSignalBlocker blocker(slider_);
        slider_->setRange(0, static_cast<int>(positionCount(*spec)));
    } else {
        // The fixed width of 72 set both limits, so both are undone when the slider goes away.
        field_->setMinimumWidth(0);
        field_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (editingField_ || trackingSlider_) return;
    setFieldText(value);
    lastConfiguredValue_ = value;
    if (!spec) return;
    // Text that is no number leaves the knob where it was; a number that is not finite puts it at
    // the minimum.
    if (const std::optional<double> number = parseStrictNumber(value)) {
        setSliderValue(std::isfinite(*number) ? *number : spec->min);
    }
}

void RetainedNumericControlView::textEdited() {
    if (!editingField_) {
        // The text before this first keystroke is what the user started from.
        interactionStartValue_ = lastConfiguredValue_;
        editingField_ = true;
    }
    const std::string text = field_->text().toStdString();
    if (spec_) {
        // Unfinished entries that do not parse leave the knob alone but are still previewed as
        // text.
        if (const std::optional<double> number = parseStrictNumber(text); number && !std::isnan(*number)) {
            setSliderValue(*number);
        }
    }
    schedulePreview(text);
}

void RetainedNumericControlView::editingFinished() {
    if (!editingField_) return;
    // The flag drops before the callbacks run, so a `configure` they trigger may write the text
    // again. It also makes a focus loss after Return do nothing.
    editingField_ = false;
    // Sends the waiting preview ahead of the commit, so no older preview arrives after it.
    flushPreview();
    const std::string text = field_->text().toStdString();
    if (!valuesEquivalent(text, interactionStartValue_)) {
        lastConfiguredValue_ = text;
        if (onCommit_) onCommit_(text);
    }
}

void RetainedNumericControlView::sliderPressed() {
    interactionStartValue_ = field_->text().toStdString();
    trackingSlider_ = true;
}

void RetainedNumericControlView::sliderChanged(int position) {
    if (!spec_) return;
    const double value = positionValue(position);
    // Moves the knob to the position of the snapped value. The slider's signals are blocked in
    // there, so this does not call back into the handler.
    setSliderValue(value);
    const std::string text = general6_text(value);
    setFieldText(text);
    schedulePreview(text);
    if (trackingSlider_) return;
    // A key or wheel step is a whole interaction of its own.
    flushPreview();
    if (!valuesEquivalent(text, lastConfiguredValue_)) {
        lastConfiguredValue_ = text;
        if (onCommit_) onCommit_(text);
    }
}

void RetainedNumericControlView::finishSliderTracking() {
    if (!trackingSlider_) return;
    trackingSlider_ = false;
    // A `configure` during the drag may have removed the range; the field's text then stands as
    // the result.
    const std::string text = spec_ ? general6_text(positionValue(slider_->value())) : field_->text().toStdString();
    setFieldText(text);
    flushPreview();
    if (!valuesEquivalent(text, interactionStartValue_)) {
        lastConfiguredValue_ = text;
        if (onCommit_) onCommit_(text);
    }
}

// Later text replaces text still waiting: "1" and "12" typed before the event loop turns give one
// preview, "12".
void RetainedNumericControlView::schedulePreview(const std::string& text) {
    pendingPreview_ = text;
    if (previewScheduled_) return;
    previewScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [view = QPointer(this)] {
            if (view) view->flushPreview();
        },
        Qt::QueuedConnection);
}

void RetainedNumericControlView::flushPreview() {
    previewScheduled_ = false;
    if (!pendingPreview_) return;
    // The pending text is taken out before the callback runs, so a preview scheduled from inside
    // the callback is kept.
    const std::string text = std::move(*pendingPreview_);
    pendingPreview_.reset();
    if (onPreview_) onPreview_(text);
}

// Needs a range; both callers check `spec_` first. For 0 to 10 with step 0.5, position 7 gives
// 3.5. For 0 to 5,000,000 with step 1 the count is capped, and position 250,000 gives 1,250,000.
double RetainedNumericControlView::positionValue(int position) const {
    const InspectorSliderSpec& spec = *spec_;
    const double count = positionCount(spec);
    const double span = spec.max - spec.min;
    const bool evenSplit = count >= kMaximumPositions || !std::isfinite(span);
    // An infinite span is split between finite halves so no position is NaN.
    const double raw = evenSplit ? spec.min * (1 - position / count) + spec.max * (position / count)
                                 : spec.min + position * spec.step;
    return snappedSliderValue(raw, spec.min, spec.max, spec.step);
}

// The inverse of `positionValue`: 3.3 in 0 to 10 with step 0.5 is 6.6 steps in and lands on
// position 7.
void RetainedNumericControlView::setSliderValue(double value) {
    if (!spec_) return;
    const InspectorSliderSpec& spec = *spec_;
    const double clamped = std::min(std::max(value, spec.min), spec.max);
    const double count = positionCount(spec);
    const double span = spec.max - spec.min;
    double position = 0;
    if (count >= kMaximumPositions || !std::isfinite(span)) {
        // Halving each term first keeps the difference finite when max - min itself would
        // overflow.
        const double fraction = (clamped / 2 - spec.min / 2) / (spec.max / 2 - spec.min / 2);
        position = std::round(fraction * count);
    } else {
        position = std::round((clamped - spec.min) / spec.step);
    }
    // Equal limits make the fraction 0 / 0, and NaN must not reach the integer cast.
    if (!std::isfinite(position)) position = 0;
    position = std::min(std::max(position, 0.0), count);
    const QSignalBlocker blocker(slider_);
    slider_->setValue(static_cast<int>(position));
}

void RetainedNumericControlView::setFieldText(const std::string& text) {
    const QString wanted = QString::fromStdString(text);
    // Equal text is not written again: the caret and selection stay.
    if (field_->text() == wanted) return;
    field_->setText(wanted);
    // setText leaves the caret at the end, which scrolls a narrow field to
    // the last digits ("977" for 0.0457977). Text set here is a value shown,
    // never one being typed (typing never comes through here), so it reads
    // from its start.
    field_->setCursorPosition(0);
}

}  // namespace tovel::editor
