// One simulation step of the scripts: deliver last tick's events, run every
// module's "update" in name order behind its schedule and query gates, then
// apply what the modules queued.

#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/scripting/lua_query.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/lua_script_impl.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {
namespace {

using Module = LuaScriptSystem::Impl::Module;

// Decides whether a module with an interval runs now, and moves its slot.
// Missed periods are skipped, so a module runs at most once per tick.
bool schedule_due(LuaSystemSchedule& schedule, double now) {
    // An interval of zero or less makes the module due every tick, and its slot is left untouched.
    if (schedule.interval_seconds <= 0.0) {
        return true;
    }
    const double next = schedule.next_update_seconds;
    // The tolerance lets a clock whose summed steps fall a rounding error short of the slot still
    // count as due.
    if (now + 1e-9 < next) {
        return false;
    }
    const double interval = schedule.interval_seconds;
    // A slot of zero marks a module that has not run yet, so its slots are counted from this
    // moment.
    if (next <= 0.0) {
        schedule.next_update_seconds = now + interval;
    } else {
        // Slots stay on their grid however late the tick is: with interval 0.5, next 1.0 and now
        // 2.2, floor(2.4) + 1 = 3 periods give 2.5. The lower bound of 1 matters when the
        // tolerance let the module run just before its slot: floor gives -1 there, and the slot
        // would otherwise not move.
        schedule.next_update_seconds = next + interval * std::max(std::floor((now - next) / interval) + 1.0, 1.0);
    }
    return true;
}

bool query_has_match(RuntimeRegistry& registry, const LuaQuery& query) {
    bool found = false;
    execute_query(registry, query, [&](StableEntityId) {
        found = true;
        return false;
    });
    return found;
}

}  // namespace

void LuaScriptSystem::Impl::tick(RuntimeRegistry& registry, float dt, const RuntimeInputFrame& input,
                                 LuaGroundQuery ground_query, void* user, LuaRaycastQuery raycast_query,
                                 LuaBoxSweepQuery box_sweep_query, LuaVelocityQuery velocity_query) {
    sound_requests.clear();
    asset_requests.clear();
    immediate_physics_step_requested = false;
    ui_changed = false;

    // A non-finite step would poison the clock and every timer for good.
    if (std::isfinite(dt)) {
        elapsed_seconds += std::max(dt, 0.0f);
    }

    // What modules emit below goes into the emptied pending queue and is seen next tick. The byte
    // count must be reset together with the queue it measures.
    events = std::move(pending_events);
    pending_events.clear();
    pending_event_bytes = 0;
    ++event_generation;

    // Values of entities that have left the registry go before any module runs, and their bytes
    // return to the shared state total, which is clamped at zero.
    std::erase_if(entity_values, [&](const auto& entry) {
        if (registry.contains(entry.first)) {
            return false;
        }
        state_bytes -= std::min(state_bytes, value_map_bytes(entry.second));
        return true;
    });

    // These pointers lead into the module map, so no module may be added or removed until the loop
    // ends.
    std::vector<Module*> ordered;
    ordered.reserve(modules.size());
    for (auto& [name, module] : modules) {
        ordered.push_back(&module);
    }
    std::sort(ordered.begin(), ordered.end(), [](const Module* a, const Module* b) { return a->name < b->name; });

    for (Module* module : ordered) {
        LuaScriptContext& context = *module->context;
        // Binding comes before both gates, so a module skipped this tick still holds the current
        // registry, input and queries.
        bind_context(context, &registry, context.assets);
        context.ground_query = ground_query;
        context.user = user;
        context.raycast_query = raycast_query;
        context.box_sweep_query = box_sweep_query;
        context.velocity_query = velocity_query;
        context.input = input;

        // The slot is used up before the query is tried: a due module whose query matches nothing
        // waits a whole interval for its next chance.
        if (!schedule_due(module->schedule, elapsed_seconds)) {
            continue;
        }
        if (module->schedule.query && !query_has_match(registry, *module->schedule.query)) {
            continue;
        }
        lua_State* state = module->lua_state.get();
        switch (call_module_function(state, context, module->module_ref, "update", dt, true)) {
            case LuaCallResult::ok:
                break;
            case LuaCallResult::missing:
                append_error(diagnostics, module->name, "module.update is no longer a function");
                break;
            case LuaCallResult::failed:
                // The error text is read from the Lua stack before the pop. The loop then goes on
                // with the next module, and commands already queued are still applied.
                append_error(diagnostics, module->name, error_text(state, &context));
                lua_pop(state, 1);
                break;
        }
    }

    // Decided before the queues are handed to the apply functions. Group changes alone leave the
    // hierarchy as it was and need no refresh.
    const bool structural =
        !spawn_commands.empty() || !destroy_commands.empty() ||
        std::any_of(structural_commands.begin(), structural_commands.end(), [](const LuaStructuralCommand& command) {
            return command.kind == LuaStructuralCommandKind::set_enabled ||
                   command.kind == LuaStructuralCommandKind::reparent;
        });
    // Spawns go first so that later commands can address the new entities, and destroys last so
    // that an entity can still be cloned or moved in the tick that removes it.
    apply_spawn_commands(registry, spawn_commands, reserved_spawn_paths, mutations);
    apply_structural_commands(registry, structural_commands, mutations);
    apply_motion_commands(registry, motion_commands, mutations);
    apply_destroy_commands(registry, destroy_commands, mutations);
    if (structural) {
        refresh_disabled_hierarchy(registry);
        descendant_cache.clear();
    }
    pending_spawns.clear();
    reserved_spawn_paths.clear();
}

}  // namespace tovel
