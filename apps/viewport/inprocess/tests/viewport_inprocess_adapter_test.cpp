// The in-process adapter through its public face: command lines in, JSON
// lines and log lines out.

#include "apps/viewport/inprocess/viewport_inprocess_adapter.hpp"
#include "engine/render/state/runtime_app_state.hpp"
#include "engine/render/varev_renderer.hpp"
#include "libs/varev/context.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorn::ipad {
namespace {

// Each test feeds text commands into an adapter, pumps it, then compares the reply lines gathered
// here with the captured stderr text. Submitting only queues or refuses a line; replies appear
// once a pump has run, so a missing pump looks like a missing reply. The callback holds this
// object's address, so an instance must stay where it was built, and the vector is declared first
// so that it outlives the adapter writing to it.
struct Recorded {
    std::vector<std::string> lines;
    ViewportInProcessAdapter adapter{[this](const std::string& line) { lines.push_back(line); }};
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". Checking for exactly 1 therefore catches both a missing log line and a repeated
// one.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(ViewportInProcessAdapter, RefusedLinesAreLoggedOncePerDistinctError) {
    Recorded r;
    testing::internal::CaptureStderr();
    // Nine submissions leave two log lines: each of the two errors is reported in the first round
    // only, and the empty line is passed over without a message.
    for (int i = 0; i < 3; ++i) {
        r.adapter.submit_line("move|1");
        r.adapter.submit_line("warp|1");
        r.adapter.submit_line("");
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "Vorn viewport: ignored line (malformed move command)\n"
              "Vorn viewport: ignored line (unknown viewport command: warp)\n");
    // With no open accepted there is no renderer to run, so the pump returns false, and refused
    // lines produce no reply either.
    EXPECT_FALSE(r.adapter.pump(sg_environment{}, 10, 10));
    EXPECT_TRUE(r.lines.empty());
}

TEST(ViewportInProcessAdapter, PointerAndGestureLogsAreThinnedByTheirOwnCounts) {
    Recorded r;
    // Pumping after every line keeps each event separate, so the counts in the expected log match
    // the number of lines applied.
    const auto apply = [&r](const std::string& line) {
        r.adapter.submit_line(line);
        r.adapter.pump(sg_environment{}, 10, 10);
    };
    testing::internal::CaptureStderr();
    apply("down|3.26|-4|2|0");
    apply("up|3.26|-4|2|0");
    // 2 to the power 300: exact as a double, longer than any short buffer.
    const std::string big = "2037035976334486086268445688409378161051468393665936250636140449354381299763336706183397376";
    apply("move|" + big + "|0.04|0|1");
    // Down, up and the large move are events 1 to 3, and these 496 moves are 4 to 499, all silent.
    // The move to 7, 8 is then number 500 and is logged again.
    for (int n = 4; n < 500; ++n) apply("move|0|0|0|0");
    apply("move|7|8|0|0");
    apply("gesture|turntable|0.126|-3");
    apply("gesture|pan|0|0");
    apply("gesture|zoom|0|0");
    // Gestures have their own count, unaffected by the 500 pointer events: three named kinds, then
    // 196 silent ones, which makes the next gesture number 200.
    for (int n = 4; n < 200; ++n) apply("gesture|orbit|0|0");
    // An unrecognised kind is still applied and counted, and it is logged as orbit.
    apply("gesture|unknown|1|2");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "Vorn viewport pointer kind=down x=3.3 y=-4.0 button=2 (n=1)\n"
                   "Vorn viewport pointer kind=up x=3.3 y=-4.0 button=2 (n=2)\n"
                   "Vorn viewport pointer kind=move x=" + big + ".0 y=0.0 button=0 (n=3)\n"
                   "Vorn viewport pointer kind=move x=7.0 y=8.0 button=0 (n=500)\n"
                   "Vorn viewport gesture kind=turntable dx=0.13 dy=-3.00 (n=1)\n"
                   "Vorn viewport gesture kind=pan dx=0.00 dy=0.00 (n=2)\n"
                   "Vorn viewport gesture kind=zoom dx=0.00 dy=0.00 (n=3)\n"
                   "Vorn viewport gesture kind=orbit dx=1.00 dy=2.00 (n=200)\n");
    EXPECT_TRUE(r.lines.empty());
}

TEST(ViewportInProcessAdapter, ProcessOnlyEventsAreLoggedOnceAndDropsPlacedByTheSharedRule) {
    Recorded r;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) {
        r.adapter.submit_line("resize|10|10|1");
        r.adapter.submit_line("close");
        r.adapter.submit_line("frame-ack|1|2");
        r.adapter.submit_line("debug|no-such-option|1");
        // The request id differs per round, so the replies can be matched to their requests; the
        // shorter hover below carries no id and is answered with an empty one.
        r.adapter.submit_line("drop-hover|1|2|0|0|0|1|1|1|req-" + std::to_string(i));
        r.adapter.submit_line("drop-hover|1|2");
        r.adapter.pump(sg_environment{}, 10, 10);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "Vorn viewport: resize handled by the view's own layout\n"), 1u);
    EXPECT_EQ(count_of(log, "Vorn viewport: close ignored (in-process viewport lives with the app)\n"), 1u);
    EXPECT_EQ(count_of(log, "Vorn viewport: frame-ack has no in-process equivalent\n"), 1u);
    EXPECT_EQ(count_of(log, "Vorn viewport: unhandled viewport event type\n"), 1u);
    // Drops take the viewport server's rule: every hover is answered with
    // the renderer's placement, a plain hover as well as a drop's request.
    EXPECT_EQ(log.find("drop"), std::string::npos) << log;
    ASSERT_EQ(r.lines.size(), 4u);
    const char* ids[] = {R"("requestId":"req-0")", R"("requestId":"")", R"("requestId":"req-1")", R"("requestId":"")"};
    for (std::size_t i = 0; i < 4; ++i) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(r.lines[i].rfind(R"({"type":"dropTarget",)", 0), 0u) << r.lines[i];
        EXPECT_NE(r.lines[i].find(ids[i]), std::string::npos) << r.lines[i];
    }
}

TEST(ViewportInProcessAdapter, AFullQueueDropsFurtherLinesWithOneLogLine) {
    Recorded r;
    testing::internal::CaptureStderr();
    // Drop requests are never merged: each is one queued event, answered once pumped.
    for (std::size_t i = 0; i < ViewportInProcessAdapter::kMaxQueuedEvents + 10; ++i) {
        r.adapter.submit_line("drop-hover|0|0|0|0|0|0|0|0|r" + std::to_string(i));
    }
    r.adapter.pump(sg_environment{}, 10, 10);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "Vorn viewport: queue full\n"), 1u);
    ASSERT_EQ(r.lines.size(), ViewportInProcessAdapter::kMaxQueuedEvents);
    // Ids start at 0, so r4095 is the 4096th request. As the last reply it shows that a full queue
    // keeps what it holds and refuses the ten newer lines, r4096 to r4105.
    EXPECT_NE(r.lines.back().find("\"requestId\":\"r4095\""), std::string::npos);
    // Room again after the pump.
    r.adapter.submit_line("drop-hover|0|0|0|0|0|0|0|0|again");
    r.adapter.pump(sg_environment{}, 10, 10);
    EXPECT_NE(r.lines.back().find("\"requestId\":\"again\""), std::string::npos);
}

TEST(ViewportInProcessAdapter, TheFirstOpenStartsTheRendererAtTheViewsSizeAndEveryOpenIsAcknowledged) {
    varev_headless_context* context = varev_headless_context_create(nullptr);
    ASSERT_NE(context, nullptr) << "an EGL surfaceless OpenGL 4.5 core context is required";
    Recorded r;
    sg_environment environment{};
    environment.gl.context = varev_headless_context_native(context);
    testing::internal::CaptureStderr();
    r.adapter.submit_line("auth|early-token");
    // Width and height are 0 and the scale is 2. The sizes are raised to 1, as the log and the
    // acknowledgement show, while the scale passes through unchanged.
    r.adapter.submit_line("open|scene.usda|127.0.0.1:1|editor|0|0|2|0");
    EXPECT_TRUE(r.adapter.pump(environment, 160, 100));
    // The same open again is neither merged away nor logged only once, unlike the refused lines:
    // it gets its own log line and its own acknowledgement.
    r.adapter.submit_line("open|scene.usda|127.0.0.1:1|editor|0|0|2|0");
    EXPECT_TRUE(r.adapter.pump(environment, 160, 100));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "Vorn viewport e2e open scene=scene.usda address=127.0.0.1:1 size=1x1\n"), 2u);
    ASSERT_EQ(r.lines.size(), 2u);
    for (const std::string& line : r.lines) {
        EXPECT_EQ(line, R"({"type":"resizeAck","widthPx":1,"heightPx":1,"scaleFactor":2})");
    }
    EXPECT_EQ(r.adapter.current_authoring_address(), "127.0.0.1:1");
    // The adapter never shuts the renderer down; its host does, before the
    // process ends, so the authoring stream threads are joined, not left
    // running into static destruction.
    tovel::runtime::varev_renderer_shutdown();
    // The context goes last, because the renderer has to be shut down while its context still
    // exists.
    varev_headless_context_destroy(context);
}

// The renderer lives on after its adapter (a view closed and another opened
// later): a callback it makes then must reach neither the freed adapter nor
// the output-line callback of the view that is gone.
TEST(ViewportInProcessAdapter, RendererCallbacksAfterTheAdapterIsGoneGoNowhere) {
    varev_headless_context* context = varev_headless_context_create(nullptr);
    ASSERT_NE(context, nullptr) << "an EGL surfaceless OpenGL 4.5 core context is required";
    sg_environment environment{};
    environment.gl.context = varev_headless_context_native(context);
    // The callback shares ownership of the vector, so a late call through it would show up as an
    // extra line rather than a write to freed memory.
    auto lines = std::make_shared<std::vector<std::string>>();
    auto adapter = std::make_unique<ViewportInProcessAdapter>([lines](const std::string& line) { lines->push_back(line); });
    testing::internal::CaptureStderr();
    adapter->submit_line("open|scene.usda|127.0.0.1:1|editor|32|32|1|1");
    ASSERT_TRUE(adapter->pump(environment, 32, 32));
    (void)testing::internal::GetCapturedStderr();
    // This is a reference to the renderer's process-wide callbacks, not a copy, so the calls below
    // use whatever is installed after the adapter has gone.
    const auto& callbacks = tovel::runtime::renderer_state().callbacks;
    callbacks.on_selection_changed({"/World/Before"});
    // The open's acknowledgement and the selection make two lines. The selection arrives without
    // another pump, which proves the callback is connected before the adapter is destroyed.
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ(lines->back(), R"({"type":"selection","entityPaths":["/World/Before"]})");

    adapter.reset();
    callbacks.on_selection_changed({"/World/After"});
    callbacks.on_review_comment_markers("[]");
    callbacks.on_transform_commit("/World/After", "xformOp:translate", 1, 2, 3, "s", true, false);
    // The count is still two after three different callbacks, so none of them reached the old
    // output callback.
    EXPECT_EQ(lines->size(), 2u);

    tovel::runtime::varev_renderer_shutdown();
    varev_headless_context_destroy(context);
}

} // namespace
} // namespace vorn::ipad
