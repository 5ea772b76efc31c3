/*
 * Runs the app loop headless and checks its callback order, rendering, quit handling and task
 * queue. Each test resets the global record, fills in a description and calls sapp_run, which
 * blocks until the loop ends; the callbacks write what they see into the record and the test
 * compares it afterwards. Frames count from 0, and the callbacks use that number to decide when to
 * read pixels, sleep, post tasks or quit.
 */
#include "libs/varev/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "libs/varev/glue.h"

namespace {

// State the C callbacks of one run record into.
struct RunRecord {
    std::vector<std::string> calls;
    std::vector<uint8_t> pixel; // swapchain pixel read on frame 2
    int width = 0, height = 0;
    int quit_requests = 0;
    int cancel_first = 0;
    double duration = 0;
    bool headless = false;
    sg_swapchain swapchain{};
    std::thread::id main_thread;
    std::vector<int> task_order;
    bool task_off_main = false;
};

// Global because the callbacks take no user pointer; a test that skips the reset would see the
// previous run's calls.
RunRecord run;

void init() {
    run.calls.push_back("init");
    run.headless = sapp_headless();
    sg_desc d{};
    d.environment = sglue_environment();
    sg_setup(&d);
}

void frame() {
    run.calls.push_back("frame");
    uint64_t n = sapp_frame_count();
    sg_pass pass{};
    pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
    // Blue carries the frame number, so the pixel read back also proves which frame was drawn:
    // frame 2 gives 0.2 * 255 = 51.
    pass.action.colors[0].clear_value = {0.0f, 1.0f, float(n) / 10.0f, 1.0f};
    pass.swapchain = sglue_swapchain();
    sg_begin_pass(&pass);
    sg_end_pass();
    sg_commit();
    if (n == 2) {
        run.swapchain = pass.swapchain;
        run.width = sapp_width();
        run.height = sapp_height();
        run.pixel.resize(4);
        sg_readback_desc rd{};
        rd.swapchain = &pass.swapchain;
        // The corner farthest from the origin, which is only cleared if the pass covers the full
        // 40x30 target.
        rd.x = sapp_width() - 1;
        rd.y = sapp_height() - 1;
        rd.width = 1;
        rd.height = 1;
        sg_read_pixels(&rd, run.pixel.data(), 4);
    }
    // A frame that takes longer than a step: headless, the next still
    // stands for one step.
    if (n == 3) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // Read one frame after the sleep, where a measured duration would show the 60 ms.
    if (n == 4) run.duration = sapp_frame_duration();
    // Asks again on every later frame, so a cancelled request is followed by another.
    if (n >= 5) sapp_request_quit();
}

void cleanup() {
    run.calls.push_back("cleanup");
    sg_shutdown();
}

void event(const sapp_event* e) {
    if (e->type != SAPP_EVENTTYPE_QUIT_REQUESTED) return;
    run.calls.push_back("quit-requested");
    // The first cancel_first requests are refused: with 0 the first one stands, with 2 the third
    // does.
    if (++run.quit_requests <= run.cancel_first) sapp_cancel_quit();
}

sapp_desc headless_desc() {
    sapp_desc d{};
    d.init_cb = init;
    d.frame_cb = frame;
    d.cleanup_cb = cleanup;
    d.event_cb = event;
    d.width = 40;
    d.height = 30;
    d.headless = true;
    return d;
}

TEST(AppHeadless, RunsInitFramesAndCleanupAndRendersIntoTheSwapchain) {
    run = RunRecord{};
    sapp_desc d = headless_desc();
    sapp_run(&d);
    ASSERT_FALSE(run.calls.empty());
    EXPECT_EQ(run.calls.front(), "init");
    EXPECT_EQ(run.calls.back(), "cleanup");
    EXPECT_EQ(run.calls[run.calls.size() - 2], "quit-requested");
    EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "frame"), 6); // frames 0-5; quit lands before frame 6
    EXPECT_TRUE(run.headless);
    EXPECT_EQ(run.width, 40);
    EXPECT_EQ(run.height, 30);
    EXPECT_EQ(run.swapchain.color_format, SG_PIXELFORMAT_BGRA8);
    ASSERT_EQ(run.pixel.size(), 4u);
    EXPECT_EQ(run.pixel[0], 51);  // B = 2/10
    EXPECT_EQ(run.pixel[1], 255); // G
    EXPECT_EQ(run.pixel[2], 0);   // R
    EXPECT_DOUBLE_EQ(run.duration, 0.016667);  // one step of the pacing, however long frame 3 took
    EXPECT_FALSE(sapp_isvalid());
    // The app is gone, so glue returns its zeroed swapchain.
    EXPECT_EQ(sglue_swapchain().gl.framebuffer, 0u);
}

TEST(AppHeadless, CancelledQuitRequestKeepsTheLoopRunning) {
    run = RunRecord{};
    run.cancel_first = 2;
    sapp_desc d = headless_desc();
    sapp_run(&d);
    EXPECT_EQ(run.quit_requests, 3);
    // Requests come in frames 5, 6 and 7; the first two are cancelled, leaving frames 0-7.
    EXPECT_EQ(std::count(run.calls.begin(), run.calls.end(), "frame"), 8);
    EXPECT_EQ(run.calls.back(), "cleanup");
}

TEST(AppHeadless, WithoutADisplayAWindowedDescriptionRunsHeadless) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    run = RunRecord{};
    sapp_desc d = headless_desc();
    // With the flag off, only the missing display variables can make the run headless.
    d.headless = false;
    sapp_run(&d);
    EXPECT_TRUE(run.headless);
    EXPECT_EQ(run.calls.back(), "cleanup");
}

void task_frame() {
    if (sapp_frame_count() == 0) {
        run.main_thread = std::this_thread::get_id();
        // Tasks from another thread, plus one posted by a task: that one runs
        // in a later drain, never inside the drain that runs its poster.
        std::thread poster([] {
            for (int i = 0; i < 50; ++i)
                sapp_post_task([i] {
                    if (std::this_thread::get_id() != run.main_thread) run.task_off_main = true;
                    run.task_order.push_back(i);
                    if (i == 49) sapp_post_task([] { run.task_order.push_back(1000); });
                });
        });
        // Joining first puts tasks 0-49 in the queue before 500, which makes the expected order
        // fixed.
        poster.join();
        sapp_post_task([](void* p) { static_cast<RunRecord*>(p)->task_order.push_back(500); }, &run);
    }
    if (sapp_frame_count() == 1) {
        // 50 from the thread plus 500; task 49 has already posted 1000, which waits for the next
        // drain.
        EXPECT_EQ(run.task_order.size(), 51u); // all but the nested one
        sapp_lock_mouse(true);
    }
    if (sapp_frame_count() == 2) {
        EXPECT_TRUE(sapp_mouse_locked());
        sapp_quit();
    }
}

TEST(AppHeadless, TasksFromAnyThreadRunOnTheMainThreadInOrder) {
    run = RunRecord{};
    sapp_desc d{};
    // No init callback, so gfx is never set up and the frame must not draw.
    d.frame_cb = task_frame;
    d.headless = true;
    sapp_run(&d);
    ASSERT_EQ(run.task_order.size(), 52u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(run.task_order[size_t(i)], i);
    EXPECT_EQ(run.task_order[50], 500);
    EXPECT_EQ(run.task_order[51], 1000);
    EXPECT_FALSE(run.task_off_main);
    // Without a running app the queue still drains on request.
    sapp_post_task([] { run.task_order.push_back(7); });
    // The return value is the number of tasks run.
    EXPECT_EQ(sapp_run_tasks(), 1);
    EXPECT_EQ(run.task_order.back(), 7);
}

} // namespace
