/*
 * Checks what queued entity commands do to the registry once a tick applies them. Tests build a
 * small world, load it, push spawn, destroy, structural or motion commands straight into the
 * script system's queues, tick, and then read back components and recorded mutations. Going around
 * Lua this way lets a test queue commands with unknown ids or kinds and fix their exact order. Two
 * small helpers for rotations and names are tested directly, without a world.
 */
#include "engine/scripting/lua_entity_commands.hpp"
#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/world/transform_math.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Fixture for commands of every queue. Its helpers only queue; nothing reaches the registry until
// tick() runs.
class EntityCommands : public test::ScriptWorld, public ::testing::Test {
protected:
    // Takes the whole mutation record and keeps only the spawned list, so a test that needs the
    // other lists as well must take the record itself.
    std::vector<StableEntityId> take_spawned() { return scripts.take_entity_mutations().spawned; }

    // The clone's id is derived from its path, so a test can compute the id of any clone, children
    // included, from the path it expects. The path is also put into the reserved set that the tick
    // hands to the spawn step.
    StableEntityId spawn(StableEntityId source, const std::string& path, bool include_children) {
        const StableEntityId id = make_stable_entity_id(path);
        impl().reserved_spawn_paths.insert(path);
        impl().spawn_commands.push_back(
            {.source = source, .entity = id, .path = path, .include_children = include_children});
        return id;
    }

    // The meaning of flag depends on the kind: the enabled state for set_enabled, keeping the
    // world transform for reparent. Group commands use only the entity and the group name.
    void structural(LuaStructuralCommandKind kind, StableEntityId entity, StableEntityId parent = {},
                    std::string group = {}, bool flag = false) {
        impl().structural_commands.push_back({kind, entity, parent, std::move(group), flag});
    }
};

// A child's clone is named after the child and placed under the clone's path. "/Clone/Arm" is
// already taken, so the first arm becomes "/Clone/Arm_2", while "/Clone2/Arm" is free and needs no
// suffix. The child with neither path nor name falls back to "Child".
TEST_F(EntityCommands, SpawnWithChildrenMakesUniqueChildPaths) {
    const StableEntityId robot = add_entity("/World/Robot");
    const StableEntityId arm = add_entity("/World/Robot/Arm", robot);
    add_name(arm, "Arm");
    const StableEntityId loose = add_entity("", robot);  // no path and no name
    add_entity("/Clone/Arm");                            // takes the first choice
    add_script(arm, "arm");
    load();
    const StableEntityId first = spawn(robot, "/Clone", true);
    const StableEntityId second = spawn(robot, "/Clone2", true);
    tick();

    const StableEntityId arm_clone = make_stable_entity_id("/Clone/Arm_2");
    const StableEntityId loose_clone = make_stable_entity_id("/Clone/Child");
    ASSERT_TRUE(registry.contains(arm_clone));
    ASSERT_TRUE(registry.contains(loose_clone));
    EXPECT_EQ(registry.parent(arm_clone), first);
    EXPECT_EQ(registry.parent(loose_clone), first);
    EXPECT_TRUE(registry.contains(make_stable_entity_id("/Clone2/Arm")));
    EXPECT_EQ(registry.try_get<Script>(arm_clone), nullptr);  // scripts are not copied by default
    EXPECT_NE(registry.try_get<RuntimeTag>(arm_clone), nullptr);
    EXPECT_NE(registry.try_get<RuntimeTag>(second), nullptr);
    // Two clones of a root with two children each: 2 * (1 + 2) = 6 entities, so children are
    // reported as well as roots.
    EXPECT_EQ(take_spawned().size(), 6u);
    (void)loose;
}

// Only parts whose flag is set replace those of the source: the position becomes (5, 6, 7), while
// the scale keeps the source's 2 although the command's own scale field holds 1.
TEST_F(EntityCommands, SpawnOverridesTheCloneOfTheSource) {
    const StableEntityId source = add_entity("/World/Coin");
    add_transform(source, Transform{{1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}});
    const StableEntityId holder = add_entity("/World/Holder");
    load();
    LuaSpawnCommand command{.source = source, .entity = make_stable_entity_id("/Coin1"), .path = "/Coin1"};
    command.name = "Shiny";
    command.parent = holder;
    command.position = {5.0f, 6.0f, 7.0f};
    command.has_position = true;
    command.lifetime = 3.0f;
    impl().spawn_commands.push_back(command);
    // The repeated command must neither replace the first clone nor add a second entry to the
    // spawned list, which is why the count below is 1.
    impl().spawn_commands.push_back(command);  // the id is taken by then: skipped
    tick();
    EXPECT_EQ(registry.name(command.entity)->value, "Shiny");
    EXPECT_EQ(registry.parent(command.entity), holder);
    const Transform transform = *registry.transform(command.entity);
    EXPECT_EQ(transform.translation, (Vec3{5.0f, 6.0f, 7.0f}));
    EXPECT_EQ(transform.scale, (Vec3{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(registry.try_get<RuntimeLifetime>(command.entity)->remainingSeconds, 3.0f);
    EXPECT_EQ(take_spawned().size(), 1u);
}

// The first two commands would close a loop in the hierarchy and the third names a parent that
// does not exist. A skipped command must leave no trace: no parent, no override component and no
// mutation.
TEST_F(EntityCommands, ReparentOntoOwnDescendantIsSkipped) {
    const StableEntityId root = add_entity("/World/A");
    const StableEntityId child = add_entity("/World/A/B", root);
    const StableEntityId grandchild = add_entity("/World/A/B/C", child);
    load();
    structural(LuaStructuralCommandKind::reparent, root, grandchild);
    structural(LuaStructuralCommandKind::reparent, root, root);
    structural(LuaStructuralCommandKind::reparent, root, StableEntityId{12345});
    tick();
    EXPECT_EQ(registry.parent(root), std::nullopt);
    EXPECT_EQ(registry.try_get<RuntimeParentOverride>(root), nullptr);
    EXPECT_TRUE(scripts.take_entity_mutations().empty());
}

// The holder sits at x = 1 with scale 2, so keeping the mover at world x = 4 and scale 1 takes a
// local x of (4 - 1) / 2 = 1.5 and a local scale of 1 / 2 = 0.5.
TEST_F(EntityCommands, ReparentPreservingTheWorldTransform) {
    const StableEntityId mover = add_entity("/World/Mover");
    add_transform(mover, Transform{{4.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}});
    const StableEntityId holder = add_entity("/World/Holder");
    add_transform(holder, Transform{{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {2.0f, 2.0f, 2.0f}});
    load();
    structural(LuaStructuralCommandKind::reparent, mover, holder, {}, true);
    tick();
    EXPECT_EQ(registry.parent(mover), holder);
    const RuntimeTransform& local = *registry.try_get<RuntimeTransform>(mover);
    EXPECT_FLOAT_EQ(local.translation[0], 1.5f);
    EXPECT_FLOAT_EQ(local.scale[0], 0.5f);
    const RuntimeParentOverride& kept = *registry.try_get<RuntimeParentOverride>(mover);
    // The mover was a root before the command, and the override remembers that there was no parent
    // to go back to.
    EXPECT_FALSE(kept.hadOriginalParent);
    // The local scale had to change to preserve the world one, so it is flagged as overridden too.
    EXPECT_TRUE(registry.try_get<RuntimeTransformOverride>(mover)->has_scale);
}

// Commands on one entity apply in queue order, so the later false wins. Disabling the root leaves
// the child's own flag on; the child is off only through the hierarchy, which the tick has to
// recompute for the second check to hold.
TEST_F(EntityCommands, LastEnableCommandWinsAndHierarchyIsRefreshed) {
    const StableEntityId root = add_entity("/World/A");
    const StableEntityId child = add_entity("/World/A/B", root);
    load();
    structural(LuaStructuralCommandKind::set_enabled, root, {}, {}, true);
    structural(LuaStructuralCommandKind::set_enabled, root, {}, {}, false);
    tick();
    EXPECT_FALSE(registry.locally_enabled(root));
    EXPECT_FALSE(registry.enabled_in_hierarchy(child));
    EXPECT_TRUE(registry.locally_enabled(child));
}

// One tick scales an entity, clones it and destroys both. Were destroys applied earlier, the scale
// would find no entity and the clone no source, or the clone's own destroy would come before it
// existed.
TEST_F(EntityCommands, TransformAppliesBeforeDestroyAndSpawnsBeforeDestroys) {
    const StableEntityId doomed = add_entity("/World/Doomed");
    add_transform(doomed);
    const StableEntityId parent = add_entity("/World/Parent");
    const StableEntityId child = add_entity("/World/Parent/Child", parent);
    load();
    LuaMotionCommand move;
    move.kind = static_cast<std::uint32_t>(LuaMotionKind::scale_by);
    move.entity = doomed;
    move.vector = {2.0f, 2.0f, 2.0f};
    impl().motion_commands.push_back(move);
    const StableEntityId clone = spawn(doomed, "/Clone", false);
    impl().destroy_commands.push_back({doomed, false});
    impl().destroy_commands.push_back({clone, false});
    // The recursive flag takes the child along, though no command names it.
    impl().destroy_commands.push_back({parent, true});
    tick();
    const LuaEntityMutations mutations = scripts.take_entity_mutations();
    EXPECT_THAT(mutations.rescaled, ElementsAre(doomed));
    // The clone is listed although it lived only within the tick. The order of destruction is left
    // open, hence the unordered match.
    EXPECT_THAT(mutations.destroyed, UnorderedElementsAre(doomed, clone, parent, child));
    EXPECT_FALSE(registry.contains(child));
}

// "red" is added twice and kept once, and "blue" sorts ahead of it despite being added later.
// Removing the last group removes the component itself, so code that looks for the component never
// meets an empty list.
TEST_F(EntityCommands, GroupsStaySortedAndVanishWhenEmpty) {
    const StableEntityId e = add_entity("/World/E");
    load();
    structural(LuaStructuralCommandKind::add_to_group, e, {}, "red");
    structural(LuaStructuralCommandKind::add_to_group, e, {}, "blue");
    structural(LuaStructuralCommandKind::add_to_group, e, {}, "red");
    tick();
    EXPECT_THAT(registry.try_get<RuntimeGroups>(e)->values, ElementsAre("blue", "red"));
    structural(LuaStructuralCommandKind::remove_from_group, e, {}, "red");
    structural(LuaStructuralCommandKind::remove_from_group, e, {}, "blue");
    tick();
    EXPECT_EQ(registry.try_get<RuntimeGroups>(e), nullptr);
}

// One row of the motion table. The three scalars mean something different for each kind: spin
// reads the first as degrees per second, ping_pong the second as cycles per second, orbit the
// third as its starting angle in degrees, and destroy_after the third as seconds.
struct MotionCase {
    const char* label;
    LuaMotionKind kind;
    Vec3 vector;
    float first, second, third;
    bool option;
};

// The gtest base class already comes in through EntityCommands, so only the parameter interface is
// added; deriving from TestWithParam would bring in a second one.
class MotionCommands : public EntityCommands, public ::testing::WithParamInterface<MotionCase> {};

// Every row fills the same command fields, whether its kind reads them or not, and the switch then
// checks the component that this kind should have left on the entity.
TEST_P(MotionCommands, InstallTheirJob) {
    const StableEntityId e = add_entity("/World/E");
    add_transform(e, Transform{{1.0f, 2.0f, 3.0f}, {}, {1.0f, 1.0f, 1.0f}});
    load();
    const MotionCase& c = GetParam();
    LuaMotionCommand command;
    command.kind = static_cast<std::uint32_t>(c.kind);
    command.entity = e;
    command.vector = c.vector;
    command.axis = {0.0f, 0.0f, 1.0f};
    command.first_scalar = c.first;
    command.second_scalar = c.second;
    command.third_scalar = c.third;
    command.first_option = c.option;
    impl().motion_commands.push_back(command);
    tick();
    switch (c.kind) {
        case LuaMotionKind::spin:
            // 180 degrees per second is stored as pi radians per second.
            EXPECT_NEAR(registry.try_get<RuntimeSpinMotion>(e)->radians_per_second, 3.14159265f, 1e-5f);
            break;
        case LuaMotionKind::orbit: {
            const RuntimeOrbitMotion& orbit = *registry.try_get<RuntimeOrbitMotion>(e);
            // With the option set, the command's vector is the centre; otherwise the orbit goes
            // round the entity's position at the time of the command, (1, 2, 3), and the vector
            // (9, 9, 9) is ignored.
            EXPECT_EQ(orbit.center, c.option ? c.vector : (Vec3{1.0f, 2.0f, 3.0f}));
            EXPECT_NEAR(orbit.angle, 1.5707963f, 1e-5f);
            break;
        }
        case LuaMotionKind::ping_pong:
            // The frequency is stored as an angular one: 0.5 cycles per second gives 2 * pi * 0.5,
            // about 3.1416.
            EXPECT_NEAR(registry.try_get<RuntimePingPongMotion>(e)->angular_frequency, 6.2831855f * c.second, 1e-5f);
            break;
        case LuaMotionKind::destroy_after:
            EXPECT_EQ(registry.try_get<RuntimeLifetime>(e)->remainingSeconds, c.third);
            break;
        case LuaMotionKind::translate:
            // The vector is added to the position: (1, 2, 3) + (1, 0, 0) = (2, 2, 3). Only the
            // translation is flagged as overridden.
            EXPECT_EQ(registry.try_get<RuntimeTransform>(e)->translation, (Vec3{2.0f, 2.0f, 3.0f}));
            EXPECT_TRUE(registry.try_get<RuntimeTransformOverride>(e)->has_translation);
            EXPECT_FALSE(registry.try_get<RuntimeTransformOverride>(e)->has_rotation);
            break;
        default:
            // A row added for a kind without a check above fails here instead of passing
            // unchecked.
            FAIL();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MotionCommands,
    ::testing::Values(MotionCase{"spin", LuaMotionKind::spin, {0, 1, 0}, 180.0f, 0, 0, false},
                      MotionCase{"orbit_given_centre", LuaMotionKind::orbit, {9, 9, 9}, 2.0f, 45.0f, 90.0f, true},
                      MotionCase{"orbit_current_centre", LuaMotionKind::orbit, {9, 9, 9}, 2.0f, 45.0f, 90.0f, false},
                      MotionCase{"ping_pong", LuaMotionKind::ping_pong, {1, 0, 0}, 1.0f, 0.5f, 0, false},
                      MotionCase{"destroy_after", LuaMotionKind::destroy_after, {}, 0, 0, 4.0f, false},
                      MotionCase{"translate", LuaMotionKind::translate, {1, 0, 0}, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<MotionCase>& info) { return std::string(info.param.label); });

// For an entity with a rigid body, the pose is passed on as a target in its physics control. Only
// the position was given, so no target rotation may be set.
TEST_F(EntityCommands, SetTransformOnADynamicBodyTargetsItsPhysicsControl) {
    const StableEntityId body = add_entity("/World/Body");
    add_transform(body);
    registry.set_component(body, {make_component_type_id(RigidBody::type_name), encode_rigid_body_payload(RigidBody{})});
    load();
    LuaMotionCommand command;
    command.kind = static_cast<std::uint32_t>(LuaMotionKind::set_transform);
    command.entity = body;
    command.position = {0.0f, 5.0f, 0.0f};
    command.has_position = true;
    impl().motion_commands.push_back(command);
    tick();
    const RuntimePhysicsControl& control = *registry.try_get<RuntimePhysicsControl>(body);
    EXPECT_TRUE(control.has_target_position);
    EXPECT_EQ(control.target_position, (Vec3{0.0f, 5.0f, 0.0f}));
    EXPECT_FALSE(control.has_target_rotation);
}

// The sign of the last component tells the order apart: qy * qx gives -s * s = -0.5, while qx * qy
// would give +0.5 with the other three unchanged.
TEST(EntityCommandHelpers, QuaternionFromEulerDegreesAppliesXThenYThenZ) {
    const Quat q = quaternion_from_euler_degrees({90.0f, 90.0f, 0.0f});
    // qy * qx: (c, 0, s, 0) * (c, s, 0, 0) with c = s = sqrt(1/2)
    EXPECT_NEAR(q[0], 0.5f, 1e-6f);
    EXPECT_NEAR(q[1], 0.5f, 1e-6f);
    EXPECT_NEAR(q[2], 0.5f, 1e-6f);
    EXPECT_NEAR(q[3], -0.5f, 1e-6f);
}

// An empty name gets a default, a space or hyphen becomes an underscore, and a leading digit is
// kept behind an added underscore.
TEST(EntityCommandHelpers, SanitizedNames) {
    EXPECT_EQ(sanitize_runtime_name(""), "Spawn");
    EXPECT_EQ(sanitize_runtime_name("Big Crate-2"), "Big_Crate_2");
    EXPECT_EQ(sanitize_runtime_name("9lives"), "_9lives");
}

}  // namespace
}  // namespace tovel

namespace tovel {
namespace {

class TransformCommands : public test::ScriptWorld, public ::testing::Test {
protected:
    // Returns the queued command so that a test can fill in the rest. The reference points into a
    // vector: finish with it before queueing another command, as growth may move the elements.
    LuaMotionCommand& queue(LuaMotionKind kind, StableEntityId entity) {
        LuaMotionCommand command;
        command.kind = static_cast<std::uint32_t>(kind);
        command.entity = entity;
        impl().motion_commands.push_back(command);
        return impl().motion_commands.back();
    }
};

// Unrotated, the entity faces (0, 0, -1). The target lies along +x, so after the command the
// rotated forward vector must be close to (1, 0, 0).
TEST_F(TransformCommands, LookAtTurnsMinusZTowardsTheTarget) {
    const StableEntityId eye = add_entity("/World/Eye");
    add_transform(eye);
    const StableEntityId target = add_entity("/World/Target");
    add_transform(target, Transform{{10.0f, 0.0f, 0.0f}, {}, {1.0f, 1.0f, 1.0f}});
    load();
    queue(LuaMotionKind::look_at, eye).target = target;
    tick();
    const RuntimeTransform& transform = *registry.try_get<RuntimeTransform>(eye);
    const Vec3 forward = rotate_quat({0.0f, 0.0f, -1.0f}, transform.rotation);
    EXPECT_NEAR(forward[0], 1.0f, 1e-5f);
    EXPECT_NEAR(forward[2], 0.0f, 1e-5f);
    EXPECT_TRUE(registry.try_get<RuntimeTransformOverride>(eye)->has_rotation);
}

TEST_F(TransformCommands, SetTransformWithAQuaternionNormalisesIt) {
    const StableEntityId e = add_entity("/World/E");
    add_transform(e);
    load();
    LuaMotionCommand& command = queue(LuaMotionKind::set_transform, e);
    // The quaternion has length 2 and must be stored as (0, 0, 1, 0). The has_quaternion flag
    // makes the command use this field rather than the Euler angles.
    command.rotation = {0.0f, 0.0f, 2.0f, 0.0f};
    command.has_rotation = true;
    command.has_quaternion = true;
    command.scale = {3.0f, 3.0f, 3.0f};
    command.has_scale = true;
    tick();
    const RuntimeTransform& transform = *registry.try_get<RuntimeTransform>(e);
    EXPECT_EQ(transform.rotation, (Quat{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(transform.scale, (Vec3{3.0f, 3.0f, 3.0f}));
    const RuntimeTransformOverride& flags = *registry.try_get<RuntimeTransformOverride>(e);
    EXPECT_FALSE(flags.has_translation);
    EXPECT_TRUE(flags.has_rotation);
    EXPECT_TRUE(flags.has_scale);
    // The override carries a copy of the complete transform; its flags tell which parts were set
    // by the command.
    EXPECT_EQ(flags.transform, transform);
    EXPECT_THAT(scripts.take_entity_mutations().rescaled, ElementsAre(e));
}

// Parts that the command does not give end where they start: only the translation has a new end
// value, and the scale runs from its current value to the same one. The third scalar is the
// duration in seconds.
TEST_F(TransformCommands, TweenRunsFromTheCurrentPoseToTheGivenParts) {
    const StableEntityId e = add_entity("/World/E");
    add_transform(e, Transform{{1.0f, 1.0f, 1.0f}, {}, {1.0f, 1.0f, 1.0f}});
    load();
    LuaMotionCommand& command = queue(LuaMotionKind::tween_transform, e);
    command.position = {4.0f, 5.0f, 6.0f};
    command.has_position = true;
    command.third_scalar = 2.0f;
    command.easing = 1;
    tick();
    const RuntimeTransformTween& tween = *registry.try_get<RuntimeTransformTween>(e);
    EXPECT_EQ(tween.from.translation, (Vec3{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(tween.to.translation, (Vec3{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(tween.to.scale, tween.from.scale);
    EXPECT_EQ(tween.duration, 2.0f);
    EXPECT_EQ(tween.easing, 1);
    EXPECT_TRUE(tween.animate_translation);
    EXPECT_FALSE(tween.animate_rotation);
}

TEST_F(TransformCommands, CommandsForMissingEntitiesOrTransformsAreSkipped) {
    const StableEntityId bare = add_entity("/World/Bare");
    load();
    queue(LuaMotionKind::translate, bare).vector = {1.0f, 0.0f, 0.0f};
    queue(LuaMotionKind::spin, StableEntityId{999});
    queue(LuaMotionKind::destroy_after, bare).third_scalar = 1.0f;  // needs no transform
    LuaMotionCommand& unknown = queue(LuaMotionKind::translate, bare);
    // Overwrites the queued kind with a number that no enumerator has; the tick must pass over it.
    unknown.kind = 99;
    tick();
    // A skipped translate must not create the transform it was missing, nor an override for it.
    EXPECT_EQ(registry.try_get<RuntimeTransform>(bare), nullptr);
    EXPECT_EQ(registry.try_get<RuntimeTransformOverride>(bare), nullptr);
    EXPECT_NE(registry.try_get<RuntimeLifetime>(bare), nullptr);
}

}  // namespace
}  // namespace tovel
