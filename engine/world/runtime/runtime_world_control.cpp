// Runtime control: game reset, pause and stepping, observation and the
// simulation switch, and the entities whose physics is suspended.

#include "engine/world/runtime/runtime_world.hpp"

#include "engine/world/runtime/runtime_numbers.hpp"

#include <algorithm>

namespace tovel {

// Returns the world to its authored state and steers whether and how it ticks. Both resets run
// through the overload that takes the flag, which clears run state, recomposes the authored poses
// and then updates physics. The simulation switch clears run state too, but without recomposing
// poses.
void RuntimeWorld::reset_game() { reset_game(simulation_enabled); }

void RuntimeWorld::reset_game(bool simulation_enabled_after) {
    simulation_enabled = simulation_enabled_after;
    physics_suspended_entities.clear();
    clear_transient_simulation_state();
    reset_transforms_to_base();
    apply_authored_hierarchy();
    // clear_transient_simulation_state lowered this flag, so it can rise only after the poses are
    // composed again; apply_patch relies on it to recompose just the changed entities.
    poses_authored = true;
    // Re-creates the bodies of formerly suspended entities at once.
    physics_system.set_suspended_entities(entity_registry, physics_suspended_entities);
    if (!simulation_enabled) {
        physics_system.prepare(entity_registry);
    }
    tick_count = 0;
    state_recorder.clear();
    ui_system.invalidate();
}

void RuntimeWorld::begin_simulation_from_authored_state() {
    simulation_enabled = true;
    poses_authored = false;
}

void RuntimeWorld::set_runtime_paused(bool paused) { runtime_paused = paused; }

void RuntimeWorld::step_runtime(std::uint32_t count, float dt) {
    dt = std::max(runtime::zero_if_not_finite(dt), 0.0f);
    // The pause is lifted for the ticks and then restored, so a paused world advances exactly
    // count ticks and stays paused.
    const bool was_paused = runtime_paused;
    runtime_paused = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        tick(dt);
    }
    runtime_paused = was_paused;
}

void RuntimeWorld::set_observation_mode(RuntimeObservationMode mode) {
    observation_mode = mode;
    if (mode != RuntimeObservationMode::recording) {
        state_recorder.clear();
    }
}

void RuntimeWorld::set_recording_byte_budget(std::uint64_t byte_budget) {
    state_recorder.set_byte_budget(byte_budget);
}

void RuntimeWorld::set_simulation_enabled(bool enabled) {
    if (enabled == simulation_enabled) {
        return;
    }
    simulation_enabled = enabled;
    clear_transient_simulation_state();
}

void RuntimeWorld::set_physics_suspended_entities(EntityIdSet entities) {
    // Equal sizes plus every old id found in the new set means equal sets, whatever their order:
    // {1, 2} against {2, 3} fails on 1 and goes on.
    if (entities.size() == physics_suspended_entities.size() &&
        std::all_of(physics_suspended_entities.begin(), physics_suspended_entities.end(),
                    [&](StableEntityId id) { return entities.contains(id); })) {
        return;
    }
    physics_suspended_entities = std::move(entities);
    physics_system.set_suspended_entities(entity_registry, physics_suspended_entities);
}

}  // namespace tovel
