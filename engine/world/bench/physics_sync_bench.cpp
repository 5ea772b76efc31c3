// Synchronisation of an unchanged scene: 4,000 static boxes turned a quarter
// round about y, their rotations written with a negative w (the same turn as
// its positive twin). Every query and step synchronises first, so this is
// paid once per ray cast a script makes; nothing may move in the broad phase.

#include "engine/world/physics_system.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace tovel;

void BM_SyncOfUnchangedTurnedStatics(benchmark::State& state) {
    RuntimeRegistry registry;
    PhysicsSystem physics;
    RigidBody body;
    body.body_type = 0;
    body.collider = RigidBody::Collider::box;
    body.collider_dimensions = {1, 1, 1};
    const float half = std::sqrt(0.5f);
    for (std::uint64_t i = 1; i <= 4000; ++i) {
        const StableEntityId id{i};
        registry.set_component(id, test::record_of(test::transform_at(float(i % 64) * 2, 0, float(i / 64) * 2)));
        registry.set_component(id, test::record_of(body));
        registry.try_get<RuntimeTransform>(id)->rotation = {-half, 0, -half, 0};
    }
    physics.prepare(registry);
    for (auto _ : state) physics.prepare(registry);
}

BENCHMARK(BM_SyncOfUnchangedTurnedStatics)->Unit(benchmark::kMicrosecond);

}  // namespace
