/*
 * Runs one world step: gathered device input becomes an input frame, the world ticks on it, the
 * one-shot input is cleared, and the asset, sound and scene requests left by the tick are moved
 * into the app state. Held keys, buttons and sticks survive the clear, while presses, releases,
 * taps and deltas last for one tick.
 */
#include "engine/render/frame/world_tick_stage.hpp"

#include "engine/assets/audio_output.hpp"
#include "engine/assets/materials.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <algorithm>
#include <cmath>

namespace tovel::runtime {

namespace {

template <class... Components>
bool any_enabled_with(const ecs::registry& registry) {
    // One enabled entity with one of the components is enough: the fold stops at the first view
    // whose begin differs from its end.
    return (... || (registry.view<const Components>(ecs::exclude<RuntimeDisabledInHierarchy>).begin() !=
                    registry.view<const Components>(ecs::exclude<RuntimeDisabledInHierarchy>).end()));
}

float pressed(bool down) { return down ? 1.0f : 0.0f; }
float bit(std::uint32_t buttons, std::uint32_t mask) { return (buttons & mask) != 0 ? 1.0f : 0.0f; }

} // namespace

bool world_active_locked(const RuntimeAppState& state) {
    if (!state.simulation_playing) return false;
    // Loaded script modules keep the world active even when no entity carries a component listed
    // below.
    if (state.world.script_system.has_modules()) return true;
    return any_enabled_with<Script, KeyboardMove2D, PingPongMotion, Orbit2D, Spin2D, PulseScale, AnimationPlayback,
                            RuntimeUvAnimation, RuntimeTransformTween, RuntimeFollowTarget, RuntimeSpinMotion,
                            RuntimeOrbitMotion, RuntimePingPongMotion, RuntimePulseMotion, RuntimeLifetime, RigidBody>(
        state.world.entity_registry.registry);
}

RuntimeInputFrame build_input_frame_locked(const RuntimeAppState& state) {
    RuntimeInputFrame frame;
    // While the simulation is not playing the default frame is returned, and the tick still sets
    // it, so earlier input does not linger.
    if (!state.simulation_playing) return frame;
    const RuntimeInputState& in = state.input;
    // The stick replaces keys and pad buttons as soon as either axis passes 0.0001; the two
    // sources are not added.
    if (std::max(std::fabs(in.left_stick[0]), std::fabs(in.left_stick[1])) > 1e-4f) {
        frame.keyboard_axis = in.left_stick;
    } else {
        const std::uint32_t b = in.gamepad_buttons;
        frame.keyboard_axis[0] = pressed(in.keys_down[3]) - pressed(in.keys_down[2]) + bit(b, 0x2000) - bit(b, 0x1000);
        frame.keyboard_axis[1] = pressed(in.keys_down[4]) - pressed(in.keys_down[5]) + bit(b, 0x400) - bit(b, 0x800);
    }
    // A key and a pad button for the same direction add up to 2 and are cut to 1 here; opposite
    // ones cancel to 0.
    for (float& axis : frame.keyboard_axis) axis = std::clamp(axis, -1.0f, 1.0f);
    // The stick is a rate and needs the frame time, while the pointer delta is already a distance:
    // a full stick over 0.016 s gives 2.4, as does a pointer delta of 20. A negative frame time
    // counts as zero.
    const float stick_scale = std::max(state.frame_dt, 0.0f) * 150.0f;
    for (int i = 0; i < 2; ++i) frame.look_delta[i] = in.right_stick[i] * stick_scale + in.pointer_delta[i] * 0.12f;
    frame.touch_axis = in.touch_axis;
    frame.touch_position = in.touch_position;
    frame.touch_delta = in.touch_delta;
    frame.tilt = in.tilt;
    frame.tap_count = in.tap_count;
    frame.touch_active = in.touch_active;
    frame.jump_pressed = in.jump_pressed;
    frame.primary_pressed = in.primary_pressed;
    frame.primary_released = in.primary_released;
    frame.secondary_pressed = in.secondary_pressed;
    frame.secondary_released = in.secondary_released;
    frame.primary_down = in.primary_down || in.triggers[1] > 0.2f || (in.gamepad_buttons & 0x20) != 0;
    frame.secondary_down = in.secondary_down || in.triggers[0] > 0.2f || (in.gamepad_buttons & 0x10) != 0;
    return frame;
}

void clear_input_edges_locked(RuntimeAppState& state) {
    RuntimeInputState& in = state.input;
    in.jump_pressed = false;
    in.pointer_delta = {0.0f, 0.0f};
    in.touch_delta = {0.0f, 0.0f};
    in.tap_count = 0;
    in.primary_pressed = false;
    in.primary_released = false;
    in.secondary_pressed = false;
    in.secondary_released = false;
}

WorldTickResult tick_world_locked(RuntimeAppState& state, float dt) {
    RuntimeWorld& world = state.world;
    world.set_input_frame(build_input_frame_locked(state));
    world.tick(dt);
    // Must follow the building of the input frame, which copies these values; left set, one press
    // or delta would count again on the next tick.
    clear_input_edges_locked(state);
    WorldTickResult result;
    result.structure_changed = world.consume_runtime_structure_changed();

    // Retains pin assets for residency; a preload also starts the asset's load.
    for (const LuaAssetRequest& request : world.take_asset_requests()) {
        if (request.preload) {
            state.script_asset_retains.insert(request.asset_id);
            preload_script_asset_locked(state, request.asset_id);
        } else {
            state.script_asset_retains.erase(request.asset_id);
        }
    }

    for (const LuaSoundRequest& request : world.take_sound_requests()) {
        // One-shots are queued one by one, and those without an asset or volume are dropped. Loops
        // are kept by key: a later request overwrites its channel, and a stopped, silent or
        // assetless one removes it.
        if (!request.loop) {
            if (request.asset_id.value != 0 && request.volume > 0.0f) {
                queue_one_shot_sound(state.one_shot_sounds, {request.asset_id, request.volume});
            }
            continue;
        }
        if (!request.playing || request.asset_id.value == 0 || request.volume <= 0.0f) {
            state.script_sound_channels.erase(request.key);
            continue;
        }
        ScriptSoundChannel& channel = state.script_sound_channels[request.key];
        channel.asset_id = request.asset_id;
        channel.volume = request.volume;
    }

    std::vector<LuaSceneRequest> scene_requests = world.take_scene_requests();
    // The requests are taken even while a scene is pending, so those made meanwhile are discarded
    // instead of running later.
    if (!state.scene_request_pending) {
        for (const LuaSceneRequest& request : scene_requests) {
            if (request.scene_id.empty()) continue;
            if (state.callbacks.on_scene_request) {
                state.scene_request_pending = true;
                result.scene_request = request.scene_id;
                state.status_text = "Loading " + request.scene_id;
                // The first request with a non-empty id wins and the rest of this tick's requests
                // are dropped.
                break;
            }
            state.status_text = "This player cannot load another scene";
        }
    }
    return result;
}

} // namespace tovel::runtime
