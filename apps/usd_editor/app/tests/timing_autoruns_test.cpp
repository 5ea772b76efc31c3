/*
 * Drives the selection, hierarchy, play and structural autoruns through a window fixture and
 * compares their log lines, hook calls and model state with what each run should leave behind. A
 * test first sets the hooks the run will call, then starts it through view_->autoruns(), then
 * moves the scheduler forward by the time the steps need. The selection, hierarchy and play runs
 * are read from captured stderr, the structural run from log_. Expected times are written as the
 * sum of a run's waits, so a changed delay in a run has to be matched here.
 */
#include "apps/usd_editor/app/autoruns/timing_autoruns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "apps/usd_editor/app/tests/fake_scene.hpp"
#include "apps/usd_editor/app/tests/window_fixture.hpp"
#include "apps/usd_editor/app/toolbar/simulation_commands.hpp"
#include "apps/usd_editor/model/settings/timing_switches.hpp"
#include "apps/usd_editor/model/stores/editor_model.hpp"

namespace tovel::editor {
namespace {

// Spacings above 0 and up to 3600 inclusive come back unchanged; anything else gives 0, which
// means no gap.
TEST(TimingAutoruns, IdleGapIsOnlyForSensibleSpacings) {
    EXPECT_EQ(structuralIdleGapSeconds(1.5), 1.5);
    EXPECT_EQ(structuralIdleGapSeconds(3600), 3600);
    // 3600.5 lies just past the upper bound. NaN compares false with everything, so a check that
    // looks only for too small or too large values would let it through.
    for (double spacing : {0.0, -1.0, 3600.5, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(structuralIdleGapSeconds(spacing), 0) << spacing;
    }
    // The switch's text as the environment gives it.
    EXPECT_EQ(structuralIdleGapSeconds(environmentRealValue("1e999")), 0);
    // Text beyond the range of a double, such as 1e999, has to end as 0 too, while plain "2" comes
    // through as 2.
    EXPECT_EQ(structuralIdleGapSeconds(environmentRealValue("2")), 2);
}

// Returns the lines that begin with the prefix, with the prefix cut off. For "P: a\nx\nP: b" and
// the prefix "P: " the result is "a" and "b"; a last line without a newline counts as well.
std::vector<std::string> linesWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        // Without this break, npos + 1 would wrap to 0 and the scan would start again from the
        // beginning for ever.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

class TimingAutorunsRunTest : public WindowFixture {
protected:
    // The scheduler counts in nanoseconds. The cast cuts off fractions, so a computed sum can land
    // just short of a step's due time; some tests add 0.01 s for that. The argument must not be
    // negative, as the target type is unsigned.
    void advanceSeconds(double seconds) { scheduler_.advance(static_cast<std::uint64_t>(seconds * 1e9)); }
};

// Thirty rows are offered so that the limit of twelve shows. Two rounds of twelve make 24
// selections.
TEST_F(TimingAutorunsRunTest, SelectionRunSelectsTheFirstTwelveRowsTwice) {
    std::vector<VisibleHierarchyRow> rows;
    for (int i = 0; i < 30; ++i) rows.push_back({"/World/Prim" + std::to_string(i), false});
    std::vector<std::string> selected;
    view_->hooks().autoruns.visibleHierarchyNodes = [&rows] { return rows; };
    view_->hooks().autoruns.selectHierarchyPath = [&selected](const std::string& path) { selected.push_back(path); };
    // Capture has to start before the run so that its first line is caught, and must be ended by
    // GetCapturedStderr before another capture can begin.
    testing::internal::CaptureStderr();
    view_->autoruns().runSelection();
    // The first look at the rows comes 2.5 s after the start, so at 2.4 s nothing may be selected
    // yet.
    advanceSeconds(2.4);
    EXPECT_TRUE(selected.empty());
    advanceSeconds(10);
    const auto lines = linesWith(testing::internal::GetCapturedStderr(), "Tovel selection timing: ");
    ASSERT_EQ(selected.size(), 24u);
    // Index 11 is the last row of round one and index 12 the first of round two, which starts over
    // at the top instead of going on to Prim12.
    EXPECT_EQ(selected[11], "/World/Prim11");
    EXPECT_EQ(selected[12], "/World/Prim0");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "autorun begin count=12");
    EXPECT_EQ(lines[1], "autorun round=1 begin");
    EXPECT_EQ(lines[2].rfind("autorun round=1 selected path=/World/Prim0 elapsed_ms=", 0), 0u) << lines[2];
    EXPECT_EQ(lines.back(), "autorun end");
    // One begin line, two round headers, 24 selections and one end line: 28.
    EXPECT_EQ(lines.size(), 1 + 2 + 24 + 1u);
}

// One row with its flag set is not enough for the run to begin. It checks every 0.5 s from 2.5 s
// on, logs attempts 0 to 19, and gives up when the last wait ends at 12.5 s, which makes 21 lines.
TEST_F(TimingAutorunsRunTest, SelectionRunGivesUpAfterTwentyChecks) {
    view_->hooks().autoruns.visibleHierarchyNodes = [] {
        return std::vector<VisibleHierarchyRow>{{"/World", true}};
    };
    testing::internal::CaptureStderr();
    view_->autoruns().runSelection();
    advanceSeconds(2.5 + 20 * 0.5);
    const auto lines = linesWith(testing::internal::GetCapturedStderr(), "Tovel selection timing: ");
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front(), "autorun waiting attempt=0 nodes=1");
    EXPECT_EQ(lines[19], "autorun waiting attempt=19 nodes=1");
    EXPECT_EQ(lines.back(), "autorun gave up");
}

// Only the second row has the flag that marks a parent, so /World is passed over. The toggles
// start with a collapse and, twelve being even, end with an expand, which leaves the row open as
// it was.
TEST_F(TimingAutorunsRunTest, HierarchyRunTogglesTheFirstParentTwelveTimes) {
    std::vector<std::string> toggles;
    view_->hooks().autoruns.visibleHierarchyNodes = [] {
        return std::vector<VisibleHierarchyRow>{{"/World", false}, {"/World/Group", true}};
    };
    view_->hooks().autoruns.setHierarchyExpanded = [&toggles](bool expanded, const std::string& path) {
        toggles.push_back((expanded ? "expand " : "collapse ") + path);
    };
    testing::internal::CaptureStderr();
    view_->autoruns().runHierarchy();
    advanceSeconds(12 * 0.14 + 0.01);
    const auto lines = linesWith(testing::internal::GetCapturedStderr(), "Vorn hierarchy timing: ");
    ASSERT_EQ(toggles.size(), 12u);
    EXPECT_EQ(toggles.front(), "collapse /World/Group");
    EXPECT_EQ(toggles.back(), "expand /World/Group");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "autorun begin path=/World/Group visible_rows=2");
    EXPECT_EQ(lines.back(), "autorun complete");
}

TEST_F(TimingAutorunsRunTest, PlayRunWaitsForTheViewportThenSamplesTwelveTimes) {
    bool connected = false;
    view_->hooks().autoruns.viewportConnected = [&connected] { return connected; };
    // This command takes serial 1 and leaves a state other than stopped, so the run's own commands
    // start at serial 2.
    model_->simulationPresentation().issue(EditorSimulationState::paused, false);
    testing::internal::CaptureStderr();
    view_->autoruns().runPlay();
    advanceSeconds(0.5);
    // The viewport connects after the check at 0.5 s, so the next one, at 0.75 s, is the first to
    // see it and reports attempt 3.
    connected = true;
    advanceSeconds(0.25);
    advanceSeconds(0.75 + 12 * 1.5 + 0.01);
    const auto lines = linesWith(testing::internal::GetCapturedStderr(), "Vorn play timing: ");
    // Other lines may carry the same prefix; only those that begin with "autorun" are counted.
    std::vector<std::string> own;
    for (const std::string& line : lines) {
        if (line.rfind("autorun", 0) == 0) own.push_back(line);
    }
    ASSERT_EQ(own.size(), 14u);
    EXPECT_EQ(own.front(), "autorun-ready attempt=3");
    // The pre-stop is serial 2; the first play is 3.
    EXPECT_EQ(own[1], "autorun-sample=1 play-serial=3");
    // Each sample takes two serials, a play and a stop, so sample n plays as 2n + 1: the twelfth
    // is 25 and its stop is 26.
    EXPECT_EQ(own[12], "autorun-sample=12 play-serial=25");
    EXPECT_EQ(own.back(), "autorun-complete samples=12");
    EXPECT_EQ(model_->simulationPresentation().snapshot().state, EditorSimulationState::stopped);
    EXPECT_EQ(model_->simulationPresentation().snapshot().commandSerial, 26u);
}

// 240 checks at 0.25 s make 60 s. The serial stays 0 because even the stop before the first sample
// waits for the viewport.
TEST_F(TimingAutorunsRunTest, PlayRunGivesUpWithoutAViewport) {
    testing::internal::CaptureStderr();
    view_->autoruns().runPlay();
    advanceSeconds(240 * 0.25);
    const auto lines = linesWith(testing::internal::GetCapturedStderr(), "Vorn play timing: ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.front(), "autorun-gave-up waiting-for-viewport");
    EXPECT_EQ(model_->simulationPresentation().snapshot().commandSerial, 0u);
}


// The run must clean up after itself: the scene ends with the same three prims it began with.
TEST_F(TimingAutorunsRunTest, StructuralRunAddsDuplicatesReparentsAndDeletes) {
    FakeScene scene(*model_);
    scene.install(view_->hooks().autoruns);
    scene.publish();
    view_->autoruns().runStructural();
    advanceSeconds(5);
    const auto lines = log_.linesStartingWith("Vorn structural autorun: ");
    EXPECT_EQ(labels(lines), (std::vector<std::string>{"begin", "add", "duplicate", "reparent", "delete-child",
                                                       "delete-duplicate", "saved", "complete"}));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find(" prims=3"), std::string::npos) << lines.front();
    EXPECT_NE(lines[1].find("add visibleMs="), std::string::npos) << lines[1];
    EXPECT_EQ(scene.paths, (std::set<std::string>{"/World", "/World/Ground", "/World/Sun"}));
}

// The add still works but the duplicate never appears. After its 30 s limit the run skips the
// reparent and the deletes that depend on the duplicate, and removes the added base prim, so three
// paths remain.
TEST_F(TimingAutorunsRunTest, StructuralRunTimesOutAndDeletesTheBaseWhenNoDuplicateShows) {
    FakeScene scene(*model_);
    scene.duplicates = false;
    scene.install(view_->hooks().autoruns);
    scene.publish();
    view_->autoruns().runStructural();
    advanceSeconds(40);
    const auto lines = log_.linesStartingWith("Vorn structural autorun: ");
    EXPECT_EQ(labels(lines), (std::vector<std::string>{"begin", "add", "duplicate", "delete-base", "saved", "complete"}));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[2].find("duplicate TIMEOUT after 30"), std::string::npos) << lines[2];
    EXPECT_EQ(scene.paths.size(), 3u);
}

// Steps already scheduled outlive the window, so each must notice that it is gone. At 3 s the play
// run is still sampling, as it needs 0.75 + 12 * 1.5 s.
TEST_F(TimingAutorunsRunTest, RunsWhoseWindowIsGoneStopAtTheirNextStep) {
    FakeScene scene(*model_);
    scene.install(view_->hooks().autoruns);
    scene.publish();
    int selections = 0;
    view_->hooks().autoruns.selectHierarchyPath = [&selections](const std::string&) { ++selections; };
    view_->hooks().autoruns.viewportConnected = [] { return true; };
    view_->autoruns().runSelection();
    view_->autoruns().runHierarchy();
    view_->autoruns().runStructural();
    view_->autoruns().runPlay();
    advanceSeconds(3);
    // Both counts are taken just before the window goes; 200 s is longer than the runs need, so a
    // step that still acted would change one of them.
    const std::uint64_t serial = model_->simulationPresentation().snapshot().commandSerial;
    const int selected = selections;
    view_.reset();
    advanceSeconds(200);
    EXPECT_EQ(selections, selected);
    EXPECT_EQ(model_->simulationPresentation().snapshot().commandSerial, serial);
}

// The scene's hooks are installed but publish() is not called, so no stage shows up. The abort
// must be the only line, without a "begin" before it.
TEST_F(TimingAutorunsRunTest, StructuralRunWaitsForAStageThenAborts) {
    FakeScene scene(*model_);
    scene.install(view_->hooks().autoruns);
    view_->autoruns().runStructural();
    advanceSeconds(121);
    EXPECT_EQ(log_.linesStartingWith("Vorn structural autorun: "),
              std::vector<std::string>{"Vorn structural autorun: stage never loaded; aborting"});
}

}  // namespace
}  // namespace tovel::editor
