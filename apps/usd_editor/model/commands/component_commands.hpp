#pragma once

// The inspector's component commands: add, remove, enable or disable,
// reorder, and the reset of a raw attribute override. Each becomes
// component edits (or one raw property reset) in the edit queue, then asks
// the queue to send. Add, remove and enable show at once in the local
// stage; a set or an order shows when the helper accepts it (and the stage
// read after the reply confirms all of them). GUI thread only.

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/component_records.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

class EditorModel;

void addComponent(EditorModel& model, const std::string& componentType);
void removeComponent(EditorModel& model, const std::string& componentType);
void setComponentEnabled(EditorModel& model, const std::string& componentType, bool enabled);
// A negative index is sent as 0; an index at or past the end appends.
void reorderComponent(EditorModel& model, const std::string& componentType, long long visibleIndex);
// A component edit written into the local stage at once: run for add,
// remove and enable when they are queued, and for every component edit the
// helper accepts, so the inspector never shows the old order or value until
// the next stage read. An add copies the catalog entry (enabled) and starts
// its drafts from the entry's defaults, unless the type is there or not in
// the catalog; a remove drops every component of the type and its drafts;
// an enable switches the first one; a set gives the first property of the
// name its value; a reset drops the property's draft; a reorder moves the
// first component of the type to the visible index (the "Name" component is
// not counted; past the end appends, negative goes before the first). A
// world setting's set goes to the "/World" attribute instead (its other
// kinds change nothing here). Edits below
// referenced content mark what they override.
void applyAcceptedComponentOperation(EditorModel& model, const ComponentAtomicOperation& operation);
// In `components`, the entity's list about to be written: when the entity
// or an ancestor carries the "reference" badge, a set marks its property
// overridden, a reset unmarks it, an add marks every property of the new
// component. Other kinds, and entities outside references, change nothing.
void markPropertyOverridesIfReferenced(const EditorModel& model, const ComponentAtomicOperation& operation,
                                       std::vector<UsdComponent>& components);
// What queueing a component copy came to: nothing to do (a Store preview),
// some edit admitted, or every edit refused (the status says why).
enum class SnapshotQueueing { nothing, admitted, refused };
// Copies a component with its values onto one prim: an add when the prim
// lacks it, its enabled state, then every property that is not read-only.
// Queues without sending. Store previews are skipped; a prim inside an
// instance is refused with the instance text.
SnapshotQueueing queueComponentSnapshot(EditorModel& model, const UsdComponent& component, const std::string& path);
// Onto `path`, or the inspected entity when none is given. "Pasting ..."
// unless every edit was refused.
void pasteComponentSnapshot(EditorModel& model, const UsdComponent& component,
                            const std::optional<std::string>& path);
// Onto every other editable selected prim.
void duplicateComponentToSelection(EditorModel& model, const UsdComponent& component, const std::string& source);
// The nearest UiCanvas "referenceResolution" at or above the path whose
// first two finite numbers are both above 0; else 1920 by 1080.
std::pair<double, double> uiCanvasReferenceResolution(const EditorModel& model, const std::string& path);
// The preset's edits on every selected entity that has a UiLayout.
void applyUiLayoutPreset(EditorModel& model, const std::string& preset);
// Makes the override's layer the edit target first; a refusal there stops it.
void resetUsdAttributeOverrideFromLayer(EditorModel& model, const UsdAttribute& attribute);

}  // namespace tovel::editor
