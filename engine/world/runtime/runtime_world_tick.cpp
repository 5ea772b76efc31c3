// One frame of the world: pause gate, pose reset, scripts and native
// systems in local space, hierarchy, fixed-step physics, followers, and the
// recording of the state when observed.

#include "engine/world/runtime/runtime_world.hpp"

#include "engine/state/performance_trace.hpp"
#include "engine/world/runtime/runtime_motion_jobs.hpp"
#include "engine/world/runtime/runtime_numbers.hpp"
#include "engine/world/runtime/runtime_playback_systems.hpp"
#include "engine/world/runtime/runtime_world_queries.hpp"

#include <algorithm>

namespace tovel {

namespace {

// A velocity or impulse command that a physics step would apply. A pending
// target pose or character movement does not count: those need no step now.
bool has_pending_velocity_command(RuntimeRegistry& registry) {
    const ecs::storage<RuntimePhysicsControl>& controls = registry.registry.storage<RuntimePhysicsControl>();
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const RuntimePhysicsControl& control = controls.element_at(i);
        const auto any = [](const std::array<bool, 3>& axes) { return axes[0] || axes[1] || axes[2]; };
        // A flagged axis counts even when its commanded velocity is zero, because an order to stop
        // also needs a step to take effect.
        if (any(control.controlled_axes) || any(control.controlled_angular_axes) || control.has_linear_impulse ||
            control.has_angular_impulse) {
            return true;
        }
    }
    return false;
}

}  // namespace

void RuntimeWorld::tick(float dt) {
    // A NaN must not get past this line: added to elapsed_seconds or the physics accumulator, it
    // would stay there for good.
    dt = runtime::zero_if_not_finite(dt);
    const runtime::PerformanceTraceScope trace("simulation", "RuntimeWorld::tick", 0, 0);
    // A pause leaves poses, clocks and tick_count alone, but still drops one-shot input, so a
    // press made during the pause does not fire on resuming.
    if (runtime_paused) {
        clear_one_shot_input();
        return;
    }
    // Commands of this tick (scripts, jobs, keyboard) are the only ones its
    // physics steps see.
    entity_registry.registry.clear<RuntimePhysicsControl>();
    // The base pose comes first and the overrides go on top. Motions therefore start from the same
    // pose each tick instead of adding to their own last result.
    reset_transforms_to_base();
    apply_runtime_transform_overrides(entity_registry);
    poses_authored = false;

    bool immediate_step_request = false;
    if (simulation_enabled) {
        // While the bootstrap is pending the bodies follow the entities, so body poses are not
        // read back here; run_physics copies the other way.
        if (!physics_bootstrap_pending()) {
            physics_system.sync_dynamic_transforms(entity_registry);
            localize_dynamic_physics_transforms(entity_registry, physics_system);
        }
        ++tick_count;
        ui_system.apply_gameplay_look(entity_registry, input_frame, dt);
        const bool jump_pressed = input_frame.jump_pressed;
        tick_simulation(dt);
        // The consume call must stay on the left: with the operands swapped, a jump would
        // short-circuit it and the script's request would not be consumed this tick.
        immediate_step_request = script_system.consume_immediate_physics_step_request() || jump_pressed;

        // Records the poses as scripts and jobs left them, before the hierarchy is applied. The
        // followers and the composition after physics both work from this copy.
        pre_physics_transforms.clear();
        // Asking for at least the present bucket count keeps the request from falling when the
        // number of entities does.
        pre_physics_transforms.reserve(
            std::max(pre_physics_transforms.bucket_count(), entity_registry.entities_by_id.size()));
        entity_registry.registry.view<const StableIdComponent, const RuntimeTransform>().each(
            [&](const StableIdComponent& stable, const RuntimeTransform& pose) {
                pre_physics_transforms.emplace(stable.id, pose);
            });
    } else {
        pre_physics_transforms.clear();
    }

    apply_authored_hierarchy();
    if (!simulation_enabled) {
        // With no override left, the poses come from the base transforms alone. A simulating tick
        // leaves the flag false.
        poses_authored = entity_registry.registry.storage<RuntimeTransformOverride>().empty();
        clear_one_shot_input();
        return;
    }

    const int steps = run_physics(dt, immediate_step_request);
    runtime::performance_trace_counter("physics", "Physics steps", static_cast<double>(steps));
    tick_visual_followers(entity_registry, dt, pre_physics_transforms);
    // run_physics may have composed the hierarchy already, but the followers have moved since, and
    // their children have to be carried along.
    compose_post_physics_hierarchy(entity_registry, physics_system, pre_physics_transforms, hierarchy_order);
    clear_one_shot_input();
    // The zero test guards the modulo against division by zero. With an interval of 3, tick counts
    // 3, 6 and 9 are recorded.
    if (observation_mode == RuntimeObservationMode::recording && recording_interval_ticks != 0 &&
        tick_count % recording_interval_ticks == 0) {
        record_state();
    }
}

// Turns variable frame time into whole fixed steps and returns how many ran. Time short of a step
// waits in the accumulator: with a step of 0.02 s, a frame of 0.05 s gives two steps and carries
// 0.01 s over, if the step limit allows two.
int RuntimeWorld::run_physics(float dt, bool immediate_step_request) {
    if (physics_bootstrap_pending()) {
        // Bodies follow the entities while the scene is being established.
        physics_system.adopt_dynamic_runtime_transforms(entity_registry);
        // Time spent in the bootstrap is discarded, so it is not made up later in a burst of
        // steps.
        physics_accumulator = 0.0f;
        return 0;
    }
    // A negative dt adds nothing, and the cap limits the backlog that a long frame can leave.
    physics_accumulator = std::min(physics_accumulator + std::max(dt, 0.0f), kMaxAccumulatorSeconds);
    // A jump or a script's request steps at least once when there is a
    // velocity or impulse to apply, however short the frame.
    if (immediate_step_request && physics_accumulator < kFixedStepSeconds &&
        has_pending_velocity_command(entity_registry)) {
        // Raises the accumulator to one step instead of adding one, so it is back at zero after
        // the step.
        physics_accumulator = kFixedStepSeconds;
    }
    const runtime::PerformanceTraceScope trace("physics", "Physics fixed steps", 0, 0);
    int steps = 0;
    while (steps < kMaxStepsPerTick && physics_accumulator >= kFixedStepSeconds) {
        physics_system.fixed_step(entity_registry, kFixedStepSeconds);
        physics_accumulator -= kFixedStepSeconds;
        ++steps;
    }
    physics_system.sync_dynamic_transforms(entity_registry);
    compose_post_physics_hierarchy(entity_registry, physics_system, pre_physics_transforms, hierarchy_order);
    return steps;
}

// Order matters: scripts run first, their structural changes reach the physics system next, and
// only then do the motion jobs and playback systems run on the resulting set of entities.
void RuntimeWorld::tick_simulation(float dt) {
    dt = runtime::zero_if_not_finite(dt);
    const runtime::PerformanceTraceScope trace("simulation", "Simulation systems", 0, 0);
    elapsed_seconds += dt;
    entity_registry.registry.clear<RuntimeStableContactMotion>();
    {
        const runtime::PerformanceTraceScope lua_trace("lua", "Lua behaviors", 0, 0);
        script_system.tick(entity_registry, dt, input_frame, runtime_world_ground_query, &physics_system,
                           runtime_world_raycast_query, runtime_world_box_sweep_query, runtime_world_velocity_query);
    }
    if (script_system.consume_ui_changed()) {
        ui_system.invalidate();
    }
    apply_script_mutations();
    {
        const runtime::PerformanceTraceScope orchestration_trace("simulation", "Runtime orchestration", 0, 0);
        tick_runtime_orchestration(dt);
    }
    run_playback_systems(entity_registry, input_frame, dt, elapsed_seconds);
}

void RuntimeWorld::apply_script_mutations() {
    const LuaEntityMutations mutations = script_system.take_entity_mutations();
    if (mutations.empty()) {
        return;
    }
    runtime_structure_changed = true;
    hierarchy_order.dirty = true;
    // An entity both spawned and rescaled in one tick stands in two lists; the set holds it once.
    EntityIdSet rebuild;
    for (const auto* list : {&mutations.spawned, &mutations.destroyed, &mutations.rescaled,
                             &mutations.physics_changed}) {
        rebuild.insert(list->begin(), list->end());
    }
    physics_system.set_suspended_entities(entity_registry, physics_suspended_entities);
    physics_system.rebuild_bodies_for(entity_registry, rebuild);
}

// Clears presses and deltas but not held state such as keyboard_axis, which lasts until the next
// input frame is set. All three exits of tick call this, so a press lasts for one tick at most.
void RuntimeWorld::clear_one_shot_input() {
    input_frame.look_delta = {0.0f, 0.0f};
    input_frame.touch_delta = {0.0f, 0.0f};
    input_frame.tap_count = 0;
    input_frame.jump_pressed = false;
    input_frame.primary_pressed = false;
    input_frame.primary_released = false;
    input_frame.secondary_pressed = false;
    input_frame.secondary_released = false;
    ui_system.clear_gameplay_one_shots();
}

}  // namespace tovel
