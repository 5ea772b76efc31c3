/*
 * Builds cooked scenes for the runtime world tests and reads back what a loaded world did with
 * them. A test chains SceneBuilder calls, passes the snapshot to RuntimeWorld::load_snapshot, then
 * ticks the world and checks it through the pose and component helpers. StepProbe must be added to
 * the scene before loading, because it infers the number of physics steps from the speed of its
 * own falling body. The comparison helpers at the end check two captured states for exact
 * equality.
 */
#pragma once

// Scenes for the runtime world tests: a cooked snapshot built entity by
// entity, loaded into a RuntimeWorld, plus probes that read back what the
// world did (fixed steps taken, poses).

#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/world/runtime/runtime_world.hpp"
#include "engine/world/runtime/runtime_world_queries.hpp"
#include "engine/world/tests/physics_test_support.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tovel::test {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

// These overloads pair a component's type id with its encoded payload, so a component list for
// SceneBuilder::entity can be written as record_of calls whatever the types.
inline ComponentRecord record_of(const MeshCollider& v) {
    return {component_type_id_of<MeshCollider>(), encode_mesh_collider_payload(v)};
}
inline ComponentRecord record_of(const PingPongMotion& v) {
    return {component_type_id_of<PingPongMotion>(), encode_ping_pong_motion_payload(v)};
}
inline ComponentRecord record_of(const Orbit2D& v) {
    return {component_type_id_of<Orbit2D>(), encode_orbit2d_payload(v)};
}
inline ComponentRecord record_of(const Spin2D& v) {
    return {component_type_id_of<Spin2D>(), encode_spin2d_payload(v)};
}
inline ComponentRecord record_of(const PulseScale& v) {
    return {component_type_id_of<PulseScale>(), encode_pulse_scale_payload(v)};
}
inline ComponentRecord record_of(const Script& v) {
    return {component_type_id_of<Script>(), encode_script_payload(v)};
}

inline CookedAssetBlob mesh_blob(std::uint64_t asset, std::uint64_t content_hash) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{asset};
    blob.kind = AssetKind::mesh;
    blob.content_hash = content_hash;
    blob.mesh_bounds_dimensions = {1.0f, 1.0f, 1.0f};
    return blob;
}

// A unit square of two triangles at y = 0, as a collision artifact.
inline std::vector<std::byte> square_artifact(std::uint64_t asset, std::uint64_t hash) {
    // The corners lie at -5 and 5 in x and z, so the square is 10 by 10 and centred on the origin.
    // Both triangles are wound so that their normals point up: for 0, 2, 1 the edges (10,0,10) and
    // (10,0,0) have a cross product of (0,100,0).
    return mesh_artifact(StableAssetId{asset}, hash, {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}},
                         {0, 2, 1, 0, 3, 2});
}

// Entities and assets land in the snapshot in call order, and every call returns the builder so
// that calls can be chained. Ids and parents are stored as given, without a check that they are
// unique or exist.
struct SceneBuilder {
    CookedSceneSnapshot snapshot;

    SceneBuilder& entity(std::uint64_t entity_id, std::vector<ComponentRecord> components,
                         std::optional<std::uint64_t> parent = std::nullopt) {
        // The path is derived from the id, so entity 3 gets "/World/e3" even when it has a parent.
        snapshot.entities.push_back(
            cooked(entity_id, std::move(components), parent, "/World/e" + std::to_string(entity_id)));
        return *this;
    }
    SceneBuilder& at(std::uint64_t entity_id, Vec3 position, std::optional<std::uint64_t> parent = std::nullopt) {
        return entity(entity_id, {record_of(transform_at(position[0], position[1], position[2]))}, parent);
    }
    SceneBuilder& body(std::uint64_t entity_id, Vec3 position, const RigidBody& rigid_body,
                       std::optional<std::uint64_t> parent = std::nullopt) {
        return entity(entity_id, {record_of(transform_at(position[0], position[1], position[2])), record_of(rigid_body)},
                      parent);
    }
    // A 40 x 1 x 40 static box whose top is at y = 0.
    SceneBuilder& floor(std::uint64_t entity_id) { return body(entity_id, {0, -0.5f, 0}, static_box({40, 1, 40})); }
    SceneBuilder& asset(CookedAssetBlob blob) {
        snapshot.assets.push_back(std::move(blob));
        return *this;
    }
    SceneBuilder& module(const std::string& name, std::string_view source) { return asset(script_asset(name, source)); }
};

// The entity must exist and have a RuntimeTransform, since the pointer is dereferenced unchecked.
// The result refers to the live component, so copy it to keep a pose across a tick.
inline RuntimeTransform& pose_of(RuntimeWorld& world, std::uint64_t entity) {
    return *world.entity_registry.try_get<RuntimeTransform>(StableEntityId{entity});
}

// Writes straight into the ECS registry, as a system or script would while the scene runs, so no
// authored record is made. The entity must already be loaded; a component of the same type is
// replaced.
template <class T>
T& add_runtime(RuntimeWorld& world, std::uint64_t entity, T component = {}) {
    const ecs::entity e = *world.entity_registry.entt_entity(StableEntityId{entity});
    return world.entity_registry.registry.emplace_or_replace<T>(e, std::move(component));
}

// Gives null when the component is absent, which lets tests check that a tick removed it.
template <class T>
T* runtime_of(RuntimeWorld& world, std::uint64_t entity) {
    return world.entity_registry.try_get<T>(StableEntityId{entity});
}

// Counts fixed physics steps through a free-falling probe body, whose
// vertical speed grows by g/60 per step (nothing damps it).
struct StepProbe {
    static constexpr std::uint64_t kEntity = 990001;
    float last_speed = 0.0f;

    // The body starts far from the origin and high up, so that it meets nothing in scenes built
    // around the origin and keeps falling freely.
    static void add_to(SceneBuilder& scene) { scene.body(kEntity, {500, 1000, 500}, dynamic_box({1, 1, 1})); }

    int steps_since_last(RuntimeWorld& world) {
        const auto velocity = world.physics_system.linear_velocity(world.entity_registry, StableEntityId{kEntity});
        const float speed = velocity ? -(*velocity)[1] : 0.0f;
        // One step adds 9.81 / 60 = 0.1635 to the speed, so a gain of 0.654 since the last call
        // reads as 4 steps. Rounding to the nearest whole number absorbs the float error of the
        // solver.
        const int steps = static_cast<int>(std::lround((speed - last_speed) / (9.81f / 60.0f)));
        last_speed = speed;
        return steps;
    }
};

inline void expect_vec_near(const Vec3& actual, const Vec3& expected, float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
    }
}

// Exact comparison with no tolerance, so even a last-bit difference in a velocity fails the test.
inline void expect_same_body(const PhysicsBodyState& a, const PhysicsBodyState& b) {
    EXPECT_EQ(a.entity_id, b.entity_id);
    EXPECT_EQ(a.transform, b.transform);
    EXPECT_EQ(a.linear_velocity, b.linear_velocity);
    EXPECT_EQ(a.angular_velocity, b.angular_velocity);
}

// Everything a capture holds, compared field by field.
inline void expect_same_state(const RuntimeStateFrame& a, const RuntimeStateFrame& b) {
    EXPECT_EQ(a.revision, b.revision);
    EXPECT_EQ(a.tick, b.tick);
    EXPECT_EQ(a.elapsed_seconds, b.elapsed_seconds);
    EXPECT_EQ(a.physics_accumulator_seconds, b.physics_accumulator_seconds);
    EXPECT_EQ(a.simulation_enabled, b.simulation_enabled);
    EXPECT_EQ(a.runtime_paused, b.runtime_paused);
    EXPECT_EQ(a.world_settings, b.world_settings);
    EXPECT_EQ(a.input, b.input);
    EXPECT_EQ(a.assets, b.assets);
    EXPECT_EQ(a.entities, b.entities);
    EXPECT_EQ(a.lua_state, b.lua_state);
    // A fatal check, because the loop below indexes both lists by the length of the first. It
    // leaves only this function; the calling test carries on.
    ASSERT_EQ(a.physics_bodies.size(), b.physics_bodies.size());
    for (std::size_t i = 0; i < a.physics_bodies.size(); ++i) {
        expect_same_body(a.physics_bodies[i], b.physics_bodies[i]);
    }
}

}  // namespace tovel::test
