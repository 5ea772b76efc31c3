/*
 * Loads small hand-built scenes into a RuntimeWorld, sends it live edit patches or further
 * snapshots, and checks which poses, bodies, assets and settings change. The patch tests first
 * push poses to z 50, so that a pose put back to its authored value can be told from one left
 * alone. Revisions tie the steps together: an accepted patch names the revision the world is at
 * and moves it on, so the next patch must start from there. The mesh collider tests follow a
 * pending flag through loads, artifact deliveries and patches, since physics waits while it is up.
 */
#include "engine/world/runtime/tests/runtime_world_test_support.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using namespace test;

// A parent body (1) with a child body (2) and a grandchild (3), an unrelated
// body (4), a static floor (9); revision 1.
SceneBuilder family_scene() {
    SceneBuilder scene;
    scene.floor(9);
    scene.body(1, {0, 5, 0}, kinematic_box({1, 1, 1}));
    scene.body(2, {1, 0, 0}, kinematic_box({1, 1, 1}), 1);
    // Entity 3 has no body of its own and is placed through two parents: {0, 5, 0} + {1, 0, 0} +
    // {0, 1, 0} puts it at {1, 6, 0} in the world.
    scene.at(3, {0, 1, 0}, 2);
    scene.body(4, {10, 5, 0}, kinematic_box({1, 1, 1}));
    RenderShape shape;
    shape.dimensions = {1, 1, 1};
    // Indexes by order of insertion: the floor took slot 0, so slot 4 is entity 4. An entity
    // inserted earlier in this function would send the shape to the wrong one.
    scene.snapshot.entities[4].components.push_back(record_of(shape));
    // The tests build their first patch with patch_on(1), which is accepted only while the loaded
    // scene has this revision.
    scene.snapshot.revision = 1;
    return scene;
}

// Makes an empty patch that leads from revision `base` to the next one: patch_on(1) takes a world
// from 1 to 2, so the patch after it must be patch_on(2). A base other than the world's current
// revision makes apply_patch return false.
LiveEditPatch patch_on(std::uint64_t base) {
    LiveEditPatch patch;
    patch.base_revision = base;
    patch.revision = base + 1;
    return patch;
}

// Takes the record by value and moves it on, so a temporary from record_of goes into the patch
// without a copy.
ComponentReplacement replacement(std::uint64_t entity, ComponentRecord record) {
    return {StableEntityId{entity}, std::move(record)};
}

// A patch on `base` that sets the entity's transform to a translation.
LiveEditPatch transform_set(std::uint64_t base, std::uint64_t entity, Vec3 translation) {
    LiveEditPatch patch = patch_on(base);
    // The patch carries a whole transform record, not an offset: the given translation takes the
    // place of the old local one and is still relative to the entity's parent.
    patch.replace_components.push_back(
        replacement(entity, record_of(transform_at(translation[0], translation[1], translation[2]))));
    return patch;
}

// Switches the simulation off before the load, so the scene is never held by a world that is
// simulating. Tests that stop a world already in use do the two in the other order.
void load_without_simulation(RuntimeWorld& world, const CookedSceneSnapshot& snapshot) {
    world.set_simulation_enabled(false);
    world.load_snapshot(snapshot);
}

// Moves every runtime pose away from its base, as a running simulation
// would, so that a reset shows.
void disturb(RuntimeWorld& world) {
    // Covers family_scene without its floor. All four entities are authored with z 0, so a z of 50
    // means that the pose has not been reset since.
    for (std::uint64_t e : {1, 2, 3, 4}) {
        pose_of(world, e).translation[2] = 50.0f;
    }
}

// A simulation stopped without a reset leaves its poses where they were:
// the first transform edit after it resets every pose, not just its own.
TEST(LiveEdits, WithoutSimulationOnlyTransformEditsResetEveryPose) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    disturb(world);
    // Comes after disturb, so the moved poses are still in place when the first patch arrives.
    world.set_simulation_enabled(false);
    // A material is not a transform, so this edit must leave even the edited entity 4 at z 50.
    LiveEditPatch material = patch_on(1);
    material.replace_components.push_back(replacement(4, record_of(MaterialBinding{StableAssetId{5}, "/m"})));
    ASSERT_TRUE(world.apply_patch(material, true));
    EXPECT_EQ(pose_of(world, 1).translation[2], 50.0f);
    EXPECT_EQ(pose_of(world, 4).translation[2], 50.0f);

    // The material patch was accepted and took the world to revision 2, hence the new base.
    LiveEditPatch moved = patch_on(2);
    moved.replace_components.push_back(replacement(4, record_of(transform_at(10, 6, 0))));
    ASSERT_TRUE(world.apply_patch(moved, true));
    // Only entity 4 was edited, yet 1 is back at its authored place: the whole vector is compared,
    // so a z still at 50 would fail here.
    expect_vec_near(pose_of(world, 1).translation, {0, 5, 0});
    expect_vec_near(pose_of(world, 3).translation, {1, 6, 0});  // composed again
    expect_vec_near(pose_of(world, 4).translation, {10, 6, 0});
}

// With the simulation off an edit composes only what it changed, however
// deep below it a descendant lies: a chain of 100 links follows its root, an
// unrelated root stays, and both match a world loaded from the edited scene.
TEST(LiveEdits, WithoutSimulationAnEditComposesItsWholeSubtreeAsALoadWould) {
    SceneBuilder scene;
    scene.at(1, {1, 0, 0});
    // Links 2 to 101 each sit one unit above the link before, so the last one starts at {1, 100,
    // 0}, with its x coming from the root alone.
    for (std::uint64_t link = 2; link <= 101; ++link) scene.at(link, {0, 1, 0}, link - 1);
    scene.at(500, {0, 0, 7});
    scene.snapshot.revision = 1;
    RuntimeWorld world;
    load_without_simulation(world, scene.snapshot);

    ASSERT_TRUE(world.apply_patch(transform_set(1, 1, {4, 0, 0}), true));
    expect_vec_near(pose_of(world, 101).translation, {4, 100, 0});
    expect_vec_near(pose_of(world, 500).translation, {0, 0, 7});

    // Repeats the first edit in the authored scene, where entity 1 has slot 0, so that the later
    // load starts from the same data as the patched world.
    scene.snapshot.entities[0].components = {record_of(transform_at(4, 0, 0))};
    LiveEditPatch reparented = patch_on(2);
    // A component replacement names no parent, so reparenting needs the whole entity, with its
    // transform given again. Link 50 leaves link 49 for entity 500 and takes links 51 to 101
    // along.
    reparented.replace_entities.push_back(cooked(50, {record_of(transform_at(0, 1, 0))}, 500, "/World/e50"));
    ASSERT_TRUE(world.apply_patch(reparented, true));
    // Slot 49 holds entity 50, because the chain was inserted in id order from slot 0.
    scene.snapshot.entities[49].parent_id = StableEntityId{500};
    RuntimeWorld loaded;
    load_without_simulation(loaded, scene.snapshot);
    // The ids cover the old root, the last link that stayed with it, the first link that moved,
    // the end of the moved chain and the new root.
    for (std::uint64_t id : {1ull, 49ull, 50ull, 101ull, 500ull}) {
        expect_vec_near(pose_of(world, id).translation, pose_of(loaded, id).translation);
    }
    // Links 50 to 101 are 52 links of one unit each, now standing on entity 500 at {0, 0, 7}. This
    // fixed value also catches an error that the patched and the loaded world would share.
    expect_vec_near(pose_of(world, 101).translation, {0, 52, 7});
}

// A value edit keeps the parent-first order; a patch that reparents an
// entity builds it again, so the child composes under its new parent's
// world pose, and later value edits of that parent carry it along.
TEST(LiveEdits, ComposeUnderTheParentsTheLatestPatchGave) {
    SceneBuilder scene;
    scene.at(1, {10, 0, 0});
    // Entity 2 is a root here and is inserted before 3, its later parent. Once it is reparented,
    // insertion order no longer visits parents first.
    scene.at(2, {1, 0, 0});
    scene.at(3, {0, 5, 0}, 1);
    scene.snapshot.revision = 1;
    RuntimeWorld world;
    load_without_simulation(world, scene.snapshot);

    ASSERT_TRUE(world.apply_patch(transform_set(1, 1, {20, 0, 0}), true));
    expect_vec_near(pose_of(world, 3).translation, {20, 5, 0});

    LiveEditPatch reparent = patch_on(2);
    reparent.replace_entities.push_back(cooked(2, {record_of(transform_at(1, 0, 0))}, 3, "/World/e2"));
    ASSERT_TRUE(world.apply_patch(reparent, true));
    // The new parent 3 stands at {20, 5, 0} in the world, and the local {1, 0, 0} is added to
    // that. Composing 2 before 3, or under no parent, would give another place.
    expect_vec_near(pose_of(world, 2).translation, {21, 5, 0});

    LiveEditPatch parent_moves = patch_on(3);
    // Edits the parent only: 3 goes to {20, 6, 0}, and 2 has to follow to {21, 6, 0} without being
    // named in the patch.
    parent_moves.replace_components.push_back(replacement(3, record_of(transform_at(0, 6, 0))));
    ASSERT_TRUE(world.apply_patch(parent_moves, true));
    expect_vec_near(pose_of(world, 2).translation, {21, 6, 0});
}

// While the simulation runs, an edit of entity 1 resets 1 and everything below it, but not the
// unrelated entity 4. Children 2 and 3 are not named in the patch, so their new places show that
// the reset went down the tree.
TEST(LiveEdits, WithSimulationAParentEditResetsItsFamilyOnly) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    world.tick(1.0f / 60.0f);
    disturb(world);
    // Read before the patch, after one tick, so it tells that bodies already existed when the edit
    // came.
    const bool floor_before = world.physics_system.has_body(StableEntityId{9});
    LiveEditPatch moved = patch_on(1);
    moved.replace_components.push_back(replacement(1, record_of(transform_at(0, 8, 0))));
    ASSERT_TRUE(world.apply_patch(moved, true));
    expect_vec_near(pose_of(world, 1).translation, {0, 8, 0});
    expect_vec_near(pose_of(world, 2).translation, {1, 8, 0});
    expect_vec_near(pose_of(world, 3).translation, {1, 9, 0});
    EXPECT_EQ(pose_of(world, 4).translation[2], 50.0f);  // not affected: untouched
    EXPECT_TRUE(floor_before);
    // The family's bodies were rebuilt where the edit put them.
    LuaRaycastHit hit;
    // The ray goes down at x 1, past the box of entity 1, which ends at x 0.5, and meets the box
    // of entity 2 at {1, 8, 0}. Its top is at 8 + 0.5 = 8.5; a body left at the old height would
    // be hit at 5.5.
    ASSERT_TRUE(runtime_world_raycast_query(&world.physics_system, world.entity_registry, {1, 20, 0}, {0, -1, 0}, 30,
                                            StableEntityId{}, hit));
    EXPECT_EQ(hit.entity, StableEntityId{2});
    EXPECT_NEAR(hit.position[1], 8.5f, 1e-4f);
}

// One edit and whether it resets entity 4. The label becomes part of the test name, so it must be
// unique and made of letters, digits and underscores. The edit is a plain function pointer, so its
// lambda cannot capture anything.
struct AffectedCase {
    const char* label;
    void (*edit)(LiveEditPatch&);
    bool resets_entity_4;
};

class AffectedSet : public ::testing::TestWithParam<AffectedCase> {};

// Entity 4 carries a RigidBody and a RenderShape; only physical changes of
// it rebuild and reset it while the simulation runs.
TEST_P(AffectedSet, DecidesWhatIsResetWhileSimulating) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    world.tick(1.0f / 60.0f);
    disturb(world);
    LiveEditPatch patch = patch_on(1);
    // Runs after patch_on has set the revisions, so a case only adds its own change and may also
    // set flags of the patch.
    GetParam().edit(patch);
    ASSERT_TRUE(world.apply_patch(patch, true));
    EXPECT_EQ(pose_of(world, 4).translation[2] != 50.0f, GetParam().resets_entity_4);
    // Entity 1 is the control: no case touches it, so it must stay at z 50 even when entity 4 is
    // reset.
    EXPECT_EQ(pose_of(world, 1).translation[2], 50.0f);
}

RenderShape shape_of(RenderShape::Kind kind, Vec3 dimensions, std::array<float, 4> color) {
    RenderShape shape;
    shape.kind = kind;
    shape.dimensions = dimensions;
    shape.color = color;
    return shape;
}

INSTANTIATE_TEST_SUITE_P(
    LiveEdits, AffectedSet,
    ::testing::Values(
        AffectedCase{"colour_only_shape_edit",
                     [](LiveEditPatch& p) {
                         // The dimensions stay {1, 1, 1} as in family_scene. Colour has no bearing
                         // on collision, so a record of a physical type can be replaced without a
                         // reset.
                         p.replace_components.push_back(replacement(
                             4, record_of(shape_of(RenderShape::Kind::cube, {1, 1, 1}, {1, 0, 0, 1}))));
                     },
                     false},
        AffectedCase{"resized_shape",
                     [](LiveEditPatch& p) {
                         p.replace_components.push_back(replacement(
                             4, record_of(shape_of(RenderShape::Kind::cube, {2, 1, 1}, {1, 1, 1, 1}))));
                     },
                     true},
        AffectedCase{"other_shape_kind",
                     [](LiveEditPatch& p) {
                         // Keeps the dimensions, so the change of kind alone has to cause the
                         // reset.
                         p.replace_components.push_back(replacement(
                             4, record_of(shape_of(RenderShape::Kind::sphere, {1, 1, 1}, {1, 1, 1, 1}))));
                     },
                     true},
        AffectedCase{"first_mesh_asset",
                     [](LiveEditPatch& p) {
                         // Entity 4 had no mesh before: gaining a physical component counts as
                         // much as changing one.
                         p.replace_components.push_back(replacement(4, record_of(MeshAsset{StableAssetId{3}, "/m", {}})));
                     },
                     true},
        AffectedCase{"non_physical_component",
                     [](LiveEditPatch& p) {
                         p.replace_components.push_back(replacement(4, record_of(Name{"crate"})));
                     },
                     false},
        AffectedCase{"shape_deleted",
                     [](LiveEditPatch& p) {
                         // A deletion carries only the entity and the type id. The rigid body
                         // stays, but what its shape came from is gone, so it is still reset.
                         p.delete_components.push_back({StableEntityId{4}, component_type_id_of<RenderShape>()});
                     },
                     true},
        AffectedCase{"rigid_body_replaced",
                     [](LiveEditPatch& p) {
                         p.replace_components.push_back(replacement(4, record_of(kinematic_box({2, 2, 2}))));
                     },
                     true},
        AffectedCase{"preserved_existing_entity",
                     [](LiveEditPatch& p) {
                         // The shape changes in both kind and size, which would reset entity 4
                         // without this flag.
                         p.preserve_simulation_state = true;
                         p.replace_components.push_back(replacement(
                             4, record_of(shape_of(RenderShape::Kind::sphere, {3, 3, 3}, {1, 1, 1, 1}))));
                     },
                     false}),
    [](const auto& info) { return std::string(info.param.label); });

// The flag guards the state of entities that already exist. Entity 20 is new and has none to keep,
// so its body must be there as soon as apply_patch returns, with no tick in between.
TEST(LiveEdits, PreservingStateStillBuildsAddedEntities) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    world.tick(1.0f / 60.0f);
    LiveEditPatch patch = patch_on(1);
    patch.preserve_simulation_state = true;
    patch.replace_entities.push_back(
        cooked(20, {record_of(transform_at(20, 1, 0)), record_of(kinematic_box({1, 1, 1}))}, std::nullopt, "/World/new"));
    ASSERT_TRUE(world.apply_patch(patch, true));
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{20}));
}

TEST(LiveEdits, WrongBaseRevisionChangesNothing) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    // The world is at revision 1, so base 7 is refused. The patch also carries settings, an asset
    // and a transform, and each is checked afterwards, so that a patch applied in part would show.
    LiveEditPatch stale = patch_on(7);
    WorldSettings settings;
    settings.shadows_enabled = false;
    stale.world_settings = settings;
    stale.replace_assets.push_back(mesh_blob(70, 1));
    stale.replace_components.push_back(replacement(4, record_of(transform_at(0, 0, 0))));
    EXPECT_FALSE(world.apply_patch(stale, true));
    EXPECT_TRUE(world.world_settings.shadows_enabled);
    EXPECT_EQ(world.asset(StableAssetId{70}), nullptr);
    EXPECT_EQ(world.applier.revision, 1u);
    expect_vec_near(pose_of(world, 4).translation, {10, 5, 0});
}

TEST(LiveEdits, AcceptedPatchTakesSettingsAndAssets) {
    RuntimeWorld world;
    SceneBuilder scene = family_scene();
    // Gives the deletion below something to remove; without it the null check on asset 71 would
    // pass for any patch.
    scene.asset(mesh_blob(71, 5));
    world.load_snapshot(scene.snapshot);
    world.tick(0.1f);
    LiveEditPatch patch = patch_on(1);
    WorldSettings settings;
    settings.shadows_enabled = false;
    patch.world_settings = settings;
    patch.replace_assets.push_back(mesh_blob(70, 1));
    patch.delete_assets.push_back(StableAssetId{71});
    ASSERT_TRUE(world.apply_patch(patch, true));
    EXPECT_FALSE(world.world_settings.shadows_enabled);
    EXPECT_NE(world.asset(StableAssetId{70}), nullptr);
    EXPECT_EQ(world.asset(StableAssetId{71}), nullptr);
    EXPECT_EQ(world.applier.revision, 2u);
    EXPECT_EQ(world.tick_count, 1u);  // a patch keeps the tick count
}

// A static mesh collider on entity 5 over mesh asset 70.
SceneBuilder mesh_scene(std::uint64_t content_hash, std::uint32_t body_type = 0) {
    SceneBuilder scene;
    RigidBody body = static_box({1, 1, 1});
    // The callers use 0 for a static body, 1 for a dynamic and 2 for a kinematic one. Only the
    // static kind makes a load wait for its collision artifact.
    body.body_type = body_type;
    scene.entity(5, {record_of(transform_at(0, 0, 0)), record_of(body), record_of(MeshCollider{StableAssetId{70}, "/mesh"})});
    // The hash is the version of the mesh: an artifact is accepted only when it was made from the
    // hash that the loaded asset has.
    scene.asset(mesh_blob(70, content_hash));
    return scene;
}

TEST(MeshColliders, ArtifactsSurviveAReloadUntilTheMeshChanges) {
    RuntimeWorld world;
    world.load_snapshot(mesh_scene(1234).snapshot);
    EXPECT_TRUE(world.static_mesh_collision_bootstrap_pending);
    EXPECT_FALSE(world.static_mesh_colliders_ready());
    std::string error;
    ASSERT_TRUE(world.set_mesh_collider_artifact(StableAssetId{70}, 1234, square_artifact(70, 1234), &error)) << error;
    EXPECT_FALSE(world.static_mesh_collision_bootstrap_pending);

    // Same mesh id and same hash, so the artifact delivered before the reload still fits and
    // nothing has to wait.
    world.load_snapshot(mesh_scene(1234).snapshot);
    EXPECT_TRUE(world.has_mesh_collider_artifact(StableAssetId{70}, 1234));
    EXPECT_FALSE(world.static_mesh_collision_bootstrap_pending);
    EXPECT_TRUE(world.static_mesh_colliders_ready());

    // The id is still 70 but the hash is now 999, which drops the artifact for 1234 and raises the
    // flag again.
    world.load_snapshot(mesh_scene(999).snapshot);
    EXPECT_FALSE(world.has_mesh_collider_artifact(StableAssetId{70}, 1234));
    EXPECT_TRUE(world.static_mesh_collision_bootstrap_pending);
    world.tick(0.1f);
    EXPECT_EQ(world.physics_accumulator, 0.0f);  // physics holds still meanwhile
    // An artifact that arrives late, made from the earlier mesh, is refused with an error and must
    // not end the wait.
    EXPECT_EQ(world.set_mesh_collider_artifact(StableAssetId{70}, 1234, square_artifact(70, 1234), &error), false);
    EXPECT_EQ(error, "mesh collider artifact source hash is stale");
    EXPECT_TRUE(world.static_mesh_collision_bootstrap_pending);
    ASSERT_TRUE(world.set_mesh_collider_artifact(StableAssetId{70}, 999, square_artifact(70, 999), &error)) << error;
    EXPECT_FALSE(world.static_mesh_collision_bootstrap_pending);
}

// The pending flag looks at static bodies only. The full check passes for the dynamic body
// although no artifact was delivered, and fails for the kinematic one.
TEST(MeshColliders, ScenesWithoutStaticMeshCollidersNeverWait) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    EXPECT_FALSE(world.static_mesh_collision_bootstrap_pending);
    world.load_snapshot(mesh_scene(1234, 1).snapshot);  // a dynamic body with a mesh collider
    EXPECT_FALSE(world.static_mesh_collision_bootstrap_pending);
    EXPECT_TRUE(world.all_mesh_colliders_resolved());
    world.load_snapshot(mesh_scene(1234, 2).snapshot);  // kinematic: waited for by the full check only
    EXPECT_TRUE(world.static_mesh_colliders_ready());
    EXPECT_FALSE(world.all_mesh_colliders_resolved());
}

TEST(MeshColliders, APatchCanStartTheBootstrapButNotEndIt) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    LiveEditPatch patch = patch_on(1);
    patch.replace_assets.push_back(mesh_blob(70, 5));
    patch.replace_components.push_back(replacement(4, record_of(MeshCollider{StableAssetId{70}, "/mesh"})));
    // Entity 4 has a kinematic body in family_scene. It must become static in the same patch, or
    // its new mesh collider would not raise the flag.
    patch.replace_components.push_back(replacement(4, record_of(static_box({1, 1, 1}))));
    ASSERT_TRUE(world.apply_patch(patch, true));
    EXPECT_TRUE(world.static_mesh_collision_bootstrap_pending);
    LiveEditPatch removal = patch_on(2);
    // With the collider gone no static mesh is left to wait for, so the readiness check passes at
    // once while the flag stays up.
    removal.delete_components.push_back({StableEntityId{4}, component_type_id_of<MeshCollider>()});
    ASSERT_TRUE(world.apply_patch(removal, true));
    EXPECT_TRUE(world.static_mesh_colliders_ready());
    EXPECT_TRUE(world.static_mesh_collision_bootstrap_pending);  // the frame driver lowers it
}

TEST(Loading, ASnapshotReplacesTransientState) {
    RuntimeWorld world;
    world.load_snapshot(family_scene().snapshot);
    world.tick(0.1f);
    // Gives entity 4 a runtime component and suspends its physics, so that the load has transient
    // state to throw away.
    add_runtime(world, 4, AnimationPlayback{});
    world.set_physics_suspended_entities({StableEntityId{4}});
    SceneBuilder next = family_scene();
    // The world takes the revision from the snapshot as it is, 40 here, and does not count on from
    // 1.
    next.snapshot.revision = 40;
    next.snapshot.world_settings.background_color = {1, 0, 0};
    world.load_snapshot(next.snapshot);
    EXPECT_EQ(world.tick_count, 0u);
    EXPECT_EQ(world.elapsed_seconds, 0.0f);
    EXPECT_EQ(world.applier.revision, 40u);
    EXPECT_EQ(world.world_settings.background_color, (std::array<float, 3>{1, 0, 0}));
    EXPECT_EQ(runtime_of<AnimationPlayback>(world, 4), nullptr);
    EXPECT_TRUE(world.physics_suspended_entities.empty());
    world.tick(1.0f / 60.0f);
    EXPECT_TRUE(world.physics_system.has_body(StableEntityId{4}));  // its body is back
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

using namespace test;

TEST(LiveEdits, ReplacedMeshesResetTheBodiesBuiltFromThem) {
    SceneBuilder scene;
    // The three entities separate the conditions: 1 has a body and the mesh that gets replaced, 2
    // a body with another mesh, 3 the same mesh but no body. Only 1 meets both.
    scene.entity(1, {record_of(transform_at(0, 5, 0)), record_of(kinematic_box({1, 1, 1})),
                     record_of(MeshAsset{StableAssetId{70}, "/mesh", {1, 1, 1}})});
    scene.entity(2, {record_of(transform_at(3, 5, 0)), record_of(kinematic_box({1, 1, 1})),
                     record_of(MeshAsset{StableAssetId{71}, "/other", {1, 1, 1}})});
    scene.entity(3, {record_of(transform_at(6, 5, 0)), record_of(MeshAsset{StableAssetId{70}, "/mesh", {1, 1, 1}})});
    scene.asset(mesh_blob(70, 1)).asset(mesh_blob(71, 1));
    scene.snapshot.revision = 1;
    RuntimeWorld world;
    world.load_snapshot(scene.snapshot);
    world.tick(1.0f / 60.0f);
    // Written out because disturb also moves entity 4, which this scene does not have.
    for (std::uint64_t e : {1, 2, 3}) pose_of(world, e).translation[2] = 50.0f;
    LiveEditPatch patch;
    patch.base_revision = 1;
    patch.revision = 2;
    // Same id with hash 2 in place of 1, and no component in the patch: the affected body has to
    // be found through the asset it refers to.
    patch.replace_assets.push_back(mesh_blob(70, 2));
    ASSERT_TRUE(world.apply_patch(patch, true));
    EXPECT_EQ(pose_of(world, 1).translation[2], 0.0f);   // a body over the replaced mesh
    EXPECT_EQ(pose_of(world, 2).translation[2], 50.0f);  // another mesh
    EXPECT_EQ(pose_of(world, 3).translation[2], 50.0f);  // no body
}

}  // namespace
}  // namespace tovel
