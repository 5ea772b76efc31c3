// The structural run with the spacing switch this binary's environment sets:
// a sensible spacing pauses after the add and after the duplicate and says
// so; one that is not finite or too large makes no pause and no line.

#include <gtest/gtest.h>

#include "apps/usd_editor/app/autoruns/timing_autoruns.hpp"
#include "apps/usd_editor/app/tests/fake_scene.hpp"
#include "apps/usd_editor/app/tests/window_fixture.hpp"

namespace tovel::editor {
namespace {

using StructuralSpacingTest = WindowFixture;

TEST_F(StructuralSpacingTest, TOVEL_SPACING_CASE) {
    FakeScene scene(*model_);
    scene.install(view_->hooks().autoruns);
    scene.publish();
    view_->autoruns().runStructural();
    const std::string expected = TOVEL_EXPECTED_IDLE_LINE;
    if (expected.empty()) {
        scheduler_.advance(3'000'000'000);
        EXPECT_EQ(labels(log_.linesStartingWith("Vorn structural autorun: ")),
                  (std::vector<std::string>{"begin", "add", "duplicate", "reparent", "delete-child",
                                            "delete-duplicate", "saved", "complete"}));
        return;
    }
    // 2 s before the run begins; the add shows at once, then the pause.
    scheduler_.advance(2'000'000'000 + 1'000'000);
    EXPECT_EQ(labels(log_.linesStartingWith("Vorn structural autorun: ")),
              (std::vector<std::string>{"begin", "add", "idle"}));
    scheduler_.advance(1'400'000'000);
    EXPECT_EQ(log_.linesStartingWith("Vorn structural autorun: ").size(), 3u);
    scheduler_.advance(200'000'000);
    scheduler_.advance(1'600'000'000);
    const auto lines = log_.linesStartingWith("Vorn structural autorun: ");
    EXPECT_EQ(labels(lines), (std::vector<std::string>{"begin", "add", "idle", "duplicate", "idle", "reparent",
                                                       "delete-child", "delete-duplicate", "saved", "complete"}));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Vorn structural autorun: " + expected);
}

}  // namespace
}  // namespace tovel::editor
