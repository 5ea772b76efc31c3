/*
 * Ticks a small world with a dynamic box and one mesh asset, then captures, encodes, restores and
 * records its state as capsules. Tick counts serve as the measure: a test runs on past a capture
 * and checks that a restore brings the count back, or that the recorder holds the expected
 * entries. The asset's small payload shows whether bytes were left out of a capsule and filled in
 * again. Restoring also cuts the recording, so the order of recording, restoring and ticking
 * matters.
 */
#include "engine/state/runtime_capsule_codec.hpp"
#include "engine/state/runtime_identity.hpp"
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"
#include "libs/base/sha256.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tovel {
namespace {

using namespace test;

// GoogleTest builds a new fixture for each test, so every test starts with a freshly loaded world
// at tick 0 and an empty recording.
class Capsules : public ::testing::Test {
protected:
    void SetUp() override {
        SceneBuilder scene;
        scene.floor(9).body(1, {0, 3, 0}, dynamic_box({1, 1, 1}));
        CookedAssetBlob mesh = mesh_blob(70, 1234);
        // Two bytes are enough to tell a payload that is present (size 2) from one that was left
        // out (size 0).
        mesh.compressed_payload = {std::byte{1}, std::byte{2}};
        scene.asset(mesh);
        world.load_snapshot(scene.snapshot);
    }

    void ticks(int count) {
        for (int i = 0; i < count; ++i) world.tick(1.0f / 60.0f);
    }

    RuntimeWorld world;
};

TEST_F(Capsules, AnEmptyIdBecomesTheKeyOfTheEncodingWithThatEmptyId) {
    ticks(3);
    const RuntimeCapsule capsule = world.capture_capsule(RuntimeCapsule{}, true);
    EXPECT_TRUE(std::regex_match(capsule.id, std::regex("sha256:[0-9a-f]{64}"))) << capsule.id;
    // The id cannot be part of what it is the hash of, so it is cleared before encoding. Any other
    // field that differed would give another key.
    RuntimeCapsule without_id = capsule;
    without_id.id.clear();
    EXPECT_EQ(capsule.id, sha256_content_key(encode_runtime_capsule(without_id)));
    EXPECT_EQ(capsule.format_version, 3u);
    EXPECT_EQ(capsule.build_id, runtime_build_id());
    EXPECT_EQ(capsule.platform, runtime_platform_id());
    EXPECT_EQ(capsule.created_at.size(), 20u);
    EXPECT_EQ(capsule.state.tick, 3u);

    RuntimeCapsule named;
    named.id = "mine";
    // The caller's version is replaced by the current 3, while the id and the other descriptive
    // fields that were filled in are kept.
    named.format_version = 1;
    named.project_id = "p";
    named.build_id = "b";
    named.platform = "pl";
    named.created_at = "then";
    const RuntimeCapsule kept = world.capture_capsule(named, false);
    EXPECT_EQ(kept.id, "mine");
    EXPECT_EQ(kept.format_version, 3u);
    EXPECT_EQ(kept.project_id, "p");
    EXPECT_EQ(kept.build_id, "b");
    EXPECT_EQ(kept.platform, "pl");
    EXPECT_EQ(kept.created_at, "then");
    ASSERT_EQ(kept.state.assets.size(), 1u);
    EXPECT_TRUE(kept.state.assets[0].compressed_payload.empty());
}

TEST_F(Capsules, RestoreFromDecodedBytesRefillsPayloads) {
    ticks(3);
    // Captured without payloads, so the bytes hold none for asset 70. The restore must fill its
    // two bytes in from what the world already has, while going back from tick 23 to 3.
    const std::vector<std::byte> bytes = encode_runtime_capsule(world.capture_capsule(RuntimeCapsule{}, false));
    ticks(20);
    std::string error;
    ASSERT_TRUE(world.restore_capsule(decode_runtime_capsule(bytes), &error)) << error;
    EXPECT_EQ(world.tick_count, 3u);
    EXPECT_EQ(world.asset(StableAssetId{70})->compressed_payload.size(), 2u);
}

TEST_F(Capsules, UnsupportedVersionsAreRefusedWithoutChange) {
    ticks(2);
    RuntimeCapsule capsule = world.capture_capsule(RuntimeCapsule{}, true);
    ticks(2);
    // The world is at tick 4 and the capsule at tick 2, so a refused restore that had changed
    // anything would show in this comparison.
    const RuntimeStateFrame before = world.capture_state();
    for (std::uint32_t version : {0u, 4u, 7u}) {
        capsule.format_version = version;
        std::string error;
        EXPECT_FALSE(world.restore_capsule(capsule, &error));
        EXPECT_EQ(error, "runtime capsule format is not supported by this build");
    }
    expect_same_state(world.capture_state(), before);
    capsule.format_version = 1;  // older capsules restore through the same frame
    std::string error;
    EXPECT_TRUE(world.restore_capsule(capsule, &error)) << error;
    EXPECT_EQ(world.tick_count, 2u);
}

// Four ticks give 4 entries, paused ticks add none, two explicit steps make 6, and ticks with the
// simulation off leave it at 6.
TEST_F(Capsules, RecordingTakesOneCapsulePerSimulatedTick) {
    world.set_observation_mode(RuntimeObservationMode::recording);
    ticks(4);
    EXPECT_EQ(world.state_recorder.entries().size(), 4u);
    world.set_runtime_paused(true);
    ticks(3);
    EXPECT_EQ(world.state_recorder.entries().size(), 4u);
    world.step_runtime(2, 1.0f / 60.0f);
    EXPECT_EQ(world.state_recorder.entries().size(), 6u);
    world.set_runtime_paused(false);
    world.set_simulation_enabled(false);
    ticks(2);
    EXPECT_EQ(world.state_recorder.entries().size(), 6u);

    const auto nearest = world.recorded_state_at_or_before(3);
    ASSERT_TRUE(nearest.has_value());
    EXPECT_EQ(nearest->state.tick, 3u);
    // Payloads travel once and come back filled in.
    ASSERT_EQ(nearest->state.assets.size(), 1u);
    EXPECT_EQ(nearest->state.assets[0].compressed_payload.size(), 2u);

    // Asking for the mode that is already set keeps the entries; changing to observing clears
    // them.
    world.set_observation_mode(RuntimeObservationMode::recording);
    EXPECT_EQ(world.state_recorder.entries().size(), 6u);
    world.set_observation_mode(RuntimeObservationMode::observing);
    EXPECT_TRUE(world.state_recorder.entries().empty());
}

// Restoring tick 4 discards the entries for 5 to 10, so asking for tick 10 finds 4. The next tick
// records a new 5 on the new timeline.
TEST_F(Capsules, TravellingBackDropsTheAbandonedTimeline) {
    world.set_observation_mode(RuntimeObservationMode::recording);
    ticks(10);
    const auto at_four = world.recorded_state_at_or_before(4);
    ASSERT_TRUE(at_four.has_value());
    std::string error;
    ASSERT_TRUE(world.restore_capsule(*at_four, &error)) << error;
    EXPECT_EQ(world.tick_count, 4u);
    const auto latest = world.recorded_state_at_or_before(10);
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->state.tick, 4u);
    ticks(1);
    EXPECT_EQ(world.recorded_state_at_or_before(10)->state.tick, 5u);
}

TEST_F(Capsules, AFailedRestoreKeepsTheRecording) {
    world.set_observation_mode(RuntimeObservationMode::recording);
    ticks(6);
    RuntimeStateFrame bad = world.capture_state();
    // If the recording were cut before the version is checked, the lookup below would find tick 2
    // and not 6.
    bad.tick = 2;
    bad.format_version = 4;
    EXPECT_FALSE(world.restore_state(bad, nullptr));
    EXPECT_EQ(world.recorded_state_at_or_before(10)->state.tick, 6u);
}

// Recorded states are looked up by tick number, and a load puts the count back to 0. Entries kept
// from before would mix with those of the new run.
TEST_F(Capsules, LoadingAndResettingRestartTheRecording) {
    world.set_observation_mode(RuntimeObservationMode::recording);
    ticks(3);
    world.reset_game();
    EXPECT_TRUE(world.state_recorder.entries().empty());
    ticks(2);
    world.load_snapshot(CookedSceneSnapshot{});
    EXPECT_TRUE(world.state_recorder.entries().empty());
    EXPECT_EQ(world.tick_count, 0u);
}

}  // namespace
}  // namespace tovel
