// A viewport server whose session polled the game controllers still ends on
// SIGTERM, as any process its parent stops: bringing up controller input must
// not hand the process's signals to the input library.

#include "apps/viewport/test_support/viewport_child.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace tovel::viewport::test {
namespace {

TEST(ViewportServerSignals, SigtermEndsAServerWhoseSessionPolledControllers) {
    const std::string address = unused_loopback_address();
    ViewportChild server({TOVEL_RUNTIME_VIEWPORT_PROGRAM, "--address", address});
    ASSERT_FALSE(server.wait_for_line("Viewport server listening on ").empty()) << server.err();
    ViewportChild client({TOVEL_VIEWPORT_CLIENT_PROGRAM, "--address", address});
    client.write_input("open|scene.usda|" + unused_loopback_address() + "|signals|8|8|1|0|0||||||0\n");
    // A frame was drawn, so the controllers were polled.
    ASSERT_FALSE(client.wait_for_line("{\"type\":\"frame\"").empty()) << client.err();
    ::kill(server.pid(), SIGTERM);
    EXPECT_EQ(server.wait_exit(), 128 + SIGTERM) << server.err();
    EXPECT_NE(client.wait_exit(), 0);  // its stream broke with the server
}

} // namespace
} // namespace tovel::viewport::test
