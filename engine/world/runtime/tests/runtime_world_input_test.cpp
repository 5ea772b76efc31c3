/*
 * Feeds input frames, setter calls, pointer events and asset updates into a world and checks what
 * it stores and what it turns away. Raw input is compared with the cleaned frame the world keeps,
 * and button presses are followed through the UI to the events waiting for scripts. Order matters
 * in these parts: taps and presses outlast later calls that carry none, and the UI is prepared
 * before any pointer event is sent. The asset tests share a table of four blobs whose kinds and
 * hashes decide which updates are accepted.
 */
#include "engine/scripting/lua_script_impl.hpp"
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"
#include "engine/world/tests/ui_test_support.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tovel {
namespace {

using namespace test;

// The stored frame is compared as a whole, so a field that a case does not mention must keep its
// default value.
struct InputCase {
    const char* label;
    RuntimeInputFrame given;
    RuntimeInputFrame stored;
};

// Starts from a default frame and lets the callback set only what differs, which keeps the table
// short. It takes a function pointer, so the lambdas cannot capture.
RuntimeInputFrame frame(void (*fill)(RuntimeInputFrame&)) {
    RuntimeInputFrame out;
    fill(out);
    return out;
}

class InputFrames : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputFrames, AreSanitised) {
    RuntimeWorld world;
    world.set_input_frame(GetParam().given);
    EXPECT_EQ(world.input_frame, GetParam().stored);
}

// Axes and tilt are held to -1 to 1, so a keyboard axis of {2, -3} becomes {1, -1}. Deltas are
// amounts of movement with no natural limit and pass unchanged. A touch axis counts only while a
// touch is active and is otherwise dropped.
INSTANTIATE_TEST_SUITE_P(
    Input, InputFrames,
    ::testing::Values(
        InputCase{"axes_clamped", frame([](RuntimeInputFrame& f) { f.keyboard_axis = {2, -3}; f.tilt = {0.5f, 9, -9}; }),
                  frame([](RuntimeInputFrame& f) { f.keyboard_axis = {1, -1}; f.tilt = {0.5f, 1, -1}; })},
        InputCase{"touch_axis_needs_active_touch",
                  frame([](RuntimeInputFrame& f) { f.touch_axis = {0.5f, 0.5f}; }), RuntimeInputFrame{}},
        InputCase{"active_touch_keeps_axis",
                  frame([](RuntimeInputFrame& f) { f.touch_active = true; f.touch_axis = {0.5f, -4}; }),
                  frame([](RuntimeInputFrame& f) { f.touch_active = true; f.touch_axis = {0.5f, -1}; })},
        InputCase{"tap_takes_clamped_position_and_presses",
                  frame([](RuntimeInputFrame& f) { f.tap_count = 2; f.touch_position = {1.5f, 0.25f}; }),
                  frame([](RuntimeInputFrame& f) {
                      f.tap_count = 2;
                      f.touch_position = {1, 0.25f};
                      // The tap gets its position from the clamped touch position, 1.5 having
                      // become 1, and it also sets the primary press, which the given frame did
                      // not.
                      f.tap_position = {1, 0.25f};
                      f.primary_pressed = true;
                  })},
        InputCase{"deltas_unclamped", frame([](RuntimeInputFrame& f) { f.look_delta = {40, -70}; f.touch_delta = {9, 9}; }),
                  frame([](RuntimeInputFrame& f) { f.look_delta = {40, -70}; f.touch_delta = {9, 9}; })},
        InputCase{"non_finite_values_become_zero",
                  frame([](RuntimeInputFrame& f) {
                      f.keyboard_axis = {kNaN, kInf};
                      f.look_delta = {kNaN, -kInf};
                      f.touch_active = true;
                      f.touch_axis = {kNaN, 0.5f};
                      f.touch_position = {kNaN, kInf};
                      f.touch_delta = {kInf, kNaN};
                      f.tilt = {kNaN, kNaN, -kInf};
                      // There is no tap in this frame, yet the position must still be cleaned.
                      f.tap_position = {kNaN, kNaN};
                  }),
                  frame([](RuntimeInputFrame& f) {
                      // Each component is treated on its own, so the valid 0.5 survives beside a
                      // NaN. Infinity becomes 0 like NaN; it is not clamped to the nearest limit.
                      f.touch_active = true;
                      f.touch_axis = {0, 0.5f};
                  })}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(InputSetters, FollowTheirRules) {
    RuntimeWorld world;
    // The arguments are the active flag, then position, axis and delta as pairs, then the tap
    // count. This first call leaves a tap at {0.5, 0.5}, which the second one must not disturb.
    world.set_touch_input(true, 0.5f, 0.5f, 0, 0, 0, 0, 3);
    // With the touch inactive, the axis of 0.5 is dropped, while position and delta are still
    // taken: {2, -1} is clamped to {1, 0}, and only the NaN half of the delta turns into 0.
    world.set_touch_input(false, 2.0f, -1.0f, 0.5f, 0.5f, kNaN, 4.0f, 0);
    EXPECT_EQ(world.input_frame.tap_count, 3u);  // a zero tap count keeps the earlier tap
    EXPECT_EQ(world.input_frame.tap_position, (std::array<float, 2>{0.5f, 0.5f}));
    EXPECT_EQ(world.input_frame.touch_position, (std::array<float, 2>{1.0f, 0.0f}));
    EXPECT_EQ(world.input_frame.touch_axis, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(world.input_frame.touch_delta, (std::array<float, 2>{0.0f, 4.0f}));

    world.set_primary_action(false, true, false);
    // A call without a press must not cancel the earlier one, or a short press between two ticks
    // would be lost.
    world.set_primary_action(false, false, false);
    EXPECT_TRUE(world.input_frame.primary_pressed);  // until the tick clears it
    world.set_secondary_action(true, false, true);
    EXPECT_TRUE(world.input_frame.secondary_down);
    EXPECT_TRUE(world.input_frame.secondary_released);

    // The single setters keep the same rules as a whole frame: NaN becomes 0, -5 becomes -1, and a
    // look delta of 12 stays as it is.
    world.set_keyboard_axis(kNaN, -5.0f);
    EXPECT_EQ(world.input_frame.keyboard_axis, (std::array<float, 2>{0.0f, -1.0f}));
    world.set_look_delta(kInf, 12.0f);
    EXPECT_EQ(world.input_frame.look_delta, (std::array<float, 2>{0.0f, 12.0f}));
    world.set_tilt(2.0f, kNaN, -0.25f);
    EXPECT_EQ(world.input_frame.tilt, (std::array<float, 3>{1.0f, 0.0f, -0.25f}));
}

// Two buttons side by side on a 100 x 100 canvas.
SceneBuilder button_scene() {
    SceneBuilder scene;
    scene.entity(1, {record_of(canvas_of(100, 100))});
    // Each button is 40 wide and 40 high with its top at 10. They cover x from 0 to 40 and from 50
    // to 90, so the points (20, 30) and (70, 30) used below are their centres.
    const auto button = [&](std::uint64_t entity, float x, const char* action) {
        UiLayout layout = sized(40, 40);
        layout.position = 1;
        layout.left = px(x);
        layout.top = px(10);
        UiInteraction interaction;
        interaction.action = action;
        UiVisual visual;
        visual.background_color = {0.5f, 0.5f, 0.5f, 1.0f};
        scene.entity(entity, {record_of(layout), record_of(interaction), record_of(visual)}, 1);
    };
    button(2, 0, "jump");
    button(3, 50, "fire");
    return scene;
}

TEST(UiActions, BecomeScriptEventsInOrder) {
    RuntimeWorld world;
    world.load_snapshot(button_scene().snapshot);
    // The size passed here equals the canvas, so pointer positions can be read directly as canvas
    // coordinates.
    world.prepare_ui(100, 100, {0, 0, 0, 0});
    // One release reaches the UI system behind the world's back, so the
    // world's next release hands over both actions.
    ASSERT_TRUE(world.ui_system.pointer_down(world.entity_registry, 20, 30, 1));
    ASSERT_TRUE(world.ui_system.pointer_up(world.entity_registry, 20, 30, 1));
    ASSERT_TRUE(world.ui_pointer_down(70, 30, 2));
    EXPECT_TRUE(world.ui_pointer_up(70, 30, 2));
    // Refers to the live queue, so the size check at the end sees anything added after this line.
    const auto& events = script_system_impl(world.script_system).pending_events;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "ui.action");
    EXPECT_EQ(events[0].target, StableEntityId{2});
    EXPECT_EQ(events[0].value, LuaValue(std::string("jump")));
    EXPECT_EQ(events[1].target, StableEntityId{3});
    EXPECT_EQ(events[1].value, LuaValue(std::string("fire")));
    // A release without a press over a button is the UI's, but fires nothing.
    EXPECT_TRUE(world.ui_pointer_up(70, 30, 2));
    EXPECT_EQ(events.size(), 2u);
}

// The payload argument sets only the number of stored bytes; the two sizes are fixed, and the
// metadata test relies on the 5.
CookedAssetBlob blob_of(std::uint64_t id, AssetKind kind, std::uint64_t hash, std::size_t payload) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{id};
    blob.kind = kind;
    blob.content_hash = hash;
    blob.compressed_payload.assign(payload, std::byte{9});
    blob.uncompressed_size = 10;
    blob.compressed_size = 5;
    return blob;
}

class Assets : public ::testing::Test {
protected:
    // The two textures differ in that one has no hash yet. The font has none either, so comparing
    // it with the first texture isolates the effect of the kind.
    void SetUp() override {
        SceneBuilder scene;
        scene.asset(blob_of(1, AssetKind::texture, 0, 4))
            .asset(blob_of(2, AssetKind::texture, 77, 6))
            .asset(blob_of(3, AssetKind::font, 0, 3))
            .asset(blob_of(4, AssetKind::mesh, 50, 2));
        world.load_snapshot(scene.snapshot);
    }
    RuntimeWorld world;
};

TEST_F(Assets, AccessorsAnswerFromTheTable) {
    EXPECT_EQ(world.asset(StableAssetId{5}), nullptr);
    ASSERT_NE(world.asset(StableAssetId{2}), nullptr);
    std::vector<StableAssetId> textures = world.asset_ids(AssetKind::texture);
    // Sorted first, so that the test does not depend on the order in which the table hands out
    // ids.
    std::sort(textures.begin(), textures.end());
    EXPECT_EQ(textures, (std::vector<StableAssetId>{StableAssetId{1}, StableAssetId{2}}));
    // Sums the payload bytes of both textures, 4 + 6; a kind with no assets gives 0.
    EXPECT_EQ(world.retained_compressed_payload_bytes(AssetKind::texture), 10u);
    EXPECT_EQ(world.retained_compressed_payload_bytes(AssetKind::sound), 0u);
}

struct MetadataCase {
    const char* label;
    std::uint64_t id;
    std::uint64_t hash;
    bool accepted;
};

class ContentMetadata : public Assets, public ::testing::WithParamInterface<MetadataCase> {};

TEST_P(ContentMetadata, IsTakenOnlyForFetchedKindsAndMatchingHashes) {
    const StableAssetId id{GetParam().id};
    // Has to be a copy: a reference would follow the change and compare the blob with itself. An
    // unknown id gets an empty blob, which is never compared because the test returns early.
    const CookedAssetBlob before = world.asset(id) ? *world.asset(id) : CookedAssetBlob{};
    EXPECT_EQ(world.set_asset_content_metadata(id, GetParam().hash, 100, 0), GetParam().accepted);
    if (!world.asset(id)) {
        EXPECT_FALSE(GetParam().accepted);
        return;
    }
    const CookedAssetBlob& after = *world.asset(id);
    if (GetParam().accepted) {
        EXPECT_EQ(after.content_hash, GetParam().hash);
        EXPECT_EQ(after.uncompressed_size, 100u);
        EXPECT_EQ(after.compressed_size, 5u);  // 0 leaves it
    } else {
        EXPECT_EQ(after, before);
    }
}

// A texture without a hash takes the first one offered, while one that has a hash accepts only the
// same. A hash of 0 is refused, and so is the font, although its stored hash is 0 like that of
// texture 1.
INSTANTIATE_TEST_SUITE_P(Assets, ContentMetadata,
                         ::testing::Values(MetadataCase{"texture_without_hash", 1, 88, true},
                                           MetadataCase{"same_hash", 2, 77, true},
                                           MetadataCase{"other_hash", 2, 78, false},
                                           MetadataCase{"zero_hash", 1, 0, false},
                                           MetadataCase{"font", 3, 5, false},
                                           MetadataCase{"unknown_id", 9, 5, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Assets, PayloadIsClearedOnlyForItsHash) {
    // The hash is off by one from the stored 77, so nothing may be cleared; a request meant for
    // other content must not drop the present bytes.
    world.clear_asset_payload(StableAssetId{2}, 76);
    EXPECT_EQ(world.asset(StableAssetId{2})->compressed_payload.size(), 6u);
    world.clear_asset_payload(StableAssetId{2}, 77);
    EXPECT_TRUE(world.asset(StableAssetId{2})->compressed_payload.empty());
    EXPECT_EQ(world.asset(StableAssetId{2})->content_hash, 77u);  // the record stays
}

TEST_F(Assets, MeshColliderArtifactsNeedAMeshOfTheSameContent) {
    std::string error;
    // Asset 1 exists but is a texture, and is answered as if it were not in the world.
    EXPECT_FALSE(world.set_mesh_collider_artifact(StableAssetId{1}, 0, square_artifact(1, 5), &error));
    EXPECT_EQ(error, "mesh collider source asset is not in the runtime world");
    EXPECT_FALSE(world.set_mesh_collider_artifact(StableAssetId{9}, 0, square_artifact(9, 5), nullptr));
    // Argument and artifact agree on 51, but the mesh holds 50, so it is the comparison with the
    // world's own hash that refuses.
    EXPECT_FALSE(world.set_mesh_collider_artifact(StableAssetId{4}, 51, square_artifact(4, 51), &error));
    EXPECT_EQ(error, "mesh collider artifact source hash is stale");
    // Emptied so that the check after the next call proves that call wrote a message, not the one
    // before it.
    error.clear();
    const std::vector<std::byte> artifact = square_artifact(4, 50);
    // Asset and hash are right this time, so the ten remaining bytes are the only reason to
    // refuse. The whole artifact is accepted just below.
    const std::vector<std::byte> cut(artifact.begin(), artifact.begin() + 10);
    EXPECT_FALSE(world.set_mesh_collider_artifact(StableAssetId{4}, 50, cut, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(world.set_mesh_collider_artifact(StableAssetId{4}, 50, square_artifact(4, 50), &error)) << error;
    EXPECT_TRUE(world.has_mesh_collider_artifact(StableAssetId{4}, 50));
}

}  // namespace
}  // namespace tovel
