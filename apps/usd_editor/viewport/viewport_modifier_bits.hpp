#pragma once

// The modifier field of pointer and key lines: Shift 1, Control 2, Alt 4,
// Super 8 (the platform's command key). Keypad, group switch and other
// flags are not encoded.

#include <cstdint>

#include <Qt>

namespace tovel::editor {

std::uint32_t viewportModifierBits(Qt::KeyboardModifiers modifiers);

}  // namespace tovel::editor
