/*
 * Sets one bit for each held modifier, so Shift with Alt gives 1 + 4 = 5, and no modifier gives 0.
 */
#include "apps/usd_editor/viewport/viewport_modifier_bits.hpp"

namespace tovel::editor {

std::uint32_t viewportModifierBits(Qt::KeyboardModifiers modifiers) {
    std::uint32_t bits = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) bits |= 1;
    if (modifiers.testFlag(Qt::ControlModifier)) bits |= 2;
    if (modifiers.testFlag(Qt::AltModifier)) bits |= 4;
    if (modifiers.testFlag(Qt::MetaModifier)) bits |= 8;
    return bits;
}

}  // namespace tovel::editor
