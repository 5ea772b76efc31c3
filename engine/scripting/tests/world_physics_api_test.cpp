// The World input, physics query and steering methods, run from script
// modules against a real PhysicsSystem: a static floor, a dynamic box and a
// kinematic box.

#include "engine/scripting/tests/physics_query_adapter.hpp"
#include "engine/scripting/tests/script_test_support.hpp"
#include "engine/world/tests/physics_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::HasSubstr;

// Runs Lua bodies against a small physics scene and checks both what the scripts read back and
// what they leave in the registry. SetUp creates the bodies and then prepares the physics system,
// which has to happen before a query. A test sets the shared input first, then run loads one
// module and ticks the scripts with the adapter's callbacks, through which queries reach the
// physics system. Steering calls write a control component instead of moving the body; a dynamic
// body moves when the test steps physics and syncs the transforms.
class WorldPhysics : public test::ScriptWorld, public ::testing::Test {
protected:
    void SetUp() override {
        // The adapter is handed to the scripts as callback context, so it needs its physics system
        // before the first physics_tick.
        adapter.physics = &physics;
        // The floor is 1 high and centred at y = -0.5, so its top lies at y = 0. The box has side
        // 1 and centre y = 0.5, so it rests on the floor with its own top at y = 1. The expected
        // hit distances follow from these numbers.
        floor = add_body("/Floor", {0.0f, -0.5f, 0.0f}, test::static_box({40.0f, 1.0f, 40.0f}));
        box = add_body("/Box", {0.0f, 0.5f, 0.0f}, test::dynamic_box({1.0f, 1.0f, 1.0f}));
        mover = add_body("/Mover", {5.0f, 0.5f, 0.0f}, test::kinematic_box({1.0f, 1.0f, 1.0f}));
        // Comes last, so that all three bodies are in the registry when the physics system reads
        // it.
        physics.prepare(registry);
    }

    // Stores the pose as a transform and the body as a component record; prepare needs both to be
    // there.
    StableEntityId add_body(const std::string& path, Vec3 position, const RigidBody& body) {
        const StableEntityId id = add_entity(path);
        Transform transform;
        transform.translation = position;
        add_transform(id, transform);
        registry.set_component(id, test::record_of(body));
        return id;
    }

    // Ticks the scripts with the four query callbacks and the adapter as their context. It does
    // not step the physics, so bodies stay where they are until a test calls fixed_step.
    void physics_tick(float dt = 1.0f / 60.0f) {
        scripts.tick(registry, dt, input, &test::PhysicsQueryAdapter::ground, &adapter,
                     &test::PhysicsQueryAdapter::raycast, &test::PhysicsQueryAdapter::sweep,
                     &test::PhysicsQueryAdapter::velocity);
    }

    // Runs `body` once (with `v(t)` formatting a vector) and returns "out" or
    // the first error.
    std::string run(const std::string& body, const std::string& options) {
        // Drops the module of an earlier run, so that a second run in the same test doesn't
        // execute the old body again.
        assets.clear();
        // The helper r rounds to two decimals before formatting, and a zero of either sign prints
        // as 0.00. For x = -0.001, x * 100 + 0.5 is 0.4, which floors to 0.
        add_module("m", "local function r(x) x = math.floor(x * 100 + 0.5) / 100 if x == 0 then x = 0 end\n"
                        "  return string.format('%.2f', x) end\n"
                        "local function v(t) return r(t[1]) .. ' ' .. r(t[2]) .. ' ' .. r(t[3]) end\n"
                        "return tovel.system('m', " +
                            options + ", function(world)\n" + body + "\nend)");
        load();
        physics_tick();
        if (!messages().empty()) {
            return "error: " + messages().front();
        }
        return text("out");
    }

    // Gives null while the entity has no control component, so tests assert it before the first
    // use.
    RuntimePhysicsControl* control(StableEntityId id) { return registry.try_get<RuntimePhysicsControl>(id); }

    PhysicsSystem physics;
    // Forwards the queries and remembers the last arguments it received, which lets tests see
    // values after the API has clamped them.
    test::PhysicsQueryAdapter adapter;
    StableEntityId floor, box, mover;
};

constexpr const char* kReadsBody = "{ reads = { 'RigidBody' } }";
// Steering needs the control component declared as written; the transform is included for the
// movement calls that write a pose.
constexpr const char* kSteer = "{ writes = { 'RuntimePhysicsControl', 'RuntimeTransform' } }";

TEST_F(WorldPhysics, RaycastReportsTheRealHitAndHonoursTheIgnoredEntity) {
    // At x = 2 the ray passes beside the box, which ends at x = 0.5, and falls from y = 5 to the
    // floor at y = 0: distance 5, normal pointing up.
    EXPECT_EQ(run("local hit = world:raycast({ 2, 5, 0 }, { 0, -1, 0 }, 20)\n"
                  "world:state_set('out', hit.entity.path .. ' ' .. v(hit.position) .. ' ' .. v(hit.normal) .. ' ' ..\n"
                  "  r(hit.distance))",
                  kReadsBody),
              "/Floor 2.00 0.00 0.00 0.00 1.00 0.00 5.00");
    // Straight above the box the ray would stop at y = 1, so reaching the floor proves that the
    // ignored entity was skipped.
    EXPECT_EQ(run("local hit = world:raycast({ 0, 5, 0 }, { 0, -1, 0 }, 20, '/Box')\n"
                  "world:state_set('out', hit.entity.path)",
                  kReadsBody),
              "/Floor");
    EXPECT_EQ(adapter.last_ignore, box);
    // A zero direction and a negative distance both give nil, without an error.
    EXPECT_EQ(run("world:state_set('out', tostring(world:raycast({ 0, 5, 0 }, { 0, 0, 0 }, 20)) .. ' ' ..\n"
                  "  tostring(world:raycast({ 0, 5, 0 }, { 0, -1, 0 }, -1)))",
                  kReadsBody),
              "nil nil");
    // The distance of -1 reached the adapter as 0.
    EXPECT_EQ(adapter.last_max_distance, 0.0f);
    // A declaration of another component doesn't help: the raycast asks for RigidBody in
    // particular.
    EXPECT_THAT(run("world:raycast({}, {}, 1)", "{ writes = { 'RuntimePhysicsControl' } }"),
                HasSubstr("RigidBody was not declared in schema.reads"));
    EXPECT_THAT(run("world:raycast({ 0/0 }, {}, 1)", kReadsBody), HasSubstr("number must be finite"));
}

TEST_F(WorldPhysics, SweepBoxClampsItsHalfExtents) {
    // The hit itself doesn't matter here. The call passes a zero, an oversized and a negative half
    // extent so that the adapter can show what became of them.
    EXPECT_EQ(run("local hit = world:sweep_box({ 0, 5, 0 }, { 0, 20000, -2 }, { 0, 45, 0 }, { 0, -1, 0 })\n"
                  "world:state_set('out', 'ok')",
                  kReadsBody),
              "ok");
    // The sign is dropped and the size is then held between 0.001 and 10000, so 0, 20000 and -2
    // become 0.001, 10000 and 2.
    EXPECT_EQ(adapter.last_half_extents, (Vec3{0.001f, 10000.0f, 2.0f}));
    // The underside of the swept box starts at 5 - 0.25 = 4.75 above the floor. The result is a
    // length, not a fraction of the 10 unit vector, and a nil rotation is accepted.
    EXPECT_EQ(run("local hit = world:sweep_box({ 0, 5, 0 }, { 0.25, 0.25, 0.25 }, nil, { 0, -10, 0 }, '/Box')\n"
                  "world:state_set('out', hit.entity.path .. ' ' .. r(hit.distance))",
                  kReadsBody),
              "/Floor 4.75");
}

TEST_F(WorldPhysics, QueriesWithoutCallbacksAreNeutral) {
    // test::eval ticks without the physics callbacks, so the queries answer nil or false instead
    // of raising an error.
    EXPECT_EQ(test::eval(*this, "world:raycast({}, {}, 1)", kReadsBody), "nil");
    EXPECT_EQ(test::eval(*this, "world:get_linear_velocity('/Box')", kReadsBody), "nil");
    EXPECT_EQ(test::eval(*this, "world:is_on_ground(world:find_path('/Box'))"), "false");
}

TEST_F(WorldPhysics, GroundProbeNeedsAnEntityHandle) {
    // The probe of -1 is raised to 0, and the box still counts as grounded because it rests on the
    // floor. No declaration is needed.
    EXPECT_EQ(run("world:state_set('out', tostring(world:is_on_ground(world:find_path('/Box'), -1)))", "{}"),
              "true");
    EXPECT_EQ(adapter.last_probe, 0.0f);
    // A path is refused here, unlike in the raycast's ignore argument, which accepts one.
    EXPECT_THAT(run("world:is_on_ground('/Box')", "{}"), HasSubstr("tovel.Entity expected"));
}

TEST_F(WorldPhysics, SteeringWritesTheControlAndTheBodyMovesAfterAStep) {
    EXPECT_EQ(run("world:set_linear_velocity('/Box', 3, 0, 0) world:state_set('out', 'ok')", kSteer), "ok");
    ASSERT_TRUE(control(box));
    EXPECT_EQ(control(box)->linear_velocity, (Vec3{3.0f, 0.0f, 0.0f}));
    // Zero components are controlled too: y and z are held at 0, not left to the physics.
    EXPECT_EQ(control(box)->controlled_axes, (std::array<bool, 3>{true, true, true}));
    // At 3 units per second, the expected 1.5 units correspond to half a second of steps. The
    // tolerance leaves room for small losses.
    for (int i = 0; i < 30; ++i) {
        physics.fixed_step(registry, test::kStep);
    }
    // The simulated pose lives in the physics system until this call copies it into the runtime
    // transform.
    physics.sync_dynamic_transforms(registry);
    EXPECT_NEAR(registry.try_get<RuntimeTransform>(box)->translation[0], 1.5f, 0.1f);
    // The imposed velocity holds against the floor's friction within a step.
    EXPECT_EQ(run("local velocity = world:get_linear_velocity('/Box')\n"
                  "world:state_set('out', tostring(velocity[1] > 2.5 and math.abs(velocity[3]) < 0.01))",
                  "{ writes = { 'RuntimePhysicsControl' } }"),
              "true");
}

TEST_F(WorldPhysics, ImpulsesRequestAnImmediateStepAndReplaceEachOther) {
    EXPECT_EQ(run("world:apply_impulse('/Box', 1, 0, 0) world:apply_impulse('/Box', 0, 2, 0)", kSteer), "<none>");
    // The second impulse replaces the first; a sum would have been (1, 2, 0).
    EXPECT_EQ(control(box)->linear_impulse, (Vec3{0.0f, 2.0f, 0.0f}));
    EXPECT_TRUE(control(box)->has_linear_impulse);
    // Reading the request clears it, so the two impulses lead to a single immediate step.
    EXPECT_TRUE(scripts.consume_immediate_physics_step_request());
    EXPECT_FALSE(scripts.consume_immediate_physics_step_request());
}

TEST_F(WorldPhysics, SteeringChecksTheDeclarationOnlyForRegisteredEntities) {
    // The entity is looked up before the declaration and the numbers are checked, so an unknown
    // path passes even with both missing.
    EXPECT_EQ(run("world:set_linear_velocity('/nowhere') world:state_set('out', 'ok')", "{}"), "ok");
    EXPECT_THAT(run("world:set_linear_velocity('/Box', 1, 2, 3)", "{}"),
                HasSubstr("RuntimePhysicsControl was not declared in schema.writes"));
    EXPECT_THAT(run("world:set_angular_velocity('/Box', 1, 0/0, 3)", kSteer), HasSubstr("number must be finite"));
}

TEST_F(WorldPhysics, CharacterVelocityMarksStableContactAndPlainVelocityClearsIt) {
    // The marker added by the first call has to be gone after the second, so the last kind of
    // velocity call decides.
    run("world:set_character_velocity('/Box', 1, 0, 0)", kSteer);
    EXPECT_TRUE(registry.try_get<RuntimeStableContactMotion>(box));
    run("world:set_linear_velocity('/Box', 1, 0, 0)", kSteer);
    EXPECT_FALSE(registry.try_get<RuntimeStableContactMotion>(box));
}

TEST_F(WorldPhysics, CharacterMovementSettings) {
    // In Lua a nil entry is the same as an absent one, so the slope keeps its default of 50 while
    // the step height is taken over.
    run("world:set_character_movement('/Box', { step_height = 0.3, max_slope_degrees = nil })", kSteer);
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_TRUE(control(box)->has_character_movement);
    EXPECT_FLOAT_EQ(control(box)->character_movement.step_height, 0.3f);
    EXPECT_FLOAT_EQ(control(box)->character_movement.max_slope_degrees, 50.0f);
    // A setting of the wrong type is an error, where a missing one falls back to its default.
    EXPECT_THAT(run("world:set_character_movement('/Box', { ground_snap = 'far' })", kSteer),
                HasSubstr("bad argument #2"));
    EXPECT_THAT(run("world:set_character_movement('/Box')", kSteer), HasSubstr("table expected"));
}

TEST_F(WorldPhysics, Velocity2dKeepsAnOmittedAxis) {
    // Both calls run in one update. The second omits x and keeps the 4 written by the first, while
    // z is held at 0.
    run("local e = world:find_path('/Box') world:set_velocity_2d(e, 4, 5) world:set_velocity_2d(e, nil, 7)", kSteer);
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(control(box)->linear_velocity, (Vec3{4.0f, 7.0f, 0.0f}));
    EXPECT_EQ(control(box)->controlled_axes, (std::array<bool, 3>{true, true, true}));
    EXPECT_THAT(run("world:set_velocity_2d('/Box', 1, 1)", kSteer), HasSubstr("tovel.Entity expected"));
    EXPECT_THAT(run("world:set_velocity_2d(world:find_path('/Box'), 1, 1)", "{}"),
                HasSubstr("RuntimePhysicsControl was not declared in schema.writes"));
}

TEST_F(WorldPhysics, MoveByInputAccumulatesItsOffsetOnNonDynamicEntities) {
    input.keyboard_axis = {1.0f, 0.0f};
    assets.clear();
    // The module is loaded once and ticked twice by hand, because run would load it anew and the
    // test is about an offset that carries over between ticks.
    add_module("m", "return tovel.system('m', { writes = { 'RuntimeTransform' } }, function(world)\n"
                    "  world:move_by_input(world:find_path('/Mover'), 2, 0.5) end)");
    load();
    RuntimeTransform& pose = *registry.try_get<RuntimeTransform>(mover);
    physics_tick();
    // The offset is axis 1 times speed 2 times the 0.5 seconds passed by the script, not the
    // tick's own time step.
    EXPECT_FLOAT_EQ(impl().input_offsets.at(mover)[0], 1.0f);
    EXPECT_FLOAT_EQ(pose.translation[0], 6.0f);
    pose.translation[0] = 5.0f;  // the world resets transforms to their base every tick
    physics_tick();
    // The stored offset grows to 2 and is applied to the base of 5, giving 7. Adding it to the
    // moved pose would have given 8.
    EXPECT_FLOAT_EQ(impl().input_offsets.at(mover)[0], 2.0f);
    EXPECT_FLOAT_EQ(pose.translation[0], 7.0f);
}

TEST_F(WorldPhysics, MoveByInputSteersDynamicBodies) {
    input.keyboard_axis = {0.0f, 1.0f};
    input.jump_pressed = true;
    // A speed given as the string '3' is converted. Forward input becomes velocity along z, and
    // the pressed jump supplies y = 4.
    run("world:move_by_input_3d(world:find_path('/Box'), { speed = '3' }, 0.1, 4)", kSteer);
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(control(box)->linear_velocity, (Vec3{0.0f, 4.0f, 3.0f}));
    EXPECT_TRUE(control(box)->has_target_rotation);
    EXPECT_TRUE(registry.try_get<RuntimeStableContactMotion>(box));
    run("world:move_by_input(world:find_path('/Box'), { speed = 'fast' }, 0.1)", kSteer);
    // A speed that isn't a number counts as 0, so the 3 from the call before is overwritten.
    EXPECT_EQ(control(box)->linear_velocity[2], 0.0f);
}

TEST_F(WorldPhysics, MoveByInput2dHoldsZAtZero) {
    input.keyboard_axis = {-1.0f, 1.0f};
    // The starting z is moved off zero so that the check below can tell a forced 0 from an
    // untouched value.
    registry.try_get<RuntimeTransform>(mover)->translation[2] = 3.0f;
    run("world:move_by_input_2d(world:find_path('/Mover'), 2, 0.5)", kSteer);
    ASSERT_TRUE(messages().empty()) << messages().front();
    const RuntimeTransform& pose = *registry.try_get<RuntimeTransform>(mover);
    // The diagonal input is scaled to length 1, so x changes by 0.7071 * 2 * 0.5 and ends near
    // 4.293.
    EXPECT_NEAR(pose.translation[0], 5.0f - 0.7071f, 1e-3f);
    EXPECT_EQ(pose.translation[2], 0.0f);
    EXPECT_NEAR(pose.rotation[2], -0.7071f, 1e-3f);
    EXPECT_THAT(run("world:move_by_input_2d(world:find_path('/Mover'), 2, 0.5)", "{}"),
                HasSubstr("RuntimeTransform was not declared in schema.writes"));
}

// The expected text holds two pairs, first from input_axis and then from the input table, and both
// must agree.
struct AxisCase {
    std::array<float, 2> keyboard;
    std::array<float, 2> touch;
    const char* expected;
};

class WorldInputAxis : public WorldPhysics, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(WorldInputAxis, CombinesKeyboardAndTouch) {
    input.keyboard_axis = GetParam().keyboard;
    input.touch_axis = GetParam().touch;
    EXPECT_EQ(run("local x, y = world:input_axis() local i = world:input()\n"
                  "world:state_set('out', r(x) .. ' ' .. r(y) .. ' ' .. r(i.move_x) .. ' ' .. r(i.move_y))",
                  "{}"),
              GetParam().expected);
}

// (1, 1) is longer than 1 and shrinks to 0.71 on both axes. Keyboard 1 with touch 0.5 stays at
// 1.00 and doesn't reach 1.5. The last case has a length of about 0.56 and is left as it is, not
// stretched to 1.
INSTANTIATE_TEST_SUITE_P(Axes, WorldInputAxis,
                         ::testing::Values(AxisCase{{1.0f, 1.0f}, {0.0f, 0.0f}, "0.71 0.71 0.71 0.71"},
                                           AxisCase{{1.0f, 0.0f}, {0.5f, 0.0f}, "1.00 0.00 1.00 0.00"},
                                           AxisCase{{-0.5f, 0.0f}, {0.0f, -0.25f}, "-0.50 -0.25 -0.50 -0.25"}));

TEST_F(WorldPhysics, InputTablesCarryTheFrame) {
    input.look_delta = {2.0f, -1.0f};
    input.tilt = {0.1f, 0.2f, 0.3f};
    input.touch_active = true;
    input.touch_position = {10.0f, 20.0f};
    input.tap_count = 2;
    input.secondary_down = true;
    input.primary_released = true;
    // The frame is read both through the separate calls and through the input table. Booleans go
    // through tostring because table.concat refuses them; jump_pressed was left unset and must
    // come out false.
    EXPECT_EQ(run("local lx, ly = world:look_delta() local tx, ty, tz = world:tilt() local t = world:touch()\n"
                  "local i = world:input()\n"
                  "world:state_set('out', table.concat({ r(lx), r(ly), r(tz), tostring(t.active), r(t.y),\n"
                  "  t.tap_count, tostring(world:secondary_down()), tostring(world:jump_pressed()),\n"
                  "  tostring(i.primary_released), r(i.look_x) }, ' '))",
                  "{}"),
              "2.00 -1.00 0.30 true 20.00 2 true false true 2.00");
}

}  // namespace
}  // namespace tovel
