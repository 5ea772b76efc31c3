// The HTTP side of the one port: content with ranges, listings, deep links,
// failures in their one shape, the bearer check, and the acceptor's decision
// between HTTP/1.1 and HTTP/2.

#include "client/content_store.hpp"
#include "server/project_server.hpp"
#include "server/scene_session.hpp"
#include "server/server_state.hpp"
#include "server/tests/served_project_test.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

namespace tovel::server {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class HttpApiTest : public testing::InProcessServerTest {
protected:
    httplib::Client client() const { return httplib::Client("127.0.0.1", port_); }

    // A raw connection to the public port.
    int connect_raw() const {
        const int fd = testing::connect_loopback(port_);
        EXPECT_GE(fd, 0);
        return fd;
    }
};

std::string bytes_text(std::span<const std::byte> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST_F(HttpApiTest, ContentWholeRangedAndHead) {
    // Larger than one streamed chunk, so the body arrives in several.
    std::vector<std::byte> blob(700 * 1024 + 3);
    std::mt19937 random(7);
    for (std::byte& b : blob) b = static_cast<std::byte>(random());
    LocalContentStore store(package_ / "Content", "");
    const StoredContent stored = store.put(blob);
    const std::string digest = stored.key.substr(7);
    start();
    auto http = client();
    const std::string path = "/api/content/sha256/" + digest + "?p=" + project_id_;

    const auto whole = http.Get(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body, bytes_text(blob));
    EXPECT_EQ(whole->get_header_value("ETag"), "\"" + stored.key + "\"");

    struct Case {
        std::string range;
        int status;
        std::string content_range;
        std::uint64_t offset;
        std::uint64_t length;
    };
    const std::uint64_t size = blob.size();
    const std::string total = std::to_string(size);
    const std::vector<Case> cases = {
        {"bytes=0-0", 206, "bytes 0-0/" + total, 0, 1},
        {"bytes=2-5", 206, "bytes 2-5/" + total, 2, 4},
        {"bytes=100-", 206, "bytes 100-" + std::to_string(size - 1) + "/" + total, 100, size - 100},
        {"bytes=-10", 206, "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + "/" + total,
         size - 10, 10},
        {"bytes=" + total + "-", 416, "bytes */" + total, 0, 0},
        {"bytes=5-2", 416, "bytes */" + total, 0, 0},
    };
    for (const Case& c : cases) {
        const auto answer = http.Get(path, httplib::Headers{{"Range", c.range}});
        ASSERT_TRUE(answer) << c.range;
        EXPECT_EQ(answer->status, c.status) << c.range;
        EXPECT_EQ(answer->get_header_value("Content-Range"), c.content_range) << c.range;
        if (c.status == 206) {
            EXPECT_EQ(answer->body, bytes_text(std::span(blob).subspan(c.offset, c.length))) << c.range;
        } else {
            EXPECT_EQ(json::parse(answer->body)["accepted"], false) << c.range;
        }
    }

    const auto head = http.Head(path);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->get_header_value("Content-Length"), total);
    EXPECT_TRUE(head->body.empty());
}

TEST_F(HttpApiTest, FailuresHaveOneShapeAndTheServerStaysUp) {
    start();
    auto http = client();
    const std::string digest(64, 'a');
    const std::string skerry = std::string(32, 'b') + "/" + digest + "/" + std::string(32, 'c');
    struct Case {
        std::string path;
        int status;
        std::string code;
        std::string project_id;  // empty: no "project" object
    };
    const std::vector<Case> cases = {
        {"/api/content/sha256/" + digest.substr(1) + "?p=" + project_id_, 400, "bad_request", ""},
        {"/api/content/sha256/" + std::string(64, 'g') + "?p=" + project_id_, 400, "bad_request", ""},
        {"/api/content/sha256/..%2F..%2Fetc?p=" + project_id_, 400, "bad_request", ""},
        {"/api/content/skerry/v1/" + skerry + "/x?p=" + project_id_, 400, "bad_request", ""},
        {"/api/content/skerry/v1/" + std::string(31, 'b') + "/" + digest + "/" + std::string(32, 'c') + "?p=" +
             project_id_, 400, "bad_request", ""},
        {"/api/content/sha256/" + digest, 400, "project_context_required", ""},
        {"/api/content/sha256/" + digest + "?p=nosuchproject00", 404, "project_not_found", "nosuchproject00"},
        {"/api/content/sha256/" + digest + "?p=" + project_id_, 404, "not_found", project_id_},
        {"/api/content/skerry/v1/" + skerry + "?p=" + project_id_, 404, "not_found", project_id_},
        {"/api/workspaces", 400, "project_context_required", ""},
        {"/api/workspaces?p=nosuchproject00", 404, "project_not_found", "nosuchproject00"},
        {"/api/deep-link?p=" + project_id_ + "&s=../../etc/passwd", 404, "invalid_link", project_id_},
        {"/api/no-such-endpoint", 404, "not_found", ""},
        // Bytes that are not UTF-8 are echoed as U+FFFD, so the reply stays JSON.
        {"/api/workspaces?p=%FF%C3", 404, "project_not_found", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"/api/deep-link?p=" + project_id_ + "&s=%C3%28", 404, "invalid_link", project_id_},
    };
    for (const Case& c : cases) {
        const auto answer = http.Get(c.path);
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->status, c.status) << c.path;
        const json body = json::parse(answer->body);
        EXPECT_EQ(body["accepted"], false) << c.path;
        EXPECT_EQ(body["code"], c.code) << c.path;
        EXPECT_TRUE(body["message"].is_string()) << c.path;
        EXPECT_EQ(body.contains("project"), !c.project_id.empty()) << c.path;
        if (!c.project_id.empty()) {
            EXPECT_EQ(body["project"]["id"], c.project_id) << c.path;
            EXPECT_EQ(body["project"]["accessible"], c.project_id == project_id_) << c.path;
        }
    }
    // A Range header that does not read at all: refused before routing, yet
    // the failure still names the blob's size.
    LocalContentStore store(package_ / "Content", "");
    const std::string present = store.put(std::vector<std::byte>(5, std::byte{1})).key.substr(7);
    const auto unreadable = http.Get("/api/content/sha256/" + present + "?p=" + project_id_,
                                     httplib::Headers{{"Range", "bytes=a-b"}});
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->status, 416);
    EXPECT_EQ(unreadable->get_header_value("Content-Range"), "bytes */5");
    EXPECT_EQ(json::parse(unreadable->body)["code"], "range_not_satisfiable");
    EXPECT_TRUE(http.Get("/api/projects"));
}

TEST_F(HttpApiTest, ListingsAndDeepLinks) {
    start();
    auto http = client();
    const auto projects = http.Get("/api/projects");
    ASSERT_TRUE(projects);
    const json listed = json::parse(projects->body);
    EXPECT_EQ(listed["authEnabled"], false);
    ASSERT_EQ(listed["projects"].size(), 1u);
    EXPECT_EQ(listed["projects"][0]["id"], project_id_);
    EXPECT_EQ(listed["projects"][0]["name"], "Demo");
    EXPECT_EQ(listed["projects"][0]["scene"], (package_ / "Scenes" / "Main.usda").string());

    const auto workspaces = http.Get("/api/workspaces?p=" + project_id_);
    ASSERT_TRUE(workspaces);
    const json spaces = json::parse(workspaces->body);
    EXPECT_EQ(spaces["accepted"], true);
    ASSERT_FALSE(spaces["workspaces"].empty());
    EXPECT_EQ(spaces["workspaces"][0]["id"], "main");
    EXPECT_EQ(spaces["workspaces"][0]["activeClientCount"], 0);

    const auto link = http.Get("/api/deep-link?p=" + project_id_ + "&s=Scenes/Main.usda&w=feature");
    ASSERT_TRUE(link);
    const json resolved = json::parse(link->body);
    EXPECT_EQ(resolved["accepted"], true);
    EXPECT_EQ(resolved["address"], server_->address());
    EXPECT_EQ(resolved["id"], project_id_);
    EXPECT_EQ(resolved["project"], "Demo");
    EXPECT_EQ(resolved["scene"], (package_ / "Scenes" / "Main.usda").string());
    EXPECT_EQ(resolved["workspace"], "feature");
}

// Each server keeps its own stage reports: a second server in the process
// over the same folder, asked for the same scene session at the same
// revision, makes its own report instead of answering with the first's.
TEST_F(HttpApiTest, ServersInOneProcessKeepTheirOwnStageReports) {
    start();
    const auto served = client().Get("/api/stage?p=" + project_id_ + "&s=Scenes/Main.usda&w=main");
    ASSERT_TRUE(served);
    ASSERT_EQ(served->status, 200) << served->body;
    ASSERT_EQ(served->body.find("Spinner"), std::string::npos);

    ProjectServerConfig config;
    config.packages = {package_};
    ProjectServer second(std::move(config));
    second.start();
    const SceneScope scope = second.state().catalog.resolve(scene_, "main");
    const std::uint64_t revision = server_->state().sessions.session_for(scope)->revision();
    // Another file under the same session and revision tells whose entry answers.
    const fs::path other = root_ / "Other.usda";
    testing::write_entity_scene(other);
    std::string failure;
    const auto made = second.state().stage_reports.report(scope.session_key(), revision, other, failure);
    ASSERT_TRUE(made) << failure;
    EXPECT_NE(made->body.find("Spinner"), std::string::npos);
    const auto kept = server_->state().stage_reports.report(scope.session_key(), revision, other, failure);
    ASSERT_TRUE(kept) << failure;
    EXPECT_EQ(kept->body.find("Spinner"), std::string::npos);
}

// The project document lists who watches each scene by the scene's path in
// the project, with the fields as the editor reads them and a name from
// another client escaped; the client asking (its `clientId`) is not listed.
TEST_F(HttpApiTest, TheProjectListsWhoElseWatchesEachScene) {
    start();
    const SceneScope scope = server_->state().catalog.resolve(scene_, "main");
    ToolStateHub& tools = server_->state().tools;
    const ToolStateHub::Subscription ann = tools.subscribe("ann", scope);
    protocol::v1::ToolSelection selection;
    selection.set_display_name("Ann \"A\" <b>\\");
    selection.set_color("#e5484d");
    tools.publish_selection("ann", scope, selection);
    const auto listed = [this](const std::string& asking) {
        const auto reply = client().Get("/api/project?p=" + project_id_ + "&clientId=" + asking);
        EXPECT_TRUE(reply);
        if (!reply) return json();
        EXPECT_EQ(reply->status, 200) << reply->body;
        return json::parse(reply->body).value("activeSceneClients", json());
    };
    EXPECT_EQ(listed("bob"),
              json::parse(R"({"Scenes/Main.usda":[{"id":"ann","name":"Ann \"A\" <b>\\","color":"#e5484d"}]})"));
    EXPECT_EQ(listed("ann"), json::object());
    tools.unsubscribe(ann.id);
    EXPECT_EQ(listed("bob"), json::object());
}

TEST_F(HttpApiTest, TokenIsRequired) {
    ProjectServerConfig config;
    config.token = "t0ken";
    start(config);
    auto http = client();
    const auto refused = http.Get("/api/projects");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    EXPECT_EQ(json::parse(refused->body)["code"], "login_required");
    EXPECT_EQ(refused->body.find("t0ken"), std::string::npos);
    const auto wrong = http.Get("/api/projects", httplib::Headers{{"Authorization", "Bearer t0ke"}});
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 401);
    const auto allowed = http.Get("/api/projects", httplib::Headers{{"Authorization", "Bearer t0ken"}});
    ASSERT_TRUE(allowed);
    EXPECT_EQ(allowed->status, 200);
    EXPECT_EQ(json::parse(allowed->body)["authEnabled"], true);
}

TEST_F(HttpApiTest, AcceptorDecidesAtTheFirstDifferentByteAndClosesSilentConnections) {
    ProjectServerConfig config;
    config.silence_limit = std::chrono::milliseconds(300);
    start(config);

    // The HTTP/2 preface in two pieces still reaches gRPC, whose first frame is SETTINGS.
    const std::string preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
    const int h2 = connect_raw();
    ASSERT_EQ(::send(h2, preface.data(), 10, 0), 10);
    ASSERT_EQ(::send(h2, preface.data() + 10, preface.size() - 10, 0), static_cast<ssize_t>(preface.size() - 10));
    unsigned char frame[9];
    ASSERT_EQ(::recv(h2, frame, sizeof frame, MSG_WAITALL), 9);
    EXPECT_EQ(frame[3], 0x4);  // SETTINGS
    ::close(h2);

    // A request that starts like the preface goes to HTTP once it differs.
    const int h1 = connect_raw();
    const std::string request = "PRX / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(h1, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    char reply[16] = {};
    ASSERT_EQ(::recv(h1, reply, 8, MSG_WAITALL), 8);
    EXPECT_EQ(std::string(reply, 8), "HTTP/1.1");
    ::close(h1);

    // A silent connection is closed (the read sees the end).
    const int silent = connect_raw();
    char byte = 0;
    EXPECT_EQ(::recv(silent, &byte, 1, 0), 0);
    ::close(silent);
    // and the port still serves.
    EXPECT_TRUE(client().Get("/api/projects"));
}

TEST_F(HttpApiTest, AcceptorClosesAConnectionThatEndsBeforeItIsDecided) {
    // The silence limit is out of reach: only the end of the client's bytes
    // can close the connection here.
    ProjectServerConfig config;
    config.silence_limit = std::chrono::hours(1);
    start(config);
    const int ended = connect_raw();
    // Failure guard only: a connection left open makes the read time out.
    const timeval guard{30, 0};
    ASSERT_EQ(::setsockopt(ended, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard), 0);
    ASSERT_EQ(::send(ended, "PRI", 3, 0), 3);
    ASSERT_EQ(::shutdown(ended, SHUT_WR), 0);
    // Its unread bytes make the close a reset rather than an orderly end.
    char byte = 0;
    const ssize_t read = ::recv(ended, &byte, 1, 0);
    const bool closed = read == 0 || (read < 0 && errno == ECONNRESET);
    EXPECT_TRUE(closed) << "recv gave " << read << " errno " << errno;
    ::close(ended);
    EXPECT_TRUE(client().Get("/api/projects"));
}

}  // namespace
}  // namespace tovel::server
