/*
 * Supplies the easing curves for the prompt bar's width and opacity, each a plain function from
 * progress to progress wrapped in a QEasingCurve.
 */
#include "apps/usd_editor/agent/agent_bar_motion.hpp"

#include <cmath>
#include <numbers>

namespace tovel::editor::agent_bar_motion {
namespace {

// QEasingCurve takes a plain function, so the spring's constants are these.
qreal springProgress(qreal progress) {
    // The formula ends at about 1.0002, so the last step is pinned to 1. Overshoot is intended:
    // halfway, at 0.175 s, it already gives about 1.001.
    if (progress >= 1.0) return 1.0;
    const double seconds = progress * kWidthMilliseconds / 1000.0;
    const double natural = 2.0 * std::numbers::pi / kSpringResponseSeconds;
    const double decay = kSpringDampingFraction * natural;
    const double damped = natural * std::sqrt(1.0 - kSpringDampingFraction * kSpringDampingFraction);
    return 1.0 - std::exp(-decay * seconds) *
                     (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

// Progress 0.25 gives 0.5, 0.5 gives 1 and 1 gives 0 again, so a looping animation restarts
// without a jump.
qreal breathProgress(qreal progress) { return (1.0 - std::cos(2.0 * std::numbers::pi * progress)) / 2.0; }

}  // namespace

QEasingCurve widthSpring() {
    QEasingCurve curve;
    curve.setCustomType(springProgress);
    return curve;
}

QEasingCurve breath() {
    QEasingCurve curve;
    curve.setCustomType(breathProgress);
    return curve;
}

}  // namespace tovel::editor::agent_bar_motion
