#pragma once

// The key code a viewport key line carries: the viewport's tables are keyed
// by the virtual key code of the US-layout key that makes a character (the
// codes the viewport was first written against), so a Qt key is mapped to
// that key. Other layouts map by the key Qt reports.

#include <cstdint>

namespace tovel::editor {

// No such key: never 0, which is the code of A.
inline constexpr std::uint16_t kUnmappedViewportKey = 65535;

// Letters and digits with their shifted symbols, punctuation, Return, Tab,
// Space, Backspace, Escape, Delete, navigation, arrows, F1 to F20, the
// modifier keys; keypad keys (which Qt reports as main-row keys) map to the
// main-row key. Any other key gives kUnmappedViewportKey.
std::uint16_t viewportKeyCode(int qtKey);

}  // namespace tovel::editor
