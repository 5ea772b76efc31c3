// Iteration of a two-component view against the same work over two plain
// vectors, and the cost of creating and destroying entities with two
// components. Each benchmark reports ns_per_entity; the view should stay
// within 3x of the plain loop.
#include "libs/ecs/registry.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using tovel::ecs::entity;
using tovel::ecs::registry;

struct Position {
    float x, y, z;
};
struct Velocity {
    float x, y, z;
};

// Below the registry's limit of 4,194,303 live entities, so create never runs out of slots here.
constexpr std::size_t entity_count = 1'000'000;

// The value is scaled by the iteration count, divided by the elapsed time and then inverted, which
// gives seconds per entity: 2 ms per iteration over 1,000,000 entities yields 2e-9.
void report_per_entity(benchmark::State& state) {
    state.counters["ns_per_entity"] = benchmark::Counter(
        static_cast<double>(entity_count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void plain_vectors(benchmark::State& state) {
    std::vector<Position> positions(entity_count, Position{0, 0, 0});
    std::vector<Velocity> velocities(entity_count, Velocity{1, 2, 3});
    for (auto _ : state) {
        for (std::size_t i = 0; i < entity_count; ++i) {
            positions[i].x += velocities[i].x;
            positions[i].y += velocities[i].y;
            positions[i].z += velocities[i].z;
        }
        // Lets the vector's memory escape, so that the clobber below counts as a read of it and
        // the additions cannot be dropped as dead stores.
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    report_per_entity(state);
}
BENCHMARK(plain_vectors)->Unit(benchmark::kMillisecond);

void view_of_two_components(benchmark::State& state) {
    registry reg;
    // Both storages are filled in the same order, so an entity has the same dense position in
    // each, the favourable case for sparse_set::find_near.
    for (std::size_t i = 0; i < entity_count; ++i) {
        const entity e = reg.create();
        reg.emplace<Position>(e, 0.0f, 0.0f, 0.0f);
        reg.emplace<Velocity>(e, 1.0f, 2.0f, 3.0f);
    }
    for (auto _ : state) {
        reg.view<Position, const Velocity>().each([](Position& p, const Velocity& v) {
            p.x += v.x;
            p.y += v.y;
            p.z += v.z;
        });
        benchmark::ClobberMemory();
    }
    report_per_entity(state);
}
BENCHMARK(view_of_two_components)->Unit(benchmark::kMillisecond);

void create_with_two_components(benchmark::State& state) {
    for (auto _ : state) {
        // A new registry per iteration keeps the growth of its tables and component pages in the
        // measured time.
        registry reg;
        for (std::size_t i = 0; i < entity_count; ++i) {
            const entity e = reg.create();
            reg.emplace<Position>(e, 0.0f, 0.0f, 0.0f);
            reg.emplace<Velocity>(e, 1.0f, 2.0f, 3.0f);
        }
        benchmark::DoNotOptimize(reg.alive());
        state.PauseTiming();  // the registry's teardown is not creation
        {
            // Takes over the storages so that they are freed at the inner brace, while the clock
            // is stopped; reg itself is destroyed after ResumeTiming and has only emptied vectors
            // left.
            registry gone = std::move(reg);
        }
        state.ResumeTiming();
    }
    report_per_entity(state);
}
BENCHMARK(create_with_two_components)->Unit(benchmark::kMillisecond);

void destroy_with_two_components(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        registry reg;
        std::vector<entity> made;
        made.reserve(entity_count);
        for (std::size_t i = 0; i < entity_count; ++i) {
            const entity e = reg.create();
            reg.emplace<Position>(e, 0.0f, 0.0f, 0.0f);
            reg.emplace<Velocity>(e, 1.0f, 2.0f, 3.0f);
            made.push_back(e);
        }
        state.ResumeTiming();
        // Creation order makes the first 500,000 removals move a component: destroying entity 0
        // brings the one of entity 999,999 to position 0. From entity 500,000 on, the victim is
        // already the last member and nothing moves.
        for (const entity e : made) {
            reg.destroy(e);
        }
        benchmark::DoNotOptimize(reg.alive());
        state.PauseTiming();
        {
            registry gone = std::move(reg);
        }
        state.ResumeTiming();
    }
    report_per_entity(state);
}
BENCHMARK(destroy_with_two_components)->Unit(benchmark::kMillisecond);

}  // namespace
