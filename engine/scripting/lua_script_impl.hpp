#pragma once

// The private state of LuaScriptSystem, shared by the files that implement
// it. Not for use outside engine/scripting (tests excepted).

#include "engine/scripting/lua_script_system.hpp"
#include "engine/scripting/lua_script_types.hpp"
#include "engine/world/runtime_input_frame.hpp"
#include "engine/world/runtime_registry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct lua_State;

namespace tovel {

using EntityValueMap = std::unordered_map<StableEntityId, LuaValueMap>;
using TimerMap = std::unordered_map<std::string, LuaNativeTimerState>;
using InputOffsetMap = std::unordered_map<StableEntityId, std::array<float, 2>>;
using DescendantCache = std::unordered_map<StableEntityId, std::vector<StableEntityId>>;

// What one module's native functions may reach. The pointers name members of
// LuaScriptSystem::Impl; any of them may be null (a state that is not bound to
// a tick, or a scratch state), and every function answers neutrally then.
struct LuaScriptContext {
    RuntimeRegistry* registry = nullptr;
    const LuaAssetTable* assets = nullptr;
    std::vector<LuaScriptDiagnostic>* diagnostics = nullptr;
    std::unordered_set<std::string>* reported_warnings = nullptr;
    std::vector<LuaSoundRequest>* sound_requests = nullptr;
    std::vector<LuaAssetRequest>* asset_requests = nullptr;
    std::vector<LuaSceneRequest>* scene_requests = nullptr;
    std::vector<LuaSpawnCommand>* spawn_commands = nullptr;
    std::vector<LuaDestroyCommand>* destroy_commands = nullptr;
    std::vector<LuaStructuralCommand>* structural_commands = nullptr;
    std::vector<LuaMotionCommand>* motion_commands = nullptr;
    std::vector<LuaEvent>* events = nullptr;
    std::vector<LuaEvent>* pending_events = nullptr;
    // Bytes of the names and string values in `pending_events`.
    std::size_t* pending_event_bytes = nullptr;
    // Bytes of the spawn names and paths and loop sound keys queued this tick
    // (see reserve_pending_text).
    std::size_t* pending_text_bytes = nullptr;
    // Changes whenever `events` is replaced, so event iterators kept from an
    // earlier tick end instead of reading the new list.
    const std::uint64_t* event_generation = nullptr;
    std::unordered_set<StableEntityId>* pending_spawns = nullptr;
    std::unordered_set<std::string>* reserved_spawn_paths = nullptr;
    LuaValueMap* world_values = nullptr;
    EntityValueMap* entity_values = nullptr;
    TimerMap* timers = nullptr;
    // Bytes of the keys and strings in world_values, entity_values and
    // timers (see native_state_bytes).
    std::size_t* state_bytes = nullptr;
    DescendantCache* descendant_cache = nullptr;
    double* elapsed_seconds = nullptr;
    std::uint64_t* spawn_counter = nullptr;
    InputOffsetMap* input_offsets = nullptr;
    bool* immediate_physics_step_requested = nullptr;
    bool* ui_changed = nullptr;

    LuaGroundQuery ground_query = nullptr;
    void* user = nullptr;
    LuaRaycastQuery raycast_query = nullptr;
    LuaBoxSweepQuery box_sweep_query = nullptr;
    LuaVelocityQuery velocity_query = nullptr;

    std::unordered_set<std::string> writable_components;
    std::unordered_set<std::string> readable_components;
    std::string module_name;
    std::uint32_t random_state = 1;
    RuntimeInputFrame input;

    // Budget of the current call: VM instructions counted by the hook plus
    // the work charged by the sandbox's C functions.
    std::uint32_t instructions_used = 0;
    // Set once the budget is spent; keeps the hook firing at every
    // instruction and makes the protected-call functions re-raise, so that a
    // script cannot catch the budget error and carry on.
    bool budget_exhausted = false;
    // print and warn lines reported during the current call.
    int output_lines = 0;
};

struct LuaStateDeleter {
    void operator()(lua_State* state) const noexcept;
};

class LuaScriptSystem::Impl {
public:
    struct Module {
        std::string name;
        StableAssetId asset_id;
        std::uint64_t content_hash = 0;
        // Heap-held so that its address, which the Lua state's extra space
        // keeps, survives moving the module into the map.
        std::unique_ptr<LuaScriptContext> context = std::make_unique<LuaScriptContext>();
        LuaSystemSchedule schedule;
        std::unique_ptr<lua_State, LuaStateDeleter> lua_state;
        int module_ref = -2;  // no reference until installed

        Module() = default;
        Module(Module&&) noexcept = default;
        Module& operator=(Module&&) noexcept = default;
        Module(const Module&) = delete;
        Module& operator=(const Module&) = delete;
        ~Module();
    };

    std::unordered_map<std::string, Module> modules;
    std::vector<LuaScriptDiagnostic> diagnostics;
    std::unordered_set<std::string> reported_warnings;
    std::vector<LuaSoundRequest> sound_requests;
    std::vector<LuaAssetRequest> asset_requests;
    std::vector<LuaSceneRequest> scene_requests;
    std::vector<LuaSpawnCommand> spawn_commands;
    std::vector<LuaDestroyCommand> destroy_commands;
    std::vector<LuaStructuralCommand> structural_commands;
    std::vector<LuaMotionCommand> motion_commands;
    std::vector<LuaEvent> events;
    std::vector<LuaEvent> pending_events;
    std::size_t pending_event_bytes = 0;
    std::size_t pending_text_bytes = 0;
    std::uint64_t event_generation = 0;
    std::unordered_set<StableEntityId> pending_spawns;
    std::unordered_set<std::string> reserved_spawn_paths;
    LuaValueMap world_values;
    EntityValueMap entity_values;
    TimerMap timers;
    std::size_t state_bytes = 0;
    DescendantCache descendant_cache;
    LuaEntityMutations mutations;
    std::unordered_set<std::uint64_t> failed_content_hashes;
    InputOffsetMap input_offsets;
    double elapsed_seconds = 0.0;
    std::uint64_t spawn_counter = 0;
    bool immediate_physics_step_requested = false;
    bool ui_changed = false;

    void clear();
    void refresh(RuntimeRegistry& registry, const LuaAssetTable& assets);
    void remove_missing_modules(const LuaAssetTable& assets);
    void reload_module(RuntimeRegistry& registry, const LuaAssetTable& assets, const std::string& name,
                       StableAssetId asset_id, const CookedAssetBlob& asset);
    void tick(RuntimeRegistry& registry, float dt, const RuntimeInputFrame& input, LuaGroundQuery ground_query,
              void* user, LuaRaycastQuery raycast_query, LuaBoxSweepQuery box_sweep_query,
              LuaVelocityQuery velocity_query);
    LuaEntityMutations take_entity_mutations();
    void queue_event(std::string name, StableEntityId target, LuaValue value);

    // Points the context at the registry, the asset table and every queue
    // and state member of this object.
    void bind_context(LuaScriptContext& context, RuntimeRegistry* registry, const LuaAssetTable* assets);
};

LuaScriptSystem::Impl& script_system_impl(LuaScriptSystem& system);

// Host bytes a stored value or timer key accounts for: its key and, for a
// string, its text.
[[nodiscard]] std::size_t state_entry_bytes(const std::string& key, const LuaValue* value);
[[nodiscard]] std::size_t value_map_bytes(const LuaValueMap& values);
[[nodiscard]] std::size_t native_state_bytes(const LuaValueMap& world_values, const EntityValueMap& entity_values,
                                             const TimerMap& timers);

// Host bytes an event holds: its name and a string value.
[[nodiscard]] std::size_t event_bytes(const std::string& name, const std::optional<LuaValue>& value);

// Ends a diagnostic message that was cut to its cap.
inline constexpr std::string_view kTruncatedDiagnosticMarker = " [message truncated]";

// Cuts a message longer than kMaxDiagnosticMessageBytes, ending it with the
// marker.
void cut_diagnostic_message(std::string& message);

// Appends an error diagnostic, dropping the oldest ones beyond the caps.
void append_error(std::vector<LuaScriptDiagnostic>& diagnostics, std::string module, std::string message);
void append_diagnostic(std::vector<LuaScriptDiagnostic>& diagnostics, LuaScriptDiagnostic diagnostic);

// Sets or clears RuntimeDisabledInHierarchy on every entity from its own and
// its ancestors' RuntimeDisabled (at most 255 ancestors are looked at).
void refresh_disabled_hierarchy(RuntimeRegistry& registry);
// The same for the entities of `subset` alone, when every other entity's flag
// still holds.
void refresh_disabled_hierarchy(RuntimeRegistry& registry, const std::unordered_set<StableEntityId>& subset);

}  // namespace tovel
