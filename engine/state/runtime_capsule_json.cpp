/*
 * Renders a runtime capsule or a query result as one compact JSON object, appending to a single
 * string from front to back. Both entry points fill a StateView with pointers into their source,
 * reserve an estimated size and call append_state_view, which writes the scalar fields and counts
 * first and the detailed sections only on request. The object stays open until the entry point
 * adds its own ending. Map entries pass through ordered_entries, so map iteration order does not
 * reach the output, while entities and bodies keep the order of their vectors. The source must
 * stay alive and unchanged while the view is in use.
 */
#include "engine/state/runtime_capsule_json.hpp"

#include "engine/state/json_numbers.hpp"
#include "engine/state/runtime_component_json.hpp"
#include "engine/state/runtime_identity.hpp"
#include "engine/state/runtime_json.hpp"

#include <algorithm>
#include <array>

namespace tovel {

namespace {

// What the view shows, by reference: a capsule and a query result both lend
// their fields, so a query result is never copied into a capsule.
struct StateView {
    // A capsule overwrites this with the version it carries; a query result has none and keeps the
    // constant.
    std::uint32_t format_version = kRuntimeCapsuleFormatVersion;
    // Entry i belongs to kIdentityKeys[i]. The pointers are dereferenced without a test, so every
    // slot must be set before the view is written.
    std::array<const std::string*, 9> identity{};
    std::uint64_t revision = 0;
    std::uint64_t tick = 0;
    double elapsed_seconds = 0.0;
    bool simulation_enabled = true;
    bool runtime_paused = false;
    // These pointers start null but must all be set, even for a summary, because its counts are
    // taken from the Lua state, the entities and the bodies.
    const WorldSettings* world_settings = nullptr;
    const RuntimeInputFrame* input = nullptr;
    const LuaNativeState* lua_state = nullptr;
    const std::vector<RuntimeEntityState>* entities = nullptr;
    const std::vector<PhysicsBodyState>* physics_bodies = nullptr;
};

// This is both the output order and the index order of StateView::identity, so a key that is
// added, removed or moved needs the same change in both functions that fill that array.
constexpr std::array<const char*, 9> kIdentityKeys = {
    "id", "runtimeId", "runtimeInstanceId", "projectId", "workspace", "sceneUri", "buildId", "platform", "createdAt",
};

// The name is copied without escaping, so this suits fixed key names only; keys that come from
// data go through append_json_string.
void key(std::string& out, std::string_view name) {
    out += '"';
    out += name;
    out += "\":";
}

// Sorts pointers instead of entries, so no key or value is copied. The same entries give the same
// text however the map iterates. The pointers hold only while the map lives and is not modified.
// An empty map gives an empty vector, which the callers turn into an empty object or array.
template <class Map>
std::vector<const typename Map::value_type*> ordered_entries(const Map& map) {
    std::vector<const typename Map::value_type*> entries;
    entries.reserve(map.size());
    for (const auto& entry : map) entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
    return entries;
}

void append_world_settings(std::string& out, const WorldSettings& settings) {
    out += "{\"backgroundColor\":";
    append_numeric_array_json(out, settings.background_color);
    out += ",\"ambientColor\":";
    append_numeric_array_json(out, settings.ambient_color);
    out += ",\"ambientOcclusionEnabled\":";
    append_json_bool(out, settings.ambient_occlusion_enabled);
    out += ",\"ambientOcclusionStrength\":";
    append_json_fixed(out, settings.ambient_occlusion_strength, 6);
    out += ",\"shadowsEnabled\":";
    append_json_bool(out, settings.shadows_enabled);
    out += '}';
}

void append_input(std::string& out, const RuntimeInputFrame& input) {
    out += "{\"keyboardAxis\":";
    append_numeric_array_json(out, input.keyboard_axis);
    out += ",\"lookDelta\":";
    append_numeric_array_json(out, input.look_delta);
    out += ",\"touchAxis\":";
    append_numeric_array_json(out, input.touch_axis);
    out += ",\"touchPosition\":";
    append_numeric_array_json(out, input.touch_position);
    out += ",\"touchDelta\":";
    append_numeric_array_json(out, input.touch_delta);
    out += ",\"tilt\":";
    append_numeric_array_json(out, input.tilt);
    out += ",\"tapPosition\":";
    append_numeric_array_json(out, input.tap_position);
    out += ",\"tapCount\":";
    append_json_unsigned(out, input.tap_count);
    // tapCount already precedes the flags, so each one can begin with a comma and the loop needs
    // no first-item test. A new flag takes one more row here.
    const std::pair<const char*, bool> flags[] = {
        {"jumpPressed", input.jump_pressed},         {"primaryDown", input.primary_down},
        {"primaryPressed", input.primary_pressed},   {"primaryReleased", input.primary_released},
        {"secondaryDown", input.secondary_down},     {"secondaryPressed", input.secondary_pressed},
        {"secondaryReleased", input.secondary_released}, {"touchActive", input.touch_active},
    };
    for (const auto& [name, value] : flags) {
        out += ',';
        key(out, name);
        append_json_bool(out, value);
    }
    out += '}';
}

// Used for the world values and for each entity's values. The keys are data, so they are escaped;
// entries stored as b then a come out as a then b.
void append_value_object(std::string& out, const LuaValueMap& values) {
    out += '{';
    bool first = true;
    for (const auto* entry : ordered_entries(values)) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, entry->first);
        out += ':';
        append_lua_value_json(out, entry->second);
    }
    out += '}';
}

// The same shape as append_value_object, with the value's form left to the caller. write_value
// must append exactly one JSON value, since the colon and commas are placed around it without a
// look at what it wrote.
template <class Map, class WriteValue>
void append_named_object(std::string& out, const Map& map, WriteValue write_value) {
    out += '{';
    bool first = true;
    for (const auto* entry : ordered_entries(map)) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, entry->first);
        out += ':';
        write_value(out, entry->second);
    }
    out += '}';
}

// Maps keyed by entity id become arrays of objects, with the id as a member written by
// append_json_id. Timers take the array form too, next to their string key. The other string-keyed
// maps become JSON objects.
void append_lua_state(std::string& out, const LuaNativeState& lua) {
    out += "{\"elapsedSeconds\":";
    append_json_float(out, lua.elapsed_seconds);
    out += ",\"spawnCounter\":";
    append_json_unsigned(out, lua.spawn_counter);
    out += ",\"worldValues\":";
    append_value_object(out, lua.world_values);
    out += ",\"entityValues\":[";
    bool first = true;
    for (const auto* entry : ordered_entries(lua.entity_values)) {
        if (!first) out += ',';
        first = false;
        out += "{\"entityId\":";
        append_json_id(out, entry->first.value);
        out += ",\"values\":";
        append_value_object(out, entry->second);
        out += '}';
    }
    out += "],\"timers\":[";
    // The flag is shared by the arrays of this function and must be reset before each one; left
    // false, the next array would open with a comma.
    first = true;
    for (const auto* entry : ordered_entries(lua.timers)) {
        if (!first) out += ',';
        first = false;
        out += "{\"key\":";
        append_json_string(out, entry->first);
        out += ",\"deadlineSeconds\":";
        append_json_float(out, entry->second.deadline_seconds);
        out += ",\"intervalSeconds\":";
        append_json_float(out, entry->second.interval_seconds);
        out += ",\"repeating\":";
        append_json_bool(out, entry->second.repeating);
        out += ",\"fired\":";
        append_json_bool(out, entry->second.fired);
        out += '}';
    }
    out += "],\"moduleRandomStates\":";
    append_named_object(out, lua.module_random_states,
                        [](std::string& o, std::uint32_t state) { append_json_unsigned(o, state); });
    out += ",\"moduleNextUpdateSeconds\":";
    append_named_object(out, lua.module_next_update_seconds,
                        [](std::string& o, double seconds) { append_json_float(o, seconds); });
    out += ",\"inputOffsets\":[";
    first = true;
    for (const auto* entry : ordered_entries(lua.input_offsets)) {
        if (!first) out += ',';
        first = false;
        out += "{\"entityId\":";
        append_json_id(out, entry->first.value);
        out += ",\"value\":";
        append_numeric_array_json(out, entry->second);
        out += '}';
    }
    out += "]}";
}

void append_entity(std::string& out, const RuntimeEntityState& entity) {
    out += "{\"id\":";
    append_json_id(out, entity.id.value);
    out += ",\"path\":";
    append_json_string(out, entity.path);
    out += ",\"parentId\":";
    // A missing parent is written as null instead of being left out, so every entity has the same
    // members.
    if (entity.parent) {
        append_json_id(out, entity.parent->value);
    } else {
        out += "null";
    }
    out += ",\"authoredComponentCount\":";
    append_json_unsigned(out, entity.authored_components.size());
    // The enabled member is derived: it is false exactly when a state with this name is in the
    // list, and a RuntimeDisabled entry alone does not change it. The match is on text, so if the
    // component were renamed elsewhere, every entity would show as enabled.
    const bool disabled_in_hierarchy =
        std::any_of(entity.runtime_components.begin(), entity.runtime_components.end(),
                    [](const RuntimeComponentState& state) { return state.name == "RuntimeDisabledInHierarchy"; });
    out += ",\"enabled\":";
    append_json_bool(out, !disabled_in_hierarchy);
    out += ",\"authoredComponents\":[";
    for (std::size_t i = 0; i < entity.authored_components.size(); ++i) {
        const auto& record = entity.authored_components[i];
        // This name also selects the decoder for the value below. A type id without a match gives
        // "Unknown", which no decoder carries, so the value becomes a byte count while the real id
        // still shows under typeId.
        const auto name = authored_component_name(record.type_id);
        if (i != 0) out += ',';
        out += "{\"name\":";
        append_json_string(out, name);
        out += ",\"typeId\":";
        append_json_id(out, record.type_id.value);
        out += ",\"value\":";
        append_authored_component_value_json(out, record, name);
        out += '}';
    }
    out += "],\"components\":[";
    for (std::size_t i = 0; i < entity.runtime_components.size(); ++i) {
        const auto& state = entity.runtime_components[i];
        if (i != 0) out += ',';
        out += "{\"name\":";
        append_json_string(out, state.name);
        out += ",\"version\":";
        append_json_unsigned(out, state.version);
        out += ",\"value\":";
        append_runtime_component_value_json(out, state);
        out += '}';
    }
    out += "]}";
}

void append_body(std::string& out, const PhysicsBodyState& body) {
    out += "{\"entityId\":";
    append_json_id(out, body.entity_id.value);
    out += ",\"transform\":";
    append_transform_json(out, body.transform);
    out += ",\"linearVelocity\":";
    append_numeric_array_json(out, body.linear_velocity);
    out += ",\"angularVelocity\":";
    append_numeric_array_json(out, body.angular_velocity);
    out += ",\"active\":";
    append_json_bool(out, body.active);
    out += '}';
}

// Leaves the object open, so a caller can add members before the last brace.
void append_state_view(std::string& out, const StateView& view, bool include_details) {
    // The first member has no leading comma, so everything after it, including what a caller adds
    // at the end, can start with one.
    out += "{\"formatVersion\":";
    append_json_unsigned(out, view.format_version);
    for (std::size_t i = 0; i < kIdentityKeys.size(); ++i) {
        out += ',';
        key(out, kIdentityKeys[i]);
        append_json_string(out, *view.identity[i]);
    }
    out += ",\"revision\":";
    append_json_unsigned(out, view.revision);
    out += ",\"tick\":";
    append_json_unsigned(out, view.tick);
    out += ",\"elapsedSeconds\":";
    append_json_float(out, view.elapsed_seconds);
    out += ",\"simulationEnabled\":";
    append_json_bool(out, view.simulation_enabled);
    out += ",\"runtimePaused\":";
    append_json_bool(out, view.runtime_paused);
    out += ",\"worldSettings\":";
    append_world_settings(out, *view.world_settings);
    out += ",\"input\":";
    append_input(out, *view.input);
    // The counts belong to the summary too, so a reader who asked for no details still learns how
    // much state there is.
    out += ",\"luaWorldValueCount\":";
    append_json_unsigned(out, view.lua_state->world_values.size());
    out += ",\"luaEntityStateCount\":";
    append_json_unsigned(out, view.lua_state->entity_values.size());
    out += ",\"luaTimerCount\":";
    append_json_unsigned(out, view.lua_state->timers.size());
    out += ",\"entityCount\":";
    append_json_unsigned(out, view.entities->size());
    out += ",\"physicsBodyCount\":";
    append_json_unsigned(out, view.physics_bodies->size());
    // Returns with the object still open after the last count; the caller's closing brace
    // completes both the short and the long form.
    if (!include_details) return;
    out += ",\"luaState\":";
    append_lua_state(out, *view.lua_state);
    out += ",\"entities\":[";
    for (std::size_t i = 0; i < view.entities->size(); ++i) {
        if (i != 0) out += ',';
        append_entity(out, (*view.entities)[i]);
    }
    out += "],\"physicsBodies\":[";
    for (std::size_t i = 0; i < view.physics_bodies->size(); ++i) {
        if (i != 0) out += ',';
        append_body(out, (*view.physics_bodies)[i]);
    }
    out += ']';
}

// A rough size so that large documents grow the string a few times only.
std::size_t estimated_size(const StateView& view, bool include_details) {
    // A summary holds counts instead of lists, so its length hardly depends on the size of the
    // world and a constant will do.
    if (!include_details) return 1024;
    // For example, two bodies, three world values and one entity with a 10-character path, two
    // authored components and one runtime component give 2048 + 480 + 96 + 690 = 3314. Per-entity
    // script values and timers are not counted; an estimate that is too low costs another growth
    // of the string, not correctness.
    std::size_t size = 2048 + view.physics_bodies->size() * 240 + view.lua_state->world_values.size() * 32;
    for (const auto& entity : *view.entities) {
        size += 160 + entity.path.size() + entity.authored_components.size() * 160 +
                entity.runtime_components.size() * 200;
    }
    return size;
}

}  // namespace

std::string runtime_capsule_json(const RuntimeCapsule& capsule, bool include_details) {
    const auto& state = capsule.state;
    StateView view;
    view.format_version = capsule.format_version;
    // The order must be that of kIdentityKeys. All entries have the same type, so two swapped ones
    // would still compile and put values under the wrong keys.
    view.identity = {&capsule.id,        &capsule.runtime_id, &capsule.runtime_instance_id,
                     &capsule.project_id, &capsule.workspace, &capsule.scene_uri,
                     &capsule.build_id,   &capsule.platform,  &capsule.created_at};
    view.revision = state.revision;
    view.tick = state.tick;
    view.elapsed_seconds = state.elapsed_seconds;
    view.simulation_enabled = state.simulation_enabled;
    view.runtime_paused = state.runtime_paused;
    view.world_settings = &state.world_settings;
    view.input = &state.input;
    view.lua_state = &state.lua_state;
    view.entities = &state.entities;
    view.physics_bodies = &state.physics_bodies;
    std::string out;
    out.reserve(estimated_size(view, include_details));
    append_state_view(out, view, include_details);
    out += '}';
    return out;
}

std::string runtime_query_result_json(const RuntimeQueryResult& result) {
    // The view stores addresses, so the empty string and the three stamps below need named objects
    // that live until append_state_view returns; pointers to temporaries would dangle.
    static const std::string empty;
    const std::string build_id = runtime_build_id();
    const std::string platform = runtime_platform_id();
    const std::string created_at = runtime_timestamp_utc();
    StateView view;
    // The first six identities are written as empty strings here, so a reader finds the same keys
    // as in a capsule.
    view.identity = {&empty, &empty, &empty, &empty, &empty, &empty, &build_id, &platform, &created_at};
    view.revision = result.revision;
    view.tick = result.tick;
    view.elapsed_seconds = result.elapsed_seconds;
    view.simulation_enabled = result.simulation_enabled;
    view.runtime_paused = result.runtime_paused;
    view.world_settings = &result.world_settings;
    view.input = &result.input;
    view.lua_state = &result.lua_state;
    view.entities = &result.entities;
    view.physics_bodies = &result.physics_bodies;
    std::string out;
    out.reserve(estimated_size(view, true));
    append_state_view(out, view, true);
    // append_state_view left the object open, so this member still lands inside it.
    out += ",\"truncated\":";
    append_json_bool(out, result.truncated);
    out += '}';
    return out;
}

}  // namespace tovel
