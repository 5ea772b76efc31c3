#pragma once

// The native motion jobs that scripts install (tween, follow, spin, orbit,
// ping-pong, pulse, lifetime) are driven by RuntimeWorld::tick_runtime_orchestration
// while the world is in local space. The follow pass below runs later in the
// tick, after physics, for the followers that are not dynamic bodies.

#include "engine/world/runtime_registry.hpp"

#include <unordered_map>

namespace tovel {

// Moves every follower that is not a dynamic body toward its target while the
// world is in world space. Targets and parents are moved before their
// followers and children, however they are chained. Each follower keeps its
// new local pose in its RuntimeTransformOverride and in
// `io_pre_physics_transforms`, from which the hierarchy is recomposed.
void tick_visual_followers(RuntimeRegistry& registry, float dt,
                           std::unordered_map<StableEntityId, RuntimeTransform>& io_pre_physics_transforms);

// The eased progress of a tween at `t` in [0, 1]: 0 linear, 1 smooth,
// 2 ease in, 3 ease out; any other code is linear.
[[nodiscard]] float tween_easing(std::int32_t easing, float t);

}  // namespace tovel
