/*
 * Puts runtime components on an entity, captures them as named, versioned byte states, and checks
 * what restoring such states does to the same or another registry. Captures come back sorted by
 * component name, so whole vectors can be compared at once. Rejected restores are framed by a
 * capture before and after, to show that nothing changed. Payloads written by hand with
 * BinaryWriter cover shorter state forms and bytes that a capture would not write.
 */
#include "engine/state/runtime_component_capture.hpp"

#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/tests/test_support.hpp"
#include "engine/state/tests/runtime_state_fixtures.hpp"
#include "engine/world/runtime_registry.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using test::error_of;

constexpr StableEntityId kEntity{42};

// Zero-filled, because the cases that use it depend on the length of a payload and not on its
// content.
std::vector<std::byte> bytes_of_size(std::size_t size) {
    return std::vector<std::byte>(size, std::byte{0});
}

// Keeps the order of the states, so comparing the result also checks the order of the capture.
std::vector<std::string> names_of(const std::vector<RuntimeComponentState>& states) {
    std::vector<std::string> names;
    for (const auto& state : states) names.push_back(state.name);
    return names;
}

TEST(RuntimeComponentCapture, EveryComponentRoundTripsByteForByte) {
    RuntimeRegistry registry;
    test::add_every_runtime_component(registry, kEntity);
    const auto captured = capture_runtime_components(registry, kEntity);
    EXPECT_EQ(names_of(captured),
              (std::vector<std::string>{"AnimationPlayback", "AudioSource", "KeyboardMove2D", "RuntimeDisabled",
                                        "RuntimeDisabledInHierarchy", "RuntimeFollowTarget", "RuntimeGroups",
                                        "RuntimeLifetime", "RuntimeOrbitMotion", "RuntimeParentOverride",
                                        "RuntimePhysicsControl", "RuntimePingPongMotion", "RuntimePulseMotion",
                                        "RuntimeSpinMotion", "RuntimeTag", "RuntimeTransform",
                                        "RuntimeTransformOverride", "RuntimeTransformTween", "RuntimeUvAnimation"}));
    // The counts follow from the fields written. AudioSource has 8 bytes of id, 4 of volume and 3
    // flags, 15 in all. RuntimeGroups has a 4-byte count, then a 4-byte length with 7 characters
    // for "enemies" and another with 6 for "flying", 25 in all. The 3 and 4 added for
    // AnimationPlayback are the lengths of "run" and "walk", so changing those fixture strings
    // changes the sum.
    const std::map<std::string, std::size_t> sizes = {
        {"AnimationPlayback", 76 + 3 + 4}, {"AudioSource", 15}, {"KeyboardMove2D", 12},
        {"RuntimeDisabled", 0}, {"RuntimeDisabledInHierarchy", 0}, {"RuntimeFollowTarget", 27},
        {"RuntimeGroups", 4 + 4 + 7 + 4 + 6}, {"RuntimeLifetime", 4}, {"RuntimeOrbitMotion", 36},
        {"RuntimeParentOverride", 9}, {"RuntimePhysicsControl", 86}, {"RuntimePingPongMotion", 24},
        {"RuntimePulseMotion", 12}, {"RuntimeSpinMotion", 16}, {"RuntimeTag", 0}, {"RuntimeTransform", 40},
        {"RuntimeTransformOverride", 43}, {"RuntimeTransformTween", 95}, {"RuntimeUvAnimation", 101},
    };
    for (const auto& state : captured) {
        EXPECT_EQ(state.version, 1u);
        // at() throws for a name that is not in the table, so a newly captured component needs its
        // size added above.
        EXPECT_EQ(state.bytes.size(), sizes.at(state.name)) << state.name;
    }

    // Onto a bare entity, and back onto the original one.
    RuntimeRegistry other;
    other.ensure_entity(kEntity);
    restore_runtime_components(other, kEntity, captured);
    EXPECT_EQ(capture_runtime_components(other, kEntity), captured);
    // Every component already exists here, so this restore has to replace values rather than add
    // them.
    restore_runtime_components(registry, kEntity, captured);
    EXPECT_EQ(capture_runtime_components(registry, kEntity), captured);
}

TEST(RuntimeComponentCapture, UnknownOrBareEntities) {
    RuntimeRegistry registry;
    registry.ensure_entity(kEntity);
    EXPECT_TRUE(capture_runtime_components(registry, kEntity).empty());
    EXPECT_TRUE(capture_runtime_components(registry, StableEntityId{9}).empty());
    // An unknown name is an error on a known entity, so the absence of a throw shows that an
    // unknown entity ends the restore before its states are judged.
    EXPECT_NO_THROW(restore_runtime_components(registry, StableEntityId{9}, {{"Bogus", 7, {}}}));
}

TEST(RuntimeComponentCapture, RestoreFailuresLeaveTheEntityAsItWas) {
    // Names must match in full and by case. RuntimeTransformOverride takes 40 or 43 bytes: 39 run
    // out while reading, 41 and 44 leave some over. AnimationPlayback may end after 18 bytes, so a
    // 19th starts a further group that cannot be completed. RuntimeFollowTarget needs at least 8 +
    // 12 + 4 + 1 = 25 bytes and takes at most 27. The RuntimeGroups count of 0xffffffff has no
    // entries behind it.
    const struct {
        RuntimeComponentState state;
        const char* error;
    } cases[] = {
        {{"RuntimeLifetime", 1, bytes_of_size(5)}, "runtime component has trailing data: RuntimeLifetime"},
        {{"RuntimeLifetime", 1, bytes_of_size(3)}, "cooked binary read exceeded buffer"},
        {{"runtimeLifetime", 1, bytes_of_size(4)}, "unknown runtime component in capsule: runtimeLifetime"},
        {{"RuntimeLifetimes", 1, bytes_of_size(4)}, "unknown runtime component in capsule: RuntimeLifetimes"},
        {{"RuntimeTag", 2, {}}, "unsupported runtime component version for RuntimeTag: 2"},
        {{"RuntimeTag", 1, bytes_of_size(1)}, "runtime component has trailing data: RuntimeTag"},
        {{"RuntimeTransformOverride", 1, bytes_of_size(39)}, "cooked binary read exceeded buffer"},
        {{"RuntimeTransformOverride", 1, bytes_of_size(41)},
         "runtime component has trailing data: RuntimeTransformOverride"},
        {{"RuntimeTransformOverride", 1, bytes_of_size(44)},
         "runtime component has trailing data: RuntimeTransformOverride"},
        {{"AnimationPlayback", 1, bytes_of_size(19)}, "cooked binary read exceeded buffer"},
        {{"RuntimeFollowTarget", 1, bytes_of_size(24)}, "cooked binary read exceeded buffer"},
        {{"RuntimeFollowTarget", 1, bytes_of_size(28)}, "runtime component has trailing data: RuntimeFollowTarget"},
        {{"RuntimeGroups", 1, test::bytes_of({0xff, 0xff, 0xff, 0xff})}, "cooked binary read exceeded buffer"},
    };
    for (const auto& c : cases) {
        RuntimeRegistry registry;
        test::add_every_runtime_component(registry, kEntity);
        const auto before = capture_runtime_components(registry, kEntity);
        // A valid state first: it must not be applied either.
        const std::vector<RuntimeComponentState> states = {{"RuntimeLifetime", 1, bytes_of_size(4)}, c.state};
        // The valid state sets the lifetime to 0 while the fixture has 7.5, so applying it early
        // would show in the next capture.
        EXPECT_EQ(error_of([&] { restore_runtime_components(registry, kEntity, states); }), c.error);
        EXPECT_EQ(capture_runtime_components(registry, kEntity), before) << c.error;
    }
}

TEST(RuntimeComponentCapture, EmptyListRemovesOnlyPurelyRuntimeComponents) {
    RuntimeRegistry registry;
    test::add_every_runtime_component(registry, kEntity);
    // Purely runtime components that the list does not name are removed. The other three stay as
    // they are when the list leaves them out.
    restore_runtime_components(registry, kEntity, {});
    EXPECT_EQ(names_of(capture_runtime_components(registry, kEntity)),
              (std::vector<std::string>{"AudioSource", "KeyboardMove2D", "RuntimeTransform"}));
}

TEST(RuntimeComponentCapture, AudioSourceRestoreKeepsSpatialSettings) {
    RuntimeRegistry registry;
    test::add_every_runtime_component(registry, kEntity);
    BinaryWriter state;
    // The payload holds id, volume, loop, autoplay and playing in that order, and nothing about
    // spatial sound.
    state.write_u64(999);
    state.write_f32(0.5f);
    state.write_u8(0);
    state.write_u8(1);
    state.write_u8(2);  // any non-zero byte is true
    restore_runtime_components(registry, kEntity, {{"AudioSource", 1, state.bytes()}});
    const auto& audio = *registry.try_get<AudioSource>(kEntity);
    EXPECT_EQ(audio.asset_id, StableAssetId{999});
    EXPECT_EQ(audio.volume, 0.5f);
    EXPECT_FALSE(audio.loop);
    EXPECT_TRUE(audio.autoplay);
    EXPECT_TRUE(audio.playing);
    // This and the two distances are the fixture's values, still on the entity after the restore.
    EXPECT_TRUE(audio.spatial);
    EXPECT_EQ(audio.min_distance, 3.0f);
    EXPECT_EQ(audio.max_distance, 9.0f);
    // Captured again, the bool is written as 1.
    const auto recaptured = capture_runtime_components(registry, kEntity);
    const auto found = std::find_if(recaptured.begin(), recaptured.end(),
                                    [](const auto& s) { return s.name == "AudioSource"; });
    // The last byte is the playing flag, which was read from a 2 above.
    EXPECT_EQ(found->bytes.back(), std::byte{1});

    // Without an AudioSource on the entity the defaults fill the rest.
    RuntimeRegistry bare;
    bare.ensure_entity(kEntity);
    restore_runtime_components(bare, kEntity, {{"AudioSource", 1, state.bytes()}});
    const auto& fresh = *bare.try_get<AudioSource>(kEntity);
    EXPECT_FALSE(fresh.spatial);
    EXPECT_EQ(fresh.min_distance, 1.0f);
    EXPECT_EQ(fresh.max_distance, 50.0f);
}

TEST(RuntimeComponentCapture, TransformOverrideKeepsItsChannelFlags) {
    RuntimeRegistry registry;
    test::add_every_runtime_component(registry, kEntity);
    const auto captured = capture_runtime_components(registry, kEntity);
    RuntimeRegistry other;
    other.ensure_entity(kEntity);
    restore_runtime_components(other, kEntity, captured);
    const auto& restored = *other.try_get<RuntimeTransformOverride>(kEntity);
    EXPECT_FALSE(restored.has_translation);
    EXPECT_TRUE(restored.has_rotation);
    EXPECT_FALSE(restored.has_scale);
    EXPECT_EQ(restored.transform.translation, (Vec3{0, 5, 0}));

    // The 40-byte form overrides every channel.
    BinaryWriter old_form;
    // Ten floats fill translation with 0 to 2, rotation with 3 to 6 and scale with 7 to 9. Two
    // flags on the component are off at this point, so finding all three on proves that the short
    // form sets them and does not keep the old ones.
    for (int i = 0; i < 10; ++i) old_form.write_f32(static_cast<float>(i));
    restore_runtime_components(other, kEntity, {{"RuntimeTransformOverride", 1, old_form.bytes()}});
    const auto& legacy = *other.try_get<RuntimeTransformOverride>(kEntity);
    EXPECT_TRUE(legacy.has_translation && legacy.has_rotation && legacy.has_scale);
    EXPECT_EQ(legacy.transform.scale, (Vec3{7, 8, 9}));
}

TEST(RuntimeComponentCapture, OlderAnimationAndFollowStatesTakeDefaults) {
    RuntimeRegistry registry;
    registry.ensure_entity(kEntity);
    // 4 + 4 + 4 + 4 + 1 + 1 = 18 bytes, ending after the playing flag. Clip names, speed and
    // ranges are not in it and must come from the defaults.
    BinaryWriter playback;
    playback.write_u32(1);
    playback.write_u32(20);
    playback.write_f32(24);
    playback.write_f32(0.5f);
    playback.write_u8(1);
    playback.write_u8(1);
    // 8 + 16 + 1 = 25 bytes: target id, offset and response, then copy_rotation. The two later
    // flags are absent and read as false.
    BinaryWriter follow;
    follow.write_u64(5);
    for (int i = 0; i < 4; ++i) follow.write_f32(1);
    follow.write_u8(1);
    restore_runtime_components(registry, kEntity,
                               {{"AnimationPlayback", 1, playback.bytes()}, {"RuntimeFollowTarget", 1, follow.bytes()}});
    const auto& restored = *registry.try_get<AnimationPlayback>(kEntity);
    EXPECT_EQ(restored.range, (std::array<std::uint32_t, 2>{1, 20}));
    EXPECT_EQ(restored.speed, 1.0f);
    EXPECT_TRUE(restored.clip_name.empty());
    EXPECT_EQ(restored.clip_id, 0u);
    EXPECT_FALSE(restored.clip_range_active);
    const auto& target = *registry.try_get<RuntimeFollowTarget>(kEntity);
    EXPECT_TRUE(target.copy_rotation);
    EXPECT_FALSE(target.local_offset);
    EXPECT_FALSE(target.look_at);
}

}  // namespace
}  // namespace tovel
