#pragma once

// One scene session per (project, workspace, scene): the revision counter,
// the cooked snapshot and the runtimes subscribed to the scene. One mutex
// serialises every change; a change takes the next revision and is queued to
// every runtime while that mutex is held, so each runtime sees changes in
// revision order and a newly attached runtime gets a snapshot of exactly the
// revision before the first change it is sent.

#include "engine/core/scene/cooked_scene.hpp"
#include "protocol/tovel_runtime.pb.h"
#include "server/edit_applier.hpp"
#include "server/project_catalog.hpp"
#include "server/stream_queue.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tovel::server {

namespace v1 = protocol::v1;

using RuntimeQueue = StreamQueue<v1::RuntimeCommand>;

struct RuntimeSubscription {
    std::uint64_t id = 0;  // the server's own, unique per process
    std::string runtime_id;
    std::string runtime_instance_id;
    std::string scene_uri;  // as the runtime named it
    std::string workspace;  // as the runtime named it
    std::shared_ptr<RuntimeQueue> queue;
};

// The scene has no snapshot to send (the text is the stream's status text).
class SnapshotUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SceneSession {
public:
    SceneSession(SceneScope scope, std::shared_ptr<EditApplier> applier)
        : scope_(std::move(scope)), applier_(std::move(applier)) {}

    [[nodiscard]] const SceneScope& scope() const { return scope_; }
    [[nodiscard]] std::uint64_t revision() const;

    // Registers the runtime and, unless `updates_only`, queues the snapshot at
    // the current revision first. Throws SnapshotUnavailable when a snapshot
    // is needed and the scene has none.
    void attach_runtime(const RuntimeSubscription& runtime, bool updates_only);
    void detach_runtime(std::uint64_t id);
    [[nodiscard]] std::vector<RuntimeSubscription> runtimes() const;

    // Queues `command` to every runtime of the scene, in order with changes.
    void send_to_runtimes(const v1::RuntimeCommand& command);

    // Offers one change: `change` runs under the session mutex with the
    // current revision and may update the session's snapshot. An accepted
    // change takes the next revision; its patch (or, without one, the whole
    // snapshot) is queued to every runtime and `after` runs with the new
    // revision under the same mutex, so tool notifications keep the revision
    // order too. A change that is not on disk yet (AppliedEdit::durable) is
    // waited for after the mutex is let go. Returns the change and the
    // revision after it.
    using Change = std::function<AppliedEdit(std::uint64_t current, std::optional<CookedSceneSnapshot>& snapshot)>;
    // `taken_back` runs with the revision the scene was sent again under,
    // when a failed save took the change back (and the runtimes had it).
    std::pair<AppliedEdit, std::uint64_t> offer(const Change& change,
                                                const std::function<void(const AppliedEdit&, std::uint64_t)>& after,
                                                const std::function<void(std::uint64_t)>& taken_back = {});

    // Cooks the scene again (or reads its snapshot file again). When the
    // result differs the scene takes the next revision and every runtime gets
    // the new snapshot; returns the revision after the call. Throws
    // SnapshotUnavailable when there is no snapshot to be had.
    std::uint64_t reload_snapshot(const std::function<void(std::uint64_t)>& after_change);
    // The asset record of the current snapshot (cooking or reading it first
    // when the scene has none yet), or none; a mesh record that carries no
    // payload comes as the applier exports it now, payload and all. Throws
    // SnapshotUnavailable.
    [[nodiscard]] std::optional<CookedAssetBlob> cooked_asset(StableAssetId id);

    // The project's files changed beside the scene's own edits (an asset
    // stored, replaced or removed): the scene takes the next revision
    // whatever its contents, so an edit based on the revision before is
    // refused as stale. The applier reads the files again; runtimes get the
    // scene anew when it differs (without runtimes the snapshot is dropped
    // and made again when next needed). `after_change` runs with the new
    // revision under the session mutex. Returns the new revision.
    std::uint64_t files_changed(const std::function<void(std::uint64_t)>& after_change);

private:
    void load_snapshot_locked();
    std::shared_ptr<const v1::RuntimeCommand> snapshot_command_locked();
    void broadcast_locked(const std::shared_ptr<const v1::RuntimeCommand>& command);
    // After a failed save took changes back: the scene is cooked again and,
    // when it differs, sent to the runtimes under a new revision.
    std::uint64_t resend_after_taken_back(const std::function<void(std::uint64_t)>& taken_back);

    // The most changes a save waits for before it starts.
    static constexpr std::uint64_t kOffersJoiningOneSave = 64;

    SceneScope scope_;
    std::shared_ptr<EditApplier> applier_;  // may be null
    // Offers waiting for the mutex or applying, and those applied so far.
    std::mutex offers_mutex_;
    std::condition_variable offers_changed_;
    int offers_in_flight_ = 0;
    std::uint64_t offers_applied_ = 0;
    int durable_waiting_ = 0;  // changes waiting for their save
    int last_group_ = 1;       // how many the last save's leader saw waiting
    static constexpr std::chrono::microseconds kGatherDelay{1000};
    mutable std::mutex mutex_;
    std::uint64_t revision_ = 1;
    std::optional<CookedSceneSnapshot> snapshot_;
    std::shared_ptr<const v1::RuntimeCommand> snapshot_command_;  // at revision_
    std::vector<RuntimeSubscription> runtimes_;
};

// The side file holding a scene's cooked snapshot.
[[nodiscard]] std::filesystem::path cooked_snapshot_path(const std::filesystem::path& scene);

}  // namespace tovel::server
