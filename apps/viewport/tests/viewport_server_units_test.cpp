// The viewport server's pure parts: command line, colours, pacing
// arithmetic and the event queue's coalescing.

#include "apps/viewport/server/content_progress.hpp"
#include "apps/viewport/server/frame_pacer.hpp"
#include "apps/viewport/server/viewport_colors.hpp"
#include "apps/viewport/server/viewport_event_queue.hpp"
#include "apps/viewport/server/viewport_server_options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace tovel::viewport {
namespace {

namespace pb = tovel::protocol::v1;

TEST(ViewportServerArguments, CommandLineTable) {
    const std::string usage(kViewportServerUsage);
    const std::string bad_pid(kInvalidParentPid);
    const std::string loopback(kLoopbackOnly);
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
        std::string address;
        // Zero is also what the parser leaves when no --parent-pid is given, so the "+0" row shows
        // only that the text is accepted.
        int parent_pid;
    };
    const Case cases[] = {
        {{}, "", "127.0.0.1:50052", 0},
        {{"--address", "127.0.0.1:6001", "--address", "127.0.0.1:6002"}, "", "127.0.0.1:6002", 0},
        {{"--address"}, usage, "", 0},
        {{"--address=127.0.0.1:1"}, usage, "", 0},
        {{"serve"}, usage, "", 0},
        {{"--parent-pid", "abc"}, bad_pid, "", 0},
        {{"--parent-pid", "99999999999999999999"}, bad_pid, "", 0},
        {{"--parent-pid", " 123x"}, "", "127.0.0.1:50052", 123},
        {{"--parent-pid", "-5"}, "", "127.0.0.1:50052", -5},
        {{"--parent-pid", "+0"}, "", "127.0.0.1:50052", 0},
        {{"--address", "0.0.0.0:6000"}, loopback, "", 0},
        {{"--address", "example.com:6000"}, loopback, "", 0},
        {{"--address", "localhost:6000"}, "", "localhost:6000", 0},
        {{"--address", "127.8.9.10:6000"}, "", "127.8.9.10:6000", 0},
        {{"--address", "[::1]:6000"}, "", "[::1]:6000", 0},
        {{"--address", "[::]:6000"}, loopback, "", 0},
        {{"--address", "128.0.0.1:6000"}, loopback, "", 0},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.arguments) joined += a + " ";
        SCOPED_TRACE(joined);
        const ViewportServerArguments parsed = parse_viewport_server_arguments(c.arguments);
        EXPECT_EQ(parsed.error, c.error);
        // A refused command line is judged by its error alone; the empty address and zero pid in
        // those rows are placeholders that are not compared.
        if (c.error.empty()) {
            EXPECT_EQ(parsed.options.address, c.address);
            EXPECT_EQ(parsed.options.parent_pid, c.parent_pid);
        }
    }
}

TEST(ViewportServerArguments, HelpIsAskedWhereAnOptionStands) {
    EXPECT_TRUE(viewport_server_help_requested({"--help"}));
    // The scan steps over the value of --parent-pid, so 7 is skipped and -h is found in an
    // option's place.
    EXPECT_TRUE(viewport_server_help_requested({"--parent-pid", "7", "-h"}));
    // An address that reads -h is refused by the loopback check, not taken as help.
    EXPECT_FALSE(viewport_server_help_requested({"--address", "-h"}));
    EXPECT_FALSE(viewport_server_help_requested({}));
    const std::string usage = viewport_server_usage_text();
    // The help text opens with the same usage line that a malformed command line gets as its
    // error.
    EXPECT_TRUE(usage.starts_with(std::string(kViewportServerUsage) + "\n")) << usage;
    for (const char* option : {"  --address <host:port>", "  --parent-pid <pid>", "  -h, --help"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

TEST(ViewportColors, HexTable) {
    struct Case {
        const char* text;
        std::array<float, 4> color;
    };
    const std::array<float, 4> fallback{0.2f, 0.55f, 1.0f, 1.0f};
    // Each channel is parsed by itself: in "#zz8000" only red falls back, to 0.45, while 80 still
    // gives 128/255 and 00 gives 0. A sign or space spoils a pair too, although C number parsing
    // would take "-1" or " f". A missing # or a wrong length replaces the whole colour with the
    // fallback.
    const Case cases[] = {
        {"#ff8000", {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}},
        {"#FF8000", {1.0f, 128.0f / 255.0f, 0.0f, 1.0f}},
        {"#zz8000", {0.45f, 128.0f / 255.0f, 0.0f, 1.0f}},
        {"#-18000", {0.45f, 128.0f / 255.0f, 0.0f, 1.0f}},
        {"# f8000", {0.45f, 128.0f / 255.0f, 0.0f, 1.0f}},
        {"ff8000", fallback},
        {"", fallback},
        {"#12345", fallback},
        {"#1234567", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto color = color_from_hex(c.text);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(color[i], c.color[i]);
    }
}

TEST(FramePacerRate, RateAndIntervalTable) {
    struct Case {
        const char* text;
        std::uint64_t interval_ns;
    };
    // Intervals are one second divided by the rate, cut to whole nanoseconds: 60 per second gives
    // 16666666. Rates are held between 15 and 120, so "5" gives 66666666 and "240" gives 8333333.
    // Unset, empty or unreadable text means 60, and so does "1e999", which overflows instead of
    // reaching the upper limit; "nan" ends at the lower limit. Trailing text is ignored, so
    // "90fps" is 90.
    const Case cases[] = {
        {nullptr, 16666666}, {"", 16666666}, {"240", 8333333}, {"5", 66666666},
        {"abc", 16666666},   {"90fps", 11111111}, {"nan", 66666666}, {"1e999", 16666666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
        EXPECT_EQ(frame_interval_ns(frame_rate_from_text(c.text)), c.interval_ns);
    }
}

// The arguments are the previous deadline, the current time and the interval. Deadlines stay whole
// intervals apart from the previous one, so a late frame neither shifts the rhythm nor causes a
// burst of catch-up ticks: at 1350 the ticks 1100, 1200 and 1300 are dropped.
TEST(FramePacerRate, TimerSkipsMissedTicksOnItsGrid) {
    // On time: one interval on.
    EXPECT_EQ(next_timer_deadline(1000, 1050, 100), 1100u);
    // A frame that took three intervals: the first grid point after now.
    EXPECT_EQ(next_timer_deadline(1000, 1350, 100), 1400u);
    // Exactly on a grid point counts as reached.
    EXPECT_EQ(next_timer_deadline(1000, 1100, 100), 1200u);
}

TEST(FramePacerWake, AWakeRequestEndsTheWaitAtOnce) {
    // An interval of an hour: the wait can only end through the wake request.
    FramePacer pacer(3'600'000'000'000ull);
    // The request may land before or during the wait, depending on the scheduler, and both orders
    // must end it; a lost request would leave the test hanging.
    std::thread reader([&] { pacer.request_wake(); });
    pacer.wait_for_next_frame();
    reader.join();
    // A request made before the wait also counts, once.
    pacer.request_wake();
    // No other thread is left to signal here, so this returns promptly only if the pacer
    // remembered the request.
    pacer.wait_for_next_frame();
}

pb::ViewportEvent gesture(pb::ViewportCameraGesture::Kind kind, double dx, double dy) {
    pb::ViewportEvent event;
    event.mutable_gesture()->set_kind(kind);
    event.mutable_gesture()->set_delta_x_px(dx);
    event.mutable_gesture()->set_delta_y_px(dy);
    return event;
}

// The x position doubles as a label by which the queue tests recognise an event; y keeps its
// protobuf default of 0.
pb::ViewportEvent pointer(pb::ViewportPointerEvent::Kind kind, double x) {
    pb::ViewportEvent event;
    event.mutable_pointer()->set_kind(kind);
    event.mutable_pointer()->set_x_px(x);
    return event;
}

pb::ViewportEvent resize(std::uint32_t width) {
    pb::ViewportEvent event;
    event.mutable_resize()->set_width_px(width);
    return event;
}

TEST(ViewportEventQueue, CoalescesOnlyAgainstTheLastQueuedEvent) {
    // Nothing takes events while this thread pushes, so the capacity must exceed the nine pushes
    // or push would block for good.
    ViewportEventQueue queue(100);
    queue.push(resize(10));
    queue.push(gesture(pb::ViewportCameraGesture::PAN, 1, 2));
    queue.push(gesture(pb::ViewportCameraGesture::PAN, 3, 4));
    queue.push(gesture(pb::ViewportCameraGesture::ZOOM, 5, 0));
    queue.push(pointer(pb::ViewportPointerEvent::MOVE, 1));
    queue.push(pointer(pb::ViewportPointerEvent::MOVE, 2));
    queue.push(pointer(pb::ViewportPointerEvent::DOWN, 3));
    queue.push(pointer(pb::ViewportPointerEvent::MOVE, 4));
    queue.push(resize(20));
    // Starts as true so that the check below proves take() writes the flag even when the queue is
    // open.
    bool closed = true;
    const auto batch = queue.take(false, closed);
    EXPECT_FALSE(closed);
    // Nine pushes become six: the two pans merge, the second move replaces the first, and
    // resize(10) gives way to resize(20) despite the events between them.
    ASSERT_EQ(batch.size(), 6u);
    EXPECT_EQ(batch[0].event.gesture().kind(), pb::ViewportCameraGesture::PAN);
    // Pan deltas add up, 1 + 3 and 2 + 4, because each is a relative movement.
    EXPECT_DOUBLE_EQ(batch[0].event.gesture().delta_x_px(), 4);
    EXPECT_DOUBLE_EQ(batch[0].event.gesture().delta_y_px(), 6);
    EXPECT_EQ(batch[1].event.gesture().kind(), pb::ViewportCameraGesture::ZOOM);
    // A pointer position is absolute, so the later move replaces the earlier: 2, not 3.
    EXPECT_DOUBLE_EQ(batch[2].event.pointer().x_px(), 2);
    EXPECT_EQ(batch[3].event.pointer().kind(), pb::ViewportPointerEvent::DOWN);
    // The button press in between keeps this move separate, so the press is still handled at the
    // position where it happened.
    EXPECT_DOUBLE_EQ(batch[4].event.pointer().x_px(), 4);
    EXPECT_EQ(batch[5].event.resize().width_px(), 20u);
}

TEST(ViewportEventQueue, CloseIsNotQueuedAndEndsTheWait) {
    ViewportEventQueue queue(100);
    pb::ViewportEvent close;
    close.mutable_close();
    queue.push(pointer(pb::ViewportPointerEvent::DOWN, 1));
    queue.push(close);
    bool closed = false;
    // The press queued before the close is still delivered, and the same call reports the close.
    EXPECT_EQ(queue.take(true, closed).size(), 1u);
    EXPECT_TRUE(closed);
    // Even when asked to wait, take() returns an empty batch once the queue is closed and drained;
    // otherwise the consumer would hang here.
    EXPECT_TRUE(queue.take(true, closed).empty());
}

TEST(ViewportEventQueue, AFullQueueHoldsTheReaderBackWithoutLosingEvents) {
    ViewportEventQueue queue(4);
    std::thread reader([&] {
        // Presses do not merge, so all 50 need room and push() must block whenever four are
        // queued.
        for (int i = 0; i < 50; ++i) queue.push(pointer(pb::ViewportPointerEvent::DOWN, i));
        queue.close();
    });
    std::vector<double> seen;
    bool closed = false;
    // Closing can be reported while events remain, so both conditions are needed. The size is
    // final once closed is seen, since the reader closes only after its last push.
    while (!closed || queue.size() != 0) {
        const auto batch = queue.take(true, closed);
        EXPECT_LE(batch.size(), 4u);
        for (const auto& queued : batch) seen.push_back(queued.event.pointer().x_px());
    }
    reader.join();
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
}

TEST(ViewportEventQueue, StopReleasesAReaderWaitingForRoom) {
    ViewportEventQueue queue(1);
    queue.push(pointer(pb::ViewportPointerEvent::DOWN, 1));
    std::thread reader([&] { queue.push(pointer(pb::ViewportPointerEvent::DOWN, 2)); });
    // The second push may already be blocked or may not have begun; it must return in either case,
    // or join() would hang. Its event is dropped, leaving just the first.
    queue.stop();
    reader.join();
    EXPECT_EQ(queue.size(), 1u);
}

TEST(ContentMarkers, EachMarkerOnceRealContentFirst) {
    ContentMarkers markers;
    runtime::VarevRenderStats stats;
    stats.render_item_count = 3;
    EXPECT_TRUE(due_content_markers(markers, stats, 5, 1, "s.usda").empty()); // no mesh yet
    stats.mesh_item_count = 2;
    // One mesh still loading is enough to hold back the second marker, but not the first.
    stats.pending_mesh_item_count = 1;
    stats.cached_mesh_count = 4;
    stats.view_revision = 9;
    auto texts = due_content_markers(markers, stats, 12, 2, "s.usda");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "real-content-rendered elapsedMs=12 frame=2 revision=9 items=3 meshItems=2 loadingMeshes=1 "
                        "meshCache=4 scene=s.usda");
    stats.pending_mesh_item_count = 0;
    texts = due_content_markers(markers, stats, 30, 3, "s.usda");
    ASSERT_EQ(texts.size(), 1u);
    // Searching with rfind from position 0 is a prefix test; the trailing space makes sure the
    // frame is exactly 3.
    EXPECT_EQ(texts[0].rfind("all-mesh-content-rendered elapsedMs=30 frame=3 ", 0), 0u);
    // The markers object remembers what it has reported, so unchanged stats on a later frame yield
    // nothing.
    EXPECT_TRUE(due_content_markers(markers, stats, 40, 4, "s.usda").empty());
    // A fresh open: both due for the same frame, real content first.
    markers = {};
    texts = due_content_markers(markers, stats, 1, 5, "s.usda");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].rfind("real-content-rendered", 0), 0u);
    EXPECT_EQ(texts[1].rfind("all-mesh-content-rendered", 0), 0u);
}

} // namespace
} // namespace tovel::viewport
