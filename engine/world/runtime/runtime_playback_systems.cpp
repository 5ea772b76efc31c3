/*
 * Moves per-entity playback state and local poses forward by one tick. Clip clocks, UV channels
 * and keyboard offsets are kept in their components from tick to tick, while the authored motions
 * are worked out afresh from the elapsed time. Keyboard input reaches a dynamic body as a velocity
 * command and any other entity as a pose offset. The pose passes add to RuntimeTransform, so it
 * must be back at its base before each run, or the offsets would pile up.
 */
#include "engine/world/runtime/runtime_playback_systems.hpp"

#include "engine/world/runtime/runtime_body_types.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovel {

namespace {

using runtime::is_dynamic_body;

// Makes one unit of an authored motion's speed one full cycle per second; phases are added in
// radians.
constexpr float kTwoPi = 6.2831855f;

// While an entity is disabled its stored clocks and offsets stand still and later resume from
// there, but its authored motions rejoin at the current elapsed time.
const auto kEnabled = ecs::exclude<RuntimeDisabledInHierarchy>;

// Advances one channel's clock and returns its progress in [0, 1].
float advance_channel(float& elapsed, float duration, float dt_forward) {
    const float d = std::max(duration, 0.0f);
    // Stopping at the duration makes the quotient below exactly 1 at the end: 0.49 of 0.5 s plus
    // 0.016 gives 0.5, so progress 1.
    elapsed = std::min(elapsed + dt_forward, d);
    // A zero or tiny duration counts as finished at once, which also avoids 0/0.
    return d > 1e-6f ? std::clamp(elapsed / d, 0.0f, 1.0f) : 1.0f;
}

}  // namespace

float uv_channel_value(float from, float to, float t) {
    // With ends of opposite sign `to - from` could overflow, so the ends are weighted instead: -1
    // to 3 at 0.25 gives 0.75 - 0.75 = 0.
    if ((from < 0.0f && to > 0.0f) || (from > 0.0f && to < 0.0f) || from == 0.0f || to == 0.0f) {
        return to * t + from * (1.0f - t);
    }
    // The formula below can round to a neighbour of `to` at progress 1.
    if (t == 1.0f) {
        return to;
    }
    const float x = from + (to - from) * t;
    return from < to ? std::min(x, to) : std::max(x, to);
}

std::array<float, 2> keyboard_movement_input(const RuntimeInputFrame& input) {
    std::array<float, 2> v{std::clamp(input.keyboard_axis[0] + input.touch_axis[0], -1.0f, 1.0f),
                           std::clamp(input.keyboard_axis[1] + input.touch_axis[1], -1.0f, 1.0f)};
    // A full diagonal (1, 1) has length 1.414 and becomes about (0.707, 0.707); shorter input
    // keeps its length, so a half-pushed stick stays half speed.
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (length > 1.0f) {
        v[0] /= length;
        v[1] /= length;
    }
    return v;
}

void advance_animation_playback(RuntimeRegistry& registry, float dt) {
    const float forward = std::max(dt, 0.0f);
    registry.registry.view<AnimationPlayback>(kEnabled).each([&](AnimationPlayback& playback) {
        if (!playback.playing) {
            return;
        }
        // The floor keeps a clip creeping forward at zero or negative speed; only `playing` stops
        // it.
        const float advance = forward * std::max(playback.speed, 0.001f);
        playback.elapsed += advance;
        if (playback.fading_clip_id != 0 && playback.fade_seconds > 0.0f) {
            // Both clips run at the playback speed but the fade runs in plain time: at speed 2, a
            // 0.1 s tick adds 0.2 to the clips and 0.1 to the fade.
            playback.fading_elapsed += advance;
            playback.fade_elapsed += forward;
            if (playback.fade_elapsed >= playback.fade_seconds) {
                // The fading clip's range is left: the renderer ignores it without a fading clip.
                playback.fading_clip_name.clear();
                playback.fading_clip_id = 0;
                playback.fading_elapsed = 0.0f;
                playback.fade_elapsed = 0.0f;
                playback.fade_seconds = 0.0f;
            }
        }
    });
}

void advance_uv_animations(RuntimeRegistry& registry, float dt) {
    const float forward = std::max(dt, 0.0f);
    registry.registry.view<RuntimeUvAnimation>(kEnabled).each([&](RuntimeUvAnimation& uv) {
        if (!uv.playing) {
            return;
        }
        bool running = false;
        const auto channel = [&](float& elapsed, float duration, float from, float to, float& value) {
            const float t = advance_channel(elapsed, duration, forward);
            value = uv_channel_value(from, to, t);
            running |= t < 1.0f;
        };
        for (int i = 0; i < 2; ++i) {
            channel(uv.offset_elapsed[i], uv.offset_duration[i], uv.from_offset[i], uv.to_offset[i], uv.offset[i]);
        }
        for (int i = 0; i < 2; ++i) {
            channel(uv.scale_elapsed[i], uv.scale_duration[i], uv.from_scale[i], uv.to_scale[i], uv.scale[i]);
        }
        channel(uv.rotation_elapsed, uv.rotation_duration, uv.from_rotation, uv.to_rotation, uv.rotationRadians);
        // Playback lasts until the slowest channel is done, and the final tick has already written
        // the exact end values.
        uv.playing = running;
    });
}

void apply_keyboard_movement(RuntimeRegistry& registry, const RuntimeInputFrame& input, float dt) {
    const std::array<float, 2> move = keyboard_movement_input(input);
    // Gathered first, so that no component is added while the view is being walked.
    std::vector<std::pair<ecs::entity, float>> driven_bodies;
    registry.registry.view<KeyboardMove2D>(kEnabled).each([&](ecs::entity entity, KeyboardMove2D& keyboard) {
        if (is_dynamic_body(registry, entity)) {
            // A script's command of this tick wins over the keyboard.
            if (!registry.registry.all_of<RuntimePhysicsControl>(entity)) {
                driven_bodies.emplace_back(entity, keyboard.speed);
            }
            return;
        }
        // The offset accumulates here because the pose itself is reset; speed 3 at full input adds
        // 0.05 in a tick of 1/60 s.
        keyboard.runtime_offset[0] += move[0] * keyboard.speed * dt;
        keyboard.runtime_offset[1] += move[1] * keyboard.speed * dt;
    });
    for (const auto& [entity, speed] : driven_bodies) {
        RuntimePhysicsControl control;
        // Moves in the X/Z plane and holds the vertical velocity at 0.
        control.linear_velocity = {speed * move[0], 0.0f, speed * move[1]};
        control.controlled_axes = {true, true, true};
        // Plain emplace relies on the check above that the entity has no control yet.
        registry.registry.emplace<RuntimePhysicsControl>(entity, control);
        registry.registry.emplace_or_replace<RuntimeStableContactMotion>(entity);
    }
    registry.registry.view<RuntimeTransform, const KeyboardMove2D>(kEnabled).each(
        [&](ecs::entity entity, RuntimeTransform& pose, const KeyboardMove2D& keyboard) {
            if (is_dynamic_body(registry, entity)) {
                return;
            }
            pose.translation[0] += keyboard.runtime_offset[0];
            pose.translation[1] += keyboard.runtime_offset[1];
        });
}

void apply_authored_motions(RuntimeRegistry& registry, float elapsed_seconds) {
    ecs::registry& ecs = registry.registry;
    const float e = elapsed_seconds;
    ecs.view<RuntimeTransform, const PingPongMotion>(kEnabled).each(
        [&](RuntimeTransform& pose, const PingPongMotion& motion) {
            // Any axis code above 1 means Z, which keeps the index within the three components.
            const std::uint32_t axis = motion.axis <= 1 ? motion.axis : 2;
            pose.translation[axis] += motion.amplitude * std::sin(kTwoPi * e * motion.speed + motion.phase);
        });
    ecs.view<RuntimeTransform, const Orbit2D>(kEnabled).each([&](RuntimeTransform& pose, const Orbit2D& orbit) {
        // The base position is the centre of the circle, not its start: at time 0 and phase 0 the
        // entity sits one radius along +X.
        const float a = kTwoPi * e * orbit.speed + orbit.phase;
        pose.translation[0] += orbit.radius * std::cos(a);
        pose.translation[1] += orbit.radius * std::sin(a);
    });
    ecs.view<RuntimeTransform, const Spin2D>(kEnabled).each([&](RuntimeTransform& pose, const Spin2D& spin) {
        Vec3 axis{0.0f, 0.0f, 1.0f};
        if (spin.axis == 0) {
            axis = {1.0f, 0.0f, 0.0f};
        } else if (spin.axis == 1) {
            axis = {0.0f, 1.0f, 0.0f};
        }
        // Quaternions take half the angle: speed 0.25 after 1 s is a quarter turn, so `half` is
        // pi/4.
        const float half = kTwoPi * e * spin.angular_speed * 0.5f;
        const float s = std::sin(half);
        const Quat q = normalize_quat({std::cos(half), axis[0] * s, axis[1] * s, axis[2] * s});
        pose.rotation = normalize_quat(quat_multiply(normalize_quat(pose.rotation), q));
    });
    ecs.view<RuntimeTransform, const PulseScale>(kEnabled).each([&](RuntimeTransform& pose, const PulseScale& pulse) {
        // No lower bound: an authored pulse may flip the sprite.
        const float f = 1.0f + pulse.amplitude * std::sin(kTwoPi * e * pulse.speed + pulse.phase);
        pose.scale[0] *= f;
        pose.scale[1] *= f;
    });
}

void run_playback_systems(RuntimeRegistry& registry, const RuntimeInputFrame& input, float dt,
                          float elapsed_seconds) {
    advance_animation_playback(registry, dt);
    advance_uv_animations(registry, dt);
    apply_keyboard_movement(registry, input, dt);
    apply_authored_motions(registry, elapsed_seconds);
}

}  // namespace tovel
