// tovel_viewport_client as the editor runs it: a child process with pipes for
// its standard streams, talking gRPC to a test ViewportService on 127.0.0.1.

#include <fcntl.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "apps/viewport/client/viewport_client_options.hpp"
#include "apps/viewport/test_support/viewport_child.hpp"
#include "protocol/tovel_runtime.grpc.pb.h"

extern char** environ;

namespace {

namespace v1 = tovel::protocol::v1;
using ServerStream = grpc::ServerReaderWriter<v1::ViewportMessage, v1::ViewportEvent>;
using Clock = std::chrono::steady_clock;

// What one session of the test server does with its stream: it may read
// events (recording them through `record`) and write messages, and its result
// is the call's final status.
using Session = std::function<grpc::Status(ServerStream&, const std::function<void(const v1::ViewportEvent&)>& record)>;

class TestViewportService final : public v1::ViewportService::Service {
public:
    explicit TestViewportService(Session session) : session_(std::move(session)) {}

    grpc::Status StreamViewport(grpc::ServerContext*, ServerStream* stream) override {
        ++calls_;
        return session_(*stream, [this](const v1::ViewportEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event.ShortDebugString());
        });
    }

    int calls() const { return calls_.load(); }
    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    Session session_;
    std::atomic<int> calls_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

class TestServer {
public:
    explicit TestServer(Session session) : service_(std::move(session)) {
        grpc::ServerBuilder builder;
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
        builder.RegisterService(&service_);
        server_ = builder.BuildAndStart();
        EXPECT_NE(port_, 0);
    }
    ~TestServer() { server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2)); }

    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    const TestViewportService& service() const { return service_; }

private:
    TestViewportService service_;
    int port_ = 0;
    std::unique_ptr<grpc::Server> server_;
};

// Answers like a viewport server would, enough to see each path: an open with
// a resize_ack (and a message of no kind, which must print nothing), a
// selection by echoing it, a free-camera query with a pose. Ends with `status`
// at close or at the end of the client's stream.
Session answering_session(grpc::Status status) {
    return [status](ServerStream& stream, const auto& record) {
        v1::ViewportEvent event;
        while (stream.Read(&event)) {
            record(event);
            v1::ViewportMessage reply;
            if (event.has_open()) {
                reply.mutable_resize_ack()->set_width_px(event.open().width_px());
                reply.mutable_resize_ack()->set_height_px(event.open().height_px());
                reply.mutable_resize_ack()->set_scale_factor(event.open().scale_factor());
                stream.Write(v1::ViewportMessage());
                stream.Write(reply);
                reply.mutable_status()->set_message("Loading\tscene");
                stream.Write(reply);
            } else if (event.has_selection()) {
                *reply.mutable_selection() = event.selection();
                stream.Write(reply);
            } else if (event.has_free_camera_query()) {
                v1::ViewportFreeCameraState& camera = *reply.mutable_free_camera_state();
                camera.set_target_y(1.5);
                camera.set_yaw(1234567);
                camera.set_distance(8);
                stream.Write(reply);
            } else if (event.has_close()) {
                break;
            }
        }
        return status;
    };
}

struct ClientRun {
    int exit_status = -1;
    std::string out;
    std::string err;
};

// Starts the program with `arguments`, writes `input` to its standard input
// and closes it unless `keep_input_open`, then collects both outputs until the
// program ends. A program that has not ended after 20 seconds is killed and
// the test fails.
ClientRun run_client(const std::vector<std::string>& arguments, const std::string& input, bool keep_input_open = false) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::vector<std::string> argv_text = {TOVEL_VIEWPORT_CLIENT_PROGRAM};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ClientRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        return run;
    }

    // The input fits in a pipe's buffer, so writing it first cannot block. A
    // client refusing its command line may already have exited and closed its
    // end: that write fails with EPIPE (SIGPIPE is ignored for this process so
    // it cannot end the test) and is no fault of the client.
    static const bool sigpipe_ignored = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    EXPECT_TRUE(sigpipe_ignored);
    const ssize_t written = ::write(in[1], input.data(), input.size());
    if (written < 0) {
        EXPECT_EQ(errno, EPIPE);
    } else {
        EXPECT_EQ(written, static_cast<ssize_t>(input.size()));
    }
    int input_end = in[1];
    if (!keep_input_open) {
        ::close(input_end);
        input_end = -1;
    }

    const auto deadline = Clock::now() + std::chrono::seconds(20);
    pollfd outputs[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open_outputs = 2;
    while (open_outputs > 0 && Clock::now() < deadline) {
        if (::poll(outputs, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (outputs[i].fd < 0 || outputs[i].revents == 0) continue;
            char chunk[4096];
            const ssize_t got = ::read(outputs[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                texts[i]->append(chunk, static_cast<std::size_t>(got));
            } else {
                ::close(outputs[i].fd);
                outputs[i].fd = -1;
                --open_outputs;
            }
        }
    }
    if (open_outputs > 0) {
        ADD_FAILURE() << "the client did not end; output so far:\n" << run.out << run.err;
        ::kill(pid, SIGKILL);
        for (const pollfd& p : outputs) {
            if (p.fd >= 0) ::close(p.fd);
        }
    }
    if (input_end >= 0) ::close(input_end);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(ViewportStreamClient, ForwardsAcceptedLinesAndPrintsEveryMessageAsAJsonLine) {
    TestServer server(answering_session(grpc::Status::OK));
    const std::string input =
        "open|scene.usda|127.0.0.1:50051|me-viewport|800|600|2|1\n"
        "\n"
        "teleport|1|2\n"
        "open|only-a-scene\n"
        "selection|/World/A||/World/\"B\"\n"
        "debug|wireframe|1\n"
        "camera-query\n"
        "close\n"
        "move|1|2|0|0\n";
    const ClientRun run = run_client({"--json-lines", "--address", server.address()}, input);

    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out,
              "{\"type\":\"resizeAck\",\"widthPx\":800,\"heightPx\":600,\"scaleFactor\":2}\n"
              "{\"type\":\"status\",\"severity\":0,\"message\":\"Loading\\u0009scene\"}\n"
              "{\"type\":\"selection\",\"entityPaths\":[\"/World/A\",\"/World/\\\"B\\\"\"]}\n"
              "{\"type\":\"freeCameraState\",\"targetX\":0,\"targetY\":1.5,\"targetZ\":0,\"yaw\":1.23457e+06,"
              "\"pitch\":0,\"distance\":8}\n");
    // Refused lines never reach the server; the debug line with an option the
    // viewport lacks is an accepted, empty event; nothing follows close.
    const std::vector<std::string> expected = {
        R"(open { scene_uri: "scene.usda" authoring_address: "127.0.0.1:50051" client_id: "me-viewport" width_px: 800 height_px: 600 scale_factor: 2 tool_mode: true })",
        R"(selection { entity_paths: "/World/A" entity_paths: "/World/\"B\"" })",
        "",
        "free_camera_query { }",
        "close { }",
    };
    EXPECT_EQ(server.service().events(), expected);
}

TEST(ViewportStreamClient, CloseEndsWithStatusZeroWhateverTheServerReports) {
    TestServer server(answering_session(grpc::Status(grpc::StatusCode::INTERNAL, "renderer crashed")));
    const ClientRun run = run_client({"--address", server.address()}, "close\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(server.service().events(), std::vector<std::string>{"close { }"});
}

// A final status of the call and what the program makes of it.
struct StatusCase {
    grpc::Status status;
    int exit_status;
    std::string err;
};

TEST(ViewportStreamClient, EndOfInputReportsTheFinalStatus) {
    const StatusCase cases[] = {
        {grpc::Status::OK, 0, ""},
        {grpc::Status(grpc::StatusCode::FAILED_PRECONDITION, "scene not found: a.usda"), 1,
         "StreamViewport failed: scene not found: a.usda\n"},
    };
    for (const StatusCase& c : cases) {
        TestServer server(answering_session(c.status));
        // The last line has no line feed and is read all the same.
        const ClientRun run = run_client({"--address", server.address()}, "camera|free\ntool|rotate|local");
        EXPECT_EQ(run.exit_status, c.exit_status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        const std::vector<std::string> expected = {"camera { mode: FREE }", "tool { mode: ROTATE space: LOCAL }"};
        EXPECT_EQ(server.service().events(), expected);
    }
}

TEST(ViewportStreamClient, TheServerEndingTheStreamEndsTheProgramWithoutMoreInput) {
    const StatusCase cases[] = {
        {grpc::Status::OK, 0, ""},
        {grpc::Status(grpc::StatusCode::UNAUTHENTICATED, "session token expired"), 1,
         "StreamViewport failed: session token expired\n"},
    };
    for (const StatusCase& c : cases) {
        // The server answers the first event and ends the call at once.
        TestServer server([&](ServerStream& stream, const auto& record) {
            v1::ViewportEvent event;
            if (stream.Read(&event)) record(event);
            v1::ViewportMessage message;
            message.mutable_review_comment_markers()->set_markers("/World/A|0.500000|0.500000|1|1");
            stream.Write(message);
            return c.status;
        });
        const ClientRun run = run_client({"--address", server.address()}, "auth|token-1\n", /*keep_input_open=*/true);
        EXPECT_EQ(run.exit_status, c.exit_status);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "{\"type\":\"reviewCommentMarkers\",\"markers\":\"/World/A|0.500000|0.500000|1|1\"}\n");
        EXPECT_EQ(server.service().events(), std::vector<std::string>{R"(auth { token: "token-1" })"});
    }
}

TEST(ViewportStreamClient, AServerThatCannotBeReachedIsAFailedStream) {
    const ClientRun run = run_client({"--address", tovel::viewport::test::unused_loopback_address()}, "auth|t\n", /*keep_input_open=*/true);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("StreamViewport failed: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
}

TEST(ViewportStreamClient, ABadCommandLinePrintsTheUsageAndNeverConnects) {
    TestServer server(answering_session(grpc::Status::OK));
    const std::vector<std::vector<std::string>> command_lines = {
        {"--address"},
        {"--json-lines", "--address"},
        {"--address=" + server.address()},
        {"--address", server.address(), "--verbose"},
        {"--address", server.address(), "extra"},
        {server.address()},
    };
    for (const auto& arguments : command_lines) {
        const ClientRun run = run_client(arguments, "close\n");
        EXPECT_EQ(run.exit_status, 2) << arguments.front();
        EXPECT_EQ(run.err, std::string(tovel::client::viewport_client_usage) + "\n");
        EXPECT_EQ(run.out, "");
    }
    // Asking for help is no bad command line: the usage goes to standard output.
    const std::vector<std::vector<std::string>> help_lines = {{"-h"}, {"--address", server.address(), "--help"}};
    for (const auto& arguments : help_lines) {
        const ClientRun run = run_client(arguments, "close\n");
        EXPECT_EQ(run.exit_status, 0) << arguments.back();
        EXPECT_EQ(run.out, tovel::client::viewport_client_usage_text());
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(tovel::client::viewport_client_usage, "usage: tovel_viewport_client [--address host:port] [--json-lines]");
    EXPECT_EQ(server.service().calls(), 0);
}

}  // namespace
