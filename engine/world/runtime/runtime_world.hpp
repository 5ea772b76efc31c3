#pragma once

// The running scene of one runtime process.
//
// A RuntimeWorld owns the entity registry, the cooked asset table, the world
// settings, the live-edit applier, the script, UI and physics systems and the
// recorder of captured states, and advances them together one frame at a
// time. The renderer's frame driver loads snapshots and patches into it,
// hands it each frame's input, ticks it and reads the registry back; runtime
// control steers, captures, restores and queries it.
//
// Its operations are spread over one source file per job: loading and live
// edits, the tick, the motion jobs, the per-tick component systems, input and
// assets, capture and restore, and control.
//
// Members are public like those of the systems it owns, so the frame driver
// and tests can read them; the invariants that tie them together are kept by
// the operations (e.g. every change of `assets` hands new mesh bounds to the
// physics system).
//
// No locks: every call comes from the thread that holds the runtime state lock.

#include "engine/core/ids/stable_id.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "engine/scripting/lua_script_system.hpp"
#include "engine/state/runtime_capsule.hpp"
#include "engine/state/runtime_query.hpp"
#include "engine/state/runtime_state_recorder.hpp"
#include "engine/world/live_edit_applier.hpp"
#include "engine/world/patch_change_set.hpp"
#include "engine/world/physics_system.hpp"
#include "engine/world/runtime_input_frame.hpp"
#include "engine/world/runtime_registry.hpp"
#include "engine/world/transform_hierarchy.hpp"
#include "engine/world/ui_system.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovel {

// What runtime control observes of a world. Only `recording` makes the tick
// record states; `off` and `observing` behave alike in the world.
enum class RuntimeObservationMode : std::uint32_t {
    off = 0,
    observing = 1,
    recording = 2,
};

class RuntimeWorld {
public:
    RuntimeWorld();
    RuntimeWorld(const RuntimeWorld&) = delete;
    RuntimeWorld& operator=(const RuntimeWorld&) = delete;

    // The fixed physics step and the most unspent time kept between ticks
    // (exactly four steps); the nearest 32-bit floats to 1/60 and 1/15.
    static constexpr float kFixedStepSeconds = 1.0f / 60.0f;
    static constexpr float kMaxAccumulatorSeconds = 1.0f / 15.0f;
    static constexpr int kMaxStepsPerTick = 4;
    static constexpr std::uint64_t kRecordingByteBudget = 128ull * 1024 * 1024;

    RuntimeRegistry entity_registry;
    std::unordered_map<StableAssetId, CookedAssetBlob> assets;
    WorldSettings world_settings;
    LiveEditApplier applier;
    LuaScriptSystem script_system;
    UiSystem ui_system;
    PhysicsSystem physics_system;
    float elapsed_seconds = 0.0f;
    float physics_accumulator = 0.0f;
    RuntimeInputFrame input_frame;
    bool simulation_enabled = true;
    bool runtime_paused = false;
    bool scene_establishment = false;
    bool static_mesh_collision_bootstrap_pending = false;
    RuntimeObservationMode observation_mode = RuntimeObservationMode::off;
    std::uint64_t tick_count = 0;
    std::uint32_t recording_interval_ticks = 1;
    RuntimeStateRecorder state_recorder{kRecordingByteBudget};
    bool runtime_structure_changed = false;
    HierarchyOrder hierarchy_order;
    std::unordered_map<StableEntityId, RuntimeTransform> pre_physics_transforms;
    EntityIdSet physics_suspended_entities;
    // What the last patch the world took changed; whole after a refused one.
    PatchChangeSet last_patch_changes;
    // Every RuntimeTransform is its base composed under its parents, as a
    // whole pass left it, and nothing has moved a pose since. While it holds,
    // a live edit with the simulation off composes only what it changed.
    bool poses_authored = false;

    // Loading and live edits.
    void load_snapshot(const CookedSceneSnapshot& snapshot);
    // False when the patch's base revision is not the applied one; the world
    // is then unchanged and the caller resynchronises.
    bool apply_patch(const LiveEditPatch& patch, bool rebuild_physics);
    void clear_transient_simulation_state();
    void reset_transforms_to_base();
    void reset_transforms_to_base(const EntityIdSet& subset);
    void apply_authored_hierarchy();
    void apply_authored_hierarchy(const EntityIdSet& subset);
    void begin_scene_establishment();
    void end_scene_establishment();
    void set_static_mesh_collision_bootstrap_pending(bool pending);
    [[nodiscard]] bool static_mesh_colliders_ready() const;
    [[nodiscard]] bool all_mesh_colliders_resolved() const;
    [[nodiscard]] bool mesh_colliders_resolved(bool static_only) const;
    [[nodiscard]] bool physics_bootstrap_pending() const;
    [[nodiscard]] std::optional<RuntimeTransform> world_transform(StableEntityId id) const;

    // The tick.
    void tick(float dt);
    void tick_simulation(float dt);
    void clear_one_shot_input();
    // The native motion jobs of one simulated tick, in local space.
    void tick_runtime_orchestration(float dt);

    // Input.
    void set_input_frame(const RuntimeInputFrame& frame);
    void set_keyboard_axis(float x, float y);
    void set_look_delta(float x, float y);
    void set_jump_pressed(bool pressed);
    void set_primary_action(bool down, bool pressed, bool released);
    void set_secondary_action(bool down, bool pressed, bool released);
    void set_touch_input(bool active, float position_x, float position_y, float axis_x, float axis_y, float delta_x,
                         float delta_y, std::uint32_t tap_count);
    void set_tilt(float x, float y, float z);

    // Runtime UI and per-frame outputs.
    void prepare_ui(std::int32_t width, std::int32_t height, std::array<float, 4> safe_area_insets);
    bool ui_pointer_move(float x, float y, std::uint64_t pointer);
    bool ui_pointer_down(float x, float y, std::uint64_t pointer);
    // Each UI action the release fires becomes a "ui.action" script event.
    bool ui_pointer_up(float x, float y, std::uint64_t pointer);
    void ui_pointer_cancel(std::optional<std::uint64_t> pointer);
    void set_ui_input_capabilities(bool direct_touch, bool gamepad);
    [[nodiscard]] std::vector<LuaSoundRequest> take_sound_requests();
    [[nodiscard]] std::vector<LuaAssetRequest> take_asset_requests();
    [[nodiscard]] std::vector<LuaSceneRequest> take_scene_requests();
    [[nodiscard]] bool consume_runtime_structure_changed();

    // The asset table.
    [[nodiscard]] const CookedAssetBlob* asset(StableAssetId id) const;
    [[nodiscard]] std::vector<StableAssetId> asset_ids(AssetKind kind) const;
    [[nodiscard]] std::uint64_t retained_compressed_payload_bytes(AssetKind kind) const;
    bool set_asset_content_metadata(StableAssetId id, std::uint64_t content_hash, std::uint64_t uncompressed_size,
                                    std::uint64_t compressed_size);
    void clear_asset_payload(StableAssetId id, std::uint64_t content_hash);
    bool set_mesh_collider_artifact(StableAssetId id, std::uint64_t content_hash, std::span<const std::byte> bytes,
                                    std::string* out_error);
    [[nodiscard]] bool has_mesh_collider_artifact(StableAssetId id, std::uint64_t content_hash) const;

    // Capture and restore. Restores never throw: a failure answers false with
    // the reason in `out_error` (when given) after the world has been put back
    // as it was at the start of the call.
    enum class AssetPayloadCapture : std::uint32_t {
        none = 0,
        unrecorded = 1,  // only payloads the state recorder does not hold yet
        all = 2,
    };
    [[nodiscard]] RuntimeStateFrame capture_state();
    [[nodiscard]] RuntimeStateFrame capture_state_impl(AssetPayloadCapture payloads);
    bool restore_state(const RuntimeStateFrame& frame, std::string* out_error);
    // Throws std::runtime_error; leaves the world half restored on failure.
    void restore_state_impl(const RuntimeStateFrame& frame);
    // The capsule's identity texts are kept; empty build, platform and time
    // texts are filled in, and an empty id becomes the content key of the
    // capsule's own encoding made with that empty id.
    [[nodiscard]] RuntimeCapsule capture_capsule(RuntimeCapsule capsule, bool include_payloads);
    [[nodiscard]] RuntimeCapsule capture_capsule_impl(RuntimeCapsule capsule, AssetPayloadCapture payloads);
    bool restore_capsule(const RuntimeCapsule& capsule, std::string* out_error);
    [[nodiscard]] RuntimeQueryResult query_runtime(const RuntimeQuery& query);
    [[nodiscard]] std::optional<RuntimeCapsule> recorded_state_at_or_before(std::uint64_t tick) const;

    // Control.
    void reset_game();
    void reset_game(bool simulation_enabled_after);
    void begin_simulation_from_authored_state();
    void set_runtime_paused(bool paused);
    void step_runtime(std::uint32_t count, float dt);
    void set_observation_mode(RuntimeObservationMode mode);
    void set_recording_byte_budget(std::uint64_t byte_budget);
    void set_simulation_enabled(bool enabled);
    void set_physics_suspended_entities(EntityIdSet entities);

private:
    // Hands the mesh bounds of the asset table to the physics system; runs
    // after every change of `assets`.
    void sync_physics_mesh_asset_bounds();
    // Raises or lowers the collision bootstrap flag, zeroing the accumulator
    // whenever it changes.
    void store_bootstrap_pending(bool pending);
    // Steps physics for one tick; returns the number of fixed steps taken.
    int run_physics(float dt, bool immediate_step_request);
    void apply_script_mutations();
    void record_state();
};

}  // namespace tovel
