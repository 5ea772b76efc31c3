#pragma once

// The script runtime of one running world.
//
// Every cooked script asset of the scene becomes a module with its own
// sandboxed Lua 5.4 state. The world calls `tick` once per simulation step;
// the modules' "update" functions run in module-name order, and everything
// they ask for outside Lua (spawns, destroys, hierarchy, groups and motion
// changes, sounds, asset pins, scene loads) is queued and applied or handed
// out only after every module has returned. Scripts never throw into the
// host: load, contract and run-time problems become diagnostics.
//
// Use from the thread that ticks the world only; the class has no locks.

#include "engine/core/scene/cooked_scene.hpp"
#include "engine/scripting/lua_script_types.hpp"
#include "engine/world/runtime_input_frame.hpp"
#include "engine/world/runtime_registry.hpp"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace tovel {

// The outcome of checking a snapshot's scripts. `messages` holds at most one
// entry: the formatted diagnostics of a failed validation.
struct LuaScriptValidationResult {
    bool ok = true;
    std::vector<LuaScriptDiagnostic> diagnostics;
    std::vector<std::string> messages;
};

class LuaScriptSystem {
public:
    LuaScriptSystem();
    ~LuaScriptSystem();
    LuaScriptSystem(LuaScriptSystem&& other) noexcept;
    LuaScriptSystem& operator=(LuaScriptSystem&& other) noexcept;
    LuaScriptSystem(const LuaScriptSystem&) = delete;
    LuaScriptSystem& operator=(const LuaScriptSystem&) = delete;

    // Drops every module and all script state, then loads the scene's modules.
    void load_snapshot(RuntimeRegistry& registry, const LuaAssetTable& assets);
    // After a live edit: reloads only the modules whose script content
    // changed (the patch's assets are already in `assets`) and recomputes the
    // disabled hierarchy, of every entity when `changed` is null, else of the
    // entities the edit changed (with their descendants) alone, which holds
    // only while no script has disabled or spawned anything since the last
    // recomputation.
    void apply_patch(RuntimeRegistry& registry, const LuaAssetTable& assets,
                     const std::unordered_set<StableEntityId>* changed);
    // Back to the authored scene: spawned entities, runtime-only components
    // and script state go, and every module loads and runs "init" again.
    void reset(RuntimeRegistry& registry, const LuaAssetTable& assets);

    void tick(RuntimeRegistry& registry, float dt, const RuntimeInputFrame& input, LuaGroundQuery ground_query,
              void* user, LuaRaycastQuery raycast_query, LuaBoxSweepQuery box_sweep_query,
              LuaVelocityQuery velocity_query);

    [[nodiscard]] const std::vector<LuaScriptDiagnostic>& diagnostics() const;
    [[nodiscard]] bool has_modules() const;

    [[nodiscard]] std::vector<LuaSoundRequest> take_sound_requests();
    [[nodiscard]] std::vector<LuaAssetRequest> take_asset_requests();
    [[nodiscard]] std::vector<LuaSceneRequest> take_scene_requests();
    [[nodiscard]] LuaEntityMutations take_entity_mutations();
    [[nodiscard]] bool consume_immediate_physics_step_request();
    [[nodiscard]] bool consume_ui_changed();

    // Delivered to the scripts in the next tick. A name that is empty or
    // longer than 128 bytes is dropped.
    void queue_event(std::string name, StableEntityId target, LuaValue value);

    [[nodiscard]] LuaNativeState capture_native_state() const;

    // Tooling, beside any running world. Checks every script of the snapshot
    // against the static script contract; when that finds nothing, loads the
    // modules into a scratch world without physics and runs one tick per
    // duration. Script problems end up in the result, never as exceptions.
    [[nodiscard]] static LuaScriptValidationResult validate_snapshot(const CookedSceneSnapshot& snapshot,
                                                                     const std::vector<float>& tick_durations);
    // The Markdown reference for script authors.
    [[nodiscard]] static std::string scripting_reference();
    // One line per diagnostic: "module: message", or just the message when
    // the module is empty.
    [[nodiscard]] static std::string diagnostics_to_string(const std::vector<LuaScriptDiagnostic>& diagnostics);
    void restore_native_state(LuaNativeState state);

    class Impl;

private:
    // For the script system's own files (and their tests) only.
    friend Impl& script_system_impl(LuaScriptSystem& system);

    std::unique_ptr<Impl> impl_;
};

}  // namespace tovel
