// The diagnostic switches' reading rules and the shared scope switch
// coordinator over the client core's bridge.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/shared_scope_switch.hpp"

namespace tovel::editor {
namespace {

// Checks in isolation how environment text becomes a flag or a number, then that the timing log
// prints its text literally. The coordinator test follows tickets: each begin that changes the
// scope shows it at once and outdates the ticket before it. The timing switch is kept for the
// whole process, so the log test relies on nothing having read it earlier.
TEST(TimingSwitches, BooleanRule) {
    const std::pair<const char*, bool> cases[] = {{nullptr, false}, {"", false},  {"0", false},   {"false", false},
                                                  {"FALSE", false}, {"False", false}, {"1", true}, {"yes", true},
                                                  {"no", true},     {"off", true},  {" 0", true}};
    for (const auto& [value, on] : cases) EXPECT_EQ(environmentSwitchValue(value), on) << (value ? value : "unset");
}

TEST(TimingSwitches, RealRule) {
    // The whole text has to be a number: "2s" gives 0 instead of 2, and " 1" gives 0 because
    // leading space is refused. Hexadecimal floats count, so "0x1p-2" is 1 * 2^-2 = 0.25.
    const std::pair<const char*, double> cases[] = {{nullptr, 0}, {"", 0},        {"0.25", 0.25}, {"1e-1", 0.1},
                                                    {"2s", 0},    {" 1", 0},      {"-3", -3},     {"0x1p-2", 0.25}};
    for (const auto& [value, expected] : cases) {
        EXPECT_DOUBLE_EQ(environmentRealValue(value), expected) << (value ? value : "unset");
    }
}

TEST(TimingSwitches, LogWritesPercentSignsUnchanged) {
    ::setenv("TOVEL_PLAY_TIMING", "yes", 1);
    testing::internal::CaptureStderr();
    tovelPlayTimingLog("frame %s %d 100%");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vorn play timing: frame %s %d 100%\n");
    // Read once: a later change of the variable has no effect.
    ::setenv("TOVEL_PLAY_TIMING", "0", 1);
    EXPECT_TRUE(tovelPlayTimingEnabled());
}

TEST(SharedScopeSwitch, BeginAcceptAndVisibleScope) {
    auto coordinator = SharedScopeSwitchCoordinator::create();
    ASSERT_NE(coordinator, nullptr);
    EXPECT_TRUE(coordinator->visibleScope());  // never switched: the (empty) active target
    const SharedClientScope active{"http://s", "p1", "", "a.usda", "main", ""};
    const SharedClientScope requested{"http://s", "p2", "", "b.usda", "wörk", ""};
    // Ticket 0 means that there was nothing to switch, which is why the real switches below are
    // checked against 0.
    EXPECT_EQ(coordinator->begin(active, active), 0u);
    const auto first = coordinator->begin(active, requested);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(coordinator->visibleScope()->workspace, "wörk");  // UTF-8 unchanged
    const auto second = coordinator->begin(active, SharedClientScope{"http://s", "p3", "", "c.usda", "", ""});
    ASSERT_NE(second, 0u);
    EXPECT_FALSE(coordinator->accept(first, requested));
    // Empty fields of the accepted scope leave the requested ones standing: project stays "p3"
    // while the root becomes "/root".
    EXPECT_TRUE(coordinator->accept(second, SharedClientScope{"", "", "/root", "", "", ""}));
    EXPECT_EQ(coordinator->visibleScope()->project, "p3");
    EXPECT_EQ(coordinator->visibleScope()->projectRoot, "/root");
    EXPECT_TRUE(SharedScopeSwitchCoordinator::hasRenderScope(active));
    EXPECT_FALSE(SharedScopeSwitchCoordinator::hasRenderScope({}));
}

}  // namespace
}  // namespace tovel::editor
