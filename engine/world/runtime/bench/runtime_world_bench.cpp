// The running world at scale: a 10,000-entity scene ticked as a whole
// against the same work done by its parts one by one, and a live edit of
// one entity against loading the whole scene. Each benchmark runs once and
// reports both figures and their ratio as counters.

#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/world/runtime/runtime_motion_jobs.hpp"
#include "engine/world/runtime/runtime_playback_systems.hpp"
#include "engine/world/runtime/runtime_world.hpp"
#include "engine/world/runtime/runtime_world_queries.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace tovel {
namespace {

// Both sides advance by the same step, and 600 steps of 1/60 s make ten simulated seconds.
constexpr float kDt = 1.0f / 60.0f;
constexpr int kTicks = 600;

// The encoder passed in has to be the one for T, or the record would pair a type id with bytes of
// another layout.
template <class T, class Encode>
ComponentRecord record(const T& value, Encode encode) {
    return {component_type_id_of<T>(), encode(value)};
}

ComponentRecord transform_record(float x, float y, float z) {
    Transform transform;
    transform.translation = {x, y, z};
    return record(transform, encode_transform_payload);
}

// Mass is 1 for type 1 and 0 for the others. `size` holds full edge lengths: boxes of height 1 sit
// at y = 0.5 on a floor whose top is at y = 0.
ComponentRecord body_record(std::uint32_t type, std::array<float, 3> size) {
    RigidBody body;
    body.body_type = type;
    body.collider = RigidBody::Collider::box;
    body.collider_dimensions = size;
    body.mass = type == 1 ? 1.0f : 0.0f;
    body.friction = 0.5f;
    body.gravity_factor = 1.0f;
    return record(body, encode_rigid_body_payload);
}

// 1 floor, 1,000 dynamic boxes resting on it, 400 parents with 10 children
// each (the first 1,000 children carry an AudioSource), 2,000 entities that
// get motion jobs, 1,000 with authored motions, and plain entities up to
// 10,000; one system module moves every AudioSource entity.
CookedSceneSnapshot large_scene() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    // Ids follow the order of the `add` calls: 1 is the floor, 2 to 1001 the boxes, 1002 to 5401
    // the parents with their children, 5402 to 7401 the entities for jobs, 7402 to 8401 the
    // authored motions, the rest plain. `install_jobs` and the live edit benchmark pick entities
    // by number, so a changed count here shifts their targets.
    std::uint64_t next = 1;
    const auto add = [&](std::vector<ComponentRecord> components, std::optional<std::uint64_t> parent = {}) {
        CookedEntity entity;
        entity.entity_id = StableEntityId{next};
        entity.parent_id = parent ? std::optional<StableEntityId>(StableEntityId{*parent}) : std::nullopt;
        entity.components = std::move(components);
        entity.entity_path = "/World/e" + std::to_string(next);
        snapshot.entities.push_back(std::move(entity));
        return next++;
    };
    add({transform_record(0, -0.5f, 0), body_record(0, {120, 1, 120})});
    for (int i = 0; i < 1000; ++i) {
        // Columns and rows 3 units apart put the centres between -48 and 45 on both axes, inside
        // the 120-unit floor, and leave gaps of 2 between the boxes. Box 999 falls in column 7 of
        // row 31.
        const float column = static_cast<float>(i % 32);
        const float row = static_cast<float>(i / 32);
        add({transform_record(-48.0f + 3.0f * column, 0.5f, -48.0f + 3.0f * row), body_record(1, {1, 1, 1})});
    }
    int audio = 0;
    for (int p = 0; p < 400; ++p) {
        const std::uint64_t parent = add({transform_record(static_cast<float>(p), 20, 0)});
        for (int c = 0; c < 10; ++c) {
            std::vector<ComponentRecord> components{transform_record(0, static_cast<float>(c), 0)};
            // The counter runs on across parents, so the sources go to all children of the first
            // 100 parents.
            if (audio++ < 1000) {
                AudioSource source;
                source.asset_id = StableAssetId{77};
                components.push_back(record(source, encode_audio_source_payload));
            }
            add(std::move(components), parent);
        }
    }
    for (int i = 0; i < 2000; ++i) {
        add({transform_record(static_cast<float>(i), 40, 0)});
    }
    for (int i = 0; i < 1000; ++i) {
        std::vector<ComponentRecord> components{transform_record(static_cast<float>(i), 60, 0)};
        switch (i % 4) {
            case 0:
                // i is a multiple of 4 here, yet i % 3 still takes all three values: 0, 1, 2 for i
                // = 0, 4, 8.
                components.push_back(record(PingPongMotion{static_cast<std::uint32_t>(i % 3), 1, 0.5f, 0},
                                            encode_ping_pong_motion_payload));
                break;
            case 1: components.push_back(record(Orbit2D{2, 0.25f, 0}, encode_orbit2d_payload)); break;
            case 2: components.push_back(record(Spin2D{0.5f, 2}, encode_spin2d_payload)); break;
            default: components.push_back(record(PulseScale{0.2f, 1, 0}, encode_pulse_scale_payload)); break;
        }
        add(std::move(components));
    }
    // `next` is the id about to be given, so the loop ends once entity 10000 exists, after 1,599
    // plain entities.
    while (next <= 10000) {
        add({transform_record(static_cast<float>(next % 100), 80, 0)});
    }
    snapshot.assets.push_back(test::script_asset(
        "mover", "return tovel.system('mover', { reads = { 'RuntimeTransform', 'AudioSource' }, "
                 "writes = { 'RuntimeTransform' } }, function(world, dt)\n"
                 "for e, t, a in world:view('RuntimeTransform', 'AudioSource') do\n"
                 "  t.translation_x = t.translation_x + 0.5\n"
                 "end\nend)\n"));
    return snapshot;
}

// The motion jobs go onto entities 5,402 to 7,401, a quarter of each kind.
void install_jobs(RuntimeWorld& world) {
    ecs::registry& ecs = world.entity_registry.registry;
    for (std::uint64_t i = 0; i < 2000; ++i) {
        // Dereferenced unchecked, which relies on the scene holding these ids: the floor, 1,000
        // boxes and 400 groups of 11 take the first 5,401.
        const ecs::entity e = *world.entity_registry.entt_entity(StableEntityId{5402 + i});
        switch (i % 4) {
            case 0:
                // Spin and orbit build their pose in the override; ping-pong and pulse change the
                // pose directly and need none.
                ecs.emplace<RuntimeTransformOverride>(e);
                ecs.emplace<RuntimeSpinMotion>(e, RuntimeSpinMotion{{0, 1, 0}, 1.0f});
                break;
            case 1:
                ecs.emplace<RuntimeTransformOverride>(e);
                ecs.emplace<RuntimeOrbitMotion>(e, RuntimeOrbitMotion{{0, 40, 0}, {0, 1, 0}, 3, 1, 0});
                break;
            case 2: ecs.emplace<RuntimePingPongMotion>(e, RuntimePingPongMotion{{0, 1, 0}, 1, 2, 0}); break;
            default: ecs.emplace<RuntimePulseMotion>(e, RuntimePulseMotion{0.2f, 3, 0}); break;
        }
    }
}

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The tick's work done by hand: script tick, motion jobs and per-tick
// systems, the transform passes, one fixed physics step with its sync.
void tick_by_parts(RuntimeWorld& world) {
    RuntimeRegistry& registry = world.entity_registry;
    // Physics controls are targets for a single step, so those of the last tick go before scripts
    // and jobs set new ones.
    registry.registry.clear<RuntimePhysicsControl>();
    // Ping-pong and pulse add to or multiply the pose they find, so it has to start from the base
    // again or their offsets would pile up from tick to tick.
    reset_transforms_to_base(registry);
    apply_runtime_transform_overrides(registry);
    // Comes after the reset and the overrides, so that dynamic bodies keep their simulated pose
    // instead of the base one.
    world.physics_system.sync_dynamic_transforms(registry);
    localize_dynamic_physics_transforms(registry, world.physics_system);
    // Advanced before the playback systems, which take the new time.
    world.elapsed_seconds += kDt;
    world.script_system.tick(registry, kDt, world.input_frame, runtime_world_ground_query, &world.physics_system,
                             runtime_world_raycast_query, runtime_world_box_sweep_query, runtime_world_velocity_query);
    world.tick_runtime_orchestration(kDt);
    run_playback_systems(registry, world.input_frame, kDt, world.elapsed_seconds);
    // Copies the poses while they are still local, after the last job has written them and before
    // the hierarchy pass. The compose passes below take them as input.
    world.pre_physics_transforms.clear();
    registry.registry.view<const StableIdComponent, const RuntimeTransform>().each(
        [&](const StableIdComponent& stable, const RuntimeTransform& pose) {
            world.pre_physics_transforms.emplace(stable.id, pose);
        });
    apply_authored_hierarchy(registry, world.hierarchy_order);
    world.physics_system.fixed_step(registry, kDt);
    world.physics_system.sync_dynamic_transforms(registry);
    compose_post_physics_hierarchy(registry, world.physics_system, world.pre_physics_transforms,
                                   world.hierarchy_order);
    // Followers run after the first compose pass, so they chase targets where physics left them.
    // They write their new local poses into the map, and the second compose pass carries these
    // down to their children.
    tick_visual_followers(registry, kDt, world.pre_physics_transforms);
    compose_post_physics_hierarchy(registry, world.physics_system, world.pre_physics_transforms,
                                   world.hierarchy_order);
}

void BM_TickAgainstItsParts(benchmark::State& state) {
    const CookedSceneSnapshot snapshot = large_scene();
    for (auto _ : state) {
        // Two worlds from one snapshot with the same jobs start out alike, and neither side's
        // ticks disturb the other.
        RuntimeWorld whole;
        whole.load_snapshot(snapshot);
        install_jobs(whole);
        RuntimeWorld parts;
        parts.load_snapshot(snapshot);
        install_jobs(parts);
        // Both worlds build their bodies before the clocks start.
        whole.tick(kDt);
        tick_by_parts(parts);

        // Interleaved frame by frame, so that load from elsewhere on the
        // machine falls on both sides alike.
        double whole_seconds = 0.0;
        double parts_seconds = 0.0;
        for (int i = 0; i < kTicks; ++i) {
            const Clock::time_point whole_start = Clock::now();
            whole.tick(kDt);
            whole_seconds += seconds_since(whole_start);
            const Clock::time_point parts_start = Clock::now();
            tick_by_parts(parts);
            parts_seconds += seconds_since(parts_start);
        }

        // Mean per frame in milliseconds: a total of 3 s over 600 frames gives 5.
        state.counters["tick_ms_per_frame"] = whole_seconds * 1000.0 / kTicks;
        state.counters["parts_ms_per_frame"] = parts_seconds * 1000.0 / kTicks;
        // Above 1 when the whole tick costs more than its parts; 6 ms against 5 ms gives 1.2.
        state.counters["ratio_max_1.2"] = whole_seconds / parts_seconds;
    }
}
// One iteration is enough, since it already averages over 600 frames of each world.
BENCHMARK(BM_TickAgainstItsParts)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LiveEditAgainstLoad(benchmark::State& state) {
    const CookedSceneSnapshot snapshot = large_scene();
    constexpr int kEdits = 50;
    for (auto _ : state) {
        // A load is measured several times over: one alone varies too much.
        constexpr int kLoads = 5;
        double load_seconds = 0.0;
        for (int i = 0; i < kLoads; ++i) {
            RuntimeWorld fresh;
            // The clock starts after the world is constructed and is read before it is destroyed,
            // so neither counts as loading.
            const Clock::time_point load_start = Clock::now();
            fresh.load_snapshot(snapshot);
            // Each load adds a fifth of its time, so the sum is already the mean.
            load_seconds += seconds_since(load_start) / kLoads;
        }
        RuntimeWorld world;
        world.load_snapshot(snapshot);
        install_jobs(world);
        // Lets the bodies be built and the jobs get going, so that the edits meet a running world
        // and no first-tick work.
        for (int i = 0; i < 10; ++i) world.tick(kDt);

        // All patches are built before the clock starts, which keeps the encoding of their
        // payloads out of the edit time.
        std::vector<LiveEditPatch> patches(kEdits);
        for (int i = 0; i < kEdits; ++i) {
            // The snapshot has revision 1, so the patches go from 1 to 2, then 2 to 3, up to 50 to
            // 51, and must be applied in this order.
            patches[i].base_revision = 1 + static_cast<std::uint64_t>(i);
            patches[i].revision = patches[i].base_revision + 1;
            // A plain entity moves; every edit is a new revision on the last.
            patches[i].replace_components.push_back(
                {StableEntityId{9000 + static_cast<std::uint64_t>(i)}, transform_record(1, 2, 3)});
        }
        const Clock::time_point edit_start = Clock::now();
        for (const LiveEditPatch& patch : patches) {
            // A refused patch could return early and look like a fast edit, so it marks the run as
            // failed.
            if (!world.apply_patch(patch, true)) state.SkipWithError("patch refused");
        }
        const double edit_seconds = seconds_since(edit_start) / kEdits;

        state.counters["load_ms"] = load_seconds * 1000.0;
        state.counters["edit_ms"] = edit_seconds * 1000.0;
        // Mean time of one edit as a share of one load: 0.5 ms against 50 ms gives 0.01.
        state.counters["ratio_max_0.1"] = edit_seconds / load_seconds;
    }
}
BENCHMARK(BM_LiveEditAgainstLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovel
