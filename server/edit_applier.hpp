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
#include <memory>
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
    // The mesh asset `id` as the applier's scene holds it now, exported with
    // its payload (cooked, or read from the cook cache); none when the scene
    // holds no such active mesh or it gives no payload. A snapshot kept up to
    // date by patches carries only the facts of the meshes the patches
    // brought, and a runtime drawing one asks for its payload.
    virtual std::optional<CookedAssetBlob> mesh_asset_with_payload(const SceneScope&, StableAssetId) {
        return std::nullopt;
    }
    // Before a reload: whatever the applier holds of the scene's files is read
    // from disk again on the next cook.
    virtual void reload_from_disk(const SceneScope&) {}
    // Before something reads the project's files from disk (a commit, an
    // outside reader's POST /api/flush): every change
    // acknowledged so far is written to the files of the scope's project
    // (of every project when it names none). Throws std::runtime_error when
    // one cannot be.
    virtual void flush_saves(const SceneScope&) {}
    // Held by an operation that writes files the scenes may read (a layer
    // replaced, a class edited) from before its writes until they are read
    // again; changes are held off meanwhile.
    class ChangesHeld {
    public:
        virtual ~ChangesHeld() = default;
        // The files are written: what the applier holds of them is read
        // from disk again, and changes go on. Letting the hold go without it
        // lets changes go on as well.
        virtual void files_written() = 0;
    };
    // Every change acknowledged so far in the scope's project is on disk
    // when this returns, and none is applied until the hold goes; none when
    // the applier keeps nothing of the files. Throws std::runtime_error when
    // a save fails. Takes no session's lock: it is taken with none held.
    virtual std::unique_ptr<ChangesHeld> hold_changes(const SceneScope&) { return nullptr; }
    // Runs `read`, which reads the scene's stage outside an edit, with no
    // reload of the layers under it.
    virtual void read_stage(const SceneScope&, const std::function<void()>& read) { read(); }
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
