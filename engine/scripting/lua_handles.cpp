#include "engine/scripting/lua_handles.hpp"

#include "engine/scripting/lua_sandbox.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"
#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/world/transform_math.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

struct WorldHandle {
    // Only a marker: the context is found through the state, so a World
    // handle kept from "init" stays right after the module moved.
    std::uint8_t unused = 0;
};

struct ComponentHandle {
    StableEntityId entity;
    bool writable = false;
};

struct IteratorHeader {
    std::uint32_t count = 0;
    std::uint32_t next = 0;
    std::uint32_t name_count = 0;
    std::uint32_t padding = 0;
    std::uint64_t generation = 0;
};
static_assert(sizeof(IteratorHeader) % alignof(std::uint64_t) == 0);

RuntimeRegistry* state_registry(lua_State* state) {
    const LuaScriptContext* context = script_context(state);
    return context ? context->registry : nullptr;
}

// --- Entity -----------------------------------------------------------------

int push_entity_field(lua_State* state, StableEntityId id, std::string_view key) {
    RuntimeRegistry* registry = state_registry(state);
    if (key == "id") {
        lua_pushinteger(state, static_cast<lua_Integer>(id.value));
        return 1;
    }
    if (key == "path") {
        std::optional<std::string> path = registry ? registry->entity_path(id) : std::nullopt;
        if (path) {
            lua_pushlstring(state, path->data(), path->size());
        } else {
            lua_pushnil(state);
        }
        return 1;
    }
    if (key == "name") {
        std::optional<Name> name;
        try {
            name = registry ? registry->name(id) : std::nullopt;
        } catch (const std::exception&) {
            name.reset();  // an undecodable record reads as no name
        }
        if (name) {
            lua_pushlstring(state, name->value.data(), name->value.size());
        } else {
            lua_pushnil(state);
        }
        return 1;
    }
    if (key == "parent") {
        const std::optional<StableEntityId> parent = registry ? registry->parent(id) : std::nullopt;
        if (parent) {
            push_entity(state, *parent);
        } else {
            lua_pushnil(state);
        }
        return 1;
    }
    if (key == "enabled") {
        lua_pushboolean(state, registry && registry->enabled_in_hierarchy(id));
        return 1;
    }
    if (key == "enabled_self") {
        lua_pushboolean(state, registry && registry->locally_enabled(id));
        return 1;
    }
    return -1;
}

int entity_index(lua_State* state) {
    const auto* id = static_cast<const StableEntityId*>(luaL_checkudata(state, 1, kEntityMetatable));
    const char* key = luaL_checkstring(state, 2);
    const int pushed = push_entity_field(state, *id, key);
    if (pushed < 0) {
        return luaL_error(state, "unknown Entity field '%s'", key);
    }
    return pushed;
}

// --- RuntimeTransform ---------------------------------------------------------

// The live component a handle names, looked up again on every access.
template <class Component>
Component* resolve_component(lua_State* state, const ComponentHandle& handle, const char* lost) {
    RuntimeRegistry* registry = state_registry(state);
    Component* component = registry ? registry->try_get<Component>(handle.entity) : nullptr;
    if (!component) {
        luaL_error(state, "%s component is no longer valid", lost);
    }
    return component;
}

RuntimeTransform* resolve_transform(lua_State* state, const ComponentHandle& handle) {
    return resolve_component<RuntimeTransform>(state, handle, "RuntimeTransform");
}

const ComponentHandle& check_transform_handle(lua_State* state) {
    return *static_cast<const ComponentHandle*>(luaL_checkudata(state, 1, kRuntimeTransformMetatable));
}

void require_writable_transform(lua_State* state, const ComponentHandle& handle) {
    if (!handle.writable) {
        luaL_error(state, "RuntimeTransform was not declared in schema.writes");
    }
}

int transform_translate(lua_State* state) {
    const ComponentHandle& handle = check_transform_handle(state);
    RuntimeTransform* transform = resolve_transform(state, handle);
    require_writable_transform(state, handle);
    const std::array<float, 3> offset{check_finite_float(state, 2), check_finite_float(state, 3),
                                      check_finite_float(state, 4)};
    // Resolved again: reading the arguments may have run script code.
    transform = resolve_transform(state, handle);
    std::array<float, 3> moved{};
    for (int axis = 0; axis < 3; ++axis) {
        moved[axis] = transform->translation[axis] + offset[axis];
        if (!std::isfinite(moved[axis])) {
            luaL_argerror(state, 2 + axis, "number must be finite");
        }
    }
    for (int axis = 0; axis < 3; ++axis) {
        transform->translation[axis] = moved[axis];
    }
    return 0;
}

int transform_rotate(lua_State* state) {
    const ComponentHandle& handle = check_transform_handle(state);
    resolve_transform(state, handle);
    require_writable_transform(state, handle);
    const Vec3 degrees{check_finite_float(state, 2), check_finite_float(state, 3), check_finite_float(state, 4)};
    RuntimeTransform* transform = resolve_transform(state, handle);
    transform->rotation = normalize_quat(quat_multiply(transform->rotation, quaternion_from_euler_degrees(degrees)));
    return 0;
}

float* transform_field(RuntimeTransform& transform, std::string_view key, bool writable_only) {
    if (key == "translation_x") return &transform.translation[0];
    if (key == "translation_y") return &transform.translation[1];
    if (key == "translation_z") return &transform.translation[2];
    if (key == "scale_x") return &transform.scale[0];
    if (key == "scale_y") return &transform.scale[1];
    if (key == "scale_z") return &transform.scale[2];
    if (writable_only) return nullptr;
    if (key == "rotation_w") return &transform.rotation[0];
    if (key == "rotation_x") return &transform.rotation[1];
    if (key == "rotation_y") return &transform.rotation[2];
    if (key == "rotation_z") return &transform.rotation[3];
    return nullptr;
}

int transform_index(lua_State* state) {
    const ComponentHandle& handle = check_transform_handle(state);
    const char* key = luaL_checkstring(state, 2);
    RuntimeTransform* transform = resolve_transform(state, handle);
    if (const float* field = transform_field(*transform, key, false)) {
        lua_pushnumber(state, *field);
        return 1;
    }
    if (std::strcmp(key, "translate") == 0) {
        lua_pushcfunction(state, transform_translate);
        return 1;
    }
    if (std::strcmp(key, "rotate") == 0) {
        lua_pushcfunction(state, transform_rotate);
        return 1;
    }
    return luaL_error(state, "unknown RuntimeTransform field '%s'", key);
}

int transform_newindex(lua_State* state) {
    const ComponentHandle& handle = check_transform_handle(state);
    const char* key = luaL_checkstring(state, 2);
    resolve_transform(state, handle);
    require_writable_transform(state, handle);
    const float value = check_finite_float(state, 3);
    RuntimeTransform* transform = resolve_transform(state, handle);
    float* field = transform_field(*transform, key, true);
    if (!field) {
        return luaL_error(state, "unknown writable RuntimeTransform field '%s'", key);
    }
    *field = value;
    return 0;
}

// --- AudioSource --------------------------------------------------------------

AudioSource* resolve_audio_source(lua_State* state, const ComponentHandle& handle) {
    return resolve_component<AudioSource>(state, handle, "AudioSource");
}

int audio_source_index(lua_State* state) {
    const auto& handle = *static_cast<const ComponentHandle*>(luaL_checkudata(state, 1, kAudioSourceMetatable));
    const char* key = luaL_checkstring(state, 2);
    const AudioSource* source = resolve_audio_source(state, handle);
    if (std::strcmp(key, "asset_id") == 0) {
        lua_pushinteger(state, static_cast<lua_Integer>(source->asset_id.value));
    } else if (std::strcmp(key, "volume") == 0) {
        lua_pushnumber(state, source->volume);
    } else if (std::strcmp(key, "loop") == 0) {
        lua_pushboolean(state, source->loop);
    } else if (std::strcmp(key, "autoplay") == 0) {
        lua_pushboolean(state, source->autoplay);
    } else if (std::strcmp(key, "playing") == 0) {
        lua_pushboolean(state, source->playing);
    } else {
        return luaL_error(state, "unknown AudioSource field '%s'", key);
    }
    return 1;
}

int audio_source_newindex(lua_State* state) {
    const auto& handle = *static_cast<const ComponentHandle*>(luaL_checkudata(state, 1, kAudioSourceMetatable));
    const char* key = luaL_checkstring(state, 2);
    resolve_audio_source(state, handle);
    if (!handle.writable) {
        return luaL_error(state, "AudioSource was not declared in schema.writes");
    }
    if (std::strcmp(key, "volume") == 0) {
        const float volume = check_finite_float(state, 3);
        resolve_audio_source(state, handle)->volume = volume;
        return 0;
    }
    const bool flag = lua_toboolean(state, 3) != 0;
    AudioSource* source = resolve_audio_source(state, handle);
    if (std::strcmp(key, "loop") == 0) {
        source->loop = flag;
    } else if (std::strcmp(key, "autoplay") == 0) {
        source->autoplay = flag;
    } else if (std::strcmp(key, "playing") == 0) {
        source->playing = flag;
    } else {
        return luaL_error(state, "unknown writable AudioSource field '%s'", key);
    }
    return 0;
}

// --- Iterators ----------------------------------------------------------------

IteratorHeader* new_iterator(lua_State* state, const char* metatable, std::size_t payload_bytes) {
    void* memory = lua_newuserdatauv(state, sizeof(IteratorHeader) + payload_bytes, 0);
    auto* header = new (memory) IteratorHeader{};
    luaL_setmetatable(state, metatable);
    return header;
}

StableEntityId* iterator_ids(IteratorHeader* header) {
    return reinterpret_cast<StableEntityId*>(reinterpret_cast<unsigned char*>(header) + sizeof(IteratorHeader));
}

// memcpy must not see the null data pointer of an empty list.
void copy_bytes(void* to, const void* from, std::size_t size) {
    if (size != 0) {
        std::memcpy(to, from, size);
    }
}

IteratorHeader* upvalue_iterator(lua_State* state, const char* metatable) {
    return static_cast<IteratorHeader*>(luaL_checkudata(state, lua_upvalueindex(1), metatable));
}

// The lists live inside the userdata; releasing them is ending the walk,
// which is safe to do any number of times.
int iterator_gc(lua_State* state, const char* metatable) {
    auto* header = static_cast<IteratorHeader*>(luaL_checkudata(state, 1, metatable));
    header->count = 0;
    header->next = 0;
    return 0;
}

int view_gc(lua_State* state) { return iterator_gc(state, kViewIteratorMetatable); }
int entity_iterator_gc(lua_State* state) { return iterator_gc(state, kEntityIteratorMetatable); }
int event_iterator_gc(lua_State* state) { return iterator_gc(state, kEventIteratorMetatable); }

int entity_iterator_next(lua_State* state) {
    IteratorHeader* header = upvalue_iterator(state, kEntityIteratorMetatable);
    if (header->next >= header->count) {
        return 0;
    }
    push_entity(state, iterator_ids(header)[header->next++]);
    return 1;
}

double parse_number_prefix(const std::string& text) {
    // strtod reads the longest numeric prefix and gives 0 when there is none.
    return std::strtod(text.c_str(), nullptr);
}

void push_script_table(lua_State* state, const Script& script) {
    lua_createtable(state, 0, static_cast<int>(script.properties.size()) + 1);
    lua_pushlstring(state, script.module.data(), script.module.size());
    lua_setfield(state, -2, "module");
    for (const ScriptProperty& property : script.properties) {
        lua_pushlstring(state, property.name.data(), property.name.size());
        if (property.kind == "bool") {
            lua_pushboolean(state, property.value == "1" || property.value == "true");
        } else if (property.kind == "number") {
            lua_pushnumber(state, parse_number_prefix(property.value));
        } else {
            lua_pushlstring(state, property.value.data(), property.value.size());
        }
        lua_rawset(state, -3);
    }
}

void push_animation_table(lua_State* state, const AnimationPlayback& playback) {
    lua_createtable(state, 0, 12);
    lua_pushinteger(state, playback.range[0]);
    lua_setfield(state, -2, "start_frame");
    lua_pushinteger(state, playback.range[1]);
    lua_setfield(state, -2, "end_frame");
    lua_pushnumber(state, playback.framesPerSecond);
    lua_setfield(state, -2, "frames_per_second");
    lua_pushnumber(state, playback.elapsed);
    lua_setfield(state, -2, "elapsed_seconds");
    lua_pushboolean(state, playback.loop);
    lua_setfield(state, -2, "loop");
    lua_pushboolean(state, playback.playing);
    lua_setfield(state, -2, "playing");
    if (!playback.clip_name.empty()) {
        lua_pushlstring(state, playback.clip_name.data(), playback.clip_name.size());
        lua_setfield(state, -2, "clip");
    }
    lua_pushboolean(state, playback.clip_range_active);
    lua_setfield(state, -2, "clip_range_enabled");
    if (playback.clip_range_active) {
        lua_pushinteger(state, playback.clip_range[0]);
        lua_setfield(state, -2, "clip_start_frame");
        lua_pushinteger(state, playback.clip_range[1]);
        lua_setfield(state, -2, "clip_end_frame");
    }
    lua_pushnumber(state, playback.speed);
    lua_setfield(state, -2, "speed");
    const double alpha = playback.fade_seconds > 0.0f
                             ? std::clamp(static_cast<double>(playback.fade_elapsed) / playback.fade_seconds, 0.0, 1.0)
                             : 1.0;
    lua_pushnumber(state, alpha);
    lua_setfield(state, -2, "transition_alpha");
}

void push_pair(lua_State* state, const std::array<float, 2>& values) {
    lua_createtable(state, 2, 0);
    lua_pushnumber(state, values[0]);
    lua_rawseti(state, -2, 1);
    lua_pushnumber(state, values[1]);
    lua_rawseti(state, -2, 2);
}

void push_uv_animation_table(lua_State* state, const RuntimeUvAnimation& animation) {
    lua_createtable(state, 0, 6);
    push_pair(state, animation.offset);
    lua_setfield(state, -2, "offset");
    push_pair(state, animation.scale);
    lua_setfield(state, -2, "scale");
    lua_pushnumber(state, animation.rotationRadians * 57.29577951308232);
    lua_setfield(state, -2, "rotation_degrees");
    const float elapsed = std::max({animation.offset_elapsed[0], animation.offset_elapsed[1],
                                    animation.scale_elapsed[0], animation.scale_elapsed[1],
                                    animation.rotation_elapsed});
    const float duration = std::max({animation.offset_duration[0], animation.offset_duration[1],
                                     animation.scale_duration[0], animation.scale_duration[1],
                                     animation.rotation_duration});
    lua_pushnumber(state, elapsed);
    lua_setfield(state, -2, "elapsed_seconds");
    lua_pushnumber(state, duration);
    lua_setfield(state, -2, "duration_seconds");
    lua_pushboolean(state, animation.playing);
    lua_setfield(state, -2, "playing");
}

bool has_view_component(RuntimeRegistry& registry, StableEntityId id, std::uint8_t component) {
    switch (component) {
        case known_component::script: return registry.try_get<Script>(id) != nullptr;
        case known_component::audio_source: return registry.try_get<AudioSource>(id) != nullptr;
        case known_component::runtime_transform: return registry.try_get<RuntimeTransform>(id) != nullptr;
        case known_component::animation_playback: return registry.try_get<AnimationPlayback>(id) != nullptr;
        case known_component::runtime_uv_animation: return registry.try_get<RuntimeUvAnimation>(id) != nullptr;
        default: return false;
    }
}

int view_next(lua_State* state) {
    IteratorHeader* header = upvalue_iterator(state, kViewIteratorMetatable);
    const LuaScriptContext* context = script_context(state);
    RuntimeRegistry* registry = context ? context->registry : nullptr;
    if (!registry) {
        return 0;
    }
    const StableEntityId* ids = iterator_ids(header);
    const auto* names = reinterpret_cast<const std::uint8_t*>(ids + header->count);
    while (header->next < header->count) {
        const StableEntityId id = ids[header->next++];
        if (!registry->contains(id) || registry->try_get<RuntimeDisabledInHierarchy>(id)) {
            continue;
        }
        bool complete = true;
        for (std::uint32_t i = 0; i < header->name_count && complete; ++i) {
            complete = has_view_component(*registry, id, names[i]);
        }
        if (!complete) {
            continue;
        }
        luaL_checkstack(state, static_cast<int>(header->name_count) + 1, "too many view components");
        const bool audio_writable = context->writable_components.contains("AudioSource");
        const bool transform_writable = context->writable_components.contains("RuntimeTransform");
        push_entity(state, id);
        for (std::uint32_t i = 0; i < header->name_count; ++i) {
            switch (names[i]) {
                case known_component::script:
                    push_script_table(state, *registry->try_get<Script>(id));
                    break;
                case known_component::audio_source:
                    push_audio_source(state, id, audio_writable);
                    break;
                case known_component::runtime_transform:
                    push_runtime_transform(state, id, transform_writable);
                    break;
                case known_component::animation_playback:
                    push_animation_table(state, *registry->try_get<AnimationPlayback>(id));
                    break;
                default:
                    push_uv_animation_table(state, *registry->try_get<RuntimeUvAnimation>(id));
                    break;
            }
        }
        return static_cast<int>(header->name_count) + 1;
    }
    return 0;
}

int event_iterator_next(lua_State* state) {
    IteratorHeader* header = upvalue_iterator(state, kEventIteratorMetatable);
    const LuaScriptContext* context = script_context(state);
    if (!context || !context->events || !context->event_generation ||
        *context->event_generation != header->generation) {
        return 0;
    }
    const auto* indices = reinterpret_cast<const std::uint32_t*>(iterator_ids(header));
    while (header->next < header->count) {
        const std::uint32_t index = indices[header->next++];
        if (index >= context->events->size()) {
            continue;
        }
        const LuaEvent& event = (*context->events)[index];
        lua_createtable(state, 0, 4);
        lua_pushlstring(state, event.name.data(), event.name.size());
        lua_setfield(state, -2, "name");
        if (event.source.is_set()) {
            push_entity(state, event.source);
            lua_setfield(state, -2, "source");
        }
        if (event.target.is_set()) {
            push_entity(state, event.target);
            lua_setfield(state, -2, "target");
        }
        if (event.value) {
            push_lua_value(state, *event.value);
            lua_setfield(state, -2, "value");
        }
        return 1;
    }
    return 0;
}

int tovel_random(lua_State* state) {
    LuaScriptContext* context = script_context(state);
    if (!context) {
        lua_pushnumber(state, 0.0);
        return 1;
    }
    context->random_state = next_random_state(context->random_state);
    lua_pushnumber(state, static_cast<double>(context->random_state) / 4294967295.0);
    return 1;
}

void new_protected_metatable(lua_State* state, const char* name, std::initializer_list<luaL_Reg> methods) {
    luaL_newmetatable(state, name);
    for (const luaL_Reg& method : methods) {
        lua_pushcfunction(state, method.func);
        lua_setfield(state, -2, method.name);
    }
    lua_pushboolean(state, 0);
    lua_setfield(state, -2, "__metatable");
    lua_pop(state, 1);
}

}  // namespace

std::uint32_t next_random_state(std::uint32_t state) {
    if (state <= 1) {
        state = 1;
    }
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

void register_handle_metatables(lua_State* state) {
    new_protected_metatable(state, kEntityMetatable, {{"__index", entity_index}});
    new_protected_metatable(state, kRuntimeTransformMetatable,
                            {{"__index", transform_index}, {"__newindex", transform_newindex}});
    new_protected_metatable(state, kAudioSourceMetatable,
                            {{"__index", audio_source_index}, {"__newindex", audio_source_newindex}});
    new_protected_metatable(state, kWorldMetatable, {});
    luaL_getmetatable(state, kWorldMetatable);
    push_world_method_table(state);
    lua_setfield(state, -2, "__index");
    lua_pop(state, 1);
    new_protected_metatable(state, kViewIteratorMetatable, {{"__gc", view_gc}});
    new_protected_metatable(state, kEntityIteratorMetatable, {{"__gc", entity_iterator_gc}});
    new_protected_metatable(state, kEventIteratorMetatable, {{"__gc", event_iterator_gc}});
}

void open_tovel_table(lua_State* state) {
    lua_createtable(state, 0, 3);
    lua_pushcfunction(state, tovel_random);
    lua_setfield(state, -2, "random");
    lua_setglobal(state, "tovel");
}

void push_world(lua_State* state) {
    new (lua_newuserdatauv(state, sizeof(WorldHandle), 0)) WorldHandle{};
    luaL_setmetatable(state, kWorldMetatable);
}

void push_entity(lua_State* state, StableEntityId id) {
    new (lua_newuserdatauv(state, sizeof(StableEntityId), 0)) StableEntityId{id};
    luaL_setmetatable(state, kEntityMetatable);
}

void push_runtime_transform(lua_State* state, StableEntityId id, bool writable) {
    new (lua_newuserdatauv(state, sizeof(ComponentHandle), 0)) ComponentHandle{id, writable};
    luaL_setmetatable(state, kRuntimeTransformMetatable);
}

void push_audio_source(lua_State* state, StableEntityId id, bool writable) {
    new (lua_newuserdatauv(state, sizeof(ComponentHandle), 0)) ComponentHandle{id, writable};
    luaL_setmetatable(state, kAudioSourceMetatable);
}

LuaScriptContext* world_context(lua_State* state) {
    luaL_checkudata(state, 1, kWorldMetatable);
    return script_context(state);
}

const StableEntityId* test_entity(lua_State* state, int index) {
    return static_cast<const StableEntityId*>(luaL_testudata(state, index, kEntityMetatable));
}

namespace {

// What one iterator userdata holds: up to two byte runs laid out one after
// the other behind the header.
struct IteratorRequest {
    const char* metatable = nullptr;
    lua_CFunction next = nullptr;
    std::span<const std::byte> first{};
    std::span<const std::byte> second{};
    std::uint32_t count = 0;
    std::uint32_t name_count = 0;
    std::uint64_t generation = 0;
};

int build_iterator(lua_State* state) {
    const auto* request = static_cast<const IteratorRequest*>(lua_touserdata(state, 1));
    IteratorHeader* header = new_iterator(state, request->metatable, request->first.size() + request->second.size());
    auto* stored = reinterpret_cast<std::byte*>(iterator_ids(header));
    copy_bytes(stored, request->first.data(), request->first.size());
    copy_bytes(stored + request->first.size(), request->second.data(), request->second.size());
    header->count = request->count;
    header->name_count = request->name_count;
    header->generation = request->generation;
    lua_pushcclosure(state, request->next, 1);
    return 1;
}

bool push_iterator(lua_State* state, const IteratorRequest& request) {
    // Neither push allocates: a light C function and a light userdata.
    lua_pushcfunction(state, build_iterator);
    lua_pushlightuserdata(state, const_cast<IteratorRequest*>(&request));
    return lua_pcall(state, 1, 1, 0) == LUA_OK;
}

}  // namespace

bool push_entity_iterator(lua_State* state, std::span<const StableEntityId> ids) {
    return push_iterator(state, {.metatable = kEntityIteratorMetatable,
                                 .next = entity_iterator_next,
                                 .first = std::as_bytes(ids),
                                 .count = static_cast<std::uint32_t>(ids.size())});
}

bool push_view_iterator(lua_State* state, std::span<const StableEntityId> ids,
                        std::span<const std::uint8_t> component_names) {
    return push_iterator(state, {.metatable = kViewIteratorMetatable,
                                 .next = view_next,
                                 .first = std::as_bytes(ids),
                                 .second = std::as_bytes(component_names),
                                 .count = static_cast<std::uint32_t>(ids.size()),
                                 .name_count = static_cast<std::uint32_t>(component_names.size())});
}

bool push_event_iterator(lua_State* state, std::span<const std::uint32_t> event_indices, std::uint64_t generation) {
    return push_iterator(state, {.metatable = kEventIteratorMetatable,
                                 .next = event_iterator_next,
                                 .first = std::as_bytes(event_indices),
                                 .count = static_cast<std::uint32_t>(event_indices.size()),
                                 .generation = generation});
}

}  // namespace tovel
