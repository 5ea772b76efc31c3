// How a viewport server and its sessions end: a session closed while its
// renderer still dials an authoring address that never answers ends then (the
// stream's connect wait is cancelled); a server whose session polled the game
// controllers still ends on SIGTERM, as any process its parent stops, and
// leaves no shared memory behind; surfaces that the shared memory cannot
// hold are never made, so a frame cannot fault on them.

#include "apps/viewport/test_support/viewport_child.hpp"
#include "client/transport/test_support/fake_project_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace tovel::viewport::test {
namespace {

TEST(ViewportServerEnding, ACloseWhileTheRendererStillDialsEndsTheSession) {
    ViewportChild server({TOVEL_RUNTIME_VIEWPORT_PROGRAM, "--address", kAnyLoopbackAddress});
    const std::string address = wait_for_listening_address(server);
    ASSERT_FALSE(address.empty()) << server.err();
    transport::testing::SilentListener authoring;  // never accepts: the renderer keeps dialling
    ViewportChild client({TOVEL_VIEWPORT_CLIENT_PROGRAM, "--address", address});
    client.write_input("open|scene.usda|" + authoring.address() + "|ending|8|8|1|0|0||||||0\n");
    const std::string frame_line = client.wait_for_line("{\"type\":\"frame\"");
    ASSERT_FALSE(frame_line.empty()) << client.err();
    ASSERT_TRUE(authoring.wait_until_dialled());
    client.write_input("close\n");
    EXPECT_EQ(client.wait_exit(), 0) << client.err();
    // The session really ended: its surfaces are gone, and the server takes
    // the next session.
    const std::uint64_t surface = nlohmann::json::parse(frame_line)["surfaceId"];
    const int fd = ::shm_open(("/tovel-viewport-" + std::to_string(surface)).c_str(), O_RDONLY, 0);
    EXPECT_LT(fd, 0);
    if (fd >= 0) ::close(fd);
    ViewportChild next({TOVEL_VIEWPORT_CLIENT_PROGRAM, "--address", address});
    next.write_input("open|scene.usda|" + unused_loopback_address() + "|ending|8|8|1|0|0||||||0\n");
    EXPECT_FALSE(next.wait_for_line("{\"type\":\"frame\"").empty()) << next.err();
    next.write_input("close\n");
    EXPECT_EQ(next.wait_exit(), 0) << next.err();
}

TEST(ViewportServerEnding, SigtermEndsAServerWhoseSessionPolledControllers) {
    ViewportChild server({TOVEL_RUNTIME_VIEWPORT_PROGRAM, "--address", kAnyLoopbackAddress});
    const std::string address = wait_for_listening_address(server);
    ASSERT_FALSE(address.empty()) << server.err();
    ViewportChild client({TOVEL_VIEWPORT_CLIENT_PROGRAM, "--address", address});
    client.write_input("open|scene.usda|" + unused_loopback_address() + "|signals|8|8|1|0|0||||||0\n");
    // A frame was drawn, so the controllers were polled. Three frames show
    // the three surfaces.
    std::vector<std::uint64_t> surfaces;
    std::size_t from = 0;
    for (int frame = 0; frame < 3; ++frame) {
        const std::string line = client.wait_for_line("{\"type\":\"frame\"", from);
        ASSERT_FALSE(line.empty()) << client.err();
        from = client.out().find(line, from) + line.size();
        surfaces.push_back(nlohmann::json::parse(line)["surfaceId"]);
    }
    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.wait_exit(), 128 + SIGTERM) << server.err();
    EXPECT_NE(client.wait_exit(), 0);  // its stream broke with the server
    // The shared memory is not the kernel's to reclaim: the objects of a
    // server ended by a signal must not stay behind.
    for (const std::uint64_t surface : surfaces) {
        const int fd = ::shm_open(("/tovel-viewport-" + std::to_string(surface)).c_str(), O_RDONLY, 0);
        EXPECT_LT(fd, 0) << "surface " << surface << " outlived its server";
        if (fd >= 0) {
            ::close(fd);
            ::shm_unlink(("/tovel-viewport-" + std::to_string(surface)).c_str());
        }
    }
}

// The server in a mount namespace of its own whose /dev/shm holds 1 MiB, as a
// small container's does. Skipped where user namespaces are not allowed.
std::vector<std::string> with_small_shared_memory(const std::vector<std::string>& argv) {
    std::vector<std::string> wrapped = {"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                                        "mount -t tmpfs -o size=1m none /dev/shm && exec \"$0\" \"$@\""};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
}

TEST(ViewportServerEnding, SurfacesTheSharedMemoryCannotHoldAreNotMadeAndTheSessionGoesOn) {
    {
        ViewportChild probe(with_small_shared_memory({"/bin/true"}));
        if (!probe.started() || probe.wait_exit() != 0) GTEST_SKIP() << "no user and mount namespaces here";
    }
    ViewportChild server(with_small_shared_memory({TOVEL_RUNTIME_VIEWPORT_PROGRAM, "--address", kAnyLoopbackAddress}));
    const std::string address = wait_for_listening_address(server);
    ASSERT_FALSE(address.empty()) << server.err();
    ViewportChild client({TOVEL_VIEWPORT_CLIENT_PROGRAM, "--address", address});
    // Three 4 MiB surfaces do not fit: none is made, nothing is drawn.
    client.write_input("open|scene.usda|" + unused_loopback_address() + "|small-shm|1024|1024|1|0|0||||||0\n");
    ASSERT_FALSE(client.wait_for_line("{\"type\":\"resizeAck\"").empty()) << client.err();
    // Three 16 KiB surfaces fit, and frames follow.
    client.write_input("resize|64|64|1\n");
    const std::string frame = client.wait_for_line("{\"type\":\"frame\"");
    ASSERT_FALSE(frame.empty()) << client.err() << server.err();
    EXPECT_EQ(nlohmann::json::parse(frame)["widthPx"], 64);
    // A resize whose surfaces do not fit keeps the 64 by 64 ones, and the
    // frames say so: the editor maps the named surface at the stated size.
    client.write_input("resize|1024|1024|1\ncamera-query\n");
    const std::string answer = client.wait_for_line("{\"type\":\"freeCameraState\"");
    ASSERT_FALSE(answer.empty()) << client.err();
    const std::string later = client.wait_for_line("{\"type\":\"frame\"", client.out().find(answer));
    ASSERT_FALSE(later.empty()) << client.err();
    EXPECT_EQ(nlohmann::json::parse(later)["widthPx"], 64) << later;
    EXPECT_EQ(nlohmann::json::parse(later)["heightPx"], 64) << later;
    client.write_input("close\n");
    EXPECT_EQ(client.wait_exit(), 0) << client.err();
    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.wait_exit(), 128 + SIGTERM) << server.err();
}

} // namespace
} // namespace tovel::viewport::test
