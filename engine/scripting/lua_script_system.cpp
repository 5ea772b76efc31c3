/*
 * Owns the life of the script modules and of the state they share with the host: it loads, reloads
 * and drops modules, collects what they queue, and hands the results out. Each module's context
 * holds pointers into the one Impl, so the modules write to common queues, state maps and timers,
 * which the take and consume functions then empty. load_snapshot and reset wipe all of that before
 * loading, while apply_patch keeps it and reloads by content hash. A captured native state has to
 * be restored after the modules are loaded, because loading a snapshot clears the values and the
 * per-module part is matched by module name. Diagnostics go through one bounded list, and byte
 * counters are kept beside the containers they measure.
 */
#include "engine/scripting/lua_script_system.hpp"

#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/lua_script_impl.hpp"
#include "engine/scripting/script_limits.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// Counted in bytes, not characters: a name of 128 bytes is queued, one of 129 is dropped, and
// letters outside ASCII use up more than one byte each in UTF-8.
constexpr std::size_t kMaxEventNameBytes = 128;
// Limits the walk up the parents, so it ends even if the parent links were to form a loop.
constexpr int kMaxDisabledAncestors = 255;

// Takes one component type off all entities that have it; the entities themselves stay.
template <class Storage>
void remove_all(RuntimeRegistry& registry) {
    registry.registry.clear<Storage>();
}

}  // namespace

// Counts only text: the name plus the value if that is a string. The name "hit" with the value
// "wall" gives 3 + 4 = 7 bytes; with a number, a boolean or no value it gives 3.
std::size_t event_bytes(const std::string& name, const std::optional<LuaValue>& value) {
    const std::string* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return name.size() + (text ? text->size() : 0);
}

namespace {

std::size_t diagnostic_bytes(const LuaScriptDiagnostic& diagnostic) {
    return diagnostic.module.size() + diagnostic.message.size();
}

}  // namespace

// Shortens in place. The marker's length is taken off first, so the result including the marker is
// exactly the limit, and cutting it a second time changes nothing. The subtraction is unsigned, so
// the marker must not be longer than the limit. A message of exactly the limit stays whole.
void cut_diagnostic_message(std::string& message) {
    using script_limits::kMaxDiagnosticMessageBytes;
    if (message.size() > kMaxDiagnosticMessageBytes) {
        message.resize(kMaxDiagnosticMessageBytes - kTruncatedDiagnosticMarker.size());
        message += kTruncatedDiagnosticMarker;
    }
}

// Adds the newest diagnostic and pushes out the oldest as needed. Both texts are shortened before
// the bytes are counted, so the total reflects what is really stored.
void append_diagnostic(std::vector<LuaScriptDiagnostic>& diagnostics, LuaScriptDiagnostic diagnostic) {
    using script_limits::kMaxDiagnosticMessageBytes;
    cut_diagnostic_message(diagnostic.message);
    // The module name has the same limit but gets no marker.
    if (diagnostic.module.size() > kMaxDiagnosticMessageBytes) {
        diagnostic.module.resize(kMaxDiagnosticMessageBytes);
    }
    // A bounded ring, in number and in bytes: a script failing every tick
    // must not grow the list without end.
    std::size_t bytes = diagnostic_bytes(diagnostic);
    for (const LuaScriptDiagnostic& kept : diagnostics) {
        bytes += diagnostic_bytes(kept);
    }
    // Leaves room for the one about to be added. If the limit were 4 and 4 were kept, 4 - 4 + 1 =
    // 1 is dropped and the list is back at 4 after the push; with 3 kept nothing is dropped for
    // the number.
    std::size_t drop = diagnostics.size() >= script_limits::kMaxDiagnostics
                           ? diagnostics.size() - script_limits::kMaxDiagnostics + 1
                           : 0;
    for (std::size_t i = 0; i < drop; ++i) {
        bytes -= diagnostic_bytes(diagnostics[i]);
    }
    // Then the byte limit, again from the oldest on. The loop also ends once all kept entries are
    // marked for dropping, so the new diagnostic is stored even if it alone exceeds the limit.
    while (drop < diagnostics.size() && bytes > script_limits::kMaxDiagnosticBytes) {
        bytes -= diagnostic_bytes(diagnostics[drop]);
        ++drop;
    }
    // Up to here entries were only counted; a single erase shifts the remaining ones once instead
    // of once per dropped entry.
    diagnostics.erase(diagnostics.begin(), diagnostics.begin() + static_cast<std::ptrdiff_t>(drop));
    diagnostics.push_back(std::move(diagnostic));
}

// The module may be empty for an error that belongs to no named module, as refresh does for an
// asset without a name.
void append_error(std::vector<LuaScriptDiagnostic>& diagnostics, std::string module, std::string message) {
    append_diagnostic(diagnostics, {kLuaDiagnosticError, std::move(module), std::move(message)});
}

namespace {

// Derives the RuntimeDisabledInHierarchy marker of one entity from the RuntimeDisabled components
// on itself and its ancestors. For a lamp in a disabled room, step 0 finds nothing on the lamp,
// step 1 finds the room disabled, and the lamp gets the marker. Once the room is enabled again,
// the same walk reaches the root without a hit and takes the marker off.
void refresh_disabled_in_hierarchy_of(RuntimeRegistry& registry, StableEntityId id) {
    // An id the registry does not know is skipped, so a caller's set may name entities that are
    // gone.
    const std::optional<ecs::entity> entity = registry.entt_entity(id);
    if (!entity) {
        return;
    }
    bool disabled = false;
    std::optional<StableEntityId> current = id;
    // Step 0 is the entity itself, hence the <=: with 255 ancestors that makes at most 256 looks.
    for (int step = 0; step <= kMaxDisabledAncestors && current; ++step) {
        if (registry.try_get<RuntimeDisabled>(*current)) {
            disabled = true;
            break;
        }
        current = registry.parent(*current);
    }
    if (disabled) {
        // Either call works whatever the entity had before: a marker already there is replaced,
        // and removing an absent one does nothing.
        registry.registry.emplace_or_replace<RuntimeDisabledInHierarchy>(*entity);
    } else {
        registry.registry.remove<RuntimeDisabledInHierarchy>(*entity);
    }
}

}  // namespace

// The order of the entities does not matter, since each walk reads only RuntimeDisabled and not
// the markers that earlier walks have written.
void refresh_disabled_hierarchy(RuntimeRegistry& registry) {
    for (StableEntityId id : registry.entity_ids()) {
        refresh_disabled_in_hierarchy_of(registry, id);
    }
}

// Refreshes only the ids given. The walk goes up and not down, so when a parent changes, its
// descendants must be in the set as well or they keep their old marker.
void refresh_disabled_hierarchy(RuntimeRegistry& registry, const std::unordered_set<StableEntityId>& subset) {
    for (StableEntityId id : subset) {
        refresh_disabled_in_hierarchy_of(registry, id);
    }
}

namespace {

// Runs inside Lua with the reference number packed into a light userdata as argument 1. The
// pointer is a mere carrier for the integer and is not dereferenced.
int release_module_reference(lua_State* state) {
    luaL_unref(state, LUA_REGISTRYINDEX, static_cast<int>(reinterpret_cast<std::intptr_t>(lua_touserdata(state, 1))));
    return 0;
}

}  // namespace

// The destructor's body runs before the members are destroyed, so the Lua state is still open
// while the reference is given back. The value -2 is lauxlib's LUA_NOREF, a module that holds no
// reference.
LuaScriptSystem::Impl::Module::~Module() {
    if (lua_state && module_ref != -2) {
        // Protected: even releasing a reference may allocate, and an
        // allocation failure outside a protected call would abort.
        (void)protected_host_call(lua_state.get(), release_module_reference,
                                  reinterpret_cast<void*>(static_cast<std::intptr_t>(module_ref)));
    }
}

// Points a module's context at the shared containers of this Impl. The context owns none of them,
// so it must not outlive the Impl, and a container may be emptied or assigned to but must stay at
// its address. The registry and the asset table belong to the caller and are bound anew on every
// refresh.
void LuaScriptSystem::Impl::bind_context(LuaScriptContext& context, RuntimeRegistry* registry,
                                         const LuaAssetTable* asset_table) {
    context.registry = registry;
    context.assets = asset_table;
    context.diagnostics = &diagnostics;
    context.reported_warnings = &reported_warnings;
    context.sound_requests = &sound_requests;
    context.asset_requests = &asset_requests;
    context.scene_requests = &scene_requests;
    context.spawn_commands = &spawn_commands;
    context.destroy_commands = &destroy_commands;
    context.structural_commands = &structural_commands;
    context.motion_commands = &motion_commands;
    context.events = &events;
    context.pending_events = &pending_events;
    context.pending_event_bytes = &pending_event_bytes;
    context.pending_text_bytes = &pending_text_bytes;
    context.event_generation = &event_generation;
    context.pending_spawns = &pending_spawns;
    context.reserved_spawn_paths = &reserved_spawn_paths;
    context.world_values = &world_values;
    context.entity_values = &entity_values;
    context.timers = &timers;
    context.state_bytes = &state_bytes;
    context.descendant_cache = &descendant_cache;
    context.elapsed_seconds = &elapsed_seconds;
    context.spawn_counter = &spawn_counter;
    context.input_offsets = &input_offsets;
    context.immediate_physics_step_requested = &immediate_physics_step_requested;
    context.ui_changed = &ui_changed;
}

// Returns modules, queues and script state to empty. Each byte counter goes to zero together with
// the container it measures; otherwise later additions would be counted on top of text that no
// longer exists.
void LuaScriptSystem::Impl::clear() {
    modules.clear();  // each module releases its reference and closes its state
    diagnostics.clear();
    reported_warnings.clear();
    sound_requests.clear();
    asset_requests.clear();
    scene_requests.clear();
    spawn_commands.clear();
    destroy_commands.clear();
    structural_commands.clear();
    motion_commands.clear();
    events.clear();
    pending_events.clear();
    pending_event_bytes = 0;
    pending_text_bytes = 0;
    // Counted up rather than set to zero, so a generation number remembered from before the clear
    // does not match the current one.
    ++event_generation;
    pending_spawns.clear();
    reserved_spawn_paths.clear();
    world_values.clear();
    entity_values.clear();
    timers.clear();
    state_bytes = 0;
    descendant_cache.clear();
    mutations = {};
    // Forgetting the failed hashes gives the same script content another try at the next load.
    failed_content_hashes.clear();
    input_offsets.clear();
    elapsed_seconds = 0.0;
    spawn_counter = 0;
}

// Drops modules whose asset is gone or is no longer a script. Erasing the entry runs the module's
// destructor, which releases its Lua reference.
void LuaScriptSystem::Impl::remove_missing_modules(const LuaAssetTable& assets) {
    std::erase_if(modules, [&](const auto& entry) {
        const auto asset = assets.find(entry.second.asset_id);
        return asset == assets.end() || asset->second.kind != AssetKind::script;
    });
}

// Brings the modules in line with the asset table. Stale modules go first and the kept ones get
// their new pointers next, before any script is loaded. Modules with unchanged content are not
// touched otherwise, so their Lua state lives on.
void LuaScriptSystem::Impl::refresh(RuntimeRegistry& registry, const LuaAssetTable& assets) {
    remove_missing_modules(assets);
    // The world may hand in a different table object than at load time.
    for (auto& [name, module] : modules) {
        module.context->registry = &registry;
        module.context->assets = &assets;
    }
    for (const auto& [asset_id, asset] : assets) {
        if (asset.kind != AssetKind::script) {
            continue;
        }
        // The module name is the asset's name, or its source path when the name is empty. It is
        // the key in the modules map and in captured states.
        const std::string& name = asset.name.empty() ? asset.source_uri : asset.name;
        if (name.empty()) {
            append_error(diagnostics, {}, "script asset is missing a module name");
            continue;
        }
        const auto loaded = modules.find(name);
        if (loaded != modules.end() && loaded->second.content_hash == asset.content_hash) {
            continue;
        }
        // Content listed as failed is not loaded again, which spares repeating the attempt at
        // every patch. It gets another chance when the hash changes or clear empties the list.
        if (failed_content_hashes.contains(asset.content_hash)) {
            continue;
        }
        reload_module(registry, assets, name, asset_id, asset);
    }
}

LuaEntityMutations LuaScriptSystem::Impl::take_entity_mutations() { return std::exchange(mutations, {}); }

// Queues an event from the host, with a default id as its source because no entity sent it. A bad
// name or a full queue drops the event without a diagnostic.
void LuaScriptSystem::Impl::queue_event(std::string name, StableEntityId target, LuaValue value) {
    if (name.empty() || name.size() > kMaxEventNameBytes ||
        pending_events.size() >= script_limits::kMaxPendingEvents) {
        return;
    }
    // Must come before the push, which moves the name and the value away and would leave nothing
    // to count.
    pending_event_bytes += event_bytes(name, value);
    pending_events.push_back({std::move(name), StableEntityId{}, target, std::move(value)});
}

LuaScriptSystem::Impl& script_system_impl(LuaScriptSystem& system) { return *system.impl_; }

LuaScriptSystem::LuaScriptSystem() : impl_(std::make_unique<Impl>()) {}
// Defined here and not in the header, where Impl is only declared: unique_ptr needs the complete
// type to delete it.
LuaScriptSystem::~LuaScriptSystem() = default;
// A move hands over only the pointer. The Impl stays at its address, so the pointers in the module
// contexts remain valid. The moved-from system has no Impl and may only be destroyed or assigned
// to.
LuaScriptSystem::LuaScriptSystem(LuaScriptSystem&& other) noexcept = default;
LuaScriptSystem& LuaScriptSystem::operator=(LuaScriptSystem&& other) noexcept = default;

// Since clear removes the modules first, refresh finds none with a matching hash and loads every
// named script anew, even one whose content is the same.
void LuaScriptSystem::load_snapshot(RuntimeRegistry& registry, const LuaAssetTable& assets) {
    impl_->clear();
    impl_->refresh(registry, assets);
}

void LuaScriptSystem::apply_patch(RuntimeRegistry& registry, const LuaAssetTable& assets,
                                  const std::unordered_set<StableEntityId>* changed) {
    // An edit can change parents, so remembered descendant lists may no longer hold.
    impl_->descendant_cache.clear();
    impl_->refresh(registry, assets);
    if (changed) {
        refresh_disabled_hierarchy(registry, *changed);
    } else {
        refresh_disabled_hierarchy(registry);
    }
}

// Undoes the runtime changes in the registry first and loads the modules last, so that scripts
// start on the restored scene. The ids to work on are copied out before each change, because
// destroying entities or changing parents while a view is being walked could disturb the
// iteration.
void LuaScriptSystem::reset(RuntimeRegistry& registry, const LuaAssetTable& assets) {
    std::vector<StableEntityId> spawned;
    for (const ecs::entity entity : registry.registry.view<StableIdComponent, RuntimeTag>()) {
        spawned.push_back(registry.registry.get<StableIdComponent>(entity).id);
    }
    for (StableEntityId id : spawned) {
        registry.destroy_entity(id);
    }
    std::vector<std::pair<StableEntityId, std::optional<StableEntityId>>> parents;
    for (const ecs::entity entity : registry.registry.view<StableIdComponent, RuntimeParentOverride>()) {
        const auto& override = registry.registry.get<RuntimeParentOverride>(entity);
        // An entity that had no parent originally yields nullopt, which makes it a root again.
        parents.emplace_back(registry.registry.get<StableIdComponent>(entity).id,
                             override.hadOriginalParent ? std::optional(override.originalParent) : std::nullopt);
    }
    for (const auto& [id, parent] : parents) {
        registry.set_parent(id, parent);
    }
    // The overrides go only now, as the original parents were read from them above.
    remove_all<RuntimeParentOverride>(registry);
    remove_all<RuntimeTransformOverride>(registry);
    remove_all<RuntimeTransformTween>(registry);
    remove_all<RuntimeFollowTarget>(registry);
    remove_all<RuntimeSpinMotion>(registry);
    remove_all<RuntimeOrbitMotion>(registry);
    remove_all<RuntimePingPongMotion>(registry);
    remove_all<RuntimePulseMotion>(registry);
    remove_all<RuntimeUvAnimation>(registry);
    remove_all<RuntimeLifetime>(registry);
    remove_all<RuntimeGroups>(registry);
    remove_all<RuntimeDisabled>(registry);
    remove_all<RuntimeDisabledInHierarchy>(registry);
    impl_->clear();
    impl_->refresh(registry, assets);
}

void LuaScriptSystem::tick(RuntimeRegistry& registry, float dt, const RuntimeInputFrame& input,
                           LuaGroundQuery ground_query, void* user, LuaRaycastQuery raycast_query,
                           LuaBoxSweepQuery box_sweep_query, LuaVelocityQuery velocity_query) {
    impl_->tick(registry, dt, input, ground_query, user, raycast_query, box_sweep_query, velocity_query);
}

// Refers to the live list, which shifts when old entries are dropped; copy what has to last beyond
// the next call that changes the system.
const std::vector<LuaScriptDiagnostic>& LuaScriptSystem::diagnostics() const { return impl_->diagnostics; }
bool LuaScriptSystem::has_modules() const { return !impl_->modules.empty(); }

// The take functions hand over each request once: the content moves to the caller and the member
// is left empty, so a second call returns nothing. The member itself stays where it is, so the
// contexts that point to it can go on queueing.
std::vector<LuaSoundRequest> LuaScriptSystem::take_sound_requests() { return std::exchange(impl_->sound_requests, {}); }
std::vector<LuaAssetRequest> LuaScriptSystem::take_asset_requests() { return std::exchange(impl_->asset_requests, {}); }
std::vector<LuaSceneRequest> LuaScriptSystem::take_scene_requests() { return std::exchange(impl_->scene_requests, {}); }
LuaEntityMutations LuaScriptSystem::take_entity_mutations() { return impl_->take_entity_mutations(); }

// Reads the flag and lowers it in one go. Several requests made before this call count as one.
bool LuaScriptSystem::consume_immediate_physics_step_request() {
    return std::exchange(impl_->immediate_physics_step_requested, false);
}

bool LuaScriptSystem::consume_ui_changed() { return std::exchange(impl_->ui_changed, false); }

void LuaScriptSystem::queue_event(std::string name, StableEntityId target, LuaValue value) {
    impl_->queue_event(std::move(name), target, std::move(value));
}

// Copies what a restore needs to continue: clock, spawn counter, input offsets, values, timers
// and, by module name, the random state and next update time. Queued requests, events, diagnostics
// and variables inside a module's Lua state are not part of it.
LuaNativeState LuaScriptSystem::capture_native_state() const {
    LuaNativeState state;
    state.elapsed_seconds = impl_->elapsed_seconds;
    state.spawn_counter = impl_->spawn_counter;
    state.input_offsets = impl_->input_offsets;
    state.world_values = impl_->world_values;
    state.entity_values = impl_->entity_values;
    state.timers = impl_->timers;
    for (const auto& [name, module] : impl_->modules) {
        state.module_random_states[name] = module.context->random_state;
        state.module_next_update_seconds[name] = module.schedule.next_update_seconds;
    }
    return state;
}

void LuaScriptSystem::restore_native_state(LuaNativeState state) {
    impl_->elapsed_seconds = state.elapsed_seconds;
    impl_->spawn_counter = state.spawn_counter;
    impl_->input_offsets = std::move(state.input_offsets);
    impl_->world_values = std::move(state.world_values);
    impl_->entity_values = std::move(state.entity_values);
    impl_->timers = std::move(state.timers);
    // The captured state carries no byte count, so it is worked out again from the maps, after
    // they have been moved into place.
    impl_->state_bytes = native_state_bytes(impl_->world_values, impl_->entity_values, impl_->timers);
    // Only names present on both sides are restored. A module unknown to the capture keeps its
    // present random state and schedule, and captured entries without a loaded module are ignored.
    for (auto& [name, module] : impl_->modules) {
        if (const auto random = state.module_random_states.find(name); random != state.module_random_states.end()) {
            module.context->random_state = random->second;
        }
        if (const auto next = state.module_next_update_seconds.find(name);
            next != state.module_next_update_seconds.end()) {
            module.schedule.next_update_seconds = next->second;
        }
    }
}

// Bytes one entry adds: its key, plus the value if that is a string. The key "score" with the
// number 10 gives 5; the key "name" with "Ada" gives 4 + 3 = 7. A null value means that only the
// key counts.
std::size_t state_entry_bytes(const std::string& key, const LuaValue* value) {
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return key.size() + (text ? text->size() : 0);
}

std::size_t value_map_bytes(const LuaValueMap& values) {
    std::size_t bytes = 0;
    for (const auto& [key, value] : values) {
        bytes += state_entry_bytes(key, &value);
    }
    return bytes;
}

// The total for state_bytes over all three maps. With the two entries from the example above, one
// a world value and one an entity value, and a timer "blink", that is 5 + 7 + 5 = 17. Entity ids,
// numbers and the maps' own memory are left out, so an entity with an empty map adds nothing.
std::size_t native_state_bytes(const LuaValueMap& world_values, const EntityValueMap& entity_values,
                               const TimerMap& timers) {
    std::size_t bytes = value_map_bytes(world_values);
    for (const auto& [id, values] : entity_values) {
        bytes += value_map_bytes(values);
    }
    for (const auto& [key, timer] : timers) {
        bytes += state_entry_bytes(key, nullptr);
    }
    return bytes;
}

}  // namespace tovel
