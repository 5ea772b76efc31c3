#pragma once

// Where a slider's knob stands for a position, for tests that drag it.

#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>

namespace tovel::editor {

inline QPoint sliderHandleCenter(QSlider& slider, int position) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = position;
    option.sliderValue = position;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider).center();
}

}  // namespace tovel::editor
