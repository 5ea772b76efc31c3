#pragma once

// Diagnostic switches read from the environment once, on first use, and fixed
// for the life of the process; they change no editing behaviour.

#include <string_view>

namespace tovel::editor {

// Off when unset, empty, "0", or "false" in any letter case; on otherwise.
bool environmentSwitchValue(const char* value);
// The whole value as a C-locale floating-point number; 0 when unset, empty,
// led by white space or followed by anything.
double environmentRealValue(const char* value);

bool tovelSelectionTimingEnabled();
bool tovelSelectionTimingAutorunEnabled();
bool tovelPlayTimingEnabled();
bool tovelPlayTimingAutorunEnabled();
bool tovelStructuralTimingAutorunEnabled();
double tovelStructuralTimingSpacingSeconds();
bool tovelHierarchyTimingEnabled();
bool tovelHierarchyTimingAutorunEnabled();

// One line on standard error when the switch is on: "Tovel selection timing: ",
// "Vorn play timing: " or "Vorn hierarchy timing: " and the message, unchanged.
void tovelSelectionTimingLog(std::string_view message);
void tovelPlayTimingLog(std::string_view message);
void tovelHierarchyTimingLog(std::string_view message);

}  // namespace tovel::editor
