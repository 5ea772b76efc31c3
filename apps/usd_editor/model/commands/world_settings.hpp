#pragma once

// The scene-wide world settings: the properties of the "WorldSettings"
// component on "/World", reported by the stage inspection as attributes
// named "tovel:" followed by the setting name. The readers resolve what the
// inspector shows (live value, then the pending world draft, then the
// attribute, then a default); the writers preview at once and turn one
// gesture into one component "set" of "/World".
//
// Colours and switches commit 40 ms after their last change (a burst is one
// edit); a number commits at once, when its control finishes. GUI thread only.

#include <string>
#include <string_view>

namespace tovel::editor {

class EditorModel;

inline constexpr const char* kWorldEntity = "/World";
inline constexpr const char* kWorldSettingsType = "WorldSettings";

// "true", "1", "yes" or "on" in any letter case; nothing is trimmed.
bool readsAsTrue(std::string_view text);

std::string worldColorValue(const EditorModel& model, const std::string& name);
bool worldBoolValue(const EditorModel& model, const std::string& name, bool fallback);
double worldNumberValue(const EditorModel& model, const std::string& name, double fallback);

// Ignores text that is not three numbers.
void updateWorldColor(EditorModel& model, const std::string& name, const std::string& value);
void updateWorldBool(EditorModel& model, const std::string& name, bool enabled);
// Clamps to [lower, upper] and queues the edit at once.
void commitRetainedWorldNumber(EditorModel& model, const std::string& name, double value, double lower,
                               double upper);
// An accepted world setting written into the local stage at once: the
// "/World" attribute "tovel:<name>" takes the value and counts as
// overridden (appended with the setting's type when missing). No "/World":
// nothing.
void updateWorldAttribute(EditorModel& model, const std::string& name, const std::string& value);

}  // namespace tovel::editor
