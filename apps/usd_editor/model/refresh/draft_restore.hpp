#pragma once

// What a refreshed stage does to the property drafts: they are read again
// from the stage's components (keeping the values being edited when asked),
// and then the values of component writes still waiting in the edit queue or
// as viewport gizmo commits are laid back over them, as drafts and as live
// previews, so a refresh never shows a value the user has already replaced.

#include <map>
#include <string>
#include <vector>

#include "apps/usd_editor/model/stores/drafts_store.hpp"
#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"
#include "apps/usd_editor/records/atomic_operation.hpp"
#include "apps/usd_editor/records/stage_records.hpp"

namespace tovel::editor {

// The world settings live in their own drafts.
inline constexpr const char* kWorldSettingsComponent = "WorldSettings";
inline constexpr const char* kWorldEntityPath = "/World";

// With `preservingExisting`, every draft already held keeps its value (also
// one the stage no longer lists).
void syncDraftsFromStage(DraftsStore& drafts, const StageInspection& stage, bool preservingExisting);

// The queued component `set`s in queue order, then every pending gizmo
// commit; a later write of one key wins.
void restoreQueuedPropertyDraftsAfterRefresh(DraftsStore& drafts, LivePropertyPreviewStore& previews,
                                             const std::vector<AtomicOperation>& pendingOperations,
                                             const std::map<std::string, ComponentAtomicOperation>& pendingGizmo);

}  // namespace tovel::editor
