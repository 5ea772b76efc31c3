// This server hands out no code-editor session: nothing here could redeem a
// handoff code, so a code it answered would make the editor report VS Code as
// opened on a session that cannot connect. Neither the session nor the
// extension package is served.

#include "server/tests/served_project_test.hpp"

#include <httplib.h>

#include <gtest/gtest.h>

namespace tovel::server {
namespace {

class HttpCodeEditorSessionTest : public testing::InProcessServerTest {};

TEST_F(HttpCodeEditorSessionTest, NeitherTheSessionNorTheExtensionPackageIsServed) {
    start();
    httplib::Client client("127.0.0.1", port_);
    const auto session = client.Post("/api/vscode-session?p=" + project_id_ + "&s=Scenes/Main.usda&w=main",
                                     R"({"revision":7,"clientId":"desk-vscode","handoff":true})", "application/json");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->status, 404) << session->body;
    EXPECT_EQ(session->body.find("handoffCode"), std::string::npos) << session->body;
    const auto package = client.Get("/assets/downloads/Vorn-Scripts-latest.vsix");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->status, 404);
}

}  // namespace
}  // namespace tovel::server
