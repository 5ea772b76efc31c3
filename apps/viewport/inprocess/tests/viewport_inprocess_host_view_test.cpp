// The host view under QT_QPA_PLATFORM=offscreen: shown, it pumps and draws,
// on a thread of its own; hidden, it neither pumps nor draws and keeps its
// lines; output lines come on the GUI thread in order. Waits are on events (the event loop runs until the
// condition holds, failing only after a generous deadline).

#include "apps/viewport/inprocess/viewport_inprocess_host_view.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"
#include "engine/render/varev_renderer.hpp"

#include <QApplication>
#include <QThread>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDeadlineMs = 60000;

class HostViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QApplication::instance() == nullptr) {
            // Headless whatever the environment: no display is needed.
            qputenv("QT_QPA_PLATFORM", "offscreen");
            static int argc = 1;
            static char name[] = "viewport_inprocess_host_view_test";
            static char* argv[] = {name, nullptr};
            // Kept to the end of the process: Qt's own objects must not be
            // torn down by static destructors after its plugins are gone.
            new QApplication(argc, argv);
        }
    }
};

TEST_F(HostViewTest, HiddenItKeepsItsLinesShownItPumpsDrawsOffTheGuiThreadAndDeliversThemInOrder) {
    VornViewportInProcessHostView view;
    std::vector<std::string> lines;
    bool on_gui_thread = true;
    view.setOnOutputLine([&](const std::string& line) {
        on_gui_thread = on_gui_thread && QThread::currentThread() == QCoreApplication::instance()->thread();
        lines.push_back(line);
    });
    int layouts = 0;
    view.setOnLayoutChange([&] { ++layouts; });
    view.resize(40, 24);

    view.submitLine("drop-hover|0|0|0|0|0|0|0|0|first");
    view.submitLine("open|scene.usda|127.0.0.1:1|editor|40|24|1|0");
    view.submitLine("drop-hover|0|0|0|0|0|0|0|0|second");
    // Never shown: nothing is pumped however long the event loop runs.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(view.lastFrame().isNull());

    view.show();
    TOVEL_WAIT_UNTIL(lines.size() >= 3 && !view.lastFrame().isNull(), kDeadlineMs);
    EXPECT_NE(lines[0].find("\"requestId\":\"first\""), std::string::npos);
    EXPECT_EQ(lines[1], R"({"type":"resizeAck","widthPx":40,"heightPx":24,"scaleFactor":1})");
    EXPECT_NE(lines[2].find("\"requestId\":\"second\""), std::string::npos);
    EXPECT_TRUE(on_gui_thread);

    // The frame is the view's own pixel size, drawn (opaque), and what the widget shows.
    EXPECT_EQ(view.lastFrame().size(), QSize(40, 24));
    EXPECT_EQ(qAlpha(view.lastFrame().pixel(20, 12)), 255);
    const QImage shown = view.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown.pixel(20, 12), view.lastFrame().pixel(20, 12));

    // A resize reports a layout change and makes frames of the new size.
    const int layouts_before = layouts;
    view.resize(64, 32);
    TOVEL_WAIT_UNTIL(view.lastFrame().size() == QSize(64, 32), kDeadlineMs);
    EXPECT_GT(layouts, layouts_before);

    // The frames are drawn off the GUI thread: a host busy with its own work
    // (here, a GUI thread that runs no events at all) still has its lines
    // applied and its frames drawn, and takes the newest once it looks again.
    const std::uint64_t drawn = view.framesDrawn();
    const QImage before_busy = view.lastFrame();
    // The line asks for a frame; nothing on this thread runs until it is drawn.
    view.submitLine("drop-hover|0|0|0|0|0|0|0|0|busy");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (view.framesDrawn() == drawn && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_GT(view.framesDrawn(), drawn) << "no frame was drawn while the GUI thread ran no events";
    EXPECT_EQ(view.lastFrame().cacheKey(), before_busy.cacheKey());
    TOVEL_WAIT_UNTIL(view.lastFrame().cacheKey() != before_busy.cacheKey() &&
                         lines.back().find("\"requestId\":\"busy\"") != std::string::npos,
                     kDeadlineMs);

    // Hidden again: lines wait for the next show.
    view.hide();
    const std::size_t before = lines.size();
    view.submitLine("drop-hover|0|0|0|0|0|0|0|0|third");
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(lines.size(), before);
    view.show();
    TOVEL_WAIT_UNTIL(lines.size() == before + 1, kDeadlineMs);
    EXPECT_NE(lines.back().find("\"requestId\":\"third\""), std::string::npos);

    // The host shuts the renderer down while the view's context is current:
    // left running, its authoring stream threads meet the process's static
    // destruction at exit (an abort now and then).
    view.hide();
    view.shutdownRenderer();
}

} // namespace
