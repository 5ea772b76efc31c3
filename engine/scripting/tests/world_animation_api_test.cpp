// The World animation and UV animation methods, checked on the components
// they write.

#include "engine/core/ids/animation_clip_id.hpp"
#include "engine/scripting/tests/script_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tovel {
namespace {

using ::testing::HasSubstr;

// Schema options for `run`: play_animation raises without the AnimationPlayback entry, tween_uv
// without the RuntimeUvAnimation one.
constexpr const char* kAnimation = "{ writes = { 'AnimationPlayback' } }";
constexpr const char* kUv = "{ writes = { 'RuntimeUvAnimation' } }";

// The registry is kept between calls to `run`, so a test can start a clip, edit the component from
// C++ and then run a second script that meets the edited state.
class WorldAnimation : public test::ScriptWorld, public ::testing::Test {
protected:
    void SetUp() override { hero = add_entity("/Hero"); }

    // Runs `body` with `hero` bound to the Entity handle; returns the first
    // error, or "".
    std::string run(const std::string& body, const std::string& options = kAnimation) {
        // Makes the new module the only one. Tests also expect "" from a run that follows a failed
        // one, so earlier diagnostics must not outlive the load.
        assets.clear();
        add_module("m", "return tovel.system('m', " + options +
                            ", function(world)\nlocal hero = world:find_path('/Hero')\n" + body + "\nend)");
        load();
        tick();
        return messages().empty() ? "" : messages().front();
    }

    // Needs an earlier run that created the component, as the pointer is dereferenced at once.
    // Call it again after each run instead of keeping the reference, since a script may have
    // replaced the component.
    AnimationPlayback& playback() { return *registry.try_get<AnimationPlayback>(hero); }
    RuntimeUvAnimation& uv() { return *registry.try_get<RuntimeUvAnimation>(hero); }

    StableEntityId hero;
};

TEST_F(WorldAnimation, SameClipInAnotherCaseKeepsPlaying) {
    ASSERT_EQ(run("world:play_animation(hero, 'Walk')"), "");
    // Neither script call sets this position, so finding it again proves that the second call did
    // not restart the clip.
    playback().elapsed = 1.25f;
    ASSERT_EQ(run("world:play_animation(hero, 'WALK', 0.3, false, 2)"), "");
    EXPECT_EQ(playback().elapsed, 1.25f);
    EXPECT_FALSE(playback().loop);
    EXPECT_EQ(playback().speed, 2.0f);
    // The spelling of the first call stays, and the id equals the one made from lower-case 'walk':
    // names that differ only in case mean the same clip.
    EXPECT_EQ(playback().clip_name, "Walk");
    EXPECT_EQ(playback().clip_id, make_animation_clip_id("walk"));
}

TEST_F(WorldAnimation, AnotherClipCrossFadesFromTheCurrentOne) {
    ASSERT_EQ(run("world:play_animation(hero, 'Walk')"), "");
    playback().elapsed = 0.75f;
    ASSERT_EQ(run("world:play_animation(hero, 'Run', 0.4, true, 0)"), "");
    EXPECT_EQ(playback().clip_name, "Run");
    EXPECT_EQ(playback().elapsed, 0.0f);
    // The requested speed of 0 is stored as 0.001, so it stays above zero.
    EXPECT_EQ(playback().speed, 0.001f);
    EXPECT_EQ(playback().framesPerSecond, 30.0f);
    // The outgoing clip keeps its name and its position of 0.75, while the new one starts at 0.
    EXPECT_EQ(playback().fading_clip_name, "Walk");
    EXPECT_EQ(playback().fading_elapsed, 0.75f);
    EXPECT_FLOAT_EQ(playback().fade_seconds, 0.4f);
    EXPECT_EQ(playback().fade_elapsed, 0.0f);
    // One step of the view's iterator yields the entity and then the component, and select(2, ...)
    // keeps the component. An entry in writes is enough to view it; reads is not needed.
    ASSERT_EQ(run("world:state_set('alpha', select(2, world:view('AnimationPlayback')()).transition_alpha)",
                  "{ writes = { 'AnimationPlayback' } }"),
              "");
    // `number` answers -12345 for a missing value, so 0 shows that the script really stored an
    // alpha.
    EXPECT_EQ(number("alpha"), 0.0);
}

TEST_F(WorldAnimation, ClipRangesConvertFramesAndCheckTheirOrder) {
    EXPECT_THAT(run("world:play_animation_clip_range(hero, 'Jump', 10, 9.5)"),
                HasSubstr("animation clip end frame must be at or after start frame"));
    // The negative start is held at 0, which gives {0, 0}. Equal ends are allowed; only an end
    // before the start is refused.
    ASSERT_EQ(run("world:play_animation_clip_range(hero, 'Jump', -4, 0)"), "");
    EXPECT_TRUE(playback().clip_range_active);
    EXPECT_EQ(playback().clip_range, (std::array<std::uint32_t, 2>{0, 0}));
    // No loop argument was passed: a clip range plays once by default.
    EXPECT_FALSE(playback().loop);
    // Fractions are cut, so 3.7 becomes 3, and 1e12 is held at the largest 32-bit value,
    // 4294967295.
    ASSERT_EQ(run("world:play_animation_clip_range(hero, 'Jump', 3.7, 1e12)"), "");
    EXPECT_EQ(playback().clip_range, (std::array<std::uint32_t, 2>{3, 4294967295u}));
    EXPECT_EQ(playback().fading_clip_range, (std::array<std::uint32_t, 2>{0, 0}));
    // 0/0 is NaN, for which every ordered comparison is false, so a test for end before start
    // alone would let it through.
    EXPECT_THAT(run("world:play_animation_clip_range(hero, 'Jump', 0/0, 1)"), HasSubstr("number must be finite"));
}

TEST_F(WorldAnimation, FrameRangesRestartOnlyWhenSomethingChanged) {
    ASSERT_EQ(run("world:play_animation_range(hero, 10, 20)"), "");
    playback().elapsed = 0.5f;
    // Spelling out 30 and true counts as no change from the short call, so the position survives.
    // The next call differs only in loop, and that is enough to restart.
    ASSERT_EQ(run("world:play_animation_range(hero, 10, 20, 30, true)"), "");
    EXPECT_EQ(playback().elapsed, 0.5f);
    ASSERT_EQ(run("world:play_animation_range(hero, 10, 20, 30, false)"), "");
    EXPECT_EQ(playback().elapsed, 0.0f);
    EXPECT_FALSE(playback().loop);
    EXPECT_TRUE(playback().clip_name.empty());
}

// Pausing keeps the position, stopping with true rewinds it to 0, and resuming sets playing
// without moving it. stop_animation accepts a path here, where play_animation insists on an Entity
// handle.
TEST_F(WorldAnimation, StopWithResetThenResumePlaysFromTheStart) {
    ASSERT_EQ(run("world:play_animation(hero, 'Walk')"), "");
    playback().elapsed = 2.0f;
    ASSERT_EQ(run("world:pause_animation(hero)"), "");
    EXPECT_FALSE(playback().playing);
    EXPECT_EQ(playback().elapsed, 2.0f);
    ASSERT_EQ(run("world:stop_animation('/Hero', true) world:resume_animation(hero)"), "");
    EXPECT_TRUE(playback().playing);
    EXPECT_EQ(playback().elapsed, 0.0f);
}

// One call that must raise. The label becomes part of the test name, so it has to be unique and
// made of letters, digits and underscores; `error` is a part of the expected message.
struct ErrorCase {
    const char* label;
    const char* body;
    const char* options;
    const char* error;
};

class WorldAnimationErrors : public WorldAnimation, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(WorldAnimationErrors, Raise) { EXPECT_THAT(run(GetParam().body, GetParam().options), HasSubstr(GetParam().error)); }

// Some cases break several rules at once to pin down which check comes first. In empty_clip_first
// the entity is a path, no write is declared and the name is empty, and the name is what gets
// reported. In uv_undeclared_first the missing write is reported before the unknown entity
// matters. An explicit nil for the fade raises, although leaving the argument out is allowed.
INSTANTIATE_TEST_SUITE_P(
    Animation, WorldAnimationErrors,
    ::testing::Values(
        ErrorCase{"empty_clip_first", "world:play_animation('/nowhere', '')", "{}",
                  "animation clip name must not be empty"},
        ErrorCase{"strict_entity", "world:play_animation('/Hero', 'Walk')", kAnimation, "tovel.Entity expected"},
        ErrorCase{"undeclared", "world:play_animation(hero, 'Walk')", "{}",
                  "AnimationPlayback was not declared in schema.writes"},
        ErrorCase{"explicit_nil_fade", "world:play_animation(hero, 'Walk', nil)", kAnimation, "number expected"},
        ErrorCase{"infinite_speed", "world:play_animation(hero, 'Walk', 0, true, math.huge)", kAnimation,
                  "number must be finite"},
        ErrorCase{"stop_undeclared", "world:stop_animation(hero)", "{}",
                  "AnimationPlayback was not declared in schema.writes"},
        ErrorCase{"uv_undeclared_first", "world:tween_uv('/nowhere', {})", "{}",
                  "RuntimeUvAnimation was not declared in schema.writes"},
        ErrorCase{"uv_table_required", "world:tween_uv('/nowhere')", kUv, "table expected"},
        ErrorCase{"uv_nan_offset", "world:tween_uv(hero, { offset_u = 0/0 })", kUv, "number must be finite"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.label); });

// stop_animation resolves the entity before it checks the declared writes, so an unknown path
// passes even with empty options, while stop_undeclared raises for an entity that exists. tween_uv
// checks the write first, hence kUv in the second run.
TEST_F(WorldAnimation, UnresolvedEntitiesAreIgnoredQuietly) {
    EXPECT_EQ(run("world:stop_animation('/nowhere') world:resume_animation('/gone')", "{}"), "");
    EXPECT_EQ(run("world:tween_uv('/nowhere', { offset = { 1, 1 } }) world:stop_uv_animation('/nowhere')", kUv), "");
}

// The second tween selects only u, which gets target 1 and duration 2. The v channel keeps its
// target 2, its duration 4 and the 1 second already elapsed.
TEST_F(WorldAnimation, UvChannelsKeepRunningUnlessSelected) {
    ASSERT_EQ(run("world:tween_uv(hero, { offset_v = 2, duration = 4 })", kUv), "");
    uv().offset_elapsed[1] = 1.0f;
    ASSERT_EQ(run("world:tween_uv(hero, { offset_u = 1, duration = 2 })", kUv), "");
    EXPECT_EQ(uv().to_offset, (std::array<float, 2>{1.0f, 2.0f}));
    EXPECT_EQ(uv().offset_elapsed[1], 1.0f);
    EXPECT_EQ(uv().offset_duration, (std::array<float, 2>{2.0f, 4.0f}));
    EXPECT_TRUE(uv().playing);
    // A table value wins over the scalar of its channel.
    ASSERT_EQ(run("world:tween_uv(hero, { offset = { 5, 6 }, offset_u = 9 })", kUv), "");
    // Without a duration the change lands at once, and as the table selects both channels, no
    // tween is left to keep playing.
    EXPECT_EQ(uv().offset, (std::array<float, 2>{5.0f, 6.0f}));
    EXPECT_FALSE(uv().playing);
}

// Relative scale compounds: 1 becomes 2, then 2 * 3 = 6. Relative rotation adds up in radians: the
// first 90 degrees give about 1.5708, and the next 90 set a target of about 3.1416.
TEST_F(WorldAnimation, RelativeScaleMultipliesAndInstantChangesShowAtOnce) {
    ASSERT_EQ(run("world:tween_uv(hero, { scale = { 2, 2 }, relative = true })", kUv), "");
    EXPECT_EQ(uv().scale, (std::array<float, 2>{2.0f, 2.0f}));
    EXPECT_FALSE(uv().playing);
    // A duration of -1 applies the change at once, just as a missing duration does.
    ASSERT_EQ(run("world:tween_uv(hero, { scale = { 3, 3 }, relative = true, rotation_degrees = 90, duration = -1 })",
                  kUv),
              "");
    EXPECT_EQ(uv().scale, (std::array<float, 2>{6.0f, 6.0f}));
    EXPECT_NEAR(uv().rotationRadians, 1.5707963f, 1e-5f);
    ASSERT_EQ(run("world:tween_uv(hero, { rotation_degrees = 90, relative = true, duration = 1 })", kUv), "");
    EXPECT_NEAR(uv().to_rotation, 3.1415926f, 1e-5f);
    EXPECT_TRUE(uv().playing);
}

TEST_F(WorldAnimation, StopUvKeepsOrResetsTheTransform) {
    ASSERT_EQ(run("world:tween_uv(hero, { offset = { 1, 1 }, duration = 2 })", kUv), "");
    // Written by hand to look like a tween caught halfway from 0 to 1.
    uv().offset = {0.5f, 0.5f};
    ASSERT_EQ(run("world:stop_uv_animation(hero)", kUv), "");
    EXPECT_FALSE(uv().playing);
    EXPECT_EQ(uv().offset, (std::array<float, 2>{0.5f, 0.5f}));
    // The reset clears the target along with the current offset, even though the tween had already
    // been stopped.
    ASSERT_EQ(run("world:stop_uv_animation(hero, true)", kUv), "");
    EXPECT_EQ(uv().offset, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_EQ(uv().to_offset, (std::array<float, 2>{0.0f, 0.0f}));
}

}  // namespace
}  // namespace tovel
