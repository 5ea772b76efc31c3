/*
 * Checks that a running world can be frozen into a state frame and brought back, that malformed
 * frames are refused without changing the world, and that queries return the right slice of
 * entities. The fixture builds one small world and ticks it five times, so the tests count on tick
 * 5, revision 12 and a script counter of 5. Most tests take the same path: capture a frame, change
 * the frame or the world, restore, then compare a fresh capture with the saved one. The
 * parameterised suites inherit the fixture, so every case starts from a newly built world.
 */
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"

#include "engine/state/runtime_capsule_codec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace tovel {
namespace {

using namespace test;

// A floor, a box falling onto it, a spinning child under a moving parent,
// a mesh asset with payload bytes and a script keeping a counter.
class Capture : public ::testing::Test {
protected:
    // The motions are added after the load, because they attach to entities of the loaded scene,
    // and before the ticks, so that a captured frame holds motion already under way. The ids 1 to
    // 4 given here are used as plain numbers throughout the tests below.
    void SetUp() override {
        SceneBuilder scene;
        scene.floor(1).body(2, {0, 3, 0}, dynamic_box({1, 1, 1})).at(3, {5, 0, 0}).at(4, {0, 1, 0}, 3);
        // The blob's fields get values of their own, so that a field lost by a capture without
        // payloads would differ from the full capture.
        CookedAssetBlob mesh = mesh_blob(70, 1234);
        mesh.compressed_payload = {std::byte{1}, std::byte{2}, std::byte{3}};
        mesh.name = "crate";
        mesh.source_uri = "usdprim:/World/Crate";
        mesh.source_recipe_hash = 8;
        mesh.uncompressed_size = 30;
        mesh.compressed_size = 3;
        mesh.content_key = "sha256:00";
        mesh.content_url = "/api/content/sha256/00";
        mesh.representations.resize(1);
        mesh.mesh_bounds_center = {1, 2, 3};
        mesh.dependencies = {StableAssetId{71}};
        mesh.dependency_generation_complete = false;
        mesh.dependency_generation = 4;
        scene.asset(mesh);
        // The system adds 1 on each tick, which makes the counter a witness for the script state:
        // after five ticks it must read 5.
        scene.module("counter", system_module("world:state_add('ticks', 1)"));
        scene.snapshot.revision = 12;
        world.load_snapshot(scene.snapshot);
        add_runtime(world, 4, RuntimeSpinMotion{{0, 1, 0}, 1.0f});
        add_runtime(world, 3, RuntimePingPongMotion{{1, 0, 0}, 1.0f, 2.0f, 0.0f});
        for (int i = 0; i < 5; ++i) {
            world.tick(1.0f / 60.0f);
        }
    }

    // Reads the counter from a capture of the script state. A missing key gives -1, so an absent
    // counter cannot pass for one that stands at 0.
    [[nodiscard]] double script_ticks() {
        // Binding the reference to a member of a returned temporary would keep the whole temporary
        // alive until the end of the function, so the lookup is valid even if the capture comes
        // back by value.
        const auto& values = world.script_system.capture_native_state().world_values;
        const auto found = values.find("global:ticks");
        return found == values.end() ? -1.0 : std::get<double>(found->second);
    }

    RuntimeWorld world;
};

TEST_F(Capture, RestoreBringsBackTheCapturedTick) {
    const RuntimeStateFrame saved = world.capture_state();
    EXPECT_EQ(saved.format_version, 3u);
    EXPECT_EQ(saved.revision, 12u);
    EXPECT_EQ(saved.tick, 5u);
    EXPECT_EQ(script_ticks(), 5.0);
    // Takes the live world on to tick 35, so the checks below cannot pass unless the restore
    // really moved it back.
    for (int i = 0; i < 30; ++i) {
        world.tick(1.0f / 60.0f);
    }
    std::string error;
    ASSERT_TRUE(world.restore_state(saved, &error)) << error;
    EXPECT_EQ(world.tick_count, 5u);
    EXPECT_EQ(script_ticks(), 5.0);
    EXPECT_TRUE(world.consume_runtime_structure_changed());
    expect_same_state(world.capture_state(), saved);

    // The restored world runs on as the original did.
    RuntimeWorld twin;
    // The twin starts from an empty snapshot, so whatever it holds after the restore came out of
    // the frame. Comparing both worlds after one more tick also catches state that matters only
    // for the next step.
    twin.load_snapshot(CookedSceneSnapshot{});
    ASSERT_TRUE(twin.restore_state(saved, &error)) << error;
    world.tick(1.0f / 60.0f);
    twin.tick(1.0f / 60.0f);
    expect_same_state(world.capture_state(), twin.capture_state());
}

TEST_F(Capture, PayloadsLeftOutAreTakenFromTheRunningWorld) {
    const RuntimeStateFrame without = world.capture_state_impl(RuntimeWorld::AssetPayloadCapture::none);
    ASSERT_EQ(without.assets.size(), 2u);
    const RuntimeStateFrame with = world.capture_state();
    // Pairing by index works because both captures list the assets in the same order; ids ascend,
    // as checked after the loop.
    for (std::size_t i = 0; i < without.assets.size(); ++i) {
        // Every other field travels.
        CookedAssetBlob stripped = with.assets[i];
        stripped.compressed_payload.clear();
        stripped.representations.clear();
        EXPECT_EQ(without.assets[i], stripped);
    }
    EXPECT_LT(without.assets[0].asset_id, without.assets[1].asset_id);
    std::string error;
    // The frame carries no payload bytes, so the three bytes of asset 70 can only come from the
    // blob the world held before the restore.
    ASSERT_TRUE(world.restore_state(without, &error)) << error;
    EXPECT_EQ(world.asset(StableAssetId{70})->compressed_payload.size(), 3u);
    // The derived representations describe the same content: they stay too.
    EXPECT_EQ(world.asset(StableAssetId{70})->representations.size(), 1u);
    EXPECT_EQ(script_ticks(), 5.0);  // the script module came back from its payload too

    // The recorder hands payloads back but not representations.
    RuntimeStateFrame recorded = with;
    // Payloads are present this time and only the representations are missing, so the two must be
    // filled in independently of each other.
    for (CookedAssetBlob& blob : recorded.assets) blob.representations.clear();
    ASSERT_TRUE(world.restore_state(recorded, &error)) << error;
    EXPECT_EQ(world.asset(StableAssetId{70})->representations.size(), 1u);

    // A different content hash is different content: nothing to take.
    RuntimeStateFrame changed = without;
    // The restore still succeeds with the new hash, but asset 70 ends up with no payload and no
    // representations, since bytes of the old content must not be passed off as the new.
    for (CookedAssetBlob& blob : changed.assets) {
        if (blob.asset_id == StableAssetId{70}) blob.content_hash = 99;
    }
    ASSERT_TRUE(world.restore_state(changed, &error)) << error;
    EXPECT_TRUE(world.asset(StableAssetId{70})->compressed_payload.empty());
    EXPECT_TRUE(world.asset(StableAssetId{70})->representations.empty());
}

// The damage is a plain function pointer, so the lambdas in the table must not capture anything.
// The message is compared as a whole, so rewording an error means changing it here too.
struct BadFrameCase {
    const char* label;
    void (*damage)(RuntimeStateFrame&);
    const char* message;
};

// Returns a reference into the frame so that a case can damage the component in place. It throws
// when nothing matches, because a case that silently damaged nothing would test a good frame.
RuntimeComponentState& component_named(RuntimeStateFrame& frame, std::uint64_t entity, const std::string& name) {
    for (RuntimeEntityState& state : frame.entities) {
        if (state.id == StableEntityId{entity}) {
            for (RuntimeComponentState& component : state.runtime_components) {
                if (component.name == name) return component;
            }
        }
    }
    throw std::logic_error("no such component in the frame");
}

// Only the parameter interface is added, since Capture already derives from Test; TestWithParam
// would bring in a second Test base.
class BadFrames : public Capture, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrames, AreRefusedAndTheWorldIsAsBefore) {
    const RuntimeStateFrame before = world.capture_state();
    RuntimeStateFrame bad = before;
    bad.tick = 1000;  // differs from the running world, so a partial restore would show
    bad.elapsed_seconds = 99.0;
    // Runs after the two assignments above, because nan_elapsed overwrites elapsed_seconds; in the
    // other order 99.0 would wipe out the damage.
    GetParam().damage(bad);
    std::string error;
    EXPECT_FALSE(world.restore_state(bad, &error));
    EXPECT_EQ(error, GetParam().message);
    expect_same_state(world.capture_state(), before);
    EXPECT_FALSE(world.restore_state(bad, nullptr));  // no error text wanted: still refused
}

// The last argument turns each label into the test's name, so labels must be unique and hold only
// letters, digits and underscores. In body_rotation_too_long_to_normalise the value is itself
// finite, but its square, about 2.9e76, is far beyond the largest float of about 3.4e38, so
// normalising the rotation would overflow.
INSTANTIATE_TEST_SUITE_P(
    Restore, BadFrames,
    ::testing::Values(
        BadFrameCase{"format_4", [](RuntimeStateFrame& f) { f.format_version = 4; },
                     "runtime state format is not supported by this build"},
        BadFrameCase{"format_0", [](RuntimeStateFrame& f) { f.format_version = 0; },
                     "runtime state format is not supported by this build"},
        BadFrameCase{"damaged_component_bytes",
                     [](RuntimeStateFrame& f) { component_named(f, 4, "RuntimeSpinMotion").bytes.push_back(std::byte{7}); },
                     "runtime component has trailing data: RuntimeSpinMotion"},
        BadFrameCase{"unknown_component",
                     [](RuntimeStateFrame& f) { component_named(f, 4, "RuntimeSpinMotion").name = "Teleporter"; },
                     "unknown runtime component in capsule: Teleporter"},
        BadFrameCase{"nan_elapsed",
                     [](RuntimeStateFrame& f) { f.elapsed_seconds = std::numeric_limits<double>::quiet_NaN(); },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"infinite_accumulator",
                     [](RuntimeStateFrame& f) { f.physics_accumulator_seconds = std::numeric_limits<double>::infinity(); },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"nan_script_clock",
                     [](RuntimeStateFrame& f) { f.lua_state.elapsed_seconds = std::numeric_limits<double>::quiet_NaN(); },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"nan_timer",
                     [](RuntimeStateFrame& f) {
                         // The subscript creates the timer if there is none, so the case does not
                         // depend on the fixture having one.
                         f.lua_state.timers["t"].deadline_seconds = std::numeric_limits<double>::quiet_NaN();
                     },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"nan_body_velocity",
                     [](RuntimeStateFrame& f) { f.physics_bodies.at(0).linear_velocity[1] = kNaN; },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"nan_keyboard_axis", [](RuntimeStateFrame& f) { f.input.keyboard_axis[0] = kNaN; },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"infinite_look_delta",
                     [](RuntimeStateFrame& f) { f.input.look_delta[1] = std::numeric_limits<float>::infinity(); },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"nan_tilt", [](RuntimeStateFrame& f) { f.input.tilt[2] = kNaN; },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"nan_spin_axis",
                     [](RuntimeStateFrame& f) {
                         // Overwrites the first float, part of the axis, and keeps the length, so
                         // the bytes still read as a whole component and the refusal has to come
                         // from the check of the values. The copy goes through memcpy because a
                         // byte buffer promises no alignment for a float.
                         std::vector<std::byte>& bytes = component_named(f, 4, "RuntimeSpinMotion").bytes;
                         std::memcpy(bytes.data(), &kNaN, sizeof(float));
                     },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"infinite_ping_pong_phase",
                     [](RuntimeStateFrame& f) {
                         std::vector<std::byte>& bytes = component_named(f, 3, "RuntimePingPongMotion").bytes;
                         const float infinite = std::numeric_limits<float>::infinity();
                         // The phase is the sixth float: three for the axis and two more values
                         // come before it, and 5 times 4 bytes gives offset 20. A change to the
                         // component's encoded layout has to be followed here.
                         std::memcpy(bytes.data() + 20, &infinite, sizeof(float));
                     },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"body_rotation_too_long_to_normalise",
                     [](RuntimeStateFrame& f) { f.physics_bodies.at(0).transform.rotation[1] = -1.7e38f; },
                     "runtime state contains a non-finite value"},
        BadFrameCase{"nan_restored_transform",
                     [](RuntimeStateFrame& f) {
                         std::vector<std::byte>& bytes = component_named(f, 4, "RuntimeTransform").bytes;
                         std::memcpy(bytes.data(), &kNaN, sizeof(float));
                     },
                     "runtime state contains a non-finite value"},
        // The moving parent's authored pose is what its motion starts from
        // on the next tick.
        BadFrameCase{"nan_authored_rotation",
                     [](RuntimeStateFrame& f) {
                         // Searches by hand because component_named looks only through the runtime
                         // components, while this case replaces the authored list.
                         for (RuntimeEntityState& state : f.entities) {
                             if (state.id == StableEntityId{3}) {
                                 // The translation is the one from the scene and the scale is 1,
                                 // which leaves the rotation as the only bad part of the record.
                                 state.authored_components = {record_of(Transform{{5, 0, 0}, {kNaN, kNaN, 0}, {1, 1, 1}})};
                             }
                         }
                     },
                     "runtime state contains a non-finite value"}),
    [](const auto& info) { return std::string(info.param.label); });

// Folds all poses into one flag, so a world without any poses counts as finite.
bool all_poses_finite(const RuntimeWorld& world) {
    bool finite = true;
    world.entity_registry.registry.view<const RuntimeTransform>().each([&](const RuntimeTransform& pose) {
        // The inner loop reads three values from each array; the rotation has a fourth, which is
        // checked separately below.
        for (const auto* values : {pose.translation.data(), pose.rotation.data(), pose.scale.data()}) {
            for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(values[i]);
        }
        finite = finite && std::isfinite(pose.rotation[3]);
    });
    return finite;
}

// Capsules arrive from outside: every damaged capsule that still decodes is
// either restored, leaving a world that ticks with finite poses, or refused.
TEST_F(Capture, DamagedCapsulesRestoreCleanlyOrAreRefused) {
    // Entity 3 now follows entity 4, which is its own child, so the damaged capsules also cover a
    // reference between entities that runs against the parent link.
    add_runtime(world, 3, RuntimeFollowTarget{StableEntityId{4}, {0, 1, 0}, 2.0f, true, true, true});
    const std::vector<std::byte> bytes = encode_runtime_capsule(world.capture_capsule(RuntimeCapsule{}, true));
    for (std::size_t i = 12; i < bytes.size(); ++i) {
        // The first mask flips the top bit of the byte and the second inverts all of it: 0x01
        // becomes 0x81 and then 0xfe.
        for (const unsigned char mask : {0x80, 0xff}) {
            std::vector<std::byte> damaged = bytes;
            damaged[i] ^= std::byte{mask};
            RuntimeCapsule capsule;
            try {
                capsule = decode_runtime_capsule(damaged);
            } catch (const std::runtime_error&) {
                // Refusal by the decoder is a fair outcome, but only as a runtime_error; an
                // exception of another kind escapes and fails the test.
                continue;
            }
            std::string error;
            if (world.restore_capsule(capsule, &error)) {
                // Values that are finite when restored can still blow up in a step, so the poses
                // are checked only after a tick. The world is not rebuilt between rounds: each
                // capsule is restored over what the last one left.
                world.tick(1.0f / 60.0f);
                ASSERT_TRUE(all_poses_finite(world)) << "byte " << i << " mask " << int(mask);
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

// Every cut of every runtime component of an entity is refused with the
// reader's text and leaves the world as it was.
TEST_F(Capture, TruncatedComponentBytesAreRefused) {
    // One world serves all the cuts, because each refusal has to leave it unchanged; the
    // comparison at the end confirms that for the whole run.
    const RuntimeStateFrame before = world.capture_state();
    for (const RuntimeEntityState& entity : before.entities) {
        for (std::size_t c = 0; c < entity.runtime_components.size(); ++c) {
            const std::size_t length = entity.runtime_components[c].bytes.size();
            // Longer components are cut at every third byte to limit the number of restores: 20
            // bytes are tried at 0, 3, 6 and so on up to 18. The full length is never tried, as it
            // would be valid, and a component without bytes gives no rounds.
            for (std::size_t cut = 0; cut < length; cut += (length > 16 ? 3 : 1)) {
                RuntimeStateFrame bad = before;
                for (RuntimeEntityState& state : bad.entities) {
                    if (state.id == entity.id) state.runtime_components[c].bytes.resize(cut);
                }
                std::string error;
                ASSERT_FALSE(world.restore_state(bad, &error))
                    << entity.runtime_components[c].name << " cut at " << cut;
                EXPECT_FALSE(error.empty());
            }
        }
    }
    expect_same_state(world.capture_state(), before);
}

// The suspended set is not part of a frame: a refused restore must not hand
// the bodies of previewed entities back to physics.
TEST_F(Capture, RefusedRestoreKeepsTheSuspendedSet) {
    world.set_physics_suspended_entities({StableEntityId{2}});
    ASSERT_FALSE(world.physics_system.has_body(StableEntityId{2}));
    // Captured while entity 2 is suspended, so the format version is the only thing wrong with the
    // frame.
    RuntimeStateFrame bad = world.capture_state();
    bad.format_version = 4;
    std::string error;
    ASSERT_FALSE(world.restore_state(bad, &error));
    EXPECT_EQ(world.physics_suspended_entities, EntityIdSet{StableEntityId{2}});
    EXPECT_FALSE(world.physics_system.has_body(StableEntityId{2}));
    // A set lost during the refusal might bring the body back only in the next step, so the check
    // is repeated after a tick.
    world.tick(1.0f / 60.0f);
    EXPECT_FALSE(world.physics_system.has_body(StableEntityId{2}));
    // Emptying the set brings the body back, which shows that it was absent through suspension and
    // had not been lost.
    world.set_physics_suspended_entities({});
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{2}));
}

TEST_F(Capture, RestoreHandsTheEmptiedSuspendedSetToPhysics) {
    // Saved before the suspension, so restoring has to bring the body of entity 2 back as well as
    // empty the set.
    const RuntimeStateFrame saved = world.capture_state();
    world.set_physics_suspended_entities({StableEntityId{2}});
    EXPECT_FALSE(world.physics_system.has_body(StableEntityId{2}));
    std::string error;
    ASSERT_TRUE(world.restore_state(saved, &error)) << error;
    EXPECT_TRUE(world.physics_suspended_entities.empty());
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{2}));
    world.set_physics_suspended_entities({});  // equal: nothing to do
    world.tick(1.0f / 60.0f);
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{2}));
    // Suspending once more must still work, which it would not if the world and the physics system
    // disagreed about the set after the restore.
    world.set_physics_suspended_entities({StableEntityId{2}});
    EXPECT_FALSE(world.physics_system.has_body(StableEntityId{2}));
}

// The ids are listed in the order they are expected back, as the comparison covers order as well
// as content.
struct QueryCase {
    const char* label;
    std::uint64_t max_entities;
    std::string path_prefix;
    std::vector<std::uint64_t> ids;
    bool truncated;
};

class Queries : public Capture, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(Queries, WalkIdsInOrderUpToTheLimit) {
    RuntimeQuery query;
    query.max_entities = GetParam().max_entities;
    query.path_prefix = GetParam().path_prefix;
    const RuntimeQueryResult result = world.query_runtime(query);
    std::vector<std::uint64_t> ids;
    for (const RuntimeEntityState& entity : result.entities) ids.push_back(entity.id.value);
    EXPECT_EQ(ids, GetParam().ids);
    EXPECT_EQ(result.truncated, GetParam().truncated);
    EXPECT_EQ(result.tick, 5u);
    EXPECT_EQ(result.revision, 12u);
    // A body may appear only if its entity is in the result, so a truncated or filtered query must
    // cut the bodies along with the entities.
    for (const PhysicsBodyState& body : result.physics_bodies) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), body.entity_id.value), ids.end());
    }
}

// The flag tells that matches were left out, not that the limit was reached: with four matches, a
// limit of 4 gives false and a limit of 2 gives true. A limit of 0 is raised to 1, so it returns
// entity 1 and leaves three out.
INSTANTIATE_TEST_SUITE_P(
    Capture, Queries,
    ::testing::Values(QueryCase{"limit_zero_counts_as_one", 0, "", {1}, true},
                      QueryCase{"limit_below_matches", 2, "", {1, 2}, true},
                      QueryCase{"limit_equal_to_matches", 4, "", {1, 2, 3, 4}, false},
                      QueryCase{"prefix_filters", 10, "/World/e2", {2}, false},
                      QueryCase{"no_match", 10, "/Nowhere", {}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Capture, QueryReturnsTheBodiesOfReturnedEntitiesOnly) {
    RuntimeQuery query;
    query.entity_ids = {StableEntityId{2}};
    // Well above the single match, so the id filter alone decides what comes back.
    query.max_entities = 10;
    const RuntimeQueryResult result = world.query_runtime(query);
    ASSERT_EQ(result.physics_bodies.size(), 1u);
    EXPECT_EQ(result.physics_bodies[0].entity_id, StableEntityId{2});
}

}  // namespace
}  // namespace tovel
