// World methods that start, stop and cross-fade animation clips and tween an
// entity's texture coordinate transform. They write AnimationPlayback and
// RuntimeUvAnimation at once; the world advances both every tick. Asking for
// what already plays does not restart it.

#include "engine/core/ids/animation_clip_id.hpp"
#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

constexpr float kDefaultFadeSeconds = 0.15f;
// Lower limit for the playback speed and also for frames per second, so neither is ever stored as
// zero or negative.
constexpr float kMinSpeed = 0.001f;
constexpr float kDefaultFramesPerSecond = 30.0f;
constexpr float kRadiansPerDegree = 0.017453292f;
// Durations up to this value make start_channel write the target at once.
constexpr float kInstantDuration = 0.000001f;

// An optional number: present whenever the call has that many arguments, so
// an explicit nil raises the argument error.
float optional_number(lua_State* state, int index, float fallback) {
    return lua_gettop(state) >= index ? check_finite_float(state, index) : fallback;
}

// An explicit nil counts as an argument and reads as false, not as the fallback: play_animation(e,
// 'run', 0.1, nil) does not loop, although leaving the argument out does.
bool optional_flag(lua_State* state, int index, bool fallback) {
    return lua_gettop(state) >= index ? lua_toboolean(state, index) != 0 : fallback;
}

// A frame number: floored, then clamped to what a 32-bit frame can hold.
std::uint32_t frame_argument(lua_State* state, int index) {
    // The clamp happens on the double, before the cast, because converting a value outside the
    // 32-bit range is undefined in C++. So 12.9 gives 12, -0.5 floors to -1 and becomes 0, and 5e9
    // becomes 4294967295.
    const double floored = std::floor(check_finite_number(state, index));
    return static_cast<std::uint32_t>(std::clamp(floored, 0.0, 4294967295.0));
}

// The returned pointer belongs to the Lua string and stays valid while that value is on the stack.
// An empty name is refused because start_clip takes an empty clip_name to mean that no named clip
// is playing.
const char* check_clip_name(lua_State* state, int index, std::size_t& length) {
    const char* clip = luaL_checklstring(state, index, &length);
    if (length == 0) {
        luaL_error(state, "animation clip name must not be empty");
    }
    return clip;
}

// The registered entity's registry after the declaration check, or null.
RuntimeRegistry* animation_registry(lua_State* state, LuaScriptContext* context, StableEntityId id) {
    // Without a context or registry the call becomes a silent no-op, with no declaration error.
    if (!context || !context->registry) {
        return nullptr;
    }
    // Checked before the entity lookup, so a system lacking the declaration is told so even when
    // the entity does not exist.
    require_write(state, *context, "AnimationPlayback");
    return context->registry->contains(id) ? context->registry : nullptr;
}

// What the two clip functions hand to start_clip. The clip view points into a Lua string, so a
// request must not outlive the call that built it; start_clip copies the text into the component.
struct ClipRequest {
    std::string_view clip;
    bool clip_range = false;
    std::array<std::uint32_t, 2> range{0, 0};
    float fade_seconds = 0.0f;
    bool loop = true;
    float speed = 1.0f;
};

// Starts a clip, keeping the clip that played before as the one faded out.
void start_clip(RuntimeRegistry& registry, StableEntityId id, const ClipRequest& request) {
    const std::uint64_t clip_id = make_animation_clip_id(request.clip);
    // Dereferenced without a test: callers must pass a registered id, which both get by going
    // through animation_registry first.
    const ecs::entity entity = *registry.entt_entity(id);
    AnimationPlayback* current = registry.registry.try_get<AnimationPlayback>(entity);
    // The same clip with the same range settings is already installed, so loop and speed are
    // updated in place and a paused clip resumes. The elapsed time and a fade in progress are
    // kept, and the requested fade time is not used. A different frame range counts as a different
    // clip and starts anew.
    if (current && current->clip_id == clip_id && !current->clip_name.empty() &&
        current->clip_range_active == request.clip_range &&
        (!request.clip_range || current->clip_range == request.range)) {
        current->loop = request.loop;
        current->speed = request.speed;
        current->playing = true;
        return;
    }
    AnimationPlayback next;
    next.clip_name = std::string(request.clip);
    next.clip_id = clip_id;
    next.loop = request.loop;
    next.speed = request.speed;
    next.playing = true;
    next.framesPerSecond = kDefaultFramesPerSecond;
    next.clip_range_active = request.clip_range;
    next.clip_range = request.clip_range ? request.range : std::array<std::uint32_t, 2>{0, 0};
    // Only a named clip is handed over for fading, with its elapsed time, so it carries on from
    // where it was. There is room for one outgoing clip: if C starts while A still fades into B, B
    // becomes the outgoing clip and A is dropped.
    if (current && !current->clip_name.empty()) {
        next.fading_clip_name = current->clip_name;
        next.fading_clip_id = current->clip_id;
        next.fading_clip_range_active = current->clip_range_active;
        next.fading_clip_range = current->clip_range;
        next.fading_elapsed = current->elapsed;
        next.fade_seconds = request.fade_seconds;
    }
    // Replacing overwrites the component that current points to, so whatever is needed from the
    // old playback has to be copied into next before this line.
    registry.registry.emplace_or_replace<AnimationPlayback>(entity, std::move(next));
}

// Shared body of stop, pause and resume: finds the playback and passes it to the change together
// with argument 3 as a flag, false when left out. An entity without an AnimationPlayback is left
// alone and gets none. Here an unresolved entity returns before the declaration check, the reverse
// of animation_registry.
template <class Change>
int change_playback(lua_State* state, Change change) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->registry) {
        return 0;
    }
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    if (!id) {
        return 0;
    }
    require_write(state, *context, "AnimationPlayback");
    if (AnimationPlayback* playback = context->registry->try_get<AnimationPlayback>(*id)) {
        change(*playback, lua_toboolean(state, 3) != 0);
    }
    return 0;
}

// Tells an absent field from one set to 0, which matters because tween_uv starts a channel for
// each value present. Numbers and numeric strings count, so "0.5" gives 0.5; a missing field, a
// boolean or text such as "abc" gives nullopt without an error.
std::optional<float> number_field(lua_State* state, int table, const char* field) {
    lua_getfield(state, table, field);
    const bool present = lua_type(state, -1) == LUA_TNUMBER || lua_type(state, -1) == LUA_TSTRING;
    lua_pop(state, 1);
    if (!present) {
        return std::nullopt;
    }
    // The type test lets any string through, so this second look finds out whether it converts
    // before option_number reads the field.
    int is_number = 0;
    lua_getfield(state, table, field);
    lua_tonumberx(state, -1, &is_number);
    lua_pop(state, 1);
    return is_number ? std::optional(option_number(state, table, field, 0.0f)) : std::nullopt;
}

// Pointers to the five floats of one animated value, so that offset, scale and rotation can share
// start_channel. They point into the caller's local RuntimeUvAnimation and are used just for that
// one call.
struct UvChannel {
    float* current;
    float* start;
    float* target;
    float* elapsed;
    float* duration;
};

// Starts from the present value, so a new target given halfway through a tween continues without a
// jump. The start must be copied before the instant case below overwrites the current value.
void start_channel(const UvChannel& channel, float target, float duration) {
    *channel.start = *channel.current;
    *channel.target = target;
    *channel.elapsed = 0.0f;
    *channel.duration = duration;
    if (duration <= kInstantDuration) {
        *channel.current = target;
    }
}

}  // namespace

// Reads and checks its arguments before asking for the registry, so a bad argument raises even for
// an entity that is not registered. The clip name is checked before the handle and is the one
// reported if both are wrong.
int world_play_animation(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    ClipRequest request;
    std::size_t length = 0;
    const char* clip = check_clip_name(state, 3, length);
    const StableEntityId id = check_entity_handle(state, 2);
    request.clip = std::string_view(clip, length);
    // A negative fade becomes 0, and a speed of 0 or below becomes 0.001 two lines on.
    request.fade_seconds = std::max(optional_number(state, 4, kDefaultFadeSeconds), 0.0f);
    request.loop = optional_flag(state, 5, true);
    request.speed = std::max(optional_number(state, 6, 1.0f), kMinSpeed);
    if (RuntimeRegistry* registry = animation_registry(state, context, id)) {
        start_clip(*registry, id, request);
    }
    return 0;
}

int world_play_animation_clip_range(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    ClipRequest request;
    std::size_t length = 0;
    const char* clip = check_clip_name(state, 3, length);
    const StableEntityId id = check_entity_handle(state, 2);
    request.clip = std::string_view(clip, length);
    request.clip_range = true;
    // Braced initialisers are evaluated left to right, so a bad start frame is reported before a
    // bad end frame.
    request.range = {frame_argument(state, 4), frame_argument(state, 5)};
    // Compares the floored and clamped frames: 10 to 10.9 passes as the single frame 10, while 10
    // to 9.9 becomes 10 to 9 and raises.
    if (request.range[1] < request.range[0]) {
        return luaL_error(state, "animation clip end frame must be at or after start frame");
    }
    request.fade_seconds = std::max(optional_number(state, 6, kDefaultFadeSeconds), 0.0f);
    // A clip range plays once by default, unlike a whole clip, which loops.
    request.loop = optional_flag(state, 7, false);
    request.speed = std::max(optional_number(state, 8, 1.0f), kMinSpeed);
    if (RuntimeRegistry* registry = animation_registry(state, context, id)) {
        start_clip(*registry, id, request);
    }
    return 0;
}

// Plays a bare frame range with no clip name and no cross-fade. The arguments are checked before
// the entity, as in the clip functions.
int world_play_animation_range(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    const StableEntityId id = check_entity_handle(state, 2);
    const std::array<std::uint32_t, 2> range{frame_argument(state, 3), frame_argument(state, 4)};
    const float frames_per_second = std::max(optional_number(state, 5, kDefaultFramesPerSecond), kMinSpeed);
    const bool loop = optional_flag(state, 6, true);
    RuntimeRegistry* registry = animation_registry(state, context, id);
    if (!registry) {
        return 0;
    }
    const ecs::entity entity = *registry->entt_entity(id);
    const AnimationPlayback* current = registry->registry.try_get<AnimationPlayback>(entity);
    // A call repeated every tick must not restart the range, so an equal request returns here; the
    // frame rate is compared with a small tolerance. A paused playback does not match: it is
    // replaced and starts over, whereas start_clip would resume it.
    if (current && current->range == range && std::fabs(current->framesPerSecond - frames_per_second) <= 0.0001f &&
        current->loop == loop && current->playing) {
        return 0;
    }
    // Built from scratch, so the clip name, elapsed time and fade members take their defaults
    // instead of carrying over from the old playback.
    AnimationPlayback next;
    next.range = range;
    next.framesPerSecond = frames_per_second;
    next.loop = loop;
    next.playing = true;
    next.speed = 1.0f;
    registry->registry.emplace_or_replace<AnimationPlayback>(entity, std::move(next));
    return 0;
}

// Keeps the elapsed time unless argument 3 is true, so a later resume continues from the same
// point. With a reset, the outgoing clip's time is cleared as well.
int world_stop_animation(lua_State* state) {
    return change_playback(state, [](AnimationPlayback& playback, bool reset) {
        playback.playing = false;
        if (reset) {
            playback.elapsed = 0.0f;
            playback.fading_elapsed = 0.0f;
        }
    });
}

// The same operation as stop, including the reset through argument 3.
int world_pause_animation(lua_State* state) { return world_stop_animation(state); }

int world_resume_animation(lua_State* state) {
    return change_playback(state, [](AnimationPlayback& playback, bool) { playback.playing = true; });
}

int world_tween_uv(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->registry) {
        return 0;
    }
    require_write(state, *context, "RuntimeUvAnimation");
    // The table is demanded before the entity is looked up, so a missing table raises even for an
    // unknown entity.
    luaL_checktype(state, 3, LUA_TTABLE);
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    if (!id || !context->registry->contains(*id)) {
        return 0;
    }
    const Vec3Argument offset = option_vec3(state, 3, "offset", {0.0f, 0.0f, 0.0f});
    const Vec3Argument scale = option_vec3(state, 3, "scale", {1.0f, 1.0f, 1.0f});
    const bool relative = option_bool(state, 3, "relative");
    // A negative duration becomes 0, which start_channel treats as an immediate change.
    const float duration = std::max(option_number(state, 3, "duration", 0.0f), 0.0f);
    const std::array<std::optional<float>, 2> offset_parts{number_field(state, 3, "offset_u"),
                                                           number_field(state, 3, "offset_v")};
    const std::array<std::optional<float>, 2> scale_parts{number_field(state, 3, "scale_u"),
                                                          number_field(state, 3, "scale_v")};
    std::optional<float> rotation = number_field(state, 3, "rotation_degrees");

    RuntimeRegistry& registry = *context->registry;
    const ecs::entity entity = *registry.entt_entity(*id);
    const RuntimeUvAnimation* existing = registry.registry.try_get<RuntimeUvAnimation>(entity);
    // Works on a copy, so channels the call does not name keep their values and any tween still
    // under way in them.
    RuntimeUvAnimation uv = existing ? *existing : RuntimeUvAnimation{};
    for (int i = 0; i < 2; ++i) {
        // The offset vector, if supplied, wins over offset_u and offset_v; without it each axis
        // moves on its own, so offset_u alone leaves V untouched. Scale follows the same rule.
        // Just the first two components of the vectors are used.
        const std::optional<float> value = offset.supplied ? std::optional(offset.value[i]) : offset_parts[i];
        if (value) {
            start_channel({&uv.offset[i], &uv.from_offset[i], &uv.to_offset[i], &uv.offset_elapsed[i],
                           &uv.offset_duration[i]},
                          relative ? uv.offset[i] + *value : *value, duration);
        }
        const std::optional<float> factor = scale.supplied ? std::optional(scale.value[i]) : scale_parts[i];
        if (factor) {
            // A relative scale multiplies where a relative offset adds: from 2, a factor of 1.5
            // aims at 3, while an offset of 0.25 with 0.5 aims at 0.75.
            start_channel({&uv.scale[i], &uv.from_scale[i], &uv.to_scale[i], &uv.scale_elapsed[i],
                           &uv.scale_duration[i]},
                          relative ? uv.scale[i] * *factor : *factor, duration);
        }
    }
    if (rotation) {
        const float radians = *rotation * kRadiansPerDegree;
        start_channel({&uv.rotationRadians, &uv.from_rotation, &uv.to_rotation, &uv.rotation_elapsed,
                       &uv.rotation_duration},
                      relative ? uv.rotationRadians + radians : radians, duration);
    }
    // Looks at all five channels, not just those started here, so an instant offset change does
    // not halt a rotation still running. After a stop without reset, a new tween also sets the
    // unfinished channels going again. If each one has run its time, as with 0 < 0 for an instant
    // change, playing is false.
    uv.playing = uv.offset_elapsed[0] < uv.offset_duration[0] || uv.offset_elapsed[1] < uv.offset_duration[1] ||
                 uv.scale_elapsed[0] < uv.scale_duration[0] || uv.scale_elapsed[1] < uv.scale_duration[1] ||
                 uv.rotation_elapsed < uv.rotation_duration;
    registry.registry.emplace_or_replace<RuntimeUvAnimation>(entity, uv);
    return 0;
}

int world_stop_uv_animation(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->registry) {
        return 0;
    }
    // Unlike change_playback, this checks the declaration before resolving the entity, so an
    // undeclared write is reported for an unknown path too.
    require_write(state, *context, "RuntimeUvAnimation");
    const std::optional<StableEntityId> id = entity_id_argument(state, 2, context);
    RuntimeUvAnimation* uv = id ? context->registry->try_get<RuntimeUvAnimation>(*id) : nullptr;
    if (!uv) {
        return 0;
    }
    // A true argument 3 puts offset, scale and rotation back to their defaults; otherwise the
    // present values stay, frozen mid-tween. The component remains on the entity in both cases.
    if (lua_toboolean(state, 3)) {
        *uv = RuntimeUvAnimation{};
    } else {
        uv->playing = false;
    }
    return 0;
}

}  // namespace tovel
