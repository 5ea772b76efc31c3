// Restoring a runtime capsule, which arrives from outside as captured state,
// into a running world: every capsule the decoder accepts is either refused
// with a message or restored into a world that then ticks with finite poses.
// The world is built afresh for every input (a floor, a falling box, a moving
// parent with a spinning child), so a run does not depend on earlier inputs.

#include "engine/state/runtime_capsule_codec.hpp"
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"
#include "libs/fuzz/fuzz_target.hpp"

#include <cmath>
#include <memory>
#include <optional>

namespace tovel {
namespace {

std::unique_ptr<RuntimeWorld> fixture_world() {
    test::SceneBuilder scene;
    scene.floor(1).body(2, {0, 3, 0}, test::dynamic_box({1, 1, 1})).at(3, {5, 0, 0}).at(4, {0, 1, 0}, 3);
    scene.snapshot.revision = 12;
    auto world = std::make_unique<RuntimeWorld>();
    world->load_snapshot(scene.snapshot);
    test::add_runtime(*world, 4, RuntimeSpinMotion{{0, 1, 0}, 1.0f});
    test::add_runtime(*world, 3, RuntimePingPongMotion{{1, 0, 0}, 1.0f, 2.0f, 0.0f});
    test::add_runtime(*world, 2, RuntimeFollowTarget{StableEntityId{4}, {0, 1, 0}, 2.0f, true, true, true});
    for (int i = 0; i < 3; ++i) world->tick(1.0f / 60.0f);
    return world;
}

bool all_poses_finite(const RuntimeWorld& world) {
    bool finite = true;
    world.entity_registry.registry.view<const RuntimeTransform>().each([&](const RuntimeTransform& pose) {
        for (const float v : pose.translation) finite = finite && std::isfinite(v);
        for (const float v : pose.rotation) finite = finite && std::isfinite(v);
        for (const float v : pose.scale) finite = finite && std::isfinite(v);
    });
    return finite;
}

}  // namespace

// Besides a clean capture, the seeds hold the capsules that once broke the
// property (regressions/), so every build runs them again.
fuzz::Seeds fuzz::seeds() {
    const std::unique_ptr<RuntimeWorld> world = fixture_world();
    fuzz::Seeds seeds{encode_runtime_capsule(world->capture_capsule(RuntimeCapsule{}, true))};
    for (auto& regression : fuzz::files_under(TOVEL_CAPSULE_REGRESSIONS, {".capsule"}, 1 << 20)) {
        seeds.push_back(std::move(regression));
    }
    return seeds;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<tovel::RuntimeCapsule> capsule;
    tovel::fuzz::accept_documented_errors(
        [&] { capsule = tovel::decode_runtime_capsule(tovel::fuzz::bytes_of(data, size)); });
    if (!capsule) return 0;
    const std::unique_ptr<tovel::RuntimeWorld> world = tovel::fixture_world();
    std::string error;
    if (world->restore_capsule(*capsule, &error)) {
        world->tick(1.0f / 60.0f);
        tovel::fuzz::require(tovel::all_poses_finite(*world), "a restored world ticked to a non-finite pose");
    } else {
        tovel::fuzz::require(!error.empty(), "refused without a message");
        tovel::fuzz::require(!tovel::fuzz::seeds_must_decode, "a seed was refused");
    }
    return 0;
}
