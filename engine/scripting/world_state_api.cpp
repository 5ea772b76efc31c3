// World methods over the scripts' persistent native state (world values,
// entity values, the clock and timers), events, and asset pin requests.
//
// Every method raises its Lua errors before it builds a C++ string or other
// owning object: a Lua error unwinds with longjmp.

#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

using namespace script_limits;

// Gives scripts named values, timers, events and asset requests that are kept in native containers
// reached through the script context. World values, entity values and timers draw on one shared
// byte account, and pending events have their own. A store checks the count and the byte room
// first, changes the container next and updates the account last, so the account follows what is
// held. Arguments are validated before owning C++ objects are built, and results that must raise
// are carried out of inner blocks as flags. When a container is not attached, the methods answer
// with nil, false, zero or an empty iterator, though several still check their arguments first.
constexpr std::size_t kMaxEventNameBytes = 128;
constexpr const char* kStateValueError = "state values must be numbers, booleans, strings, or nil";

// Keys end at their first zero byte.
const char* check_key(lua_State* state, int index) { return luaL_checkstring(state, index); }

// Get, set, add and toggle all go through this prefix and must keep doing so to meet on the same
// entry. Entity values use the bare key, since they live in a map per entity.
std::string state_key(const char* key) { return std::string("global:") + key; }

// The module name keeps timers apart: module "ai" with key "door" is stored as "ai:timer:door", so
// another module can use "door" for its own timer and cannot cancel this one.
std::string timer_key(const LuaScriptContext& context, const char* key) {
    return context.module_name + ":timer:" + key;
}

// A value to store at `index`: none for nil or absent (remove); raises for
// other kinds and for non-finite numbers.
void check_storable(lua_State* state, int index) {
    const int type = lua_type(state, index);
    if (type == LUA_TNIL || type == LUA_TNONE || type == LUA_TBOOLEAN || type == LUA_TSTRING) {
        if (type == LUA_TSTRING) {
            // Lua reads some strings as numbers, and one like "1e999" converts to infinity, so it
            // is refused here. Text that is not a number, such as "hello", passes unchanged.
            int is_number = 0;
            const lua_Number number = lua_tonumberx(state, index, &is_number);
            if (is_number && !std::isfinite(number)) {
                luaL_argerror(state, index, "number must be finite");
            }
        }
        return;
    }
    if (type == LUA_TNUMBER) {
        if (!std::isfinite(lua_tonumber(state, index))) {
            luaL_argerror(state, index, "number must be finite");
        }
        return;
    }
    luaL_error(state, "%s", kStateValueError);
}

enum class StoreResult { stored, full };

// Room left for `added` more bytes of keys and strings; without an account
// (no context member) there is no byte cap.
bool state_bytes_fit(const std::size_t* bytes, std::size_t removed, std::size_t added) {
    // Equal or smaller replacements are accepted even when the account is full. Past this test
    // added is larger than removed, so the subtraction at the end cannot wrap.
    if (!bytes || added <= removed) {
        return true;
    }
    // A restored state may already hold more than the cap; then it may only
    // shrink.
    const std::size_t room = *bytes >= kMaxStateBytes ? 0 : kMaxStateBytes - *bytes;
    // Just the growth has to fit: replacing 40 bytes by 100 needs room for 60.
    return added - removed <= room;
}

void account_state_bytes(std::size_t* bytes, std::size_t removed, std::size_t added) {
    // The subtraction is limited to what the account holds, so the unsigned total cannot wrap.
    // With 10 bytes on the account, removing 25 and adding 5 leaves 5.
    if (bytes) {
        *bytes = *bytes - std::min(*bytes, removed) + added;
    }
}

// Inserts, replaces or removes one entry and keeps the byte account in step. On full, the map and
// the account are left as they were, so the caller can raise without undoing anything.
StoreResult store_value(LuaValueMap& values, std::string key, std::optional<LuaValue> value, std::size_t limit,
                        std::size_t* bytes) {
    const auto found = values.find(key);
    // Measured before any change, because overwriting or erasing the entry would lose its old
    // size.
    const std::size_t old_bytes = found == values.end() ? 0 : state_entry_bytes(found->first, &found->second);
    // No value means remove. Removing a key that does not exist also counts as stored.
    if (!value) {
        if (found != values.end()) {
            values.erase(found);
            account_state_bytes(bytes, old_bytes, 0);
        }
        return StoreResult::stored;
    }
    const std::size_t new_bytes = state_entry_bytes(key, &*value);
    // The count limit applies to new keys, so a map at its limit still accepts new values for the
    // keys it has. The byte check applies to both cases.
    if ((found == values.end() && values.size() >= limit) || !state_bytes_fit(bytes, old_bytes, new_bytes)) {
        return StoreResult::full;
    }
    if (found != values.end()) {
        found->second = std::move(*value);
    } else {
        values.emplace(std::move(key), std::move(*value));
    }
    account_state_bytes(bytes, old_bytes, new_bytes);
    return StoreResult::stored;
}

// The result points into the map. Callers finish reading it before they store anything again.
const LuaValue* find_value(const LuaValueMap& values, const std::string& key) {
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
}

int push_found_or_default(lua_State* state, const LuaValue* value, int default_index) {
    // Tests whether an entry exists, not whether its value is truthy, so a stored false is
    // returned as false and does not give way to the default.
    if (value) {
        push_lua_value(state, *value);
    } else if (lua_gettop(state) >= default_index) {
        lua_pushvalue(state, default_index);
    } else {
        lua_pushnil(state);
    }
    return 1;
}

// Serves both timer kinds by polling. The first call with a key arms the timer and returns false,
// and a later call returns true once the deadline has passed. Even a delay of 0 therefore fires on
// the second call at the earliest.
int timer_impl(lua_State* state, bool repeating) {
    LuaScriptContext* context = world_context(state);
    const char* key = check_key(state, 2);
    const lua_Number seconds_argument = check_finite_number(state, 3);
    if (!context || !context->timers || !context->elapsed_seconds) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const double now = *context->elapsed_seconds;
    const double seconds = std::max(static_cast<double>(seconds_argument), 0.0);
    bool fired = false;
    bool full = false;
    {
        std::string stored_key = timer_key(*context, key);
        TimerMap& timers = *context->timers;
        const auto found = timers.find(stored_key);
        if (found == timers.end()) {
            // Sized before the emplace below moves the key away. A timer is charged for its key
            // without a value, and cancelling must refund the same amount.
            const std::size_t key_bytes = state_entry_bytes(stored_key, nullptr);
            if (timers.size() >= kMaxTimers || !state_bytes_fit(context->state_bytes, 0, key_bytes)) {
                full = true;
            } else {
                timers.emplace(std::move(stored_key), LuaNativeTimerState{now + seconds, seconds, repeating, false});
                account_state_bytes(context->state_bytes, 0, key_bytes);
            }
        } else {
            LuaNativeTimerState& timer = found->second;
            // The small tolerance lets a deadline count as reached when rounding in the sums
            // leaves it a hair above the current time.
            if (!timer.fired && timer.deadline_seconds <= now + 0.0000001) {
                fired = true;
                if (repeating) {
                    // A floor on the period keeps the division below away from zero. The period
                    // comes from the current call, so a changed interval takes effect when the
                    // timer next fires.
                    const double period = std::max(seconds, 0.000001);
                    // Moves the deadline by whole periods past the current time, so missed periods
                    // give one firing and the rhythm is kept. With deadline 2, period 1 and now
                    // 4.5, floor(2.5) + 1 is 3 and the new deadline is 5. The outer max forces at
                    // least one step when the tolerance fired the timer slightly early.
                    timer.deadline_seconds +=
                        period * std::max(std::floor((now - timer.deadline_seconds) / period) + 1.0, 1.0);
                    timer.interval_seconds = period;
                } else {
                    // A one-shot timer stays in the map after firing, so further calls return
                    // false instead of arming it again. Cancelling removes the entry, and the next
                    // call then starts a new timer.
                    timer.fired = true;
                }
            }
        }
    }
    // Raised out here because the key string of the inner block has been destroyed by now. Running
    // out of state bytes gives this same error.
    if (full) {
        return luaL_error(state, "too many timers");
    }
    lua_pushboolean(state, fired);
    return 1;
}

// Accepts an asset of any kind. A number that is not in the table does not end the search, so an
// asset named "42" can still be found by name. Names and source paths are tried before the two
// hashes. Without a table, a number is taken as the id and other text is hashed.
std::optional<StableAssetId> resolve_asset_reference(const LuaAssetTable* assets, std::string_view text) {
    const std::optional<std::uint64_t> decimal = parse_u64(text);
    if (!assets) {
        return decimal ? StableAssetId{*decimal} : make_stable_asset_id(text);
    }
    if (decimal && assets->contains(StableAssetId{*decimal})) {
        return StableAssetId{*decimal};
    }
    for (const auto& [id, asset] : *assets) {
        if (asset.name == text || asset.source_uri == text || std::to_string(id.value) == text) {
            return id;
        }
    }
    if (const StableAssetId hashed = make_stable_asset_id(text); assets->contains(hashed)) {
        return hashed;
    }
    if (!text.starts_with('/') && !text.starts_with("tovel-store://")) {
        const StableAssetId prefixed = make_stable_asset_id(std::string("/World/TovelAssets/") + std::string(text));
        if (assets->contains(prefixed)) {
            return prefixed;
        }
    }
    return std::nullopt;
}

int asset_request_impl(lua_State* state, bool preload) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->asset_requests) {
        lua_pushboolean(state, 0);
        return 1;
    }
    std::optional<StableAssetId> id;
    if (lua_isinteger(state, 2)) {
        // An integer is taken as the id directly and is not looked up in the table.
        id = StableAssetId{static_cast<std::uint64_t>(lua_tointeger(state, 2))};
    } else {
        std::size_t length = 0;
        const char* text = luaL_checklstring(state, 2, &length);
        if (length == 0) {
            lua_pushboolean(state, 0);
            return 1;
        }
        // Pays for the scan over the asset table, before the resolver creates strings that a
        // raised error would skip over.
        charge_budget(state, context->assets ? context->assets->size() / kTableElementsPerInstruction : 0);
        id = resolve_asset_reference(context->assets, std::string_view(text, length));
    }
    if (!id) {
        lua_pushboolean(state, 0);
        return 1;
    }
    std::vector<LuaAssetRequest>& requests = *context->asset_requests;
    const LuaAssetRequest request{*id, preload};
    // An equal request that is already queued counts as success and takes no second place, so
    // repeating a call each tick does not fill the queue. The search comes first, which means a
    // repeat succeeds even when the queue is full.
    if (std::find(requests.begin(), requests.end(), request) == requests.end() &&
        !push_capped(requests, request, kMaxRequests)) {
        lua_pushboolean(state, 0);
        return 1;
    }
    lua_pushboolean(state, 1);
    return 1;
}

// Caps the number of entities as well as the values of each. An entity that already has values
// gets the normal limit, while a new one gets 0 once the entity table is full, and the caller
// treats 0 as full.
std::size_t entity_value_count_limit(const EntityValueMap& values, StableEntityId id) {
    return values.contains(id) || values.size() < kMaxEntityValueEntities ? kMaxValuesPerEntity : 0;
}

}  // namespace

int world_state_get(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->world_values) {
        lua_pushnil(state);
        return 1;
    }
    const char* key = check_key(state, 2);
    const LuaValue* value = find_value(*context->world_values, state_key(key));
    return push_found_or_default(state, value, 3);
}

int world_state_set(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const char* key = check_key(state, 2);
    // Runs before the key string exists, so that a value of a wrong kind raises here and not while
    // store_value's arguments are being built.
    check_storable(state, 3);
    if (!context || !context->world_values) {
        return 0;
    }
    const StoreResult result =
        store_value(*context->world_values, state_key(key), read_state_value(state, 3), kMaxWorldValues,
                    context->state_bytes);
    if (result == StoreResult::full) {
        return luaL_error(state, "too many state values");
    }
    return 0;
}

int world_state_add(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const char* key = check_key(state, 2);
    // The step defaults to 1 and the starting value to 0. With step 5 and start 10, a missing key
    // becomes 15, while a key holding 3 becomes 8 and ignores the start.
    const double amount = lua_isnoneornil(state, 3) ? 1.0 : check_finite_number(state, 3);
    const double initial = lua_isnoneornil(state, 4) ? 0.0 : check_finite_number(state, 4);
    if (!context || !context->world_values) {
        lua_pushinteger(state, 0);
        return 1;
    }
    const LuaValue* stored = find_value(*context->world_values, state_key(key));
    // No conversion is made: a stored string "3" raises even though Lua itself could add to it.
    if (stored && !std::holds_alternative<double>(*stored)) {
        return luaL_error(state, "state '%s' is not numeric", key);
    }
    const double result = (stored ? std::get<double>(*stored) : initial) + amount;
    // Two finite numbers can still overflow, as 1e308 + 1e308 does. The check comes before the
    // store, so the old value stays in place.
    if (!std::isfinite(result)) {
        return luaL_argerror(state, 3, "number must be finite");
    }
    if (store_value(*context->world_values, state_key(key), LuaValue{result}, kMaxWorldValues,
                    context->state_bytes) == StoreResult::full) {
        return luaL_error(state, "too many state values");
    }
    lua_pushnumber(state, result);
    return 1;
}

int world_state_toggle(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const char* key = check_key(state, 2);
    if (!context || !context->world_values) {
        lua_pushboolean(state, 0);
        return 1;
    }
    const LuaValue* stored = find_value(*context->world_values, state_key(key));
    if (stored && !std::holds_alternative<bool>(*stored)) {
        return luaL_error(state, "state '%s' is not boolean", key);
    }
    // A missing key counts as false, so the first toggle stores and returns true.
    const bool result = stored ? !std::get<bool>(*stored) : true;
    if (store_value(*context->world_values, state_key(key), LuaValue{result}, kMaxWorldValues,
                    context->state_bytes) == StoreResult::full) {
        return luaL_error(state, "too many state values");
    }
    lua_pushboolean(state, result);
    return 1;
}

int world_entity_state_get(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->entity_values) {
        lua_pushnil(state);
        return 1;
    }
    const char* key = check_key(state, 3);
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    if (!id) {
        lua_pushnil(state);
        return 1;
    }
    // Uses find instead of operator[], so reading the state of an unknown entity does not create
    // an entry for it.
    const auto values = context->entity_values->find(*id);
    const LuaValue* value =
        values == context->entity_values->end() ? nullptr : find_value(values->second, std::string(key));
    return push_found_or_default(state, value, 4);
}

int world_entity_state_set(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const char* key = check_key(state, 3);
    check_storable(state, 4);
    if (!context || !context->entity_values) {
        return 0;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    if (!id) {
        return 0;
    }
    StoreResult result = StoreResult::stored;
    {
        EntityValueMap& all = *context->entity_values;
        // Must be computed before all[*id] below, which would add the entity and make it look
        // known.
        const std::size_t limit = entity_value_count_limit(all, *id);
        std::optional<LuaValue> value = read_state_value(state, 4);
        if (value && limit == 0) {
            result = StoreResult::full;
        } else if (value || all.contains(*id)) {
            LuaValueMap& values = all[*id];
            result = store_value(values, std::string(key), std::move(value), limit, context->state_bytes);
            // Drops the map when the last value was removed, and also when a store for a new
            // entity was refused for lack of bytes. Empty maps would otherwise use up the limit on
            // entities.
            if (values.empty()) {
                all.erase(*id);
            }
        }
    }
    if (result == StoreResult::full) {
        return luaL_error(state, "too many entity state values");
    }
    return 0;
}

int world_time(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    lua_pushnumber(state, context && context->elapsed_seconds ? *context->elapsed_seconds : 0.0);
    return 1;
}

int world_after(lua_State* state) { return timer_impl(state, false); }
int world_every(lua_State* state) { return timer_impl(state, true); }

int world_cancel_timer(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const char* key = check_key(state, 2);
    if (context && context->timers) {
        const std::string stored_key = timer_key(*context, key);
        // Bytes are given back only if a timer was really erased, so cancelling an unknown key
        // leaves the account unchanged.
        if (context->timers->erase(stored_key) > 0) {
            account_state_bytes(context->state_bytes, state_entry_bytes(stored_key, nullptr), 0);
        }
    }
    return 0;
}

int world_emit(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    std::size_t length = 0;
    const char* name = luaL_checklstring(state, 2, &length);
    // These refusals return false instead of raising. A name of 128 bytes is accepted and one of
    // 129 is not.
    if (!context || !context->pending_events || length == 0 || length > kMaxEventNameBytes ||
        context->pending_events->size() >= kMaxPendingEvents) {
        lua_pushboolean(state, 0);
        return 1;
    }
    StableEntityId source;
    StableEntityId target;
    std::optional<LuaValue> value;
    // A table as the third argument is read as a set of fields, so the payload goes into its
    // "value" field. Anything else that is not nil is itself the payload.
    if (lua_istable(state, 3)) {
        lua_getfield(state, 3, "source");
        if (!lua_isnil(state, -1)) {
            // A source that does not resolve becomes the default id, and the event is still sent.
            source = entity_id_argument(state, -1, context).value_or(StableEntityId{});
        }
        lua_getfield(state, 3, "target");
        if (!lua_isnil(state, -1)) {
            target = entity_id_argument(state, -1, context).value_or(StableEntityId{});
        }
        lua_getfield(state, 3, "value");
        // Read last, because the payload may own a string and the field reads before it can raise.
        value = read_state_value(state, -1);
        lua_pop(state, 3);
    } else if (!lua_isnoneornil(state, 3)) {
        value = read_state_value(state, 3);
    }
    bool queued = false;
    {
        std::string event_name(name, length);
        // Sized before the name and the value are moved into the queue.
        const std::size_t bytes = event_bytes(event_name, value);
        std::size_t* queued_bytes = context->pending_event_bytes;
        // The inner min keeps the subtraction from wrapping: if the queued bytes already exceed
        // the cap, the room is 0. Without a byte counter just the number of events is limited.
        if (!queued_bytes || bytes <= kMaxPendingEventBytes - std::min(*queued_bytes, kMaxPendingEventBytes)) {
            if (queued_bytes) {
                *queued_bytes += bytes;
            }
            context->pending_events->push_back({std::move(event_name), source, target, std::move(value)});
            queued = true;
        }
    }
    lua_pushboolean(state, queued);
    return 1;
}

int world_events(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    std::size_t length = 0;
    const char* name = luaL_checklstring(state, 2, &length);
    if (!context || !context->events || !context->event_generation) {
        return push_event_iterator(state, {}, 0) ? 1 : lua_error(state);
    }
    std::optional<StableEntityId> target;
    if (!lua_isnoneornil(state, 3)) {
        target = entity_id_argument(state, 3, context);
    }
    const std::vector<LuaEvent>& events = *context->events;
    charge_budget(state, events.size() / kTableElementsPerInstruction);
    // Carries the explicit length, so names match byte for byte, zero bytes included.
    const std::string_view wanted(name, length);
    bool pushed = false;
    {
        std::vector<std::uint32_t> indices;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (events[i].name == wanted && (!target || events[i].target == *target)) {
                // Keeps positions instead of copies of the events. A position has meaning for this
                // event list alone, so the generation is passed to the iterator together with
                // them.
                indices.push_back(static_cast<std::uint32_t>(i));
            }
        }
        pushed = push_event_iterator(state, indices, *context->event_generation);
    }
    // By now the index vector is destroyed, so raising the pending error skips no destructor.
    return pushed ? 1 : lua_error(state);
}

int world_preload_asset(lua_State* state) { return asset_request_impl(state, true); }
int world_release_asset(lua_State* state) { return asset_request_impl(state, false); }

}  // namespace tovel
