// The World methods over transforms and motions, run from script modules
// against a parent with a translated, rotated and scaled pose.

#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace tovel {
namespace {

using ::testing::HasSubstr;

// Default options text, pasted into the Lua source as the second argument of tovel.system. Tests
// pass other text to run() to change what the system declares.
constexpr const char* kWrites = "{ writes = { 'RuntimeTransform' } }";

// /P at (10, 0, 0), turned 90 degrees about +Y, scale 2; /P/C at local
// (1, 0, 0); /Loose without transform; /Loose/K at (4, 5, 6).
class WorldTransforms : public test::ScriptWorld, public ::testing::Test {
protected:
    // The pose is chosen so that scale, rotation and translation each leave a mark: C's local (1,
    // 0, 0) scales to (2, 0, 0), turns to (0, 0, -2) and lands at (10, 0, -2) in the world.
    // Rotations set here are in radians, while the script calls below take degrees.
    void SetUp() override {
        p = add_entity("/P");
        Transform parent;
        parent.translation = {10.0f, 0.0f, 0.0f};
        parent.rotation = {0.0f, 1.5707963f, 0.0f};
        parent.scale = {2.0f, 2.0f, 2.0f};
        add_transform(p, parent);
        c = add_entity("/P/C", p);
        Transform child;
        child.translation = {1.0f, 0.0f, 0.0f};
        add_transform(c, child);
        loose = add_entity("/Loose");
        k = add_entity("/Loose/K", loose);
        Transform kt;
        kt.translation = {4.0f, 5.0f, 6.0f};
        // The zero on X lets the inverse cases meet an axis that cannot be divided by.
        kt.scale = {0.0f, 1.0f, 1.0f};
        add_transform(k, kt);
    }

    // Runs `body` with `v(t)` (a vector as "x y z", three decimals) in scope
    // and returns the world value "out", or the error.
    std::string run(const std::string& body, const std::string& options = kWrites) {
        assets.clear();
        // Rounding to three decimals hides the float residue of the 90 degree turn. A rounded zero
        // is replaced by plain 0 so that no result can read "-0.000" and miss its expected text.
        add_module("m", "local function r(x) x = math.floor(x * 1000 + 0.5) / 1000 if x == 0 then x = 0 end\n"
                        "  return string.format('%.3f', x) end\n"
                        "local function v(t) return r(t[1]) .. ' ' .. r(t[2]) .. ' ' .. r(t[3]) end\n"
                        "return tovel.system('m', " +
                            options + ", function(world)\n" + body + "\nend)");
        load();
        tick();
        // Any message wins over the stored value, so a case that expects a value also proves that
        // the run raised nothing.
        if (!messages().empty()) {
            return "error: " + messages().front();
        }
        return text("out");
    }

    StableEntityId p, c, loose, k;
};

struct Case {
    const char* label;
    const char* body;
    const char* expected;  // exact, or for errors a substring after "error: "
};

// Runs the rows of both suites below, each on a fresh fixture, so a row cannot see transforms
// changed by another one.
class WorldTransformCases : public WorldTransforms, public ::testing::WithParamInterface<Case> {};

TEST_P(WorldTransformCases, Evaluate) {
    test::expect_result(run(GetParam().body), GetParam().expected);
}

// Inverse point: (10, 0, -2) less the translation is (0, 0, -2), turned back (2, 0, 0), halved (1,
// 0, 0). Directions ignore scale and keep length 1; the omitted direction behaves as +Z, which the
// turn maps to +X. A zero scale axis inverts to 0 instead of infinity. Local reads include writes
// queued in the same update, 1 + 1 + 1 = 3, while the world read still gives the old (10, 0, -2).
// Quaternion entry 3 is the Y part, sin 45 degrees = 0.707.
INSTANTIATE_TEST_SUITE_P(
    Reads, WorldTransformCases,
    ::testing::Values(
        Case{"local", "world:state_set('out', v(world:get_transform('/P/C').position))", "1.000 0.000 0.000"},
        Case{"world_under_parent", "world:state_set('out', v(world:get_world_transform('/P/C').position))",
             "10.000 0.000 -2.000"},
        Case{"world_scale", "world:state_set('out', v(world:get_world_transform('/P/C').scale))",
             "2.000 2.000 2.000"},
        Case{"parent_without_transform", "world:state_set('out', v(world:get_world_transform('/Loose/K').position))",
             "4.000 5.000 6.000"},
        Case{"no_transform", "world:state_set('out', tostring(world:get_world_transform('/Loose')))", "nil"},
        Case{"point_forward", "world:state_set('out', v(world:transform_point('/P', {1, 0, 0})))",
             "10.000 0.000 -2.000"},
        Case{"point_inverse", "world:state_set('out', v(world:transform_point('/P', {10, 0, -2}, true)))",
             "1.000 0.000 0.000"},
        Case{"point_inverse_zero_scale", "world:state_set('out', v(world:transform_point('/Loose/K', {9, 5, 6}, true)))",
             "0.000 0.000 0.000"},
        Case{"direction_default", "world:state_set('out', v(world:transform_direction('/P')))", "1.000 0.000 0.000"},
        Case{"direction_inverse", "world:state_set('out', v(world:transform_direction('/P', {1, 0, 0}, true)))",
             "0.000 0.000 1.000"},
        Case{"distance", "world:state_set('out', 'd' .. r(world:distance('/P', '/P/C')))", "d2.000"},
        Case{"distance_unresolved", "world:state_set('out', tostring(world:distance('/P', '/nowhere')))", "inf"},
        Case{"read_your_writes",
             "world:translate('/P/C', 1, 0, 0) world:translate('/P/C', 1, 0, 0) world:scale_by('/P/C', 3)\n"
             "world:state_set('out', v(world:get_transform('/P/C').position) .. ' | ' ..\n"
             "  v(world:get_transform('/P/C').scale) .. ' | ' .. v(world:get_world_transform('/P/C').position))",
             "3.000 0.000 0.000 | 3.000 3.000 3.000 | 10.000 0.000 -2.000"},
        Case{"read_your_set_transform",
             "world:set_transform('/P/C', { translation = { 7, 8, 9 }, scale = 0.5 })\n"
             "world:rotate('/P/C', 0, 90, 0)\n"
             "local t = world:get_transform('/P/C')\n"
             "world:state_set('out', v(t.position) .. ' | ' .. v(t.scale) .. ' | ' ..\n"
             "  string.format('%.3f', t.rotation_quaternion[3]))",
             "7.000 8.000 9.000 | 0.500 0.500 0.500 | 0.707"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

// These rows fix the order of checks. translate and orbit resolve the entity first, so an unknown
// path is ignored before missing arguments matter; set_transform and tween_transform want their
// table even for an unknown path. An explicit nil counts as a given argument and raises. 1e39 fits
// a double but exceeds the float maximum of about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Commands, WorldTransformCases,
    ::testing::Values(
        Case{"translate_unresolved_reads_no_numbers", "world:translate('/nowhere') world:state_set('out', 'ok')", "ok"},
        Case{"translate_nan", "world:translate('/P', 0/0, 0, 0)", "error: number must be finite"},
        Case{"translate_float_overflow", "world:translate('/P', 1e39, 0, 0)", "error: number must be finite"},
        Case{"set_transform_needs_table", "world:set_transform('/nowhere')", "error: table expected"},
        Case{"set_transform_nan_field", "world:set_transform('/P', { position = { x = 0/0 } })",
             "error: number must be finite"},
        Case{"tween_needs_table", "world:tween_transform('/nowhere', 5)", "error: table expected"},
        Case{"orbit_unresolved_without_table", "world:orbit('/nowhere') world:state_set('out', 'ok')", "ok"},
        Case{"orbit_needs_table", "world:orbit('/P')", "error: table expected"},
        Case{"pulse_explicit_nil", "world:pulse('/P', nil)", "error: number expected"},
        Case{"ping_pong_infinite_amplitude", "world:ping_pong('/P', { amplitude = math.huge })",
             "error: number must be finite"},
        Case{"spin_nan", "world:spin('/P', 0/0)", "error: number must be finite"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.label); });

TEST_F(WorldTransforms, CommandsCheckTheDeclarationFirst) {
    // The unknown paths would be ignored silently if the entity were resolved first, so getting
    // the error proves that the declaration check precedes it. Reading rights alone are not
    // enough.
    for (const char* call : {"world:translate('/nowhere', 1, 2, 3)", "world:set_transform('/nowhere', {})",
                             "world:spin('/nowhere')", "world:look_at('/P', '/nowhere')"}) {
        EXPECT_THAT(run(call, "{ reads = { 'RuntimeTransform' } }"),
                    HasSubstr("RuntimeTransform was not declared in schema.writes"))
            << call;
    }
    // stop_motion works for a system that declares nothing.
    EXPECT_EQ(run("world:stop_motion('/P') world:state_set('out', 'ok')", "{}"), "ok");
}

TEST_F(WorldTransforms, ScaleByFillsMissingAxesFromX) {
    // With one factor, Y and Z copy X. With 2 and 3, Z still copies X and not Y, so K's (0, 1, 1)
    // times (2, 3, 2) gives (0, 3, 2).
    run("world:scale_by('/P/C', 2) world:scale_by('/Loose/K', 2, 3)");
    EXPECT_EQ(registry.try_get<RuntimeTransform>(c)->scale, (Vec3{2.0f, 2.0f, 2.0f}));
    EXPECT_EQ(registry.try_get<RuntimeTransform>(k)->scale, (Vec3{0.0f, 3.0f, 2.0f}));
}

TEST_F(WorldTransforms, SetWorldTransformUnderAScaledRotatedParent) {
    // The call has to undo the parent's pose: (12, 1, 4) less (10, 0, 0) is (2, 1, 4), turned back
    // (-4, 1, 2), halved to the local position (-2, 0.5, 1).
    EXPECT_EQ(run("world:set_world_transform('/P/C', { position = { 12, 1, 4 }, rotation = { 0, 180, 0 } })\n"
                  "world:state_set('out', 'ok')"),
              "ok");
    const std::optional<RuntimeTransform> local = registry.runtime_transform(c);
    ASSERT_TRUE(local);
    // Unsupplied scale keeps the world scale 2, i.e. local 1.
    EXPECT_NEAR(local->scale[0], 1.0f, 1e-5f);
    // Read in a second run, because world reads do not see what the same update queued. The
    // absolute value is taken since a quaternion and its negation are the same rotation; for 180
    // degrees about Y that entry is 1 in size.
    EXPECT_EQ(run("world:state_set('out', v(world:get_world_transform('/P/C').position) .. ' ' ..\n"
                  "  string.format('%.3f', math.abs(world:get_world_transform('/P/C').rotation_quaternion[3])))"),
              "12.000 1.000 4.000 1.000");
}

TEST_F(WorldTransforms, ParentCyclesEndWhereTheyClose) {
    // P and C are now each other's parent. Each walk up stops on coming back to its start: C is
    // composed under P as before, and P under C's (1, 0, 0) without turn or scale, which gives
    // (11, 0, 0).
    registry.set_parent(p, c);
    EXPECT_EQ(run("world:state_set('out', v(world:get_world_transform('/P/C').position) .. ' | ' ..\n"
                  "  v(world:get_world_transform('/P').position))"),
              "10.000 0.000 -2.000 | 11.000 0.000 0.000");
}

TEST_F(WorldTransforms, MotionCommandsInstallTheirJobs) {
    // Covers defaults and limits of the motion options. A duration of 0 is raised to 0.0001 and a
    // missing one becomes 0.25; a negative response or radius becomes 0. The string '45' is
    // converted to a number, in degrees per second, and stored as about 0.785 radians about the
    // default +Y axis.
    run("world:tween_transform('/P', { duration = 0, easing = 'bounce', position = { 1, 1, 1 } })\n"
        "world:tween_transform('/P/C', { easing = 'ease_out' })\n"
        "world:spin('/Loose/K', '45')\n"
        "world:pulse('/P')\n"
        "world:follow('/P/C', '/Loose/K', { offset = { 0, 2, 0 }, response = -4, look_at = true })\n"
        "world:orbit('/Loose/K', { radius = -1, center = { 1, 2, 3 } })");
    ASSERT_TRUE(messages().empty()) << messages().front();
    const RuntimeTransformTween* tween = registry.try_get<RuntimeTransformTween>(p);
    // Stops the test here if the tween is missing, since the next lines read through the pointer.
    ASSERT_TRUE(tween);
    EXPECT_FLOAT_EQ(tween->duration, 0.0001f);
    EXPECT_EQ(tween->easing, 1);
    EXPECT_FLOAT_EQ(registry.try_get<RuntimeTransformTween>(c)->duration, 0.25f);
    EXPECT_EQ(registry.try_get<RuntimeTransformTween>(c)->easing, 3);
    const RuntimeSpinMotion* spin = registry.try_get<RuntimeSpinMotion>(k);
    EXPECT_NEAR(spin->radians_per_second, 45.0f * 0.017453292f, 1e-6f);
    EXPECT_EQ(spin->axis, (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_FLOAT_EQ(registry.try_get<RuntimePulseMotion>(p)->amplitude, 0.2f);
    const RuntimeFollowTarget* follow = registry.try_get<RuntimeFollowTarget>(c);
    EXPECT_EQ(follow->target, k);
    EXPECT_EQ(follow->response, 0.0f);
    EXPECT_TRUE(follow->look_at);
    EXPECT_FALSE(follow->copy_rotation);
    EXPECT_EQ(registry.try_get<RuntimeOrbitMotion>(k)->radius, 0.0f);
    EXPECT_EQ(registry.try_get<RuntimeOrbitMotion>(k)->center, (Vec3{1.0f, 2.0f, 3.0f}));

    // K carries a spin and an orbit at once, and a single stop removes both components, again
    // without a declared write.
    run("world:stop_motion('/Loose/K')", "{}");
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(registry.try_get<RuntimeSpinMotion>(k), nullptr);
    EXPECT_EQ(registry.try_get<RuntimeOrbitMotion>(k), nullptr);
}

TEST_F(WorldTransforms, AFullMotionQueueQueuesNothingMore) {
    // The queue takes 8192 of the 9000 moves, so X ends at 1 + 8192 = 8193. The remaining 808
    // raise no error, and reads in the same update do not count them either.
    run("for i = 1, 9000 do world:translate('/P/C', 1, 0, 0) end\n"
        "world:state_set('out', v(world:get_transform('/P/C').position))");
    ASSERT_TRUE(messages().empty()) << messages().front();
    EXPECT_EQ(text("out"), "8193.000 0.000 0.000");
}

}  // namespace
}  // namespace tovel
