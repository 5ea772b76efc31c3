#pragma once

// How the prompt bar moves. Its width follows a spring (response 0.22 s,
// damping fraction 0.85): quick, with the slight overshoot of a damped
// spring, and within a few ten-thousandths of the way by 0.35 s, which is
// why the animation runs that long and not 0.22 s. While an agent runs, the
// opacity breathes between 1 and 0.82, easing in and out over each 0.85 s
// half of the breath.

#include <QEasingCurve>

namespace tovel::editor::agent_bar_motion {

inline constexpr double kSpringResponseSeconds = 0.22;
inline constexpr double kSpringDampingFraction = 0.85;
inline constexpr int kWidthMilliseconds = 350;
inline constexpr int kPulseHalfMilliseconds = 850;
inline constexpr double kPulseOpacity = 0.82;

// The spring's way from start (0) to end (1) over the width animation; 1 at
// the end exactly.
[[nodiscard]] QEasingCurve widthSpring();
// 0 → 1 → 0 over one breath, easing in and out each way: an animation from
// full opacity to kPulseOpacity with this curve breathes.
[[nodiscard]] QEasingCurve breath();

}  // namespace tovel::editor::agent_bar_motion
