// The browser sign-in start page: loopback callbacks only, the state echoed,
// the token asked for when the server has one, never echoed otherwise.

#include "server/project_server.hpp"
#include "project/tests/temp_folder.hpp"
#include "server/tests/server_test_support.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tovel::server {
namespace {

// Exercises the sign-in start page of a server that each test starts itself, with or without a
// token. SetUp only makes the project; start must run before client, because it reads the port
// from the server's address. The tests then look at the status and the Location header, which
// together tell whether a callback was accepted and what it was given.
class HttpAuthRoutesTest : public test::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        package_ = root_ / "Demo.tovelproject";
        (void)testing::make_project(package_, "Demo");
    }
    void TearDown() override {
        // server_ is still null if a test ended before start, and the server is stopped before the
        // base class tears down the folder.
        if (server_) server_->stop();
        TempFolderTest::TearDown();
    }
    void start(std::string token = {}) {
        ProjectServerConfig config;
        config.packages = {package_};
        config.token = std::move(token);
        server_ = std::make_unique<ProjectServer>(std::move(config));
        server_->start();
        // Takes what follows the last colon, so an address ending in ":4567" gives 4567.
        port_ = std::stoi(server_->address().substr(server_->address().rfind(':') + 1));
    }
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }

    std::filesystem::path package_;
    std::unique_ptr<ProjectServer> server_;
    int port_ = 0;
};

TEST_F(HttpAuthRoutesTest, WithoutATokenFileTheRedirectCarriesLocal) {
    start();
    const auto reply = client().Get("/auth/native/start?clientId=c&callback=http%3A%2F%2F127.0.0.1%3A4567%2F&state=abc123");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 302);
    EXPECT_EQ(reply->get_header_value("Location"), "http://127.0.0.1:4567/?token=local&state=abc123");
}

TEST_F(HttpAuthRoutesTest, CallbacksOtherThanALoopbackListenerAreRefused) {
    start();
    // Decoded, the rows are a custom scheme, a foreign host, https, an extra path, a loopback name
    // that is only user info before the real host after "@", port 0, port 99999 (above 65535) and
    // an empty callback.
    const char* callbacks[] = {
        "vorn%3A%2F%2Fauth-callback",
        "http%3A%2F%2Fevil.example%3A80%2F",
        "https%3A%2F%2F127.0.0.1%3A4567%2F",
        "http%3A%2F%2F127.0.0.1%3A4567%2Fsteal",
        "http%3A%2F%2F127.0.0.1%3A4567%40evil.example%2F",
        "http%3A%2F%2F127.0.0.1%3A0%2F",
        "http%3A%2F%2F127.0.0.1%3A99999%2F",
        "",
    };
    for (const char* callback : callbacks) {
        const auto reply = client().Get(std::string("/auth/native/start?callback=") + callback + "&state=s1");
        ASSERT_TRUE(reply) << callback;
        EXPECT_EQ(reply->status, 400) << callback;
        EXPECT_TRUE(reply->get_header_value("Location").empty()) << callback;
    }
    // The IPv6 loopback is accepted too. This callback has no trailing slash, and the redirect
    // adds it before the query.
    const auto ipv6 = client().Get("/auth/native/start?callback=http%3A%2F%2F%5B%3A%3A1%5D%3A80&state=s1");
    ASSERT_TRUE(ipv6);
    EXPECT_EQ(ipv6->get_header_value("Location"), "http://[::1]:80/?token=local&state=s1");
    // The callback is valid in these requests, so the state alone is refused: empty, with a space,
    // or with markup characters.
    for (const char* state : {"", "a%20b", "%3Cscript%3E"}) {
        const auto reply = client().Get(std::string("/auth/native/start?callback=http%3A%2F%2F127.0.0.1%3A5%2F&state=") + state);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400) << state;
    }
}

TEST_F(HttpAuthRoutesTest, WithATokenFileThePageAsksAndOnlyTheRightTokenRedirects) {
    start("s3cret");
    auto http = client();
    const auto form = http.Get("/auth/native/start?callback=http%3A%2F%2F127.0.0.1%3A4567%2F&state=st");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->status, 200);
    EXPECT_NE(form->body.find("name=\"token\""), std::string::npos);
    // The form asks for the token but must not reveal the configured one.
    EXPECT_EQ(form->body.find("s3cret"), std::string::npos);

    const auto wrong = http.Post("/auth/native/start", "callback=http%3A%2F%2F127.0.0.1%3A4567%2F&state=st&token=guess",
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 403);
    EXPECT_TRUE(wrong->get_header_value("Location").empty());
    // The refusal must not repeat what was typed, either.
    EXPECT_EQ(wrong->body.find("guess"), std::string::npos);

    const auto right = http.Post("/auth/native/start", "callback=http%3A%2F%2F127.0.0.1%3A4567%2F&state=st&token=s3cret",
                                 "application/x-www-form-urlencoded");
    ASSERT_TRUE(right);
    EXPECT_EQ(right->status, 302);
    EXPECT_EQ(right->get_header_value("Location"), "http://127.0.0.1:4567/?token=s3cret&state=st");

    // Everything else still needs the token.
    const auto api = http.Get("/api/projects");
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 401);
}

}  // namespace
}  // namespace tovel::server
