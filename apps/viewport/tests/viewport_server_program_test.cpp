// tovel_runtime_viewport as the editor runs it: a real child process, driven
// through the real tovel_viewport_client, headless on EGL surfaceless.

#include "apps/viewport/frames/shared_frame.hpp"
#include "apps/viewport/test_support/viewport_child.hpp"
#include "client/transport/test_support/fake_project_server.hpp"
#include "client/wire/proto_convert.hpp"
#include "engine/world/tests/world_test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>
#include <optional>
#include <set>
#include <thread>

namespace tovel::viewport::test {
namespace {

const std::string kServer = TOVEL_RUNTIME_VIEWPORT_PROGRAM;
const std::string kClient = TOVEL_VIEWPORT_CLIENT_PROGRAM;

std::string shm_name(std::uint64_t id) { return "/tovel-viewport-" + std::to_string(id); }

bool shm_exists(std::uint64_t id) {
    const int fd = ::shm_open(shm_name(id).c_str(), O_RDONLY, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Every JSON line of the client's output, in order.
std::vector<nlohmann::json> json_lines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = out.find('\n', at);
        if (end == std::string::npos) break;
        lines.push_back(nlohmann::json::parse(out.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

std::vector<nlohmann::json> frames_of(const std::string& out) {
    std::vector<nlohmann::json> frames;
    for (auto& line : json_lines(out)) {
        if (line["type"] == "frame") frames.push_back(line);
    }
    return frames;
}

// The frames drawn: an idle session names its last frame again, which is
// not a new frame.
std::vector<nlohmann::json> drawn_frames_of(const std::string& out) {
    std::vector<nlohmann::json> drawn;
    for (auto& frame : frames_of(out)) {
        if (drawn.empty() || drawn.back()["frameIndex"] != frame["frameIndex"]) drawn.push_back(frame);
    }
    return drawn;
}

bool wait_for_drawn_frames(ViewportChild& client, std::size_t count) {
    return client.read_until(
        [&](const std::string& out, const std::string&) { return drawn_frames_of(out).size() >= count; });
}

// Waits until the client has printed `count` frame lines.
bool wait_for_frames(ViewportChild& client, std::size_t count) {
    return client.read_until([&](const std::string& out, const std::string&) {
        std::size_t frames = 0;
        for (std::size_t at = out.find("\"type\":\"frame\""); at != std::string::npos;
             at = out.find("\"type\":\"frame\"", at + 1)) {
            if (out.find('\n', at) != std::string::npos) ++frames;
        }
        return frames >= count;
    });
}

std::string open_line(const std::string& authoring, int width, int height, double scale, bool acknowledgements) {
    // word scene address client w h scale tool sim name color ws token project acks
    return "open|scene.usda|" + authoring + "|test-client|" + std::to_string(width) + "|" + std::to_string(height) +
           "|" + std::to_string(scale) + "|0|0||||||" +
           (acknowledgements ? "1" : "0") + "\n";
}

class ViewportServerProgram : public ::testing::Test {
protected:
    void start_server() {
        server_ = std::make_unique<ViewportChild>(std::vector<std::string>{kServer, "--address", kAnyLoopbackAddress});
        ASSERT_TRUE(server_->started());
        address_ = wait_for_listening_address(*server_);
        ASSERT_TRUE(address_.starts_with("127.0.0.1:")) << address_ << server_->err();
    }
    std::unique_ptr<ViewportChild> client() {
        return std::make_unique<ViewportChild>(std::vector<std::string>{kClient, "--address", address_});
    }
    void TearDown() override {
        if (server_) server_->kill_now();
    }
    // A server and a session whose renderer streams `scene` from `project`,
    // in tool mode, so the free camera looks from a known pose (6 units in
    // front of the origin), and with acknowledgements, so a surface is not
    // drawn again while it is read.
    std::unique_ptr<ViewportChild> open_served_scene(transport::testing::FakeProjectServer& project,
                                                     const CookedSceneSnapshot& scene, int width, int height) {
        protocol::v1::RuntimeCommand load;
        *load.mutable_load_snapshot() = transport::to_proto(scene);
        project.script_runtime_stream({{transport::testing::send(load), transport::testing::hold_until_cancelled()}});
        start_server();
        auto session = client();
        session->write_input("open|scene.usda|" + project.address() + "|test-client|" + std::to_string(width) + "|" +
                             std::to_string(height) + "|1|1|0||||||1\n");
        session->write_input("camera-set|0|0|0|0|0|6\n");
        return session;
    }

    std::string address_;
    std::unique_ptr<ViewportChild> server_;
};

TEST(ViewportServerCommandLine, RefusedCommandLinesStartNothing) {
    const std::string usage = "usage: tovel_runtime_viewport [--address host:port] [--parent-pid pid]\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"--address"}, usage, 2},
        {{"--verbose"}, usage, 2},
        {{"--address=127.0.0.1:1"}, usage, 2},
        {{"--parent-pid", "abc"}, "Invalid parent process id\n", 2},
        {{"--address", "0.0.0.0:" + unused_loopback_address().substr(std::string("127.0.0.1:").size())},
         "Viewport server only listens on loopback addresses\n", 2},
        {{"--address", "127.0.0.1:notaport"}, "Failed to start viewport server on 127.0.0.1:notaport\n", 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{kServer};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(c.arguments[0]);
        ViewportChild server(argv);
        ASSERT_TRUE(server.started());
        EXPECT_EQ(server.wait_exit(), c.status);
        // gRPC may log its own reason first; the server's line is the last.
        EXPECT_TRUE(server.err().ends_with(c.err)) << server.err();
        EXPECT_EQ(server.out(), "");
    }
}

TEST_F(ViewportServerProgram, ASecondServerOnTheSamePortFailsToStart) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    ViewportChild second({kServer, "--address", address_});
    EXPECT_EQ(second.wait_exit(), 1);
    EXPECT_TRUE(second.err().ends_with("Failed to start viewport server on " + address_ + "\n")) << second.err();
    EXPECT_EQ(second.out(), "");
}

TEST_F(ViewportServerProgram, PortZeroNamesThePortTakenAndListensThere) {
    server_ = std::make_unique<ViewportChild>(std::vector<std::string>{kServer, "--address", kAnyLoopbackAddress});
    ASSERT_TRUE(server_->started());
    address_ = wait_for_listening_address(*server_);
    const std::string prefix = "127.0.0.1:";
    ASSERT_EQ(address_.rfind(prefix, 0), 0u) << address_;
    EXPECT_GT(std::stoi(address_.substr(prefix.size())), 0);
    // The port named is the one held: a second server cannot take it.
    ViewportChild second({kServer, "--address", address_});
    EXPECT_EQ(second.wait_exit(), 1);
}

TEST(ViewportServerParent, AParentIdThatIsNotTheParentShutsTheServerDown) {
    // Process 1 is not the server's parent (this test is).
    ViewportChild server({kServer, "--address", kAnyLoopbackAddress, "--parent-pid", "1"});
    EXPECT_EQ(server.wait_exit(), 0);
    EXPECT_EQ(server.err(), "Viewport parent exited; shutting down\n");
}

TEST(ViewportServerParent, AnOrphanedServerCancelsAStreamThatNeverEndsAndExits) {
    // The server's parent is a shell that we end; the server is re-parented
    // to this test (a subreaper), so its exit status can be read.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ViewportChild shell({"/bin/sh", "-c", "\"$0\" --address \"$1\" --parent-pid $$ & echo pid=$!; read line; exit 0", kServer,
                         kAnyLoopbackAddress});
    const std::string pid_line = shell.wait_for_line("pid=");
    ASSERT_FALSE(pid_line.empty());
    const pid_t server_pid = std::stoi(pid_line.substr(4));
    const std::string address = wait_for_listening_address(shell);
    ASSERT_FALSE(address.empty());

    // A session that never closes its stream: the client's input stays open.
    ViewportChild client({kClient, "--address", address});
    client.write_input(open_line(unused_loopback_address(), 16, 8, 1, false));
    ASSERT_TRUE(wait_for_frames(client, 1)) << client.out() << client.err();
    std::set<std::uint64_t> surfaces;
    for (const auto& frame : frames_of(client.out())) surfaces.insert(frame["surfaceId"].get<std::uint64_t>());

    shell.close_input(); // the shell reads end of input and exits
    int shell_status = shell.wait_exit();
    EXPECT_EQ(shell_status, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(server_pid, &status, 0), server_pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(shell.err().find("Viewport parent exited; shutting down\n"), std::string::npos) << shell.err();
    // The cancelled session cleaned up as on a broken stream.
    for (std::uint64_t id : surfaces) EXPECT_FALSE(shm_exists(id)) << id;
    client.close_input();
    client.wait_exit();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST_F(ViewportServerProgram, FramesCycleOverThreeSharedSurfacesUntilClose) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    auto session = client();
    session->write_input(open_line(unused_loopback_address(), 0, 1, -2, false));
    // Each input line is a change for the next frame to show.
    for (std::size_t drawn = 1; drawn <= 7; ++drawn) {
        ASSERT_TRUE(wait_for_drawn_frames(*session, drawn)) << session->out() << session->err();
        if (drawn < 7) session->write_input("move|" + std::to_string(drawn) + "|0|0|0\n");
    }
    const auto lines = json_lines(session->out());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].dump(), R"({"heightPx":1,"scaleFactor":1,"type":"resizeAck","widthPx":1})");
    const auto frames = drawn_frames_of(session->out());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i]["frameIndex"], i + 1);
        EXPECT_EQ(frames[i]["widthPx"], 1);
        EXPECT_EQ(frames[i]["pixelFormat"], "BGRA8");
        if (i >= 3) {
            EXPECT_EQ(frames[i]["surfaceId"], frames[i - 3]["surfaceId"]);
        }
    }
    std::set<std::uint64_t> surfaces;
    for (int i = 0; i < 3; ++i) surfaces.insert(frames[i]["surfaceId"].get<std::uint64_t>());
    EXPECT_EQ(surfaces.size(), 3u);
    for (std::uint64_t id : surfaces) {
        const int fd = ::shm_open(shm_name(id).c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0) << id;
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        EXPECT_EQ(info.st_size, 16); // one pixel: a row of 16 bytes
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        ::close(fd);
    }

    // A resize rebuilds: new objects of the new size, the old ones unlinked.
    const std::size_t before = session->out().size();
    session->write_input("resize|20|10|2\n");
    ASSERT_TRUE(session->read_until([&](const std::string& out, const std::string&) {
        return out.find("\"widthPx\":20", before) != std::string::npos && out.find('\n', out.find("\"widthPx\":20", before)) != std::string::npos;
    }));
    const auto resized = frames_of(session->out()).back();
    EXPECT_EQ(resized["heightPx"], 10);
    EXPECT_EQ(resized["scaleFactor"], 2);
    for (std::uint64_t id : surfaces) EXPECT_FALSE(shm_exists(id)) << id;
    const std::uint64_t new_id = resized["surfaceId"];
    // The editor's view of a finished frame: rows of 80 bytes (20 pixels),
    // every pixel drawn (opaque), where a fresh object reads all zero.
    const int fd = ::shm_open(shm_name(new_id).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    void* view = ::mmap(nullptr, 80 * 10, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(view, MAP_FAILED);
    const auto* bytes = static_cast<const std::uint8_t*>(view);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) EXPECT_EQ(bytes[y * 80 + x * 4 + 3], 255) << x << "," << y;
    }
    ::munmap(view, 80 * 10);

    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
    // The server ends the session: every object is unlinked. The session's
    // end is seen through the next session starting (one at a time).
    auto next = client();
    next->write_input(open_line(unused_loopback_address(), 8, 8, 1, false));
    ASSERT_TRUE(wait_for_frames(*next, 1)) << next->out() << next->err();
    EXPECT_FALSE(shm_exists(new_id));
    next->write_input("close\n");
    EXPECT_EQ(next->wait_exit(), 0);
}

TEST_F(ViewportServerProgram, WithAcknowledgementsTheServerStallsAfterThreeFrames) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    auto session = client();
    session->write_input(open_line(unused_loopback_address(), 8, 4, 1, true));
    for (std::size_t drawn = 1; drawn <= 3; ++drawn) {
        ASSERT_TRUE(wait_for_frames(*session, drawn)) << session->out() << session->err();
        if (drawn < 3) session->write_input("move|" + std::to_string(drawn) + "|0|0|0\n");
    }
    // A simulation event wakes the pacer at once; with every surface in
    // flight it still draws nothing until an acknowledgement frees one.
    session->write_input("simulation|1|0|77\n");
    const auto frames = frames_of(session->out());
    const std::uint64_t second_surface = frames[1]["surfaceId"];
    session->write_input("frame-ack|2|" + std::to_string(second_surface) + "\n");
    ASSERT_TRUE(wait_for_frames(*session, 4)) << session->out();
    const auto after = frames_of(session->out());
    EXPECT_EQ(after[3]["frameIndex"], 4);
    EXPECT_EQ(after[3]["surfaceId"], second_surface);
    EXPECT_EQ(after[3]["simulationCommandSerial"], 77);
    // An acknowledgement of a frame no longer in flight frees nothing.
    session->write_input("frame-ack|2|" + std::to_string(second_surface) + "\n");
    session->write_input("frame-ack|1|" + std::to_string(std::uint64_t(frames[0]["surfaceId"])) + "\n");
    session->write_input("move|3|0|0|0\n");
    ASSERT_TRUE(wait_for_frames(*session, 5));
    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
    const auto all = frames_of(session->out());
    ASSERT_EQ(all.size(), 5u) << session->out();
    EXPECT_EQ(all[4]["surfaceId"], frames[0]["surfaceId"]);
}

TEST_F(ViewportServerProgram, AnIdleSessionDrawsNothingNewAndNamesItsLastFrameAgain) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    auto session = client();
    session->write_input(open_line(unused_loopback_address(), 8, 4, 1, false));
    // Nothing changes: the frame shown is named again (to keep the host's
    // watchdog content) instead of a new one being drawn.
    ASSERT_TRUE(session->read_until([](const std::string& out, const std::string&) {
        return frames_of(out).size() > drawn_frames_of(out).size();
    })) << session->out() << session->err();
    const auto frames = frames_of(session->out());
    std::size_t repeat = 1;
    while (frames[repeat]["frameIndex"] != frames[repeat - 1]["frameIndex"]) ++repeat;
    EXPECT_EQ(frames[repeat]["surfaceId"], frames[repeat - 1]["surfaceId"]);
    // A change is drawn as a new frame at once.
    const std::size_t drawn = drawn_frames_of(session->out()).size();
    session->write_input("move|1|1|0|0\n");
    ASSERT_TRUE(wait_for_drawn_frames(*session, drawn + 1)) << session->out();
    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
}

TEST_F(ViewportServerProgram, BadLinesEarlyEventsAndAFloodLeaveTheSessionWorking) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    auto session = client();
    std::string input = "bogus|1\nmove|1\nresize|4000000000|7|0\nframe-ack|1|1\nsimulation|1|0|5\n";
    // A flood of input before the session opens: coalesced moves and
    // alternating gestures well beyond the queue's bound.
    for (int i = 0; i < 20000; ++i) input += (i % 2 == 0 ? "move|1|2|0|0\n" : "gesture|pan|1|1\ndown|3|4|0|0\n");
    input += open_line(unused_loopback_address(), 12, 6, 1, false);
    // Written from a thread of its own: a full pipe then holds only that
    // writer back while this thread reads the output.
    std::thread writer([&] { session->write_input(input); });
    const bool framed = wait_for_frames(*session, 2);
    writer.join();
    ASSERT_TRUE(framed) << session->err();
    const auto lines = json_lines(session->out());
    EXPECT_EQ(lines[0]["type"], "resizeAck");
    EXPECT_EQ(lines[0]["widthPx"], 12);
    // The serial of the simulation event before the open comes with the frames.
    EXPECT_EQ(frames_of(session->out())[0]["simulationCommandSerial"], 5);
    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
}

// Waits until the client has printed a whole line of the given type.
std::optional<nlohmann::json> wait_for_message(ViewportChild& client, const std::string& type, std::size_t nth = 0) {
    std::optional<nlohmann::json> found;
    client.read_until([&](const std::string& out, const std::string&) {
        std::size_t seen = 0;
        for (auto& line : json_lines(out)) {
            if (line["type"] == type && seen++ == nth) {
                found = line;
                return true;
            }
        }
        return false;
    });
    return found;
}

TEST_F(ViewportServerProgram, FreeCameraAndDropRequestsAreAnswered) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    auto session = client();
    session->write_input(open_line(unused_loopback_address(), 8, 4, 1, false));
    ASSERT_TRUE(wait_for_frames(*session, 1)) << session->err();
    session->write_input("camera-set|1|2|-3|0.5|0.25|4\ncamera-query\n");
    const auto camera = wait_for_message(*session, "freeCameraState");
    ASSERT_TRUE(camera.has_value()) << session->out();
    EXPECT_EQ((*camera)["targetX"], 1.0);
    EXPECT_EQ((*camera)["targetY"], 2.0);
    EXPECT_EQ((*camera)["targetZ"], -3.0);
    EXPECT_EQ((*camera)["yaw"], 0.5);
    EXPECT_EQ((*camera)["pitch"], 0.25);
    EXPECT_EQ((*camera)["distance"], 4.0);
    // A drop request is always answered with its request id.
    session->write_input("drop-hover|3|2|0|0|0|1|1|1|drop-7\n");
    const auto drop = wait_for_message(*session, "dropTarget");
    ASSERT_TRUE(drop.has_value()) << session->out();
    EXPECT_EQ((*drop)["requestId"], "drop-7");
    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
}

using PixelReader = std::function<Bgra(int x, int y)>;

// Reads every new frame as the editor does (from its shared-memory object,
// top row first) and acknowledges it, until `seen` accepts one.
bool read_frames_until(ViewportChild& session, std::size_t& frames_read, int width, int height,
                       const std::function<bool(const PixelReader&)>& seen) {
    return session.read_until([&](const std::string& out, const std::string&) {
        const auto frames = frames_of(out);
        for (; frames_read < frames.size(); ++frames_read) {
            const std::uint64_t surface = frames[frames_read]["surfaceId"];
            const auto frame = SharedFrame::read(surface, width, height);
            if (!frame) return false;
            const bool accepted = seen([&](int x, int y) { return frame->pixel(x, y); });
            session.write_input("frame-ack|" + frames[frames_read]["frameIndex"].dump() + "|" +
                                std::to_string(surface) + "\n");
            if (accepted) {
                ++frames_read;
                return true;
            }
        }
        return false;
    });
}

// A Room at z = -2 holding a red Table, a 4-unit cube at the Room's origin:
// the Table's front face lies at z = 0, facing the camera.
CookedSceneSnapshot room_with_table() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    snapshot.entities.push_back(tovel::test::cooked(
        1, {tovel::test::record_of(tovel::test::transform_at(0, 0, -2))}, std::nullopt, "/World/Room"));
    RenderShape table;
    table.color = {1.0f, 0.0f, 0.0f, 1.0f};
    table.dimensions = {4.0f, 4.0f, 4.0f};
    snapshot.entities.push_back(tovel::test::cooked(
        2, {tovel::test::record_of(tovel::test::transform_at(0, 0, 0)), tovel::test::record_of(table)}, 1,
        "/World/Room/Table"));
    return snapshot;
}

TEST_F(ViewportServerProgram, ADropHoverIsPlacedBesideTheEntityUnderThePointer) {
    transport::testing::FakeProjectServer project;
    const int width = 96;
    const int height = 48;
    auto session = open_served_scene(project, room_with_table(), width, height);
    // A point on the Table's face left of the centre, clear of the preview
    // that will stand in front of the face's centre.
    const int face_x = width / 2 - 10;
    const int face_y = height / 2;
    std::size_t frames_read = 0;
    Bgra plain{};
    ASSERT_TRUE(read_frames_until(*session, frames_read, width, height, [&](const PixelReader& pixel) {
        plain = pixel(face_x, face_y);
        return plain.r > plain.g + 40;
    })) << session->err();

    // The answer at once: a guess on the plane through the camera target.
    const std::string hover = "drop-hover|" + std::to_string(width / 2) + "|" + std::to_string(height / 2) +
                              "|0|0|0|1|1|1|";
    session->write_input(hover + "guess\n");
    const auto guess = wait_for_message(*session, "dropTarget");
    ASSERT_TRUE(guess.has_value()) << session->out();
    EXPECT_EQ((*guess)["requestId"], "guess");
    EXPECT_EQ((*guess)["valid"], true);
    EXPECT_EQ((*guess)["entityPath"], "");
    EXPECT_EQ((*guess)["parentPath"], "/World");

    // Frames later the pick has found the Table, which the frames now tint.
    ASSERT_TRUE(read_frames_until(*session, frames_read, width, height, [&](const PixelReader& pixel) {
        return pixel(face_x, face_y).g > plain.g + 30;
    })) << session->err();
    session->write_input(hover + "exact\n");
    const auto exact = wait_for_message(*session, "dropTarget", 1);
    ASSERT_TRUE(exact.has_value()) << session->out();
    EXPECT_EQ((*exact)["requestId"], "exact");
    EXPECT_EQ((*exact)["valid"], true);
    EXPECT_EQ((*exact)["entityPath"], "/World/Room/Table");
    EXPECT_EQ((*exact)["parentPath"], "/World/Room");
    EXPECT_NEAR((*exact)["surfacePosition"][2].get<double>(), 0.0, 0.02);
    EXPECT_NEAR((*exact)["surfaceNormal"][2].get<double>(), 1.0, 0.02);
    // In the Room's space the face lies at z = 2; the unit box rests on it.
    EXPECT_NEAR((*exact)["translation"][2].get<double>(), 2.5, 0.02);

    session->write_input("drop-commit\n");
    const auto committed = wait_for_message(*session, "dropTarget", 2);
    ASSERT_TRUE(committed.has_value()) << session->out();
    EXPECT_EQ((*committed)["valid"], false);
    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
}

// A project server on 127.0.0.1 whose runtime stream serves two cubes seen
// from the front: red left of the centre, blue right of it.
CookedSceneSnapshot two_cubes() {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    const auto cube = [](std::uint64_t id, float x, std::array<float, 4> color, const char* path) {
        RenderShape shape;
        shape.color = color;
        shape.dimensions = {2.0f, 2.0f, 2.0f};
        return tovel::test::cooked(
            id, {tovel::test::record_of(tovel::test::transform_at(x, 0, 0)), tovel::test::record_of(shape)},
            std::nullopt, path);
    };
    snapshot.entities.push_back(cube(1, -1.5f, {1.0f, 0.0f, 0.0f, 1.0f}, "/World/Red"));
    snapshot.entities.push_back(cube(2, 1.5f, {0.0f, 0.0f, 1.0f, 1.0f}, "/World/Blue"));
    return snapshot;
}

TEST_F(ViewportServerProgram, AServedSceneReachesTheSharedFramesAndAClickSelects) {
    transport::testing::FakeProjectServer project;
    const int width = 96;
    const int height = 48;
    auto session = open_served_scene(project, two_cubes(), width, height);
    // Every frame is read as the editor reads it and acknowledged, until one
    // shows the served scene.
    struct Sample {
        Bgra left, right, centre, corner;
    };
    std::optional<Sample> seen;
    std::size_t frames_read = 0;
    const bool shown = read_frames_until(*session, frames_read, width, height, [&](const PixelReader& pixel) {
        const Sample sample{pixel(width * 37 / 100, height / 2), pixel(width * 63 / 100, height / 2),
                            pixel(width / 2, height / 2), pixel(1, 1)};
        // Content differs from the background on both sides.
        const auto differs = [&](const Bgra& a) {
            return a.r != sample.corner.r || a.g != sample.corner.g || a.b != sample.corner.b;
        };
        if (!differs(sample.left) || !differs(sample.right)) return false;
        seen = sample;
        return true;
    });
    ASSERT_TRUE(shown) << session->err() << project.calls("StreamUpdates").size();
    const Sample& sample = *seen;
    EXPECT_GT(sample.left.r, sample.left.b + 40) << sample.left.r << "," << sample.left.g << "," << sample.left.b;
    EXPECT_GT(sample.left.r, sample.left.g + 40);
    EXPECT_GT(sample.right.b, sample.right.r + 40) << sample.right.r << "," << sample.right.g << "," << sample.right.b;
    EXPECT_GT(sample.right.b, sample.right.g + 40);
    // Between the cubes: the background, as in the corner.
    EXPECT_EQ(std::tuple(sample.centre.r, sample.centre.g, sample.centre.b),
              std::tuple(sample.corner.r, sample.corner.g, sample.corner.b));

    // A click on the red cube selects it: the renderer's pick comes back
    // as a selection message. Frames keep being acknowledged meanwhile.
    const std::string x = std::to_string(width * 37 / 100);
    const std::string y = std::to_string(height / 2);
    session->write_input("down|" + x + "|" + y + "|0|0\nup|" + x + "|" + y + "|0|0\n");
    std::optional<nlohmann::json> selection;
    ASSERT_TRUE(session->read_until([&](const std::string& out, const std::string&) {
        const auto frames = frames_of(out);
        for (; frames_read < frames.size(); ++frames_read) {
            session->write_input("frame-ack|" + frames[frames_read]["frameIndex"].dump() + "|" +
                                 frames[frames_read]["surfaceId"].dump() + "\n");
        }
        for (auto& line : json_lines(out)) {
            if (line["type"] == "selection") selection = line;
        }
        return selection.has_value();
    })) << session->err();
    EXPECT_EQ((*selection)["entityPaths"], nlohmann::json::array({"/World/Red"}));
    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
}

// One pixel of a frame's shared surface, read-only as the editor maps it; none
// when the object is gone.
std::optional<Bgra> frame_pixel(const nlohmann::json& frame, int width, int height, int x, int y) {
    const auto read = SharedFrame::read(frame["surfaceId"], width, height);
    if (!read) return std::nullopt;
    return read->pixel(x, y);
}

// Reads the client's output, acknowledging every new frame (after `seen`,
// given the latest one), until `done` holds.
bool acknowledge_frames_until(ViewportChild& session, std::size_t& frames_read,
                              const std::function<bool(const std::string& out, const nlohmann::json* latest)>& done) {
    return session.read_until([&](const std::string& out, const std::string&) {
        const auto frames = frames_of(out);
        for (; frames_read < frames.size(); ++frames_read) {
            if (done(out, &frames[frames_read])) return true;
            session.write_input("frame-ack|" + frames[frames_read]["frameIndex"].dump() + "|" +
                                frames[frames_read]["surfaceId"].dump() + "\n");
        }
        return done(out, nullptr);
    });
}

// A drag on the translate gizmo's X arrow: the final commit comes back as a
// transformCommit message, and the drag's preview patches reach the project
// server, the last one (END) carrying the committed translation.
TEST_F(ViewportServerProgram, AGizmoDragCommitsAndItsPreviewReachesTheProjectServer) {
    transport::testing::FakeProjectServer project;
    protocol::v1::RuntimeCommand load;
    *load.mutable_load_snapshot() = transport::to_proto(two_cubes());
    project.script_runtime_stream({{transport::testing::send(load), transport::testing::hold_until_cancelled()}});
    ASSERT_NO_FATAL_FAILURE(start_server());
    auto session = client();
    const int width = 640;
    const int height = 320;
    session->write_input("open|scene.usda|" + project.address() + "|test-client|" + std::to_string(width) + "|" +
                         std::to_string(height) + "|1|1|0||||||1\n");
    // From z = 6 the red cube's centre (-1.5, 0, 0) lies at x = 320 (1 - 1.5 / (6 tan 27.5 deg x 2)) ~ 243 px.
    const double pixels_per_unit = (height / 2.0) / (6.0 * std::tan(27.5 * 3.14159265358979 / 180.0));
    const int pivot_x = static_cast<int>(std::lround(width / 2.0 - 1.5 * pixels_per_unit));
    session->write_input("camera-set|0|0|0|0|0|6\nselection|/World/Red\n");
    // The cube shows below-left of its pivot, clear of the gizmo drawn there.
    std::size_t frames_read = 0;
    std::optional<Bgra> red;
    ASSERT_TRUE(acknowledge_frames_until(*session, frames_read, [&](const std::string&, const nlohmann::json* frame) {
        if (frame != nullptr) red = frame_pixel(*frame, width, height, pivot_x - 30, height / 2 + 30);
        return red && red->r > red->b + 40 && red->r > red->g + 40;
    })) << session->err() << (red ? std::to_string(red->r) + "," + std::to_string(red->g) + "," + std::to_string(red->b) : "");

    // The X arrow runs 16 to 148 px right of the pivot: press at 80, drag 40 px right.
    const std::string row = std::to_string(height / 2);
    const auto at = [&](int dx) { return std::to_string(pivot_x + 80 + dx) + "|" + row + "|0|0\n"; };
    session->write_input("down|" + at(0) + "move|" + at(20) + "move|" + at(40) + "up|" + at(40));
    std::optional<nlohmann::json> commit;
    ASSERT_TRUE(acknowledge_frames_until(*session, frames_read, [&](const std::string& out, const nlohmann::json*) {
        for (auto& line : json_lines(out)) {
            if (line["type"] == "transformCommit" && line["final"] == true) commit = line;
        }
        return commit.has_value();
    })) << session->err();
    EXPECT_EQ((*commit)["entityPath"], "/World/Red");
    EXPECT_EQ((*commit)["propertyName"], "translation");
    EXPECT_EQ((*commit)["duplicateRequested"], false);
    const std::string drag_session = (*commit)["previewSessionId"];
    EXPECT_EQ(drag_session.rfind("test-client-drag-", 0), 0u) << drag_session;
    const std::vector<double> values = (*commit)["values"];
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], -1.5 + 40.0 / pixels_per_unit, 0.05) << "40 px along the arrow";
    EXPECT_NEAR(values[1], 0.0, 1e-4) << "the arrow moves along x only";
    EXPECT_NEAR(values[2], 0.0, 1e-4);

    // The preview workers send the drag's patches (a queued BEGIN may be
    // replaced by a newer UPDATE) and END strictly after all of them; END
    // carries the committed translation of the red cube (entity 1).
    std::vector<AuthoringPreviewPatch> patches;
    for (std::size_t count = 1; count <= 256 && project.wait_for_calls("SubmitAuthoringPreview", count); ++count) {
        patches.clear();
        for (const auto& call : project.calls("SubmitAuthoringPreview")) {
            patches.push_back(transport::from_proto(call.as<protocol::v1::AuthoringPreviewPatch>()));
        }
        if (patches.back().phase == AuthoringPreviewPhase::end) break;
    }
    ASSERT_FALSE(patches.empty());
    for (const AuthoringPreviewPatch& patch : patches) EXPECT_EQ(patch.session_id, drag_session);
    const AuthoringPreviewPatch& end = patches.back();
    ASSERT_EQ(end.phase, AuthoringPreviewPhase::end);
    EXPECT_EQ(end.source_client_id, "test-client");
    EXPECT_EQ(end.entity_paths, std::vector<std::string>{"/World/Red"});
    ASSERT_EQ(end.replace_components.size(), 1u);
    EXPECT_EQ(end.replace_components[0].entity_id, StableEntityId{1});
    const Transform moved = decode_transform_payload(end.replace_components[0].component.payload);
    // The line carries six significant digits.
    EXPECT_NEAR(moved.translation[0], values[0], 1e-5);
    EXPECT_NEAR(moved.translation[1], values[1], 1e-5);
    session->write_input("close\n");
    EXPECT_EQ(session->wait_exit(), 0);
}

TEST_F(ViewportServerProgram, AConcurrentSessionIsRefused) {
    ASSERT_NO_FATAL_FAILURE(start_server());
    auto first = client();
    first->write_input(open_line(unused_loopback_address(), 4, 4, 1, false));
    ASSERT_TRUE(wait_for_frames(*first, 1));
    auto second = client();
    second->write_input(open_line(unused_loopback_address(), 4, 4, 1, false));
    EXPECT_NE(second->wait_exit(), 0);
    EXPECT_EQ(second->err(), "StreamViewport failed: viewport server already serves a session\n");
    first->write_input("close\n");
    EXPECT_EQ(first->wait_exit(), 0);
}

} // namespace
} // namespace tovel::viewport::test
