// The in-process view against the real tovel_project_server: its renderer
// streams the scene and fetches the cooked mesh over HTTP through the native
// content client in this process; the view's frames show the mesh. With
// TOVEL_VIEWPORT_PROFILE on, an input line is measured to the next frame.
// Runs in a process of its own: the renderer is process-wide.

#include "apps/viewport/inprocess/viewport_inprocess_host_view.hpp"
#include "apps/viewport/test_support/served_box_project.hpp"
#include "apps/viewport/test_support/event_loop_wait.hpp"
#include "engine/render/varev_renderer.hpp"

#include <QApplication>
#include <QtTest/QtTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tovel::viewport::test::RunningProjectServer;
using tovel::viewport::test::ServedBoxProject;
using tovel::viewport::test::ViewportChild;

constexpr int kDeadlineMs = 60000;

bool holds_a_blob(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) return false;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.path().extension() == ".blob") return true;
    }
    return false;
}

TEST(InProcessServedView, FetchesTheCookedMeshShowsItAndProfilesInput) {
    const fs::path folder = fs::temp_directory_path() / ("tovel-inprocess-served-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Read once per process by the content client and the view: set first.
    const fs::path cache = folder / "cache";
    qputenv("XDG_CACHE_HOME", cache.string().c_str());
    qputenv("TOVEL_VIEWPORT_PROFILE", "1");
    qputenv("QT_QPA_PLATFORM", "offscreen");

    const ServedBoxProject project = tovel::viewport::test::write_box_project(folder);
    RunningProjectServer server = tovel::viewport::test::start_project_server(TOVEL_PROJECT_SERVER_PROGRAM, project.package);
    ASSERT_FALSE(server.address.empty()) << server.child->err();

    static int argc = 1;
    static char name[] = "viewport_inprocess_served_test";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process (Qt's objects outlive static destructors badly).
    new QApplication(argc, argv);

    VornViewportInProcessHostView view;
    std::vector<std::string> lines;
    view.setOnOutputLine([&](const std::string& line) { lines.push_back(line); });
    view.resize(64, 48);
    view.show();
    ASSERT_TRUE(view.profileWindow().has_value());
    // word scene address client w h scale tool sim name color ws token project acks
    view.submitLine("open|" + project.scene + "|" + server.address + "|inprocess-client|64|48|1|1|0|||main||" +
                    project.project_id + "|0");
    view.submitLine("camera-set|0|0|0|0|0|6");

    std::string all_meshes;
    TOVEL_WAIT_UNTIL(
        [&] {
            for (const std::string& line : lines) {
                if (line.find("\"message\":\"all-mesh-content-rendered") != std::string::npos) all_meshes = line;
            }
            return !all_meshes.empty();
        }(),
        kDeadlineMs);
    EXPECT_NE(all_meshes.find(" meshItems=1 loadingMeshes=0 meshCache=1 "), std::string::npos) << all_meshes;
    // The content client of this process downloaded it: its cache holds the blob.
    TOVEL_WAIT_UNTIL(holds_a_blob(cache), kDeadlineMs);
    // The box fills the centre of a later frame in its own green.
    TOVEL_WAIT_UNTIL(
        [&] {
            const QImage& frame = view.lastFrame();
            if (frame.size() != QSize(64, 48)) return false;
            const QRgb centre = frame.pixel(32, 24);
            return qGreen(centre) > qRed(centre) + 60 && qGreen(centre) > qBlue(centre) + 60;
        }(),
        kDeadlineMs);

    // Once the picture holds still the view sleeps between its ticks.
    TOVEL_WAIT_UNTIL(
        [&] {
            const std::uint64_t drawn = view.framesDrawn();
            QTest::qWait(100);
            return view.framesDrawn() == drawn && !tovel::runtime::varev_renderer_frame_due();
        }(),
        kDeadlineMs);

    // A value edit on the server reaches the drawn mesh, with nothing else
    // moving (tool mode, simulation stopped): lifted out of view, the box
    // leaves the centre to the background. The patch comes on the
    // renderer's stream thread and wakes the sleeping view, whose frames
    // are drawn on a thread of their own: this thread runs no events until
    // a frame after the edit is drawn (the edit client's own visit can ask
    // for one first; the server tells the view of it), and then the patch
    // is waited for with the events running, which bring the frames here.
    const std::uint64_t drawn_before_edit = view.framesDrawn();
    ViewportChild edit({TOVEL_EDIT_CLIENT_PROGRAM, "--json", "--scene", project.scene, "--ws", "main", server.address,
                        "1", "--component-op", "set", "/World/Box", "Transform", "translation", "0", "10", "0"});
    EXPECT_EQ(edit.wait_exit(), 0) << edit.out() << edit.err();
    EXPECT_NE(edit.out().find("\"accepted\":true"), std::string::npos) << edit.out();
    const auto box_left_the_centre = [&] {
        const QRgb centre = view.lastFrame().pixel(32, 24);
        return !(qGreen(centre) > qRed(centre) + 60 && qGreen(centre) > qBlue(centre) + 60);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
    while (view.framesDrawn() == drawn_before_edit && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_NE(view.framesDrawn(), drawn_before_edit)
        << "no frame was drawn after the live edit while this thread was busy";
    TOVEL_WAIT_UNTIL(box_left_the_centre(), kDeadlineMs);

    // An input line is pending until the next drawn frame takes it as a sample.
    view.submitLine("move|5|5|0|0");
    EXPECT_TRUE(view.profileWindow()->input_pending());
    TOVEL_WAIT_UNTIL(!view.profileWindow()->input_pending(), kDeadlineMs);

    // The host shuts the renderer down while the view's context is current,
    // before anything goes away.
    view.hide();
    view.shutdownRenderer();
    server.child->kill_now();
    fs::remove_all(folder);
}

} // namespace
