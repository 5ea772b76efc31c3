#pragma once

// An in-process project server for the transport tests: the three services on
// 127.0.0.1 with an ephemeral port. Every call is recorded with its
// authorization metadata and request; unary calls answer what the test set up;
// streams play a script of messages, control round trips, silences and pauses
// and end with a chosen status.

#include "protocol/tovel_runtime.grpc.pb.h"
#include "protocol/tovel_runtime.pb.h"

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovel::transport::testing {

namespace v1 = protocol::v1;

struct RecordedCall {
    std::string method;  // the call's name, e.g. "SubmitUsdDiff"
    std::vector<std::string> authorization;  // every "authorization" entry, in order
    std::string request;  // the request, serialised
    // Time left until the client's deadline when the call arrived; none without one.
    std::optional<std::chrono::milliseconds> deadline_left;

    template <class Message>
    Message as() const {
        Message message;
        message.ParseFromString(request);
        return message;
    }
};

struct StreamStep {
    enum class Kind { send, await_control_answer, hold_until_cancelled, pause };
    Kind kind = Kind::send;
    std::string message;     // serialised RuntimeCommand or ToolCommand (send)
    std::string request_id;  // await_control_answer
    std::chrono::milliseconds pause{0};
};

StreamStep send(const v1::RuntimeCommand& command);
StreamStep send(const v1::ToolCommand& command);
// Waits (at most 10 s) until the client answered the control request with this id.
StreamStep await_control_answer(std::string request_id);
// Sends nothing until the client cancels (or the server shuts down).
StreamStep hold_until_cancelled();
StreamStep pause_for(std::chrono::milliseconds duration);

struct StreamScript {
    std::vector<StreamStep> steps;
    grpc::Status end = grpc::Status::OK;
};

class FakeProjectServer {
public:
    FakeProjectServer();
    ~FakeProjectServer();
    FakeProjectServer(const FakeProjectServer&) = delete;
    FakeProjectServer& operator=(const FakeProjectServer&) = delete;

    [[nodiscard]] std::string address() const;  // "127.0.0.1:<port>"
    [[nodiscard]] int port() const { return port_; }

    // Scripts are used one per stream call, in the order given; a stream with
    // no script left ends at once with OK.
    void script_runtime_stream(StreamScript script);
    void script_tool_stream(StreamScript script);

    // The answer of every later call of `method` (default: an empty reply, OK).
    void answer(const std::string& method, const google::protobuf::Message& reply,
                grpc::Status status = grpc::Status::OK);
    void answer(const std::string& method, grpc::Status status);
    // Holds every later call of `method` until its client gives up.
    void answer_never(const std::string& method);

    [[nodiscard]] std::vector<RecordedCall> calls() const;
    [[nodiscard]] std::vector<RecordedCall> calls(const std::string& method) const;
    // Waits (bounded) until `count` calls of `method` were recorded.
    bool wait_for_calls(const std::string& method, std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // When each message of the runtime stream's scripts was handed to gRPC,
    // in order (benchmarks measure from there to the runtime's frame).
    [[nodiscard]] std::vector<std::chrono::steady_clock::time_point> runtime_send_times() const;

    void shutdown();

    // Shared by the service objects.
    struct State;

private:
    std::shared_ptr<State> state_;
    std::vector<std::unique_ptr<grpc::Service>> services_;
    std::unique_ptr<grpc::Server> server_;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on, for as long as the process
// runs: the port stays bound (never listening), so no other test running
// beside this one can be handed it and answer where a refusal is expected.
[[nodiscard]] int closed_port();

// A TCP listener on 127.0.0.1 that never accepts and never speaks.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    [[nodiscard]] std::string address() const;
    // Waits (at most 60 s) until a connection to it is pending, that is until
    // someone has dialled it; false on the deadline.
    [[nodiscard]] bool wait_until_dialled() const;

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace tovel::transport::testing
