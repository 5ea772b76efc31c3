#pragma once

// RigidBody body types as the world's passes test them.

#include "engine/world/runtime_registry.hpp"

#include <cstdint>

namespace tovel::runtime {

inline constexpr std::uint32_t kStaticBodyType = 0;
inline constexpr std::uint32_t kDynamicBodyType = 1;

// A dynamic body follows physics, so jobs and keyboard movement steer it
// through its RuntimePhysicsControl instead of its pose.
[[nodiscard]] inline bool is_dynamic_body(const RuntimeRegistry& registry, ecs::entity entity) {
    const RigidBody* body = registry.registry.try_get<RigidBody>(entity);
    return body && body->body_type == kDynamicBodyType;
}

}  // namespace tovel::runtime
