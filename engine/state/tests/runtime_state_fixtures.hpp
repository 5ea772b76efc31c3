/*
 * Fills one entity with fixed component values that the capture and JSON tests read back. Those
 * tests state byte counts and texts that follow from these values, so a change here has to be
 * matched there.
 */
#pragma once

// Entities and states shared by the state tests.

#include "engine/world/runtime_registry.hpp"

namespace tovel::test {

// Puts every one of the 19 captured runtime components on `id`, each with
// values unlike its defaults.
inline void add_every_runtime_component(RuntimeRegistry& registry, StableEntityId id) {
    const auto e = registry.ensure_entity(id);
    // Components are set with emplace_or_replace, so an entity that already carries some of them
    // ends up with the same values.
    auto& r = registry.registry;
    r.emplace_or_replace<RuntimeTransform>(e, RuntimeTransform{{1, 2, 3}, {0.5f, 0.5f, 0.5f, 0.5f}, {2, 2, 2}});
    r.emplace_or_replace<RuntimeTag>(e);
    r.emplace_or_replace<RuntimeDisabled>(e);
    r.emplace_or_replace<RuntimeDisabledInHierarchy>(e);
    r.emplace_or_replace<RuntimeParentOverride>(e, RuntimeParentOverride{StableEntityId{77}, true});
    // The lengths of these names, 7 and 6, are part of the 25 bytes expected for the captured
    // state.
    r.emplace_or_replace<RuntimeGroups>(e, RuntimeGroups{{"enemies", "flying"}});
    AudioSource audio;
    audio.asset_id = StableAssetId{555};
    audio.volume = 0.25f;
    audio.loop = true;
    audio.autoplay = false;
    audio.playing = true;
    // The spatial settings are not captured. The restore test relies on 3 and 9 to tell values
    // kept on the entity from the defaults of 1 and 50.
    audio.spatial = true;
    audio.min_distance = 3.0f;
    audio.max_distance = 9.0f;
    r.emplace_or_replace<AudioSource>(e, audio);
    AnimationPlayback playback;
    playback.range = {3, 90};
    playback.framesPerSecond = 30;
    playback.elapsed = 1.5f;
    playback.loop = true;
    playback.playing = true;
    playback.clip_name = "run";
    // Both clip names count towards the size of the state, 3 + 4 characters, but "run" alone
    // appears in the JSON.
    playback.fading_clip_name = "walk";
    playback.clip_id = 11;
    playback.fading_clip_id = 12;
    playback.fading_elapsed = 0.75f;
    playback.fade_elapsed = 0.1f;
    playback.fade_seconds = 0.3f;
    playback.speed = 1.25f;
    playback.clip_range_active = true;
    playback.clip_range = {4, 40};
    playback.fading_clip_range_active = true;
    playback.fading_clip_range = {5, 50};
    r.emplace_or_replace<AnimationPlayback>(e, playback);
    RuntimeUvAnimation uv;
    uv.offset = {0.1f, 0.2f};
    uv.to_scale = {3, 4};
    uv.rotation_duration = 2;
    uv.playing = true;
    r.emplace_or_replace<RuntimeUvAnimation>(e, uv);
    r.emplace_or_replace<KeyboardMove2D>(e, KeyboardMove2D{4.0f, {0.5f, -0.5f}});
    RuntimePhysicsControl control;
    control.linear_velocity = {1, 0, -1};
    // Mixed flags, so that treating the axes alike would show in the JSON.
    control.controlled_axes = {true, false, true};
    control.has_target_rotation = true;
    control.target_rotation = {0, 1, 0, 0};
    r.emplace_or_replace<RuntimePhysicsControl>(e, control);
    // Rotation is the one channel enabled, which sets this apart from a 40-byte state, where all
    // three are on.
    r.emplace_or_replace<RuntimeTransformOverride>(
        e, RuntimeTransformOverride{RuntimeTransform{{0, 5, 0}, {1, 0, 0, 0}, {1, 1, 1}}, false, true, false});
    // The start transform is left alone, so the JSON test sees its defaults beside the changed
    // target.
    RuntimeTransformTween tween;
    tween.to.translation = {9, 9, 9};
    tween.duration = 2;
    tween.easing = 3;
    tween.animate_translation = true;
    r.emplace_or_replace<RuntimeTransformTween>(e, tween);
    // All three flags are on, unlike in the 25-byte form, where the last two read as false.
    r.emplace_or_replace<RuntimeFollowTarget>(
        e, RuntimeFollowTarget{StableEntityId{88}, {0, 1, 0}, 4.0f, true, true, true});
    r.emplace_or_replace<RuntimeSpinMotion>(e, RuntimeSpinMotion{{0, 0, 1}, 3.0f});
    r.emplace_or_replace<RuntimeOrbitMotion>(e, RuntimeOrbitMotion{{1, 1, 1}, {0, 1, 0}, 2, 0.5f, 0.25f});
    r.emplace_or_replace<RuntimePingPongMotion>(e, RuntimePingPongMotion{{1, 0, 0}, 2, 3, 4});
    r.emplace_or_replace<RuntimePulseMotion>(e, RuntimePulseMotion{0.5f, 2, 1});
    r.emplace_or_replace<RuntimeLifetime>(e, RuntimeLifetime{7.5f});
}

}  // namespace tovel::test
