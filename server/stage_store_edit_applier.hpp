#pragma once

// Authoring through the stage store: component operations (world settings
// included) and layer operations are applied to the scene's cached editable
// stage and saved; the scene is cooked with the export pipeline (assets
// embedded). A component batch becomes a patch of the entities it names; a
// layer operation, which can change anything, a whole new snapshot.
//
// Saves are grouped: an operation leaves its layers dirty, and the change's
// reply waits (AppliedEdit::durable) for one save of the scene's dirty
// layers that began after it; changes arriving while a save runs share the
// next one. Saves are atomic (temporary file, fsync, rename), so the file
// is always the old or the new text.
//
// Undo and redo put back what a batch changed: before a batch runs, the
// prims it names (their subtrees, and the spec listing them) and the layer
// metadata are recorded in the edit layer and the root layer above it;
// undo records the same places again (the redo step) and restores the first
// record. One undo and one redo stack (at most 256 deep) per scope, that is
// per scene, workspace, sending client and named edit layer, and one budget
// in bytes over all of them: past it the oldest step of all is dropped, but
// never a stack's newest. Layer operations are not recorded (they change the
// stack, not one layer's text).
//
// With `edit_log` (off by default: then every acknowledged edit is in the
// scene's files, which tools and tests read directly), the changes of a
// project's main-workspace scenes are made durable by an edit log instead
// (see EditLog): the change's record is appended and synced, records of a
// burst sharing one sync, and the reply goes out. A value edit (component
// and USD property sets and resets) is logged as its request; a prim or
// asset operation (a payload with the asset's prim it writes under the
// assets' scope, wherever it is placed), a component added, removed,
// enabled, disabled or reordered, a binding of a catalog material, an undo
// and a redo as what they left in the places their history step covers (see
// scene_place_records). A layer added, removed, moved, muted, unmuted or
// cleared is logged as what it left in the operation root's metadata (its
// sublayers and muted layers) and, for a clear, in the cleared layer's
// prims; a new layer's file, empty, is written before the record. The
// layers are saved in the background once the scene has been quiet for
// kFlushQuiet, at the latest kFlushAge after its first unsaved record (for
// layers of at most kFlushBytes; larger ones, which a save writes whole, wait
// for a pause or 30 s) or once the records pass kFlushBytes and the size of
// the layers, before a layer operation (the log then
// starts anew on the stack the operation leaves), for a commit
// (flush_saves), before an asset operation changes files (hold_changes) and
// when the applier is destroyed. A save starts the log anew. Every other
// change is saved before its reply, as above, and its save writes the logged
// changes too: a layer merged down or imported, a first layer added to a
// root that still holds the scene's prims (they move into a base layer),
// several layer operations in one batch, an unmute that drops the root's
// values of what the layer authors, and any change that wrote outside the
// places its record carries. At start, recover_edit_logs applies what a
// killed run left.

#include "libs/usd/usd/stage.hpp"
#include "server/edit_applier.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovel::server {

// When a scene's background save runs: once it has been quiet for `quiet`,
// at the latest `age` after its first unsaved record, and `retry` after a
// failed one. A test that drives every save itself (flush_saves) sets them
// past its own length.
struct EditLogFlushDelays {
    std::chrono::milliseconds quiet{200};
    std::chrono::milliseconds age{2000};
    // The latest a layer larger than `bytes` waits, however its edits come.
    std::chrono::milliseconds long_age{30000};
    std::chrono::milliseconds retry{2000};
    // Records this large, and as large as the layers they go into, are saved
    // at once; layers larger than this are not saved for `age` alone.
    std::size_t bytes = std::size_t{1} << 20;
};

// When the background save of a scene whose unsaved records began at
// `first` and last grew at `last` (`record_bytes` of them) is due, seen at
// `now`, for layers whose files hold `layer_bytes`: `quiet` after the last
// record, at the latest `age` after the first while the layers hold at most
// `bytes` (`long_age` for larger ones), and at once (`now`) once the records
// hold `bytes` and as many as the layers.
[[nodiscard]] std::chrono::steady_clock::time_point edit_log_flush_time(
    std::chrono::steady_clock::time_point first, std::chrono::steady_clock::time_point last,
    std::size_t record_bytes, std::uintmax_t layer_bytes, std::chrono::steady_clock::time_point now,
    const EditLogFlushDelays& delays);

class StageStoreEditApplier final : public EditApplier {
public:
    static constexpr std::size_t kHistoryDepth = 256;
    static constexpr std::size_t kDefaultUndoBudgetBytes = std::size_t{64} << 20;
    using FlushDelays = EditLogFlushDelays;
    static constexpr std::chrono::milliseconds kFlushQuiet = FlushDelays{}.quiet;
    static constexpr std::chrono::milliseconds kFlushAge = FlushDelays{}.age;
    static constexpr std::chrono::milliseconds kFlushRetry = FlushDelays{}.retry;
    static constexpr std::size_t kFlushBytes = FlushDelays{}.bytes;

    explicit StageStoreEditApplier(std::size_t undo_budget_bytes = kDefaultUndoBudgetBytes, bool edit_log = false,
                                   FlushDelays flush_delays = {});
    ~StageStoreEditApplier() override;

    std::optional<CookedSceneSnapshot> cook(const SceneScope& scope, std::uint64_t revision) override;
    std::optional<CookedAssetBlob> mesh_asset_with_payload(const SceneScope& scope, StableAssetId id) override;
    void reload_from_disk(const SceneScope& scope) override;
    AppliedEdit apply(const SceneScope& scope, const protocol::v1::UsdOperationDiff& batch,
                      std::optional<CookedSceneSnapshot>& snapshot) override;
    AppliedEdit undo(const SceneScope& scope, const protocol::v1::UndoRequest& request,
                     std::optional<CookedSceneSnapshot>& snapshot) override;
    // The refreshed assets travel as a patch.
    AppliedEdit refresh_asset(const SceneScope& scope, StableAssetId id,
                              std::optional<CookedSceneSnapshot>& snapshot) override;

    // Writes every logged change of every scene into its layers (a commit
    // reads the files); throws std::runtime_error when a save fails.
    void flush_saves(const SceneScope& scope) override;

    // Every change of the scope's project is saved first; then no change of
    // any scene is applied until the files are written and read again.
    std::unique_ptr<ChangesHeld> hold_changes(const SceneScope& scope) override;
    void read_stage(const SceneScope& scope, const std::function<void()>& read) override;

    // What the undo and redo steps of every scene hold, in bytes (roughly).
    [[nodiscard]] std::size_t history_bytes() const;

    // Before serving: applies the edit logs a killed run left in the
    // project to their scenes and saves them; returns how many records were
    // applied (a record naming a prim the scene no longer defines is not).
    // Throws std::runtime_error when a scene does not open or a layer
    // cannot be saved (the log then stays for the next start).
    static std::size_t recover_edit_logs(const std::filesystem::path& project_root);

private:
    struct HistoryStep;
    struct History;
    struct SceneState;
    // The state of one scene session; calls for one session are serialised
    // by its mutex, so only the map needs a lock.
    SceneState& state_of(const SceneScope& scope);

    // The subtrees a change of the hierarchy rewrote: their paths, and every
    // prim path they held before it; and the prims composed from them
    // through an arc before it (their paths then are in `before` too), which
    // the change can leave reading nothing there.
    struct RestatedSubtrees {
        std::vector<std::string> paths;
        std::vector<std::string> before;
        std::vector<std::string> readers;
    };
    // Brings `snapshot` forward by the change of `changed_paths` (or, for a
    // change of the hierarchy, of the `restated` subtrees) and puts the patch
    // in `edit`; cooks the whole scene when the change needs it.
    void publish_change(const SceneScope& scope, SceneState& state, const std::vector<std::string>& changed_paths,
                        bool entities_only, bool whole_scene, std::optional<CookedSceneSnapshot>& snapshot,
                        AppliedEdit& edit, const RestatedSubtrees& restated = {});
    class FilesHeld;
    // reload_from_disk with the gate already held alone.
    void reload_held(const SceneScope& scope);
    static std::size_t recover_edit_log(const std::filesystem::path& root, const std::filesystem::path& file);
    static std::string relative_scene(const SceneState& state);
    // With the scene's lock held, before a loggable batch: whether the log
    // can take its record (started on the files as they are).
    bool log_ready(SceneState& state, const usd::UsdStageRefPtr& stage);
    // With the scene's lock held and no record waiting: whether the log may
    // start on the files as they are (every layer matches its file, a log a
    // killed run left is applied).
    bool log_can_start(SceneState& state, const usd::UsdStageRefPtr& stage);
    // apply for a batch of layer operations, with the scene's lock not held.
    AppliedEdit apply_layer_operations(const SceneScope& scope, SceneState& state,
                                       const protocol::v1::UsdOperationDiff& batch,
                                       std::optional<CookedSceneSnapshot>& snapshot);
    void schedule_flush(SceneState& state, std::chrono::steady_clock::time_point at);
    // With the scene's lock held, after a change the log does not take: the
    // reply waits for a save of its layers.
    DurableWait save_change(SceneState& state, const std::vector<usd::SdfLayerRefPtr>& changed);
    // With the scene's lock held, after a change the log can take: its
    // record is appended and the reply waits for it alone.
    DurableWait log_change(SceneState& state, std::string record, std::vector<usd::SdfLayerRefPtr> changed);
    // One save of the scene's pending layers; false when it failed.
    static bool flush_scene(SceneState& state);
    void run_flusher();

    // Called with mutex_ held.
    void push_step_locked(std::deque<HistoryStep>& stack, HistoryStep step);
    void clear_stack_locked(std::deque<HistoryStep>& stack);

    const std::size_t undo_budget_bytes_;
    const bool edit_log_;
    const FlushDelays flush_delays_;
    // Held shared while a change is applied, alone while layers are read
    // again from disk (see reload_from_disk).
    std::shared_mutex changes_gate_;
    mutable std::mutex mutex_;  // the scene map and every history
    std::map<std::string, std::unique_ptr<SceneState>> scenes_;
    std::size_t history_bytes_ = 0;
    std::uint64_t history_sequence_ = 0;

    // Scenes with logged changes to save, and when they were logged.
    struct Due {
        std::chrono::steady_clock::time_point first;
        std::chrono::steady_clock::time_point last;
        // The files the save writes, as the flusher last found them.
        std::uintmax_t layer_bytes = 0;
    };
    std::mutex flush_mutex_;
    std::condition_variable flush_wake_;
    std::map<SceneState*, Due> due_;
    bool stopping_ = false;
    std::thread flusher_;  // last: it starts once everything above exists
};

}  // namespace tovel::server
