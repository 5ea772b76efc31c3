#pragma once

// Where accepted edits are turned into stage changes. The authoring service
// checks a request (scope, shape, history previews, base revision) and hands
// it to the server's applier under the scene session's mutex; the applier
// changes the stage, brings the session's cooked snapshot up to date and says
// what the runtimes receive. Without a stage store every edit is refused.

#include "engine/core/scene/cooked_scene.hpp"
#include "protocol/tovel_runtime.pb.h"
#include "server/project_catalog.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tovel::server {

// Why a change could not be saved; the applier has taken it back. `first`
// is set for one change of each failed save: that one sends the scene again.
struct DurableFailure {
    std::string message;
    bool first = false;
};
using DurableWait = std::function<std::optional<DurableFailure>(const std::function<void()>& gather)>;

struct AppliedEdit {
    bool accepted = false;
    std::string message;
    // Accepted: the patch for the runtimes (its revisions are filled in by the
    // session), or none when they need the whole snapshot.
    std::optional<LiveEditPatch> patch;
    std::vector<std::pair<std::string, std::uint64_t>> created_prims;  // path, stable entity id
    std::vector<std::string> entity_paths;  // what the change touched, for tool clients
    // Accepted and not on disk yet: waits until it is (none) or says why it
    // cannot be. Called once, after the session lets go of its mutex, so
    // that changes arriving meanwhile share one save; before it writes, it
    // calls its argument (when given), which returns once the changes the
    // session is applying have been applied.
    DurableWait durable = nullptr;
};

class EditApplier {
public:
    virtual ~EditApplier() = default;
    // The scene cooked at `revision` by the applier's own cook; none when the
    // applier does not cook, and the session reads the scene's snapshot side
    // file instead. Throws std::runtime_error when the scene does not cook.
    virtual std::optional<CookedSceneSnapshot> cook(const SceneScope&, std::uint64_t) { return std::nullopt; }
    // Before a reload: whatever the applier holds of the scene's files is read
    // from disk again on the next cook.
    virtual void reload_from_disk(const SceneScope&) {}
    // Before something reads the project's files (a commit): every change
    // acknowledged so far is written to them. Throws std::runtime_error
    // when one cannot be.
    virtual void flush_saves(const SceneScope&) {}
    // `snapshot` is the session's cooked snapshot (none when not loaded).
    virtual AppliedEdit apply(const SceneScope& scope, const protocol::v1::UsdOperationDiff& batch,
                              std::optional<CookedSceneSnapshot>& snapshot) = 0;
    virtual AppliedEdit undo(const SceneScope& scope, const protocol::v1::UndoRequest& request,
                             std::optional<CookedSceneSnapshot>& snapshot) = 0;
    // Refreshes the cook state of an asset and its dependencies.
    virtual AppliedEdit refresh_asset(const SceneScope&, StableAssetId, std::optional<CookedSceneSnapshot>&) {
        return AppliedEdit{false, "this project server cannot refresh asset dependencies: it has no cooker", {}, {}, {}};
    }
};

// The applier of a server built without a stage store.
class RefusingEditApplier final : public EditApplier {
public:
    AppliedEdit apply(const SceneScope&, const protocol::v1::UsdOperationDiff&,
                      std::optional<CookedSceneSnapshot>&) override;
    AppliedEdit undo(const SceneScope&, const protocol::v1::UndoRequest& request,
                     std::optional<CookedSceneSnapshot>&) override;
};

}  // namespace tovel::server
