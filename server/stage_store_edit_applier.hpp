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
// Prim, USD property and asset operations are refused with a text that says
// so: the stage store does not offer them yet.

#include "server/edit_applier.hpp"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace tovel::server {

class StageStoreEditApplier final : public EditApplier {
public:
    static constexpr std::size_t kHistoryDepth = 256;
    static constexpr std::size_t kDefaultUndoBudgetBytes = std::size_t{64} << 20;

    explicit StageStoreEditApplier(std::size_t undo_budget_bytes = kDefaultUndoBudgetBytes);
    ~StageStoreEditApplier() override;

    std::optional<CookedSceneSnapshot> cook(const SceneScope& scope, std::uint64_t revision) override;
    void reload_from_disk(const SceneScope& scope) override;
    AppliedEdit apply(const SceneScope& scope, const protocol::v1::UsdOperationDiff& batch,
                      std::optional<CookedSceneSnapshot>& snapshot) override;
    AppliedEdit undo(const SceneScope& scope, const protocol::v1::UndoRequest& request,
                     std::optional<CookedSceneSnapshot>& snapshot) override;
    // The refreshed assets travel as a patch.
    AppliedEdit refresh_asset(const SceneScope& scope, StableAssetId id,
                              std::optional<CookedSceneSnapshot>& snapshot) override;

    // What the undo and redo steps of every scene hold, in bytes (roughly).
    [[nodiscard]] std::size_t history_bytes() const;

private:
    struct HistoryStep;
    struct History;
    struct SceneState;
    // The state of one scene session; calls for one session are serialised
    // by its mutex, so only the map needs a lock.
    SceneState& state_of(const SceneScope& scope);

    // Brings `snapshot` forward by the change of `changed_paths` and puts the
    // patch in `edit`; cooks the whole scene when the change needs it.
    void publish_change(const SceneScope& scope, SceneState& state, const std::vector<std::string>& changed_paths,
                        bool entities_only, bool whole_scene, std::optional<CookedSceneSnapshot>& snapshot,
                        AppliedEdit& edit);
    // Called with mutex_ held.
    void push_step_locked(std::deque<HistoryStep>& stack, HistoryStep step);
    void clear_stack_locked(std::deque<HistoryStep>& stack);

    const std::size_t undo_budget_bytes_;
    // Held shared while a change is applied, alone while layers are read
    // again from disk (see reload_from_disk).
    std::shared_mutex changes_gate_;
    mutable std::mutex mutex_;  // the scene map and every history
    std::map<std::string, std::unique_ptr<SceneState>> scenes_;
    std::size_t history_bytes_ = 0;
    std::uint64_t history_sequence_ = 0;
};

}  // namespace tovel::server
