#pragma once

// The typed components a running world keeps beside the authored records:
// the structural components the registry writes itself, and the runtime-only
// components that the world's systems, the physics and the scripts add while
// the scene runs. None of these has a record or appears in a snapshot.
//
// The authored components (Transform, Name, UiCanvas, ...) are the records of
// engine/core/component_payloads.hpp and engine/core/ui_payloads.hpp, stored
// as they decode.

#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovel {

using Vec3 = std::array<float, 3>;
// A rotation quaternion stored w, x, y, z.
using Quat = std::array<float, 4>;

// Every registered ECS entity carries the stable id it is known by.
struct StableIdComponent {
    StableEntityId id;
};

// The authored parent. Kept when the parent is destroyed, so a later entity
// with the same id becomes the parent again.
struct Parent {
    StableEntityId id;
};

// Translation, rotation and scale. Local to the parent while scripts and
// jobs run, world space once the hierarchy has been applied.
struct RuntimeTransform {
    Vec3 translation{0.0f, 0.0f, 0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f, 1.0f, 1.0f};
    friend bool operator==(const RuntimeTransform&, const RuntimeTransform&) = default;
};

// The authored Transform and the RuntimeTransform built from it; the tick
// resets the pose to BaseRuntimeTransform before the systems move it.
struct BaseTransform : Transform {};
struct BaseRuntimeTransform : RuntimeTransform {};

// A persistent local pose change laid over the base pose every tick; only
// the channels whose flag is set take effect.
struct RuntimeTransformOverride {
    RuntimeTransform transform;
    bool has_translation = false;
    bool has_rotation = false;
    bool has_scale = false;
};

// Motion jobs. Each drives the local transform of its entity from the tick.
struct RuntimeTransformTween {
    RuntimeTransform from;
    RuntimeTransform to;
    float elapsed = 0.0f;
    float duration = 0.0f;
    std::int32_t easing = 0;  // 0 linear, 1 smooth, 2 ease_in, 3 ease_out
    bool animate_translation = false;
    bool animate_rotation = false;
    bool animate_scale = false;
};

struct RuntimeFollowTarget {
    StableEntityId target;
    Vec3 offset{0.0f, 0.0f, 0.0f};
    float response = 0.0f;  // approach rate per second; 0 or less snaps
    bool copy_rotation = false;
    bool local_offset = false;
    bool look_at = false;
};

struct RuntimeSpinMotion {
    Vec3 axis{0.0f, 1.0f, 0.0f};
    float radians_per_second = 0.0f;
};

struct RuntimeOrbitMotion {
    Vec3 center{0.0f, 0.0f, 0.0f};
    Vec3 axis{0.0f, 1.0f, 0.0f};
    float radius = 0.0f;
    float radians_per_second = 0.0f;
    float angle = 0.0f;
};

struct RuntimePingPongMotion {
    Vec3 axis{1.0f, 0.0f, 0.0f};
    float amplitude = 0.0f;
    float angular_frequency = 0.0f;
    float angle = 0.0f;
};

struct RuntimePulseMotion {
    float amplitude = 0.0f;
    float angular_frequency = 0.0f;
    float angle = 0.0f;
};

struct RuntimeLifetime {
    float remainingSeconds = 0.0f;
};

struct AnimationPlayback {
    std::array<std::uint32_t, 2> range{0, 0};
    float framesPerSecond = 0.0f;
    float elapsed = 0.0f;
    bool loop = false;
    bool playing = false;
    std::string clip_name;
    std::string fading_clip_name;
    std::uint64_t clip_id = 0;
    std::uint64_t fading_clip_id = 0;
    bool clip_range_active = false;
    std::array<std::uint32_t, 2> clip_range{0, 0};
    bool fading_clip_range_active = false;
    std::array<std::uint32_t, 2> fading_clip_range{0, 0};
    float fading_elapsed = 0.0f;
    float fade_elapsed = 0.0f;
    float fade_seconds = 0.0f;
    float speed = 1.0f;
};

struct RuntimeUvAnimation {
    std::array<float, 2> offset{0.0f, 0.0f};
    std::array<float, 2> scale{1.0f, 1.0f};
    float rotationRadians = 0.0f;
    std::array<float, 2> from_offset{0.0f, 0.0f};
    std::array<float, 2> from_scale{1.0f, 1.0f};
    float from_rotation = 0.0f;
    std::array<float, 2> to_offset{0.0f, 0.0f};
    std::array<float, 2> to_scale{1.0f, 1.0f};
    float to_rotation = 0.0f;
    std::array<float, 2> offset_elapsed{0.0f, 0.0f};
    std::array<float, 2> offset_duration{0.0f, 0.0f};
    std::array<float, 2> scale_elapsed{0.0f, 0.0f};
    std::array<float, 2> scale_duration{0.0f, 0.0f};
    float rotation_elapsed = 0.0f;
    float rotation_duration = 0.0f;
    bool playing = false;
};

struct CharacterMovementConfig {
    float step_height = 0.0f;
    float ground_snap = 0.0f;
    float step_down_extra = 0.0f;
    float max_slope_degrees = 50.0f;
};

// Physics commands for one entity during one world tick.
struct RuntimePhysicsControl {
    Vec3 linear_velocity{0.0f, 0.0f, 0.0f};
    std::array<bool, 3> controlled_axes{false, false, false};
    Vec3 angular_velocity{0.0f, 0.0f, 0.0f};
    std::array<bool, 3> controlled_angular_axes{false, false, false};
    Vec3 linear_impulse{0.0f, 0.0f, 0.0f};
    bool has_linear_impulse = false;
    Vec3 angular_impulse{0.0f, 0.0f, 0.0f};
    bool has_angular_impulse = false;
    Vec3 target_position{0.0f, 0.0f, 0.0f};
    bool has_target_position = false;
    Quat target_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool has_target_rotation = false;
    CharacterMovementConfig character_movement;
    bool has_character_movement = false;
};

struct RuntimeStableContactMotion {};

// The authored parent of an entity that a script re-parented.
struct RuntimeParentOverride {
    StableEntityId originalParent;
    bool hadOriginalParent = false;
};

struct RuntimeGroups {
    std::vector<std::string> values;  // kept sorted
};

// Marks an entity made while the scene runs.
struct RuntimeTag {};
struct RuntimeDisabled {};
// The entity or one of its ancestors is disabled.
struct RuntimeDisabledInHierarchy {};

// A rectangle in viewport pixels, origin top-left, y growing downwards.
struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Where the last UI rebuild placed an element.
struct UiComputedLayout {
    Rect rect;
    Rect clip;  // applies to the element's own drawing
    float scale = 1.0f;
    bool visible = false;
    friend bool operator==(const UiComputedLayout&, const UiComputedLayout&) = default;
};

struct RuntimeUiInteraction {
    bool hovered = false;
    bool pressed = false;
    bool focused = false;
};

}  // namespace tovel
