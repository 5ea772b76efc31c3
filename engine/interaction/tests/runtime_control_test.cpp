/*
 * Sends requests to varev_renderer_runtime_control and checks the reply: the accepted flag, the
 * message, and the position given as revision and tick. The fixture provides an unpaused scene at
 * revision 7 that belongs to project-1 and has an empty workspace name. Capture and restore form a
 * round trip in which the capsule is decoded, given another project or workspace, encoded again
 * and sent back. Refusals come in two forms: some still report the current position, others report
 * zeros.
 */
#include "engine/interaction/runtime_control.hpp"

#include "engine/interaction/tests/interaction_fixture.hpp"
#include "engine/state/runtime_capsule_codec.hpp"

#include <limits>

namespace tovel::runtime::testing {
namespace {

// The kind travels as a plain integer, which lets the tests send values such as 0 and 99 that get
// no message of their own. The other fields keep their defaults until a test sets them.
VarevRuntimeControlRequest request_of(RuntimeControlKind kind) {
    VarevRuntimeControlRequest request;
    request.kind = static_cast<std::uint32_t>(kind);
    return request;
}

TEST(RuntimeControlArguments, LimitsAreClampedNeverRefused) {
    // Zero asks for the default, 1024 entries or a single step, and larger values are cut to the
    // maximum of 10000 or 600.
    EXPECT_EQ(runtime_control_query_limit(0), 1024u);
    EXPECT_EQ(runtime_control_query_limit(5), 5u);
    EXPECT_EQ(runtime_control_query_limit(50000), 10000u);
    EXPECT_EQ(runtime_control_step_count(0), 1u);
    EXPECT_EQ(runtime_control_step_count(1000), 600u);
    const double inf = std::numeric_limits<double>::infinity();
    // A step longer than 0.25 seconds is cut to 0.25. Zero, negative and non-finite values fall
    // back to a sixtieth of a second instead, so infinity gives 0.016666668 and not the cap.
    const std::pair<double, float> seconds[] = {{1.0, 0.25f}, {0.01, 0.01f}, {0.0, 0.016666668f}, {-1.0, 0.016666668f},
                                                {inf, 0.016666668f}, {std::nan(""), 0.016666668f}};
    for (const auto& [given, used] : seconds) EXPECT_EQ(runtime_control_step_seconds(given), used) << given;
}

class RuntimeControl : public InteractionTest {
protected:
    void SetUp() override {
        InteractionTest::SetUp();
        // Held to the end of SetUp, because load_cooked_snapshot_locked works on the state under a
        // mutex its caller has taken.
        std::lock_guard lock(state().mutex);
        state().project_id = "project-1";
        state().workspace = "";
        state().simulation_stopped = false;
        CookedSceneSnapshot scene = parent_and_child(7);
        load_cooked_snapshot_locked(state(), scene);
    }
    void TearDown() override {
        {
            // Tests such as the step test end with the world paused, so both pause flags are put
            // back here. The inner block releases the mutex before the base TearDown runs.
            std::lock_guard lock(state().mutex);
            state().simulation_stopped = false;
            state().world.set_runtime_paused(false);
        }
        InteractionTest::TearDown();
    }
};

TEST_F(RuntimeControl, KindsAnswerWithTheirTextsAndThePosition) {
    struct Case {
        RuntimeControlKind kind;
        bool accepted;
        std::string message;
        bool paused_after;
    };
    // The rows run in order against one world: resume has to follow pause, or the later rows would
    // find the simulation stopped. The last two rows are unknown kinds, refused with an empty
    // message.
    const Case cases[] = {
        {RuntimeControlKind::schema, true, "runtime schema", false},
        {RuntimeControlKind::pause, true, "runtime paused", true},
        {RuntimeControlKind::resume, true, "runtime resumed", false},
        {RuntimeControlKind::capture_frame, false, "rendered frame capture is currently available from web Varev players", false},
        {RuntimeControlKind::restore, false, "restore requires a runtime capsule", false},
        {RuntimeControlKind::state_at_tick, false, "no recorded runtime checkpoint exists at or before that tick", false},
        {static_cast<RuntimeControlKind>(0), false, "", false},
        {static_cast<RuntimeControlKind>(99), false, "", false},
    };
    for (const Case& c : cases) {
        const auto response = varev_renderer_runtime_control(request_of(c.kind));
        EXPECT_EQ(response.accepted, c.accepted) << c.message;
        EXPECT_EQ(response.message, c.message);
        // These refusals still carry the position, so revision 7 is expected for accepted and
        // refused kinds alike.
        EXPECT_EQ(response.revision, 7u) << c.message;
        EXPECT_EQ(state().simulation_stopped, c.paused_after) << c.message;
    }
    // Mode 3 is refused with a message, while 2 selects recording and 0 is accepted again
    // afterwards.
    auto mode = request_of(RuntimeControlKind::set_observation_mode);
    mode.observation_mode = 3;
    EXPECT_EQ(varev_renderer_runtime_control(mode).message, "invalid runtime observation mode");
    mode.observation_mode = 2;
    EXPECT_TRUE(varev_renderer_runtime_control(mode).accepted);
    EXPECT_EQ(state().world.observation_mode, RuntimeObservationMode::recording);
    mode.observation_mode = 0;
    EXPECT_TRUE(varev_renderer_runtime_control(mode).accepted);
}

TEST_F(RuntimeControl, StepTicksAndLeavesTheWorldPaused) {
    auto step = request_of(RuntimeControlKind::step);
    step.step_count = 3;
    {
        std::lock_guard lock(state().mutex);
        state().world.set_simulation_enabled(true);
    }
    // The count is taken first because the reply is checked relative to it: three steps must add
    // exactly three ticks, whatever the world had run before.
    const std::uint64_t before = state().world.tick_count;
    const auto response = varev_renderer_runtime_control(step);
    EXPECT_TRUE(response.accepted);
    EXPECT_EQ(response.message, "runtime stepped");
    EXPECT_EQ(response.tick, before + 3);
    EXPECT_TRUE(state().simulation_stopped);
    EXPECT_TRUE(state().world.runtime_paused);
}

TEST_F(RuntimeControl, RestoreChecksProjectAndWorkspaceAndReportsTheDecoder) {
    const auto captured = varev_renderer_runtime_control(request_of(RuntimeControlKind::capture));
    ASSERT_TRUE(captured.accepted);
    ASSERT_FALSE(captured.capsule.empty());
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(captured.message.rfind("sha256:", 0), 0u) << captured.message;

    struct Case {
        std::string project, workspace, runtime_workspace, message;
    };
    // A project or workspace is compared only when both sides name one. Capsule "main" fits a
    // runtime without a workspace, and a capsule without names fits "feature", but "main" against
    // "feature" is refused, as is project-2 against project-1.
    const Case cases[] = {
        {"project-1", "main", "", "runtime state restored"},
        {"", "", "feature", "runtime state restored"},
        {"project-2", "", "", "runtime capsule belongs to a different project"},
        {"project-1", "main", "feature", "runtime capsule belongs to a different workspace"},
    };
    for (const Case& c : cases) {
        // Every case decodes the captured bytes anew, so the names set for one case do not carry
        // over to the next. Encoding again after the change gives the decoder a well-formed
        // capsule, which leaves only the names to decide the result.
        RuntimeCapsule capsule = decode_runtime_capsule(captured.capsule);
        capsule.project_id = c.project;
        capsule.workspace = c.workspace;
        {
            std::lock_guard lock(state().mutex);
            state().workspace = c.runtime_workspace;
        }
        auto restore = request_of(RuntimeControlKind::restore);
        restore.capsule = encode_runtime_capsule(capsule);
        const auto response = varev_renderer_runtime_control(restore);
        EXPECT_EQ(response.message, c.message);
        EXPECT_EQ(response.accepted, c.message == "runtime state restored");
    }

    auto corrupt = request_of(RuntimeControlKind::restore);
    corrupt.capsule = captured.capsule;
    // Half a capsule cannot be decoded. The test runs the decoder itself to learn its error text,
    // then expects the runtime to pass that same text on after its own prefix.
    corrupt.capsule.resize(corrupt.capsule.size() / 2);
    std::string decoder_text;
    try {
        (void)decode_runtime_capsule(corrupt.capsule);
    } catch (const std::exception& error) {
        decoder_text = error.what();
    }
    // Stops here if the decoder took the shortened capsule, since the comparison below would then
    // prove nothing.
    ASSERT_FALSE(decoder_text.empty());
    const auto response = varev_renderer_runtime_control(corrupt);
    EXPECT_FALSE(response.accepted);
    EXPECT_EQ(response.message, "runtime control failed: " + decoder_text);
    // A failure thrown while the request is handled reports revision 0, unlike the plain refusals,
    // which report 7.
    EXPECT_EQ(response.revision, 0u);
}

TEST_F(RuntimeControl, AMarkWithoutACaptureIsRefusedWithoutAPosition) {
    const auto response = varev_renderer_runtime_control(request_of(RuntimeControlKind::profile_mark));
    EXPECT_FALSE(response.accepted);
    EXPECT_EQ(response.message, "no Vorn performance capture is active");
    // The scene is at revision 7, so the zero shows that the position was left unfilled.
    EXPECT_EQ(response.revision, 0u);
    EXPECT_EQ(response.tick, 0u);
}

}  // namespace
}  // namespace tovel::runtime::testing
