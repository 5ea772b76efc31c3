#pragma once

// The inspector's component commands: add, remove, enable or disable,
// reorder, and the reset of a raw attribute override. Each becomes
// component edits (or one raw property reset) in the edit queue, then asks
// the queue to send. The new state shows when the edit is accepted: the
// reply re-reads the stage for every lifecycle and order edit, so the
// editor never guesses an order the helper did not write. GUI thread only.

#include <string>

#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

class EditorModel;

void addComponent(EditorModel& model, const std::string& componentType);
void removeComponent(EditorModel& model, const std::string& componentType);
void setComponentEnabled(EditorModel& model, const std::string& componentType, bool enabled);
// A negative index is sent as 0; an index at or past the end appends.
void reorderComponent(EditorModel& model, const std::string& componentType, long long visibleIndex);
// Makes the override's layer the edit target first; a refusal there stops it.
void resetUsdAttributeOverrideFromLayer(EditorModel& model, const UsdAttribute& attribute);

}  // namespace tovel::editor
