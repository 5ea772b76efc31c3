/*
 * Checks how a loaded scene becomes render and light records, in which order startup meshes are
 * queued, how far world transforms compose, and how a preview delta changes a shown pose. The
 * ViewState tests that load build a snapshot by hand, pass it through the fixture's load and read
 * the result back under the state mutex. The mesh priority and preview delta tests call free
 * functions on local values and load no scene.
 */
#include "engine/interaction/view_state.hpp"

#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/interaction/transform_composition.hpp"

namespace tovel::runtime::testing {
namespace {

using tovel::test::cooked;
using tovel::test::record_of;

ComponentRecord light_record(std::uint32_t kind = 0) {
    Light light;
    light.kind = kind;
    return {component_type_id_of<Light>(), encode_light_payload(light)};
}

using ViewState = InteractionTest;

TEST_F(ViewState, RecordsAndTheEmptySceneMessage) {
    CookedSceneSnapshot empty;
    empty.revision = 1;
    load(empty);
    EXPECT_EQ(state().status_kind, "waiting");

    CookedSceneSnapshot scene;
    scene.revision = 2;
    Name lamp_name;
    lamp_name.value = "Lamp";
    // Entity 1 has a shape but no name, and it comes first, so the status expected below must fall
    // back to "entity" even though a later item is named.
    scene.entities.push_back(cooked(1, {transform_record(0), record_of(RenderShape{})}, std::nullopt, "/World/A"));
    scene.entities.push_back(cooked(2, {transform_record(1), record_of(lamp_name), record_of(RenderShape{}), light_record()},
                                    std::nullopt, "/World/Lamp"));
    scene.entities.push_back(cooked(3, {light_record()}, std::nullopt, "/World/Floating"));
    load(scene);
    std::lock_guard lock(state().mutex);
    ASSERT_EQ(state().render_items.size(), 2u);
    EXPECT_EQ(state().status_kind, "entity") << "the first item's name, \"entity\" when it has none";
    EXPECT_EQ(item(2).display_name, "Lamp");
    ASSERT_EQ(state().light_items.size(), 1u) << "a light without any transform yields no light";
    EXPECT_EQ(state().light_items[0].entity_id, StableEntityId{2}) << "one entity can be a light and a shape";
    EXPECT_EQ(state().view_revision, 2u);
}

TEST_F(ViewState, StartupMeshesGoVisibleFirstThenNearerThenLowerId) {
    CameraView camera;  // at (1.6, 1.15, 2.6) looking at the origin
    const auto mesh_item = [](std::uint64_t asset, Vec3 position) {
        RenderItem item;
        item.is_mesh = true;
        item.mesh_pending = true;
        item.mesh_asset_id = StableAssetId{asset};
        item.position = position;
        return item;
    };
    // Asset 7 is listed before 5 at the same position, so list order alone would give the wrong
    // tie. Asset 9 appears twice, once near the origin and once behind the camera, and must come
    // out as one entry ranked by its near, visible copy.
    std::vector<RenderItem> items{
        mesh_item(7, {0.0f, 0.0f, 0.0f}),  mesh_item(3, {0.5f, 0.0f, 0.0f}),     mesh_item(9, {50.0f, 0.0f, 50.0f}),
        mesh_item(5, {0.0f, 0.0f, 0.0f}),  mesh_item(9, {0.2f, 0.1f, 0.0f}),     mesh_item(4, {30.0f, 0.0f, 30.0f}),
    };
    items.push_back(mesh_item(8, {0.0f, 0.0f, 0.0f}));
    items.back().mesh_pending = false;  // ready meshes are not queued
    const auto priorities = startup_mesh_priorities(items, camera, 960, 540);
    std::vector<std::uint64_t> order;
    for (const auto& priority : priorities) order.push_back(priority.mesh_asset_id.value);
    // Squared distances: 3 at 9.29, 9 at 9.82 (its far copy is not counted),
    // 5 and 7 at 10.64 (tie broken by id); the hidden 4 goes last.
    EXPECT_EQ(order, (std::vector<std::uint64_t>{3, 9, 5, 7, 4}));
    EXPECT_TRUE(priorities[0].visible);
    EXPECT_FALSE(priorities.back().visible);
}

TEST_F(ViewState, AuthoredWorldTransformsComposeAtMost32AncestorsUp) {
    CookedSceneSnapshot chain;
    chain.revision = 1;
    // Entity 1 is the root and every other entity hangs under the one before it, each adding 1
    // along x. An unlimited walk would therefore give x equal to the id.
    for (std::uint64_t id = 1; id <= 40; ++id) {
        chain.entities.push_back(cooked(id, {transform_record(1)}, id == 1 ? std::nullopt : std::optional<std::uint64_t>(id - 1)));
    }
    load(chain);
    std::lock_guard lock(state().mutex);
    EXPECT_FLOAT_EQ(authored_world_transform_locked(state(), StableEntityId{10}, false)->translation[0], 10.0f);
    // Entities 40 down to 8 contribute, which is 33 steps of 1. Entity 7 would be at depth 33 and
    // is refused, so entity 8 acts as the root.
    EXPECT_FLOAT_EQ(authored_world_transform_locked(state(), StableEntityId{40}, false)->translation[0], 33.0f)
        << "the entity and 32 ancestors";
}

TEST(PreviewDelta, MovesRotatesAndScalesByTheDifferenceAndAZeroBaseScaleCountsAsOne) {
    Vec3 position{1.0f, 2.0f, 3.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{2.0f, 2.0f, 2.0f};
    Transform base = tovel::test::transform_at(0, 0, 0);
    // The y base scale is 0 and so is its preview, which would divide 0 by 0 without the
    // substitute divisor.
    base.scale = {1.0f, 0.0f, 2.0f};
    Transform previewed = tovel::test::transform_at(1, 0, -1);
    previewed.scale = {3.0f, 0.0f, 1.0f};
    previewed.rotation = {0.0f, 0.0f, 3.14159265f};
    apply_authoring_preview_delta(position, rotation, scale, base, previewed);
    EXPECT_EQ(position, (Vec3{2.0f, 2.0f, 2.0f}));
    // Per axis: 2 * 3 / 1 = 6, 2 * 0 / 1 = 0 with the substitute, and 2 * 1 / 2 = 1.
    EXPECT_EQ(scale, (Vec3{6.0f, 0.0f, 1.0f}));
    // Quaternions are stored w first, so index 3 is z. The absolute value is compared because q
    // and -q are the same rotation.
    EXPECT_NEAR(std::fabs(rotation[3]), 1.0f, 1e-6f) << "half a turn about Z";
}

}  // namespace
}  // namespace tovel::runtime::testing
