// World methods that queue sound and scene requests for the world to serve
// after the tick. A sound reference that resolves to nothing is reported
// once per module and text as a warning instead of failing silently.

#include "engine/scripting/lua_handles.hpp"
#include "engine/scripting/script_limits.hpp"
#include "engine/scripting/world_api.hpp"
#include "engine/scripting/world_api_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" {
#include <lauxlib.h>
}

namespace tovel {
namespace {

// Turns script calls for sounds and scenes into entries in request queues on the script context;
// nothing is played or loaded here. A sound reference is resolved to an asset id first, and a
// failure becomes a runtime warning while the script runs on. Scene ids are normalised to one
// spelling, so that repeated requests for the same scene can be compared as text. The sound
// methods do nothing when the context has no sound queue, and load_scene then answers false for a
// lacking scene queue.
constexpr std::size_t kMaxSceneIdBytes = 1024;
constexpr float kMaxOneShotVolume = 4.0f;
constexpr float kMaxLoopVolume = 16.0f;
constexpr const char* kSceneIdError =
    "load_scene requires a project-relative .usd, .usda, or .usdc scene id without '..'";

bool is_sound(const CookedAssetBlob& asset) { return asset.kind == AssetKind::sound; }

// Checks the kind as well as the presence, so a hash that lands on another kind of asset does not
// count as a sound.
bool has_sound(const LuaAssetTable& assets, StableAssetId id) {
    const auto found = assets.find(id);
    return found != assets.end() && is_sound(found->second);
}

// Tries the cheap lookups first: a decimal id, then the hash of the text, then the hash under the
// project asset prefix, and last a scan over names and source paths. For "sfx/hit.wav" the second
// hash is taken of "/World/TovelAssets/sfx/hit.wav". Empty text resolves to nothing.
std::optional<StableAssetId> resolve_sound_asset_id(const LuaAssetTable* assets, std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Text that parses as a number is treated as an id and nothing else. If the table lacks that
    // id the search ends here, so a sound whose name is all digits is not found by that name.
    if (const std::optional<std::uint64_t> decimal = parse_u64(text)) {
        if (!assets || assets->contains(StableAssetId{*decimal})) {
            return StableAssetId{*decimal};
        }
        return std::nullopt;
    }
    // Without a table nothing can be verified, so the hash of the text is taken as the id.
    if (!assets) {
        return make_stable_asset_id(text);
    }
    if (const StableAssetId hashed = make_stable_asset_id(text); has_sound(*assets, hashed)) {
        return hashed;
    }
    // Text that starts with a slash or the store scheme is already a full path, so the prefix is
    // not put before it.
    if (!text.starts_with('/') && !(text.size() > 13 && text.starts_with("tovel-store://"))) {
        const StableAssetId prefixed = make_stable_asset_id("/World/TovelAssets/" + std::string(text));
        if (has_sound(*assets, prefixed)) {
            return prefixed;
        }
    }
    // Linear in the number of assets, which is what the caller's charge_visits pays for. If
    // several sounds match, the first in the table's iteration order is returned.
    for (const auto& [id, asset] : *assets) {
        if (is_sound(asset) && (asset.name == text || asset.source_uri == text)) {
            return id;
        }
    }
    return std::nullopt;
}

// The sound reference at `index`: an integer is an id, accepted when the
// table has it; any other value must be a string or a number.
std::optional<StableAssetId> sound_reference(lua_State* state, int index, const LuaScriptContext& context) {
    if (lua_isinteger(state, index)) {
        // Lua integers are signed and ids are not, so the cast keeps the bit pattern: -1 becomes
        // 18446744073709551615. Ids in the upper half of the range survive the trip through Lua
        // this way.
        const StableAssetId id{static_cast<std::uint64_t>(lua_tointeger(state, index))};
        if (!context.assets || context.assets->contains(id)) {
            return id;
        }
        return std::nullopt;
    }
    std::size_t length = 0;
    const char* text = luaL_checklstring(state, index, &length);
    // Charged before resolving, because the charge may raise and the resolver builds C++ strings.
    charge_visits(state, context.assets ? context.assets->size() : 0);
    return resolve_sound_asset_id(context.assets, std::string_view(text, length));
}

// `index` is the reference argument, or 0 for none (the empty text).
void warn_unresolved(lua_State* state, LuaScriptContext& context, const char* method, int index) {
    std::string reference;
    // Reads the argument without raising, since a std::string is already alive. With index 0 the
    // reference stays empty and the message shows ''.
    if (index != 0 && lua_isinteger(state, index)) {
        reference = std::to_string(lua_tointeger(state, index));
    } else if (index != 0 && lua_type(state, index) == LUA_TSTRING) {
        std::size_t length = 0;
        const char* text = lua_tolstring(state, index, &length);
        reference.assign(text, length);
    } else if (index != 0 && lua_type(state, index) == LUA_TNUMBER) {
        // A float reference is written as Lua writes it; converting a copy
        // would push onto the stack, so format it the same way here.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, LUA_NUMBER_FMT, lua_tonumber(state, index));
        reference = buffer;
    }
    std::string message = "world:";
    message += method;
    message += " could not resolve sound asset '";
    message += reference;
    message += "'; use a registered sound asset id, name, path, or project-relative source path";
    report_runtime_warning(context, std::move(message));
}

LuaScriptContext& sound_context(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    // luaL_error does not return, so callers can use the reference without a null check.
    if (!context) {
        luaL_error(state, "world is not bound to a script context");
    }
    return *context;
}

// Normalises a scene id; none when it is not a project-relative USD scene.
std::optional<std::string> normalize_scene_id(std::string_view id) {
    if (id.empty() || id.size() > kMaxSceneIdBytes || id.front() == '/' ||
        id.find_first_of(std::string_view("\0\\:", 3)) != std::string_view::npos) {
        return std::nullopt;
    }
    std::string normalized;
    std::size_t start = 0;
    // Walks the segments between slashes. In "levels//./a.USD" the empty segment and "." are
    // dropped, which gives "levels/a.USD". When no slash is left, end is the text's size and start
    // moves past it, which ends the loop.
    while (start <= id.size()) {
        const std::size_t end = std::min(id.find('/', start), id.size());
        const std::string_view segment = id.substr(start, end - start);
        // Refused wherever it stands, so "a/../b.usd" fails too although it would stay inside the
        // project.
        if (segment == "..") {
            return std::nullopt;
        }
        if (!segment.empty() && segment != ".") {
            if (!normalized.empty()) {
                normalized += '/';
            }
            normalized += segment;
        }
        start = end + 1;
    }
    const std::size_t dot = normalized.rfind('.');
    if (dot == std::string::npos) {
        return std::nullopt;
    }
    // Only this copy is lowered for the comparison; the returned id keeps its letter case. A dot
    // in a directory name does not help: "a.b/c" yields ".b/c" and is refused.
    std::string extension = normalized.substr(dot);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (extension != ".usd" && extension != ".usda" && extension != ".usdc") {
        return std::nullopt;
    }
    return normalized;
}

}  // namespace

int world_play_sound(lua_State* state) {
    LuaScriptContext& context = sound_context(state);
    if (!context.sound_requests) {
        return 0;
    }
    const std::optional<StableAssetId> id = sound_reference(state, 2, context);
    // The reference is resolved before the volume is looked at, so a bad reference is reported
    // even when the volume is zero.
    if (!id) {
        warn_unresolved(state, context, "play_sound", 2);
        return 0;
    }
    const lua_Number volume_argument = lua_isnoneornil(state, 3) ? 1.0 : check_finite_number(state, 3);
    // Zero and negative volumes queue nothing. Larger ones are capped below, so 10 is queued as 4.
    if (!(volume_argument > 0.0)) {
        return 0;
    }
    const float volume = static_cast<float>(std::min<lua_Number>(volume_argument, kMaxOneShotVolume));
    (void)push_capped(*context.sound_requests, LuaSoundRequest{*id, volume, {}, false, true},
                      script_limits::kMaxRequests);
    return 0;
}

int world_set_loop_sound(lua_State* state) {
    LuaScriptContext& context = sound_context(state);
    if (!context.sound_requests) {
        return 0;
    }
    // Up to the first zero byte.
    const char* key = luaL_checkstring(state, 2);
    // The key names the loop, so a call with an empty key is ignored.
    if (key[0] == '\0') {
        return 0;
    }
    // An absent fourth argument counts as false, which makes the call a stop request.
    const bool playing = lua_toboolean(state, 4) != 0;
    const bool has_reference = !lua_isnoneornil(state, 3);
    const std::optional<StableAssetId> id = has_reference ? sound_reference(state, 3, context) : std::nullopt;
    // Starting a loop needs a resolved sound. Stopping does not: the key identifies the loop, and
    // an empty id is queued when no sound was given or found.
    if (playing && !id) {
        warn_unresolved(state, context, "set_loop_sound", has_reference ? 3 : 0);
        return 0;
    }
    const lua_Number volume_argument = lua_isnoneornil(state, 5) ? 1.0 : check_finite_number(state, 5);
    // Volume is held between 0 and 16, so -1 becomes 0 and 20 becomes 16. Unlike in play_sound, a
    // zero volume is still queued, so a loop can be silenced without being stopped.
    const float volume = static_cast<float>(std::clamp<lua_Number>(volume_argument, 0.0, kMaxLoopVolume));
    // Checked before the request is built, so a full queue drops the call without allocating the
    // key string.
    if (context.sound_requests->size() >= script_limits::kMaxRequests) {
        return 0;
    }
    context.sound_requests->push_back(LuaSoundRequest{id.value_or(StableAssetId{}), volume, key, true, playing});
    return 0;
}

int world_load_scene(lua_State* state) {
    LuaScriptContext* context = world_context(state);
    if (!context || !context->scene_requests) {
        lua_pushboolean(state, 0);
        return 1;
    }
    std::size_t length = 0;
    const char* text = luaL_checklstring(state, 2, &length);
    bool valid = false;
    bool pending = false;
    {
        // The normalised string lives in this block so that it is gone before luaL_error can jump
        // out below.
        const std::optional<std::string> normalized = normalize_scene_id(std::string_view(text, length));
        if (normalized) {
            valid = true;
            std::vector<LuaSceneRequest>& requests = *context->scene_requests;
            // The first request wins. After "a.usd" has been queued, "./a.usd" normalises to the
            // same text and returns true, while "b.usd" returns false and is not stored.
            if (requests.empty()) {
                requests.push_back({*normalized});
            }
            pending = requests.front().scene_id == *normalized;
        }
    }
    if (!valid) {
        return luaL_error(state, "%s", kSceneIdError);
    }
    lua_pushboolean(state, pending);
    return 1;
}

}  // namespace tovel
