// A square pyramid of 1,240 unit boxes (15 layers, 15 x 15 at the base) on a
// static floor, stepped 300 times at 1/60 s: once through PhysicsSystem with
// a registry, once through the bare engine with the same shapes and settings.
// The difference is what the system adds per step (synchronisation with the
// registry, the controls and write-back); it should stay under 15%.

#include "engine/world/physics_layers.hpp"
#include "engine/world/physics_system.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace tovel;

// The layers hold 15 x 15, 14 x 14 and so on up to 1 x 1 boxes, 1,240 in all. The 300 steps of
// 1/60 s cover five simulated seconds.
constexpr int kLayers = 15;
constexpr int kSteps = 300;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kFriction = 0.5f;

// Both benchmarks place their boxes through this function, so they get the same positions in the
// same order.
template <class Visit>
void for_each_box(Visit visit) {
    for (int layer = 0; layer < kLayers; ++layer) {
        const int side = kLayers - layer;
        // Centres each layer on the origin: the base has 15 boxes a side and starts at -0.5 * 14 *
        // 1.01 = -7.07, the next layer at -6.565. Each layer is thus shifted by half a spacing and
        // its boxes rest across four below. Neighbours are 0.01 apart sideways, while layers touch
        // exactly.
        const float start = -0.5f * float(side - 1) * 1.01f;
        for (int i = 0; i < side; ++i) {
            for (int k = 0; k < side; ++k) {
                visit(Vec3{start + float(i) * 1.01f, 0.5f + float(layer) * 1.0f, start + float(k) * 1.01f});
            }
        }
    }
}

void BM_PyramidThroughPhysicsSystem(benchmark::State& state) {
    std::size_t boxes = 0;
    for (auto _ : state) {
        // Building the scene is kept off the clock. Each iteration makes a new one, so it starts
        // from the untouched pyramid and not from one that has already settled.
        state.PauseTiming();
        RuntimeRegistry registry;
        auto physics = std::make_unique<PhysicsSystem>();
        std::uint64_t next = 1;
        const auto add = [&](Vec3 position, RigidBody body) {
            const StableEntityId id{next++};
            registry.set_component(id, test::record_of(test::transform_at(position[0], position[1], position[2])));
            registry.set_component(id, test::record_of(body));
        };
        RigidBody floor;
        floor.body_type = 0;
        floor.collider = RigidBody::Collider::box;
        // Full sizes here, where the bare version passes half extents of 50, 0.5 and 50. With its
        // centre at y = -0.5 the floor's top is at 0, where the lowest boxes begin.
        floor.collider_dimensions = {100, 1, 100};
        floor.friction = kFriction;
        add({0, -0.5f, 0}, floor);
        RigidBody box;
        box.body_type = 1;
        box.collider = RigidBody::Collider::box;
        box.collider_dimensions = {1, 1, 1};
        box.mass = 1;
        box.friction = kFriction;
        box.gravity_factor = 1;
        // Reset for each iteration, or the counter would report the sum over all of them.
        boxes = 0;
        for_each_box([&](Vec3 p) {
            add(p, box);
            ++boxes;
        });
        // Run before the clock starts, so that taking in the whole new scene is not charged to the
        // first step.
        physics->prepare(registry);
        state.ResumeTiming();

        for (int i = 0; i < kSteps; ++i) physics->fixed_step(registry, kStep);

        state.PauseTiming();
        // The system lives on the heap so that it can be destroyed here, while the clock is
        // stopped.
        physics.reset();
        state.ResumeTiming();
    }
    state.counters["boxes"] = double(boxes);
}

// Replaces Bullet's default of multiplying the two coefficients with the engine's own rule for
// combining them.
btScalar bare_friction(const btCollisionObject* a, const btCollisionObject* b) {
    return physics::combine_friction(a->getFriction(), b->getFriction());
}
btScalar bare_restitution(const btCollisionObject* a, const btCollisionObject* b) {
    return physics::combine_restitution(a->getRestitution(), b->getRestitution());
}

void BM_PyramidBareBullet(benchmark::State& state) {
    // These hooks are global to Bullet, not part of one world, so they stay set after this
    // function returns.
    gCalculateCombinedFrictionCallback = &bare_friction;
    gCalculateCombinedRestitutionCallback = &bare_restitution;
    std::size_t boxes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto configuration = std::make_unique<btDefaultCollisionConfiguration>();
        auto dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
        auto broad_phase = std::make_unique<btDbvtBroadphase>();
        auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        // The world keeps plain pointers to the four objects above, so they must outlive it.
        auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broad_phase.get(), solver.get(),
                                                               configuration.get());
        world->setGravity(btVector3(0, -9.81f, 0));
        // Bullet then refreshes the bounding boxes of active bodies only, which saves work once
        // boxes fall asleep.
        world->setForceUpdateAllAabbs(false);
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        const auto add = [&](const btVector3& position, const btVector3& half, float mass, bool dynamic) {
            auto shape = std::make_unique<btBoxShape>(half);
            shape->setMargin(std::min(0.05f, std::min({half.x(), half.y(), half.z()})));
            btVector3 inertia(0, 0, 0);
            if (dynamic) shape->calculateLocalInertia(mass, inertia);
            // A mass of zero is how Bullet recognises a static body, and the inertia stays zero
            // with it.
            btRigidBody::btRigidBodyConstructionInfo info(dynamic ? mass : 0, nullptr, shape.get(), inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(position);
            info.m_friction = kFriction;
            info.m_linearDamping = 0.05f;
            info.m_angularDamping = 0.05f;
            btVector3 sphere_center;
            btScalar sphere_radius = 0;
            shape->getBoundingSphere(sphere_center, sphere_radius);
            info.m_linearSleepingThreshold = 0.03f;
            // Turns the linear limit into an angular one for the shape's outermost point. A unit
            // box has a bounding radius of about 0.87, which gives about 0.035 rad/s. The lower
            // bound of 0.01 keeps a tiny shape from producing a huge limit.
            info.m_angularSleepingThreshold = 0.03f / std::max(sphere_radius, btScalar(0.01));
            auto body = std::make_unique<btRigidBody>(info);
            const auto layer = dynamic ? physics::ObjectLayer::moving : physics::ObjectLayer::non_moving;
            world->addRigidBody(body.get(), physics::layer_group(layer), physics::layer_mask(layer));
            // A body points to its shape without owning it, and the world does the same with
            // bodies, so both are kept here until teardown.
            shapes.push_back(std::move(shape));
            bodies.push_back(std::move(body));
        };
        add({0, -0.5f, 0}, {50, 0.5f, 50}, 0, false);
        boxes = 0;
        for_each_box([&](Vec3 p) {
            add({p[0], p[1], p[2]}, {0.5f, 0.5f, 0.5f}, 1, true);
            ++boxes;
        });
        state.ResumeTiming();

        // With zero substeps Bullet advances by exactly the time given, once per call, instead of
        // gathering time and cutting it into fixed steps.
        for (int i = 0; i < kSteps; ++i) world->stepSimulation(kStep, 0);

        state.PauseTiming();
        // The world still refers to the bodies, so each is taken out before it is freed.
        for (auto& body : bodies) world->removeRigidBody(body.get());
        bodies.clear();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["boxes"] = double(boxes);
}

// The iteration count is fixed so that both benchmarks do the same work. A reported time covers
// all 300 steps of one pyramid.
BENCHMARK(BM_PyramidThroughPhysicsSystem)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PyramidBareBullet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
