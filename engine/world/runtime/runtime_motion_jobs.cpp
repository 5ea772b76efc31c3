/*
 * Moves entities by their motion components, in one pass before the physics step and one after it.
 * The first pass, `tick_runtime_orchestration`, works on local poses and runs the jobs in a fixed
 * order, so a later job builds on the pose an earlier one left. Tweens, spins, orbits and follows
 * keep their result in the entity's override, while ping-pongs and pulses change just the pose of
 * this tick. Dynamic bodies get their targets through physics controls in world space. The second
 * pass, `tick_visual_followers`, reads world poses after physics and moves the followers without a
 * dynamic body, targets before those that follow them.
 */
#include "engine/world/runtime/runtime_motion_jobs.hpp"

#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/world/runtime/runtime_body_types.hpp"
#include "engine/world/runtime/runtime_world.hpp"
#include "engine/world/transform_hierarchy.hpp"
#include "engine/world/transform_math.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovel {

namespace {

using runtime::is_dynamic_body;

// Entities with this component are left out of the jobs before physics, so their timers and angles
// stand still as well and go on from there once it is removed.
const auto kEnabled = ecs::exclude<RuntimeDisabledInHierarchy>;

// t is not clamped here; the callers pass values from 0 to 1.
Vec3 lerp(const Vec3& from, const Vec3& to, float t) {
    return {from[0] + (to[0] - from[0]) * t, from[1] + (to[1] - from[1]) * t, from[2] + (to[2] - from[2]) * t};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// How far a follower closes the gap to its target in one tick.
float follow_blend(float response, float dt) { return response <= 0.0f ? 1.0f : 1.0f - std::exp(-response * dt); }

// The world pose of an entity whose local pose a job just wrote, or that
// local pose when the chain above it does not resolve.
RuntimeTransform world_pose_or(const RuntimeRegistry& registry, StableEntityId id, const RuntimeTransform& local) {
    return resolved_runtime_world_transform(registry, id).value_or(local);
}

// Hands a job's pose to a dynamic body as a one-shot target of the next
// physics step; other entities are left alone.
void drive_dynamic_body(RuntimeRegistry& registry, ecs::entity entity, StableEntityId id,
                        const RuntimeTransform& local, bool translation, bool rotation) {
    // Without this test a control would be written for entities that already move by their pose
    // alone.
    if ((!translation && !rotation) || !is_dynamic_body(registry, entity)) {
        return;
    }
    // Jobs write poses relative to the parent, but the controls take world space, so the pose goes
    // through the parent chain first.
    const RuntimeTransform world = world_pose_or(registry, id, local);
    if (translation) {
        apply_dynamic_position_control(registry, id, world.translation);
    }
    if (rotation) {
        apply_dynamic_rotation_control(registry, id, world.rotation);
    }
}

// A spin, orbit or dynamic follow accumulates into the override, so an
// entity without one gets one made from its current local pose, all flags
// clear, as installing a tween does; otherwise the job would stay installed
// and never move it.
template <class Job>
void add_missing_overrides(RuntimeRegistry& registry) {
    // Collected first and added after the walk, because the new component is one the view filters
    // on.
    std::vector<ecs::entity> missing;
    registry.registry
        .view<const StableIdComponent, const RuntimeTransform, const Job>(
            ecs::exclude<RuntimeTransformOverride, RuntimeDisabledInHierarchy>)
        .each([&](ecs::entity entity, const StableIdComponent&, const RuntimeTransform&, const Job&) {
            missing.push_back(entity);
        });
    for (const ecs::entity entity : missing) {
        if constexpr (std::is_same_v<Job, RuntimeFollowTarget>) {
            if (!is_dynamic_body(registry, entity)) {
                continue;  // the follow pass after physics writes its own override
            }
        }
        RuntimeTransformOverride added;
        // The full pose is copied because spin and orbit later write the whole override back into
        // the pose; a default one would lose the entity's place and scale.
        added.transform = registry.registry.get<RuntimeTransform>(entity);
        registry.registry.emplace<RuntimeTransformOverride>(entity, added);
    }
}

void run_tweens(RuntimeRegistry& registry, PhysicsSystem& physics, float dt) {
    std::vector<StableEntityId> finished;
    EntityIdSet rescaled;
    registry.registry
        .view<const StableIdComponent, RuntimeTransform, RuntimeTransformOverride, RuntimeTransformTween>(kEnabled)
        .each([&](ecs::entity entity, const StableIdComponent& stable, RuntimeTransform& pose,
                  RuntimeTransformOverride& override_pose, RuntimeTransformTween& tween) {
            tween.elapsed += dt;
            // The lower bound keeps a duration of 0 from dividing by zero: any positive dt then
            // gives t = 1 at once. With a duration of 2 and 0.5 elapsed, t is 0.25, which easing 1
            // turns into 0.15625.
            const float t = std::clamp(tween.elapsed / std::max(tween.duration, 1e-6f), 0.0f, 1.0f);
            const float e = tween_easing(tween.easing, t);
            // Channels that are not animated take their value from `from`, not from the current
            // pose, since the whole value replaces the pose below.
            RuntimeTransform value = tween.from;
            if (tween.animate_translation) {
                value.translation = lerp(tween.from.translation, tween.to.translation, e);
            }
            if (tween.animate_scale) {
                value.scale = lerp(tween.from.scale, tween.to.scale, e);
            }
            if (tween.animate_rotation) {
                // Both ends are normalized because slerp expects unit quaternions, and the result
                // once more against rounding.
                value.rotation = normalize_quat(
                    quat_slerp(normalize_quat(tween.from.rotation), normalize_quat(tween.to.rotation), e));
            }
            override_pose.transform = value;
            // The flags are only ever added to, so a channel that an earlier job switched on stays
            // on.
            override_pose.has_translation |= tween.animate_translation;
            override_pose.has_rotation |= tween.animate_rotation;
            override_pose.has_scale |= tween.animate_scale;
            pose = value;
            drive_dynamic_body(registry, entity, stable.id, value, tween.animate_translation,
                               tween.animate_rotation);
            // t has reached 1 by the time a tween with a positive duration gets here, so its end
            // pose is already written. The component is removed after the walk, since the view is
            // iterating over it.
            if (tween.elapsed >= tween.duration) {
                finished.push_back(stable.id);
                if (tween.animate_scale) {
                    rescaled.insert(stable.id);  // collider sizes follow scale
                }
            }
        });
    for (const StableEntityId id : finished) {
        if (const auto entity = registry.entt_entity(id)) {
            registry.registry.remove<RuntimeTransformTween>(*entity);
        }
    }
    // Physics does not notice a changed scale by itself. Rebuilding once at the end of the tween
    // avoids a new body in every tick, at the price that the collider keeps its old size until
    // then.
    if (!rescaled.empty()) {
        physics.rebuild_bodies_for(registry, rescaled);
    }
}

// Handles just the followers with a dynamic body. They have to run before physics, because their
// target is a control for the coming step; the others wait for `tick_visual_followers`.
void run_dynamic_followers(RuntimeRegistry& registry, float dt) {
    add_missing_overrides<RuntimeFollowTarget>(registry);
    registry.registry
        .view<const StableIdComponent, RuntimeTransform, RuntimeTransformOverride, const RuntimeFollowTarget>(
            kEnabled)
        .each([&](ecs::entity entity, const StableIdComponent& stable, RuntimeTransform& pose,
                  RuntimeTransformOverride& override_pose, const RuntimeFollowTarget& follow) {
            // A missing or disabled target leaves the follower where it is, and the job stays
            // installed.
            if (!is_dynamic_body(registry, entity) || !registry.enabled_in_hierarchy(follow.target)) {
                return;
            }
            const auto own = resolved_runtime_world_transform(registry, stable.id);
            const auto target = resolved_runtime_world_transform(registry, follow.target);
            if (!own || !target) {
                return;
            }
            // The share of the gap closed grows with dt: a response of 2 at 1/60 s closes about
            // 3.3 % of it. Two half steps leave the same gap as one full step, so the speed does
            // not hang on the tick rate.
            const float a = follow_blend(follow.response, dt);
            RuntimeTransform world = *own;
            const Vec3 goal{target->translation[0] + follow.offset[0], target->translation[1] + follow.offset[1],
                            target->translation[2] + follow.offset[2]};
            world.translation = lerp(own->translation, goal, a);
            if (follow.copy_rotation) {
                world.rotation = quat_to_array(
                    quat_slerp(normalize_quat(own->rotation), normalize_quat(target->rotation), a));
            }
            // The goal was worked out in world space, but override and pose are local. For an
            // entity without a parent the two are the same.
            RuntimeTransform local = world;
            if (const auto parent = registry.parent(stable.id)) {
                if (const auto parent_world = resolved_runtime_world_transform(registry, *parent)) {
                    local = local_runtime_transform_from_world(*parent_world, world);
                }
            }
            override_pose.transform = local;
            override_pose.has_translation = true;
            override_pose.has_rotation |= follow.copy_rotation;
            pose = local;
            // The world pose is at hand here, so the controls are set directly instead of through
            // `drive_dynamic_body`, which would resolve it again from the local pose.
            apply_dynamic_position_control(registry, stable.id, world.translation);
            if (follow.copy_rotation) {
                apply_dynamic_rotation_control(registry, stable.id, world.rotation);
            }
        });
}

void run_spins(RuntimeRegistry& registry, float dt) {
    add_missing_overrides<RuntimeSpinMotion>(registry);
    registry.registry
        .view<const StableIdComponent, RuntimeTransform, RuntimeTransformOverride, const RuntimeSpinMotion>(kEnabled)
        .each([&](ecs::entity entity, const StableIdComponent& stable, RuntimeTransform& pose,
                  RuntimeTransformOverride& override_pose, const RuntimeSpinMotion& spin) {
            const Vec3 axis = normalize_vec3(spin.axis);
            // Stays the identity when the axis is zero, so such a spin keeps the rotation it has.
            Quat step{1.0f, 0.0f, 0.0f, 0.0f};
            if (std::abs(axis[0]) > 1e-6f || std::abs(axis[1]) > 1e-6f || std::abs(axis[2]) > 1e-6f) {
                // A quaternion holds half the angle: 1 radian per second at 1/60 s turns by about
                // 0.0167 per tick, and `half` is 0.0083.
                const float half = spin.radians_per_second * dt * 0.5f;
                const float s = std::sin(half);
                step = normalize_quat({std::cos(half), axis[0] * s, axis[1] * s, axis[2] * s});
            }
            // About the entity's own local axis, accumulated in the override.
            override_pose.transform.rotation =
                normalize_quat(quat_multiply(normalize_quat(override_pose.transform.rotation), step));
            override_pose.has_rotation = true;
            // The override replaces the whole pose, translation and scale included, not just the
            // rotation.
            pose = override_pose.transform;
            drive_dynamic_body(registry, entity, stable.id, pose, false, true);
        });
}

void run_orbits(RuntimeRegistry& registry, float dt) {
    add_missing_overrides<RuntimeOrbitMotion>(registry);
    registry.registry
        .view<const StableIdComponent, RuntimeTransform, RuntimeTransformOverride, RuntimeOrbitMotion>(kEnabled)
        .each([&](ecs::entity entity, const StableIdComponent& stable, RuntimeTransform& pose,
                  RuntimeTransformOverride& override_pose, RuntimeOrbitMotion& orbit) {
            orbit.angle += orbit.radians_per_second * dt;
            const Vec3 a = normalize_vec3(orbit.axis);
            // The reference must not be nearly parallel to the axis, or the cross product would
            // shrink towards zero and give no usable direction. X stands in once the axis is close
            // to vertical.
            const Vec3 reference = std::abs(a[1]) >= 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
            // u and v span the plane of the orbit. For the axis (0, 1, 0), u is (0, 0, -1) and v
            // is (-1, 0, 0), so a radius of 3 starts at z = -3 from the centre and reaches x = -3
            // after a quarter turn.
            const Vec3 u = normalize_vec3(cross(a, reference));
            const Vec3 v = normalize_vec3(cross(a, u));
            const float cu = std::cos(orbit.angle) * orbit.radius;
            const float sv = std::sin(orbit.angle) * orbit.radius;
            for (int i = 0; i < 3; ++i) {
                // Computed afresh from the angle in each tick, so rounding errors do not add up in
                // the position. The centre is in the entity's local space, like the override.
                override_pose.transform.translation[i] = orbit.center[i] + u[i] * cu + v[i] * sv;
            }
            override_pose.has_translation = true;
            pose = override_pose.transform;
            drive_dynamic_body(registry, entity, stable.id, pose, true, false);
        });
}

void run_ping_pongs(RuntimeRegistry& registry, float dt) {
    registry.registry.view<const StableIdComponent, RuntimeTransform, RuntimePingPongMotion>(kEnabled).each(
        [&](ecs::entity entity, const StableIdComponent& stable, RuntimeTransform& pose,
            RuntimePingPongMotion& motion) {
            motion.angle += motion.angular_frequency * dt;
            const Vec3 axis = normalize_vec3(motion.axis);
            // Swings between -amplitude and +amplitude; with an amplitude of 2 the offset is 2
            // units at an angle of a quarter turn.
            const float distance = std::sin(motion.angle) * motion.amplitude;
            for (int i = 0; i < 3; ++i) {
                // The full offset goes on top of the pose, not the change since the last tick, so
                // the pose must have been reset before this runs.
                pose.translation[i] += axis[i] * distance;
            }
            drive_dynamic_body(registry, entity, stable.id, pose, true, false);
        });
}

// Changes the pose alone and asks for no rebuild, so a collider keeps its size while the entity
// pulses.
void run_pulses(RuntimeRegistry& registry, float dt) {
    registry.registry.view<RuntimeTransform, RuntimePulseMotion>(kEnabled).each(
        [&](RuntimeTransform& pose, RuntimePulseMotion& pulse) {
            pulse.angle += pulse.angular_frequency * dt;
            // Never a negative or zero scale: colliders and normals need a positive one.
            const float factor = std::max(1.0f + std::sin(pulse.angle) * pulse.amplitude, 0.001f);
            // An amplitude of 0.2 scales by 0.8 to 1.2; one of 1.5 would reach -0.5 and is held at
            // 0.001.
            for (float& component : pose.scale) {
                component *= factor;
            }
        });
}

// Returns whether any entity was destroyed.
bool run_lifetimes(RuntimeRegistry& registry, PhysicsSystem& physics, float dt) {
    EntityIdSet expired;
    registry.registry.view<const StableIdComponent, RuntimeLifetime>(kEnabled).each(
        [&](const StableIdComponent& stable, RuntimeLifetime& lifetime) {
            lifetime.remainingSeconds -= dt;
            // A lifetime of exactly 0 counts as expired, so one installed with 0 ends in its first
            // tick.
            if (lifetime.remainingSeconds <= 0.0f) {
                expired.insert(stable.id);
            }
        });
    if (expired.empty()) {
        return false;
    }
    // Children go with their parent even when their own lifetime has not run out, so none is left
    // pointing at a destroyed parent.
    expand_with_descendants(registry, expired);
    for (const StableEntityId id : expired) {
        registry.destroy_entity(id);
    }
    // Called after the entities are gone, so physics finds nothing to build from for these ids.
    physics.rebuild_bodies_for(registry, expired);
    return true;
}

}  // namespace

// Each curve goes from 0 at t = 0 to 1 at t = 1. At t = 0.5, easing 3 gives 0.75 (fast start), 2
// gives 0.25 (slow start) and 1 gives 0.5 (slow at both ends). Unknown values fall back to linear.
float tween_easing(std::int32_t easing, float t) {
    switch (easing) {
        case 3:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case 2:
            return t * t;
        case 1:
            return t * t * (3.0f - 2.0f * t);
        default:
            return t;
    }
}

void RuntimeWorld::tick_runtime_orchestration(float dt) {
    // A negative step would run timers and angles backwards, so it counts as 0.
    dt = std::max(dt, 0.0f);
    // The order matters: tweens, spins and orbits replace the whole pose, so ping-pongs and pulses
    // have to come after them or their offset would be overwritten.
    run_tweens(entity_registry, physics_system, dt);
    run_dynamic_followers(entity_registry, dt);
    run_spins(entity_registry, dt);
    run_orbits(entity_registry, dt);
    run_ping_pongs(entity_registry, dt);
    run_pulses(entity_registry, dt);
    if (run_lifetimes(entity_registry, physics_system, dt)) {
        // The cached hierarchy order may still list the destroyed entities, so it is marked for
        // renewal along with the structure.
        runtime_structure_changed = true;
        hierarchy_order.dirty = true;
    }
}

// Expects world poses in RuntimeTransform. Each moved follower leaves its world pose there and its
// local pose in the map, for the compose pass that comes next.
void tick_visual_followers(RuntimeRegistry& registry, float dt,
                           std::unordered_map<StableEntityId, RuntimeTransform>& io_pre_physics_transforms) {
    std::vector<StableEntityId> followers;
    registry.registry.view<const StableIdComponent, const RuntimeFollowTarget>().each(
        [&](const StableIdComponent& stable, const RuntimeFollowTarget&) { followers.push_back(stable.id); });
    if (followers.empty()) {
        return;
    }
    // Sorting by id makes the result independent of storage order, which matters where followers
    // form a cycle and someone has to go first.
    std::sort(followers.begin(), followers.end());
    const float a_dt = std::max(dt, 0.0f);

    enum class Visit : unsigned char { visiting = 1, done = 2 };
    // An entry of either value stops a second visit. That also ends cycles: if A follows B and B
    // follows A, starting at A moves B first, towards the old pose of A, and then A towards the
    // new pose of B.
    std::unordered_map<StableEntityId, Visit> state;

    const auto move = [&](StableEntityId id) {
        // Safe to dereference, as stage 0 lets through just entities that exist and have both
        // components.
        const ecs::entity entity = *registry.entt_entity(id);
        const RuntimeFollowTarget follow = registry.registry.get<RuntimeFollowTarget>(entity);
        const auto target_entity = registry.entt_entity(follow.target);
        if (!target_entity || !registry.enabled_in_hierarchy(follow.target)) {
            return;
        }
        const RuntimeTransform* target = registry.registry.try_get<RuntimeTransform>(*target_entity);
        if (!target) {
            return;
        }
        const float a = follow_blend(follow.response, a_dt);
        // A local offset turns with the target, so a follower placed behind it stays behind it
        // when it turns.
        const Vec3 offset = follow.local_offset ? rotate_quat(follow.offset, target->rotation) : follow.offset;
        RuntimeTransform world = registry.registry.get<RuntimeTransform>(entity);
        const Vec3 goal{target->translation[0] + offset[0], target->translation[1] + offset[1],
                        target->translation[2] + offset[2]};
        world.translation = lerp(world.translation, goal, a);
        // Looking at the target takes precedence over copying its rotation. The direction is taken
        // from the position just moved to, not from the old one.
        if (follow.look_at) {
            world.rotation = quat_to_array(quat_slerp(world.rotation, look_rotation(world, *target), a));
        } else if (follow.copy_rotation) {
            world.rotation = quat_to_array(quat_slerp(world.rotation, target->rotation, a));
        }
        RuntimeTransform local = world;
        if (const auto parent = registry.parent(id)) {
            // The parent's pose is already a world pose here, and a parent that follows something
            // itself has been moved before.
            if (const RuntimeTransform* parent_pose = registry.try_get<RuntimeTransform>(*parent)) {
                local = local_runtime_transform_from_world(*parent_pose, world);
            }
        }
        // Replaces an existing override completely, with all three channels on, so the pose holds
        // in the next tick too.
        registry.registry.emplace_or_replace<RuntimeTransformOverride>(
            entity, RuntimeTransformOverride{local, true, true, true});
        io_pre_physics_transforms.insert_or_assign(id, local);
        // Written at once, so that a follower of this entity, which moves later in the same walk,
        // sees its new pose and the chain does not lag by a tick.
        registry.registry.get<RuntimeTransform>(entity) = world;
    };

    // Depth-first without recursion: a chain of followers is as long as the
    // scene makes it. Each frame first visits the target, then the parent,
    // then moves its own entity.
    struct Frame {
        StableEntityId id;
        int stage = 0;
    };
    std::vector<Frame> stack;
    for (const StableEntityId start : followers) {
        stack.push_back({start});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            // Copied because a push onto the stack can move its storage and leave `frame`
            // dangling; for the same reason the stage is set before each push.
            const StableEntityId id = frame.id;
            if (frame.stage == 0) {
                const auto entity = registry.entt_entity(id);
                // Ends the walk at anything that is not a follower, such as an ordinary target,
                // and at dynamic bodies, which were driven before physics.
                if (!entity || state.contains(id) ||
                    !registry.registry.all_of<RuntimeTransform, RuntimeFollowTarget>(*entity) ||
                    is_dynamic_body(registry, *entity)) {
                    stack.pop_back();
                    continue;
                }
                state[id] = Visit::visiting;
                frame.stage = 1;
                const StableEntityId target = registry.registry.get<RuntimeFollowTarget>(*entity).target;
                stack.push_back({target});
            } else if (frame.stage == 1) {
                frame.stage = 2;
                if (const auto parent = registry.parent(id)) {
                    stack.push_back({*parent});
                }
            } else {
                // Target and parent are finished by now, except where a cycle leads back to one
                // still being visited; its old pose is used then.
                move(id);
                state[id] = Visit::done;
                stack.pop_back();
            }
        }
    }
}

}  // namespace tovel
