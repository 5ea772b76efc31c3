/*
 * Runs a scripted gRPC server inside the test process, plus two bare loopback sockets for
 * connection tests. The service classes hold no behaviour of their own: each handler passes its
 * arguments to one shared `State`, which logs the call first and then either returns a prepared
 * unary reply or plays the next queued stream script. Tests fill the scripts and replies from
 * their own thread while handlers read them on gRPC threads, so one mutex guards both along with
 * the call log. Recording a call also wakes waiters, which is how a test, or a script step in
 * another handler, can wait for the client to do something. A script has to be queued before the
 * client opens its stream, because the stream takes one on arrival.
 */
#include "client/transport/test_support/fake_project_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace tovel::transport::testing {

using grpc::ServerContext;
using grpc::Status;

// The message is kept as bytes so that one step type can serve both streams. The bytes carry no
// type: `play` parses them as the command of the stream it runs on, so this overload belongs in
// runtime scripts and the other in tool scripts.
StreamStep send(const v1::RuntimeCommand& command) {
    StreamStep step;
    step.message = command.SerializeAsString();
    return step;
}

StreamStep send(const v1::ToolCommand& command) {
    StreamStep step;
    step.message = command.SerializeAsString();
    return step;
}

// The step searches the whole call log, so an answer that arrived before the script reached this
// step counts too. Give each control request in a test its own id, or an earlier answer will
// satisfy a later wait.
StreamStep await_control_answer(std::string request_id) {
    StreamStep step;
    step.kind = StreamStep::Kind::await_control_answer;
    step.request_id = std::move(request_id);
    return step;
}

StreamStep hold_until_cancelled() {
    StreamStep step;
    step.kind = StreamStep::Kind::hold_until_cancelled;
    return step;
}

StreamStep pause_for(std::chrono::milliseconds duration) {
    StreamStep step;
    step.kind = StreamStep::Kind::pause;
    step.pause = duration;
    return step;
}

// What a unary method returns. A default-constructed value means an empty reply with status OK,
// which is what a method without a prepared answer gets. When `never` is set, the other two
// members are not used.
struct Canned {
    std::string reply;
    Status status;
    bool never = false;
};

// Owned jointly by the server object and its services. `mutex` guards the containers; `stopping`
// is atomic because `hold` polls it without the lock. `changed` is signalled only when a call is
// recorded, so a wait on it should depend on `calls`.
struct FakeProjectServer::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<RecordedCall> calls;
    std::deque<StreamScript> runtime_scripts;
    std::deque<StreamScript> tool_scripts;
    std::vector<std::chrono::steady_clock::time_point> runtime_send_times;
    std::vector<std::chrono::steady_clock::time_point> tool_send_times;
    std::map<std::string, Canned> canned;
    std::atomic<bool> stopping{false};

    // Takes the mutex itself, so it must not be called with the lock held. The metadata values are
    // views into gRPC's memory, hence the copies into strings that outlive the call.
    void record(const ServerContext& context, const std::string& method, const google::protobuf::Message& request) {
        RecordedCall call;
        call.method = method;
        const auto range = context.client_metadata().equal_range("authorization");
        for (auto it = range.first; it != range.second; ++it) {
            call.authorization.emplace_back(it->second.data(), it->second.size());
        }
        call.request = request.SerializeAsString();
        // A call without a deadline reports a time point in the far future, so anything a day or
        // more away is stored as no deadline. A client timeout of 5000 ms is stored as slightly
        // under 5000, since part of it has passed on the way here.
        const auto left = context.deadline() - std::chrono::system_clock::now();
        if (left < std::chrono::hours(24)) {
            call.deadline_left = std::chrono::duration_cast<std::chrono::milliseconds>(left);
        }
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
    }

    // Waits until the client is gone or the server stops; bounded so a broken
    // test cannot hang the suite.
    void hold(ServerContext& context) const {
        // The steady clock keeps the 30 second limit unaffected by changes to the system time.
        // Cancellation and shutdown are noticed at the next poll, about 5 ms later.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!context.IsCancelled() && !stopping.load() && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The call is logged before it is answered, so a test woken by `wait_for_calls` may run before
    // the client has its reply. The prepared answer is copied out under the lock, which keeps a
    // held call from blocking other handlers and lets `answer` replace the entry meanwhile.
    Status unary(ServerContext& context, const std::string& method, const google::protobuf::Message& request,
                 google::protobuf::Message& reply) {
        record(context, method, request);
        Canned canned_reply;
        {
            std::lock_guard lock(mutex);
            if (auto found = canned.find(method); found != canned.end()) {
                canned_reply = found->second;
            }
        }
        if (canned_reply.never) {
            hold(context);
            return Status(grpc::StatusCode::CANCELLED, "held");
        }
        reply.ParseFromString(canned_reply.reply);
        return canned_reply.status;
    }

    // The caller must hold the mutex. The method name is tested before parsing, so requests of
    // other types are never read as control responses.
    bool control_answered(const std::string& request_id) const {
        for (const auto& call : calls) {
            if (call.method == "SubmitRuntimeControlResponse" &&
                call.as<v1::RuntimeControlResponse>().request_id() == request_id) {
                return true;
            }
        }
        return false;
    }

    // Removing the script under the lock gives two simultaneous streams different scripts. The
    // steps then run without the lock, so unary calls can be recorded while a stream sleeps or
    // writes.
    template <class Command>
    Status play(ServerContext& context, std::deque<StreamScript>& scripts,
                std::vector<std::chrono::steady_clock::time_point>& send_times, grpc::ServerWriter<Command>& writer) {
        StreamScript script;
        {
            std::lock_guard lock(mutex);
            if (scripts.empty()) {
                return Status::OK;
            }
            script = std::move(scripts.front());
            scripts.pop_front();
        }
        for (const StreamStep& step : script.steps) {
            switch (step.kind) {
            case StreamStep::Kind::send: {
                Command command;
                command.ParseFromString(step.message);
                // Taken before the write, so time spent inside `Write` counts towards a measured
                // latency. It is stored only once the write succeeds; a message refused because
                // the stream is broken leaves no entry.
                const auto sent_at = std::chrono::steady_clock::now();
                if (!writer.Write(command)) {
                    return Status(grpc::StatusCode::CANCELLED, "client went away");
                }
                {
                    std::lock_guard lock(mutex);
                    send_times.push_back(sent_at);
                }
                break;
            }
            case StreamStep::Kind::await_control_answer: {
                std::unique_lock lock(mutex);
                // The wait releases the mutex, which the handler recording the answer needs. The
                // result is ignored: after 10 seconds without an answer the script simply moves on
                // to its next step.
                changed.wait_for(lock, std::chrono::seconds(10), [&] { return control_answered(step.request_id); });
                break;
            }
            // Ends the stream here, so later steps and the script's own end status are not used.
            case StreamStep::Kind::hold_until_cancelled:
                hold(context);
                return Status(grpc::StatusCode::CANCELLED, "held until cancelled");
            case StreamStep::Kind::pause:
                std::this_thread::sleep_for(step.pause);
                break;
            }
        }
        return script.end;
    }
};

namespace {

using State = FakeProjectServer::State;

// The method strings passed on here are the keys for both prepared answers and recorded calls, so
// they must match the names tests give to `answer` and `calls`.
class RuntimeUpdates final : public v1::RuntimeUpdateService::Service {
public:
    explicit RuntimeUpdates(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Status StreamUpdates(ServerContext* context, const v1::LoadSceneRequest* request,
                         grpc::ServerWriter<v1::RuntimeCommand>* writer) override {
        state_->record(*context, "StreamUpdates", *request);
        return state_->play(*context, state_->runtime_scripts, state_->runtime_send_times, *writer);
    }
    Status SubmitRuntimeEvent(ServerContext* context, const v1::RuntimeEvent* request, v1::RuntimeAck* reply) override {
        return state_->unary(*context, "SubmitRuntimeEvent", *request, *reply);
    }
    Status SubmitRuntimeControlResponse(ServerContext* context, const v1::RuntimeControlResponse* request,
                                        v1::RuntimeAck* reply) override {
        return state_->unary(*context, "SubmitRuntimeControlResponse", *request, *reply);
    }
    Status SendRuntimeControl(ServerContext* context, const v1::RuntimeControlRequest* request,
                              v1::RuntimeControlResponse* reply) override {
        return state_->unary(*context, "SendRuntimeControl", *request, *reply);
    }
    Status ListRuntimes(ServerContext* context, const v1::ListRuntimesRequest* request,
                        v1::ListRuntimesResponse* reply) override {
        return state_->unary(*context, "ListRuntimes", *request, *reply);
    }

private:
    std::shared_ptr<State> state_;
};

// Unary calls only; each is logged and answered under its own method name.
class Authoring final : public v1::AuthoringService::Service {
public:
    explicit Authoring(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Status SubmitUsdDiff(ServerContext* context, const v1::UsdOperationDiff* request, v1::RuntimeAck* reply) override {
        return state_->unary(*context, "SubmitUsdDiff", *request, *reply);
    }
    Status SubmitUndo(ServerContext* context, const v1::UndoRequest* request, v1::RuntimeAck* reply) override {
        return state_->unary(*context, "SubmitUndo", *request, *reply);
    }
    Status OpenScene(ServerContext* context, const v1::OpenSceneRequest* request, v1::RuntimeAck* reply) override {
        return state_->unary(*context, "OpenScene", *request, *reply);
    }
    Status RefreshAssetDependencies(ServerContext* context, const v1::RefreshAssetDependenciesRequest* request,
                                    v1::RuntimeAck* reply) override {
        return state_->unary(*context, "RefreshAssetDependencies", *request, *reply);
    }
    Status PersistWorkspaceFiles(ServerContext* context, const v1::PersistWorkspaceFilesRequest* request,
                                 v1::PersistWorkspaceFilesResponse* reply) override {
        return state_->unary(*context, "PersistWorkspaceFiles", *request, *reply);
    }

private:
    std::shared_ptr<State> state_;
};

// Its stream draws on the tool scripts and send times, so it never uses up a script meant for a
// runtime stream.
class ToolState final : public v1::ToolStateService::Service {
public:
    explicit ToolState(std::shared_ptr<State> state) : state_(std::move(state)) {}

    Status StreamToolState(ServerContext* context, const v1::ToolEvent* request,
                           grpc::ServerWriter<v1::ToolCommand>* writer) override {
        state_->record(*context, "StreamToolState", *request);
        return state_->play(*context, state_->tool_scripts, state_->tool_send_times, *writer);
    }
    Status SubmitToolEvent(ServerContext* context, const v1::ToolEvent* request, v1::RuntimeAck* reply) override {
        return state_->unary(*context, "SubmitToolEvent", *request, *reply);
    }
    Status SubmitAuthoringPreview(ServerContext* context, const v1::AuthoringPreviewPatch* request,
                                  v1::RuntimeAck* reply) override {
        return state_->unary(*context, "SubmitAuthoringPreview", *request, *reply);
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace

// Port 0 lets the system choose a free port, and `port_` is filled in during `BuildAndStart`, so
// tests running side by side do not collide. The server keeps only raw pointers to the services,
// which is why `services_` owns them for longer than the server runs.
FakeProjectServer::FakeProjectServer() : state_(std::make_shared<State>()) {
    services_.push_back(std::make_unique<RuntimeUpdates>(state_));
    services_.push_back(std::make_unique<Authoring>(state_));
    services_.push_back(std::make_unique<ToolState>(state_));
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
    // 128 MiB, or 134217728 bytes, each way; gRPC's default receive limit of 4 MiB would reject
    // larger scene messages.
    builder.SetMaxReceiveMessageSize(128 * 1024 * 1024);
    builder.SetMaxSendMessageSize(128 * 1024 * 1024);
    for (auto& service : services_) {
        builder.RegisterService(service.get());
    }
    server_ = builder.BuildAndStart();
    if (!server_ || port_ == 0) {
        throw std::runtime_error("fake project server did not start");
    }
}

FakeProjectServer::~FakeProjectServer() { shutdown(); }

// A second call returns at once because `server_` is already empty, so a test may call this before
// the destructor does. `stopping` is set first so that held calls return by themselves; calls
// still running after 2 seconds are cancelled by gRPC. `Wait` returns once the handlers are done.
// The call log stays readable afterwards.
void FakeProjectServer::shutdown() {
    if (!server_) {
        return;
    }
    state_->stopping.store(true);
    server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    server_->Wait();
    server_.reset();
}

std::string FakeProjectServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeProjectServer::script_runtime_stream(StreamScript script) {
    std::lock_guard lock(state_->mutex);
    state_->runtime_scripts.push_back(std::move(script));
}

void FakeProjectServer::script_tool_stream(StreamScript script) {
    std::lock_guard lock(state_->mutex);
    state_->tool_scripts.push_back(std::move(script));
}

// Replaces any earlier answer for the method. A call that has already copied its answer keeps the
// old one.
void FakeProjectServer::answer(const std::string& method, const google::protobuf::Message& reply,
                               grpc::Status status) {
    std::lock_guard lock(state_->mutex);
    state_->canned[method] = Canned{reply.SerializeAsString(), std::move(status), false};
}

void FakeProjectServer::answer(const std::string& method, grpc::Status status) {
    std::lock_guard lock(state_->mutex);
    state_->canned[method] = Canned{{}, std::move(status), false};
}

// The OK status is only a filler: a held call ends with CANCELLED.
void FakeProjectServer::answer_never(const std::string& method) {
    std::lock_guard lock(state_->mutex);
    state_->canned[method] = Canned{{}, Status::OK, true};
}

std::vector<std::chrono::steady_clock::time_point> FakeProjectServer::runtime_send_times() const {
    std::lock_guard lock(state_->mutex);
    return state_->runtime_send_times;
}

std::vector<RecordedCall> FakeProjectServer::calls() const {
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

std::vector<RecordedCall> FakeProjectServer::calls(const std::string& method) const {
    std::vector<RecordedCall> matching;
    std::lock_guard lock(state_->mutex);
    for (const auto& call : state_->calls) {
        if (call.method == method) {
            matching.push_back(call);
        }
    }
    return matching;
}

// Counts from the server's start, not from this call: with two matching calls already logged,
// waiting for 2 returns at once, and waiting for one more means asking for 3. Returns false if the
// timeout passes first.
bool FakeProjectServer::wait_for_calls(const std::string& method, std::size_t count,
                                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& call : state_->calls) {
            seen += call.method == method ? 1 : 0;
        }
        return seen >= count;
    });
}

namespace {

// Returns a bound socket that is not yet listening; the caller owns the descriptor. Binding to
// port 0 makes the system pick one, so `getsockname` has to read it back, and it is converted to
// host byte order for `port`.
int bound_loopback_socket(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        throw std::runtime_error("socket failed");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("bind failed");
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

int closed_port() {
    // Kept open until exit on purpose: a bound socket that does not listen
    // refuses every connection, and the port cannot be bound again meanwhile.
    int port = 0;
    (void)bound_loopback_socket(&port);
    return port;
}

SilentListener::SilentListener() {
    fd_ = bound_loopback_socket(&port_);
    // Listening without accepting is enough for the system to complete a client's TCP connection,
    // after which the client hears nothing. The descriptor is closed by hand on failure because
    // the destructor does not run when a constructor throws.
    if (::listen(fd_, 16) != 0) {
        ::close(fd_);
        throw std::runtime_error("listen failed");
    }
}

SilentListener::~SilentListener() { ::close(fd_); }

std::string SilentListener::address() const { return "127.0.0.1:" + std::to_string(port_); }

// A listening socket polls as readable while a connection waits to be accepted. Nothing here
// accepts, so the connection is left in the queue. A poll error also gives false.
bool SilentListener::wait_until_dialled() const {
    pollfd dialled{fd_, POLLIN, 0};
    return ::poll(&dialled, 1, 60000) == 1;
}

}  // namespace tovel::transport::testing
