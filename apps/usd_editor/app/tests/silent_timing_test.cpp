// The timing runs with their autorun switches on and their timing switches
// off (this binary's environment): the selection run still selects, but
// writes nothing; the hierarchy and play runs do not start; a window shown
// again starts nothing twice.

#include <gtest/gtest.h>

#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

using SilentTimingTest = WindowFixture;

TEST_F(SilentTimingTest, SelectionRunsSilentlyAndTheOthersWaitForTheirTimingSwitch) {
    std::vector<std::string> selected;
    int toggles = 0;
    AutorunHooks& hooks = view_->hooks().autoruns;
    hooks.visibleHierarchyNodes = [] {
        return std::vector<VisibleHierarchyRow>{{"/World", true}, {"/World/A", false}, {"/World/B", false}};
    };
    hooks.selectHierarchyPath = [&selected](const std::string& path) { selected.push_back(path); };
    hooks.setHierarchyExpanded = [&toggles](bool, const std::string&) { ++toggles; };
    hooks.viewportConnected = [] { return true; };

    testing::internal::CaptureStderr();
    showContent(1400, 900);
    view_->hide();
    view_->show();
    scheduler_.advance(70'000'000'000);
    const std::string output = testing::internal::GetCapturedStderr();

    EXPECT_EQ(selected.size(), 6u);  // three rows, twice, by one run
    EXPECT_EQ(output.find("Tovel selection timing: "), std::string::npos) << output;
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(model_->simulationPresentation().snapshot().commandSerial, 0u);
    EXPECT_TRUE(view_->state().didStartSelectionTimingAutorun);
    EXPECT_FALSE(view_->state().didStartHierarchyTimingAutorun);
    EXPECT_FALSE(view_->state().didStartPlayTimingAutorun);
}

}  // namespace
}  // namespace tovel::editor
