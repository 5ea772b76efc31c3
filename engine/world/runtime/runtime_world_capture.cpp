// Capture of the running state into frames and capsules, restore with
// rollback, the runtime query, and the recorded history.

#include "engine/world/runtime/runtime_world.hpp"

#include "engine/state/runtime_capsule_codec.hpp"
#include "engine/state/runtime_component_capture.hpp"
#include "engine/state/runtime_identity.hpp"
#include "libs/base/sha256.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tovel {

namespace {

constexpr const char* kNonFiniteState = "runtime state contains a non-finite value";

template <std::size_t N>
bool all_finite(const std::array<float, N>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// A rotation whose squared length overflows normalises to NaN, in the
// physics engine as in the transform passes.
bool finite_pose(const RuntimeTransform& pose) {
    const auto& q = pose.rotation;
    return all_finite(pose.translation) && all_finite(q) && all_finite(pose.scale) &&
           std::isfinite(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
}

bool finite_value(float value) { return std::isfinite(value); }

template <std::size_t N>
bool finite_value(const std::array<float, N>& values) {
    return all_finite(values);
}

bool finite_value(const RuntimeTransform& pose) { return finite_pose(pose); }

template <class... Fields>
bool all_finite_fields(const Fields&... fields) {
    return (finite_value(fields) && ...);
}

// The jobs and playback state a restore puts back, and the authored poses
// the motions start from. Scripts refuse non-finite numbers, so only damaged
// state holds one; left in, the next tick turns it into poses and physics
// targets.
bool finite_runtime_components(const ecs::registry& registry) {
    bool finite = true;
    const auto check = [&](const auto&... fields) { finite = finite && all_finite_fields(fields...); };
    registry.view<const Transform>().each([&](const Transform& c) { check(c.translation, c.rotation, c.scale); });
    registry.view<const RuntimeTransformOverride>().each(
        [&](const RuntimeTransformOverride& c) { check(c.transform); });
    registry.view<const RuntimeTransformTween>().each(
        [&](const RuntimeTransformTween& c) { check(c.from, c.to, c.elapsed, c.duration); });
    registry.view<const RuntimeFollowTarget>().each([&](const RuntimeFollowTarget& c) { check(c.offset, c.response); });
    registry.view<const RuntimeSpinMotion>().each(
        [&](const RuntimeSpinMotion& c) { check(c.axis, c.radians_per_second); });
    registry.view<const RuntimeOrbitMotion>().each([&](const RuntimeOrbitMotion& c) {
        check(c.center, c.axis, c.radius, c.radians_per_second, c.angle);
    });
    registry.view<const RuntimePingPongMotion>().each([&](const RuntimePingPongMotion& c) {
        check(c.axis, c.amplitude, c.angular_frequency, c.angle);
    });
    registry.view<const RuntimePulseMotion>().each(
        [&](const RuntimePulseMotion& c) { check(c.amplitude, c.angular_frequency, c.angle); });
    registry.view<const RuntimeLifetime>().each([&](const RuntimeLifetime& c) { check(c.remainingSeconds); });
    registry.view<const RuntimePhysicsControl>().each([&](const RuntimePhysicsControl& c) {
        check(c.linear_velocity, c.angular_velocity, c.linear_impulse, c.angular_impulse, c.target_position,
              c.target_rotation);
    });
    registry.view<const KeyboardMove2D>().each([&](const KeyboardMove2D& c) { check(c.runtime_offset); });
    registry.view<const AnimationPlayback>().each([&](const AnimationPlayback& c) {
        check(c.framesPerSecond, c.elapsed, c.fading_elapsed, c.fade_elapsed, c.fade_seconds, c.speed);
    });
    registry.view<const RuntimeUvAnimation>().each([&](const RuntimeUvAnimation& c) {
        check(c.offset, c.scale, c.rotationRadians, c.from_offset, c.from_scale, c.from_rotation, c.to_offset,
              c.to_scale, c.to_rotation, c.offset_elapsed, c.offset_duration, c.scale_elapsed, c.scale_duration,
              c.rotation_elapsed, c.rotation_duration);
    });
    return finite;
}

bool finite_input(const RuntimeInputFrame& input) {
    return all_finite(input.keyboard_axis) && all_finite(input.look_delta) && all_finite(input.touch_axis) &&
           all_finite(input.touch_position) && all_finite(input.touch_delta) && all_finite(input.tilt) &&
           all_finite(input.tap_position);
}

// Numbers that would reach the clocks, the accumulator or the physics
// engine; a NaN there never goes away again. The input frame is restored as
// stored, past the sanitising of set_input_frame, and drives the keyboard
// movement and the scripts.
void require_finite_frame(const RuntimeStateFrame& frame) {
    bool finite = std::isfinite(frame.elapsed_seconds) && std::isfinite(frame.physics_accumulator_seconds) &&
                  std::isfinite(frame.lua_state.elapsed_seconds) && finite_input(frame.input);
    for (const auto& [name, timer] : frame.lua_state.timers) {
        finite = finite && std::isfinite(timer.deadline_seconds) && std::isfinite(timer.interval_seconds);
    }
    for (const PhysicsBodyState& body : frame.physics_bodies) {
        finite = finite && finite_pose(body.transform) && all_finite(body.linear_velocity) &&
                 all_finite(body.angular_velocity);
    }
    if (!finite) {
        throw std::runtime_error(kNonFiniteState);
    }
}

// The world-wide values a capture and a query answer share.
template <class Record>
void copy_world_values(const RuntimeWorld& world, Record& out) {
    out.revision = world.applier.revision;
    out.tick = world.tick_count;
    out.elapsed_seconds = world.elapsed_seconds;
    out.simulation_enabled = world.simulation_enabled;
    out.runtime_paused = world.runtime_paused;
    out.world_settings = world.world_settings;
    out.input = world.input_frame;
    out.lua_state = world.script_system.capture_native_state();
}

RuntimeEntityState capture_entity(const RuntimeRegistry& registry, StableEntityId id) {
    RuntimeEntityState state;
    state.id = id;
    state.parent = registry.parent(id);
    state.path = registry.entity_path(id).value_or(std::string());
    if (const std::vector<ComponentRecord>* records = registry.components(id)) {
        state.authored_components = *records;
    }
    state.runtime_components = capture_runtime_components(registry, id);
    return state;
}

}  // namespace

RuntimeStateFrame RuntimeWorld::capture_state() { return capture_state_impl(AssetPayloadCapture::all); }

RuntimeStateFrame RuntimeWorld::capture_state_impl(AssetPayloadCapture payloads) {
    RuntimeStateFrame frame;
    frame.format_version = kRuntimeCapsuleFormatVersion;
    copy_world_values(*this, frame);
    frame.physics_accumulator_seconds = physics_accumulator;

    frame.assets.reserve(assets.size());
    for (const auto& [id, blob] : assets) {
        const bool with_payload =
            payloads == AssetPayloadCapture::all ||
            (payloads == AssetPayloadCapture::unrecorded && !state_recorder.has_asset_payload(id, blob.content_hash));
        if (with_payload) {
            frame.assets.push_back(blob);
            continue;
        }
        // Field by field, so the payload is never copied only to be dropped.
        // Keep in step with CookedAssetBlob: every field but the payload and
        // the representations.
        CookedAssetBlob& copy = frame.assets.emplace_back();
        copy.asset_id = blob.asset_id;
        copy.kind = blob.kind;
        copy.name = blob.name;
        copy.source_uri = blob.source_uri;
        copy.source_recipe_hash = blob.source_recipe_hash;
        copy.content_hash = blob.content_hash;
        copy.uncompressed_size = blob.uncompressed_size;
        copy.compressed_size = blob.compressed_size;
        copy.content_key = blob.content_key;
        copy.content_url = blob.content_url;
        copy.mesh_bounds_center = blob.mesh_bounds_center;
        copy.mesh_bounds_dimensions = blob.mesh_bounds_dimensions;
        copy.dependencies = blob.dependencies;
        copy.dependency_generation_complete = blob.dependency_generation_complete;
        copy.dependency_generation = blob.dependency_generation;
    }
    std::sort(frame.assets.begin(), frame.assets.end(),
              [](const CookedAssetBlob& a, const CookedAssetBlob& b) { return a.asset_id < b.asset_id; });

    const std::vector<StableEntityId> ids = entity_registry.entity_ids();
    frame.entities.reserve(ids.size());
    for (const StableEntityId id : ids) {
        frame.entities.push_back(capture_entity(entity_registry, id));
    }
    frame.physics_bodies = physics_system.capture_body_states(entity_registry);
    return frame;
}

bool RuntimeWorld::restore_state(const RuntimeStateFrame& frame, std::string* out_error) {
    std::optional<RuntimeStateFrame> rollback;
    // Not part of a frame: the host's preview choice, which a refused
    // restore must leave as it was.
    EntityIdSet suspended_before = physics_suspended_entities;
    try {
        rollback = capture_state_impl(AssetPayloadCapture::all);
        restore_state_impl(frame);
        // What was recorded after the restored tick belongs to a timeline
        // that no longer exists; left there, it would answer time travel.
        state_recorder.discard_after(frame.tick);
        return true;
    } catch (const std::exception& failure) {
        std::string message = failure.what();
        if (rollback) {
            try {
                restore_state_impl(*rollback);
                physics_suspended_entities = std::move(suspended_before);
                physics_system.set_suspended_entities(entity_registry, physics_suspended_entities);
            } catch (const std::exception& second) {
                message += "; rollback also failed: ";
                message += second.what();
            }
        }
        if (out_error) {
            *out_error = std::move(message);
        }
        return false;
    }
}

void RuntimeWorld::restore_state_impl(const RuntimeStateFrame& frame) {
    if (frame.format_version < 1 || frame.format_version > 3) {
        throw std::runtime_error("runtime state format is not supported by this build");
    }
    require_finite_frame(frame);
    // A restored pose is whatever the capture held, simulated or not.
    poses_authored = false;

    // Captures may leave payloads out; the running world still has them
    // when the content is the same. The derived representations are left
    // out with them (and the recorder hands back payloads only); they
    // describe that same content, so they come back too.
    std::vector<CookedAssetBlob> restored_assets = frame.assets;
    for (CookedAssetBlob& blob : restored_assets) {
        const auto current = assets.find(blob.asset_id);
        if (current == assets.end() || current->second.content_hash != blob.content_hash) {
            continue;
        }
        if (blob.compressed_payload.empty()) {
            blob.compressed_payload = current->second.compressed_payload;
        }
        if (blob.representations.empty()) {
            blob.representations = current->second.representations;
        }
    }
    // The applier reads the entities only: the assets go straight into the table.
    CookedSceneSnapshot snapshot;
    snapshot.revision = frame.revision;
    snapshot.world_settings = frame.world_settings;
    snapshot.entities.reserve(frame.entities.size());
    for (const RuntimeEntityState& state : frame.entities) {
        CookedEntity& entity = snapshot.entities.emplace_back();
        entity.entity_id = state.id;
        entity.parent_id = state.parent;
        entity.components = state.authored_components;
        entity.entity_path = state.path;
    }

    physics_system.reset();
    physics_suspended_entities.clear();
    // Handed over as well: a physics system left with the old set would take
    // a later empty set as no change, and those entities would never get
    // their bodies back.
    physics_system.set_suspended_entities(entity_registry, physics_suspended_entities);
    world_settings = frame.world_settings;
    assets.clear();
    for (CookedAssetBlob& blob : restored_assets) {
        assets.insert_or_assign(blob.asset_id, std::move(blob));
    }
    sync_physics_mesh_asset_bounds();

    applier.load_snapshot(snapshot, entity_registry);
    script_system.load_snapshot(entity_registry, assets);
    for (const RuntimeEntityState& state : frame.entities) {
        restore_runtime_components(entity_registry, state.id, state.runtime_components);
    }
    bool poses_finite = true;
    entity_registry.registry.view<const RuntimeTransform>().each(
        [&](const RuntimeTransform& pose) { poses_finite = poses_finite && finite_pose(pose); });
    if (!poses_finite || !finite_runtime_components(entity_registry.registry)) {
        throw std::runtime_error(kNonFiniteState);
    }
    script_system.restore_native_state(frame.lua_state);

    hierarchy_order.dirty = true;
    EntityIdSet all_entities;
    for (const RuntimeEntityState& state : frame.entities) {
        all_entities.insert(state.id);
    }
    physics_system.rebuild_bodies_for(entity_registry, all_entities);
    physics_system.restore_body_states(entity_registry, frame.physics_bodies);

    elapsed_seconds = static_cast<float>(frame.elapsed_seconds);
    physics_accumulator = static_cast<float>(frame.physics_accumulator_seconds);
    simulation_enabled = frame.simulation_enabled;
    runtime_paused = frame.runtime_paused;
    input_frame = frame.input;
    tick_count = frame.tick;
    runtime_structure_changed = true;
}

RuntimeCapsule RuntimeWorld::capture_capsule(RuntimeCapsule capsule, bool include_payloads) {
    return capture_capsule_impl(std::move(capsule),
                                include_payloads ? AssetPayloadCapture::all : AssetPayloadCapture::none);
}

RuntimeCapsule RuntimeWorld::capture_capsule_impl(RuntimeCapsule capsule, AssetPayloadCapture payloads) {
    capsule.format_version = kRuntimeCapsuleFormatVersion;
    if (capsule.build_id.empty()) {
        capsule.build_id = runtime_build_id();
    }
    if (capsule.platform.empty()) {
        capsule.platform = runtime_platform_id();
    }
    if (capsule.created_at.empty()) {
        capsule.created_at = runtime_timestamp_utc();
    }
    capsule.state = capture_state_impl(payloads);
    if (capsule.id.empty()) {
        capsule.id = sha256_content_key(encode_runtime_capsule(capsule));
    }
    return capsule;
}

bool RuntimeWorld::restore_capsule(const RuntimeCapsule& capsule, std::string* out_error) {
    if (capsule.format_version < 1 || capsule.format_version > 3) {
        if (out_error) {
            *out_error = "runtime capsule format is not supported by this build";
        }
        return false;
    }
    return restore_state(capsule.state, out_error);
}

std::optional<RuntimeCapsule> RuntimeWorld::recorded_state_at_or_before(std::uint64_t tick) const {
    return state_recorder.nearest(tick);
}

void RuntimeWorld::record_state() {
    state_recorder.record(capture_capsule_impl(RuntimeCapsule{}, AssetPayloadCapture::unrecorded));
}

RuntimeQueryResult RuntimeWorld::query_runtime(const RuntimeQuery& query) {
    RuntimeQueryResult result;  // no assets and no physics accumulator
    copy_world_values(*this, result);

    const std::uint64_t limit = std::max<std::uint64_t>(query.max_entities, 1);
    EntityIdSet returned;
    for (const StableEntityId id : entity_registry.entity_ids()) {
        if (!runtime_entity_matches_query(entity_registry, id, query)) {
            continue;
        }
        if (result.entities.size() >= limit) {
            result.truncated = true;
            break;
        }
        result.entities.push_back(capture_entity(entity_registry, id));
        returned.insert(id);
    }
    for (PhysicsBodyState& body : physics_system.capture_body_states(entity_registry)) {
        if (returned.contains(body.entity_id)) {
            result.physics_bodies.push_back(std::move(body));
        }
    }
    return result;
}

}  // namespace tovel
