// The live property preview store's rate limit, the viewport controls and the
// simulation commands.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "apps/usd_editor/model/stores/live_property_preview_store.hpp"
#include "apps/usd_editor/model/stores/runtime_viewport_host_store.hpp"
#include "apps/usd_editor/model/stores/viewport_comment_marker_state.hpp"
#include "apps/usd_editor/model/stores/viewport_controls.hpp"
#include "apps/usd_editor/model/tests/null_viewport_host.hpp"
#include "apps/usd_editor/model/tests/qt_test_application.hpp"

namespace tovel::editor {
namespace {

TEST(LivePropertyPreviewStore, PublishesAtMost120TimesASecond) {
    qtTestApplication();
    ManualMonotonicClock clock;
    // The scheduler is built on the same manual clock as the store, so the test decides when time
    // passes and no real waiting is involved.
    ManualScheduler scheduler(clock);
    LivePropertyPreviewStore store(scheduler, clock);
    QSignalSpy published(&store, &LivePropertyPreviewStore::valuesChanged);
    const std::string key = livePropertyPreviewKey("/World", "Transform", "position");
    EXPECT_EQ(key, "/World|Transform|position");

    // Writing to `pendingValues` announces nothing by itself; a publish follows from
    // `schedulePublish` or `publishPendingValues`.
    store.pendingValues[key] = "1,0,0";
    store.schedulePublish();  // quiet before: at once
    EXPECT_EQ(published.count(), 1);
    clock.advance(2'000'000);
    store.pendingValues[key] = "2,0,0";
    EXPECT_EQ(store.value("/World", "Transform", "position"), "2,0,0");  // pending is read first
    store.schedulePublish();
    store.schedulePublish();  // no second task
    EXPECT_EQ(scheduler.pending(), 1u);
    // This value arrives while a task is already waiting and is not scheduled separately. The same
    // publish carries it, which is why `values()` holds two entries afterwards.
    store.pendingValues[livePropertyPreviewKey("/World", "Light", "color")] = "1,1,1";
    // 2,000,000 ns of the interval have passed since the first publish, so the task is due after
    // the remainder. Stopping 1 ns short and then adding it pins the exact moment.
    scheduler.advance(kLivePreviewPublishInterval - 2'000'000 - 1);
    EXPECT_EQ(published.count(), 1);
    scheduler.advance(1);
    EXPECT_EQ(published.count(), 2);
    EXPECT_EQ(store.values().size(), 2u);
    EXPECT_EQ(store.values().at(key), "2,0,0");

    // Nothing pending: no publish, but a waiting task is cancelled.
    clock.advance(1'000'000);
    // Only 1,000,000 ns after the last publish, so this one has to wait as a task, which the empty
    // publish below then finds.
    store.pendingValues[key] = "3,0,0";
    store.schedulePublish();
    ASSERT_TRUE(store.publishScheduled());
    store.pendingValues.clear();
    store.publishPendingValues();
    EXPECT_FALSE(store.publishScheduled());
    EXPECT_EQ(published.count(), 2);

    // Published values are still held here, so clearing them is a change and is signalled.
    store.clear();
    EXPECT_EQ(published.count(), 3);
    store.clear();  // empty: nobody is told
    EXPECT_EQ(published.count(), 3);
}

TEST(ViewportControls, ChangesAndNotifications) {
    qtTestApplication();
    ViewportControlsState state;
    QSignalSpy changed(&state, &ViewportControlsState::controlsChanged);
    // The setter returns whether anything changed. Choosing the same tool again returns false and
    // sends no signal, so the count stays at 1.
    EXPECT_TRUE(state.setTransformTool(EditorTransformTool::rotate));
    EXPECT_FALSE(state.setTransformTool(EditorTransformTool::rotate));
    EXPECT_EQ(changed.count(), 1);
    state.setCameraMode(EditorViewportCameraMode::game);
    // Framing moves the camera from game mode back to free. The serial goes up even for an
    // unchanged target, so a repeated request can be told from the one before.
    state.frameViewport(EditorViewportFrameTarget::all);
    EXPECT_EQ(state.controls().cameraMode, EditorViewportCameraMode::free);
    EXPECT_EQ(state.controls().frameSerial, 1u);
    state.frameViewport(EditorViewportFrameTarget::all);
    EXPECT_EQ(state.controls().frameSerial, 2u);
    const int before = changed.count();
    // Nothing was selected before, so an empty selection is no change and must not notify.
    state.setSelectedPaths({});
    EXPECT_EQ(changed.count(), before);
    // Raw names are matched with their case: the capitalised "Translate" yields no tool.
    EXPECT_FALSE(editorTransformToolFromRaw("Translate"));
    EXPECT_EQ(editorTransformToolFromRaw("scale"), EditorTransformTool::scale);
    EXPECT_EQ(editorViewportFrameTargetFromRaw("all"), EditorViewportFrameTarget::all);
}

TEST(SimulationPresentation, CommandsAreNumberedAndLogged) {
    qtTestApplication();
    ::setenv("TOVEL_PLAY_TIMING", "1", 1);
    ManualMonotonicClock clock;
    EditorSimulationPresentationState state(clock);
    // These four commands take serials 1 to 4. They are issued before the capture begins, so the
    // captured text holds the fifth command's line alone.
    for (int i = 0; i < 4; ++i) state.issue(EditorSimulationState::playing, false);
    // Moving the clock gives the fifth command a time of its own; without this, a timestamp left
    // from the first four would also pass the last check.
    clock.advance(5);
    testing::internal::CaptureStderr();
    state.issue(EditorSimulationState::paused, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Vorn play timing: command-issued serial=5 state=paused reset=false\n");
    EXPECT_EQ(state.snapshot().commandSerial, 5u);
    EXPECT_EQ(state.snapshot().issuedAtNanoseconds, clock.nowNanoseconds());
}

TEST(ViewportCommentMarkerState, PublishesOnlyADifferentList) {
    qtTestApplication();
    ViewportCommentMarkerState store;
    QSignalSpy changed(&store, &ViewportCommentMarkerState::markersChanged);
    store.clear();
    EXPECT_EQ(changed.count(), 0);
    // The same list set twice signals once. The first `clear` afterwards signals and the second
    // finds nothing to remove, which gives 2 in all.
    const std::vector<EditorReviewCommentMarker> markers{{"/World/A", 0.5, 0.5, 1, true}};
    store.setMarkers(markers);
    store.setMarkers(markers);
    EXPECT_EQ(changed.count(), 1);
    store.clear();
    store.clear();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(store.markers().empty());
}

// A host that records what the model asked of it.
class RecordingHost final : public NullViewportHost {
public:
    bool isConnected() const override { return true; }
    // `destroyed` is written from the destructor, so the bool it points to must outlive the host.
    explicit RecordingHost(bool ready, bool* destroyed) : ready_(ready), destroyed_(destroyed) {}
    ~RecordingHost() override { *destroyed_ = true; }
    // A host that is not ready records nothing and returns false, and the test expects the store
    // to hand that result on to its caller.
    bool sendSelectionPaths(const std::vector<std::string>& paths) override {
        if (ready_) sent.push_back(paths);
        return ready_;
    }
    bool sendFrameImmediately(EditorViewportFrameTarget) override { return ready_; }
    bool sendTransformToolImmediately(EditorTransformTool, EditorTransformSpace) override { return ready_; }
    std::vector<std::vector<std::string>> sent;

private:
    bool ready_;
    bool* destroyed_;
};

TEST(RuntimeViewportHostStore, ReachesTheHostOnlyWhileItHoldsOneAndOwnsIt) {
    RuntimeViewportHostStore store;
    EXPECT_FALSE(store.sendSelectionPaths({"/World/A"}));
    bool destroyed = false;
    auto host = std::make_unique<RecordingHost>(true, &destroyed);
    // Ownership moves to the store on the next line. This pointer is for looking only and is valid
    // until the host is replaced.
    RecordingHost* raw = host.get();
    store.setHostView(std::move(host));
    EXPECT_TRUE(store.sendSelectionPaths({"/World/A"}));
    EXPECT_EQ(raw->sent, (std::vector<std::vector<std::string>>{{"/World/A"}}));
    store.setHostView(std::make_unique<RecordingHost>(false, &destroyed));
    EXPECT_TRUE(destroyed);  // replaced: the old host is gone
    EXPECT_FALSE(store.sendSelectionPaths({"/World/B"}));
    // `store` is declared before `destroyed` and so outlives it. Letting go of the second host
    // here keeps its destructor from writing to a bool that is already gone.
    store.reset();
    EXPECT_EQ(store.hostView(), nullptr);
}

}  // namespace
}  // namespace tovel::editor
