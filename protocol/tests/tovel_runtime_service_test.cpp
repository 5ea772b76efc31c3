// An in-process gRPC server built on the generated service bases, on
// 127.0.0.1 with an ephemeral port. Every one of the fourteen calls is made by
// its literal method path with raw bytes, so a renamed service, package or
// call, or a request or response type that changed, fails here even though the
// generated stubs on both sides would still agree with each other.

#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "protocol/tovel_runtime.grpc.pb.h"
#include "protocol/tovel_runtime.pb.h"

namespace {

namespace v1 = tovel::protocol::v1;
using grpc::ServerContext;
using grpc::Status;

// Services that override every call and answer "<call>:<a string of the request>",
// so the test can see that the path reached the right method with the right
// request type.
class AnsweringRuntimeUpdates final : public v1::RuntimeUpdateService::Service {
public:
    // Both commands carry the same text and differ just in sequence, 1 then 2. That lets one test
    // check the text of every reply and another check that the replies arrive in the order they
    // were written.
    Status StreamUpdates(ServerContext*, const v1::LoadSceneRequest* request,
                         grpc::ServerWriter<v1::RuntimeCommand>* writer) override {
        for (int i = 0; i < 2; ++i) {
            v1::RuntimeCommand command;
            command.mutable_authoring_preview()->set_session_id("StreamUpdates:" + request->scene_uri());
            command.mutable_authoring_preview()->set_sequence(static_cast<unsigned>(i + 1));
            writer->Write(command);
        }
        return Status::OK;
    }
    Status SubmitRuntimeEvent(ServerContext*, const v1::RuntimeEvent* request, v1::RuntimeAck* ack) override {
        ack->set_message("SubmitRuntimeEvent:" + request->runtime_id());
        return Status::OK;
    }
    Status SubmitRuntimeControlResponse(ServerContext*, const v1::RuntimeControlResponse* request,
                                        v1::RuntimeAck* ack) override {
        ack->set_message("SubmitRuntimeControlResponse:" + request->request_id());
        return Status::OK;
    }
    Status SendRuntimeControl(ServerContext*, const v1::RuntimeControlRequest* request,
                              v1::RuntimeControlResponse* response) override {
        response->set_message("SendRuntimeControl:" + request->request_id());
        return Status::OK;
    }
    Status ListRuntimes(ServerContext*, const v1::ListRuntimesRequest* request,
                        v1::ListRuntimesResponse* response) override {
        // The echo goes into one entry of a repeated field, not into a top-level string. The
        // matching row in every_call() accepts exactly one entry, so adding a second here would
        // turn its answer into an empty string.
        response->add_runtimes()->set_runtime_id("ListRuntimes:" + request->scene_uri());
        return Status::OK;
    }
};

class AnsweringAuthoring final : public v1::AuthoringService::Service {
public:
    Status SubmitUsdDiff(ServerContext*, const v1::UsdOperationDiff* request, v1::RuntimeAck* ack) override {
        ack->set_message("SubmitUsdDiff:" + request->author());
        return Status::OK;
    }
    // Unlike the other acks here, this one also sets accepted and revision, which the callback
    // test reads back. The revision is derived from the request: a base_revision of 41 gives 42,
    // and a request that leaves it unset gives 1.
    Status SubmitUndo(ServerContext*, const v1::UndoRequest* request, v1::RuntimeAck* ack) override {
        ack->set_message("SubmitUndo:" + request->author());
        ack->set_accepted(true);
        ack->set_revision(request->base_revision() + 1);
        return Status::OK;
    }
    Status OpenScene(ServerContext*, const v1::OpenSceneRequest* request, v1::RuntimeAck* ack) override {
        ack->set_message("OpenScene:" + request->scene_uri());
        return Status::OK;
    }
    Status RefreshAssetDependencies(ServerContext*, const v1::RefreshAssetDependenciesRequest* request,
                                    v1::RuntimeAck* ack) override {
        ack->set_message("RefreshAssetDependencies:" + request->scene_uri());
        return Status::OK;
    }
    Status PersistWorkspaceFiles(ServerContext*, const v1::PersistWorkspaceFilesRequest* request,
                                 v1::PersistWorkspaceFilesResponse* response) override {
        response->set_message("PersistWorkspaceFiles:" + request->scene_uri());
        return Status::OK;
    }
};

class AnsweringToolState final : public v1::ToolStateService::Service {
public:
    Status StreamToolState(ServerContext*, const v1::ToolEvent* request,
                           grpc::ServerWriter<v1::ToolCommand>* writer) override {
        // One command is written before the call ends, so a client sees a single reply and then
        // the status.
        v1::ToolCommand command;
        command.mutable_selection()->set_entity_path("StreamToolState:" + request->client_id());
        writer->Write(command);
        return Status::OK;
    }
    Status SubmitToolEvent(ServerContext*, const v1::ToolEvent* request, v1::RuntimeAck* ack) override {
        ack->set_message("SubmitToolEvent:" + request->client_id());
        return Status::OK;
    }
    Status SubmitAuthoringPreview(ServerContext*, const v1::AuthoringPreviewPatch* request,
                                  v1::RuntimeAck* ack) override {
        ack->set_message("SubmitAuthoringPreview:" + request->session_id());
        return Status::OK;
    }
};

class AnsweringViewport final : public v1::ViewportService::Service {
public:
    Status StreamViewport(ServerContext*,
                          grpc::ServerReaderWriter<v1::ViewportMessage, v1::ViewportEvent>* stream) override {
        v1::ViewportEvent event;
        // Read blocks until an event arrives and returns false once the client has half-closed or
        // the call is cancelled. A client that never half-closes therefore keeps this handler in
        // the loop until its deadline.
        while (stream->Read(&event)) {
            // A fresh reply for each event keeps text from an earlier event out of a later answer.
            v1::ViewportMessage reply;
            if (event.has_open()) {
                reply.mutable_status()->set_message("StreamViewport:" + event.open().scene_uri());
            } else {
                // Events other than open are identified by the field number of the oneof member
                // that is set. A close event gives "StreamViewport:case 5", and an event with no
                // member set gives "StreamViewport:case 0".
                reply.mutable_status()->set_message("StreamViewport:case " +
                                                    std::to_string(static_cast<int>(event.event_case())));
            }
            // A false Write means the stream can carry no more messages, so reading further events
            // would be pointless.
            if (!stream->Write(reply)) break;
        }
        return Status::OK;
    }
};

// One server with the four services; either the answering ones above or the
// bare generated bases.
class InProcessServer {
public:
    // When the constructor returns, the server is either already accepting calls or failed to
    // start. It does not report the failure itself, so a test has to check started() before it
    // uses the channel.
    explicit InProcessServer(bool answering) {
        if (answering) {
            services_ = {std::make_shared<AnsweringRuntimeUpdates>(), std::make_shared<AnsweringAuthoring>(),
                         std::make_shared<AnsweringToolState>(), std::make_shared<AnsweringViewport>()};
        } else {
            services_ = {std::make_shared<v1::RuntimeUpdateService::Service>(),
                         std::make_shared<v1::AuthoringService::Service>(),
                         std::make_shared<v1::ToolStateService::Service>(),
                         std::make_shared<v1::ViewportService::Service>()};
        }
        grpc::ServerBuilder builder;
        // Port 0 asks the system for any free port, which lets tests run side by side without
        // clashing. The number chosen is written through the pointer during BuildAndStart, so
        // port_ is meaningful only after that call.
        builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port_);
        // The builder and the server keep plain pointers to the services and do not own them. The
        // shared pointers in services_ are what keep the objects alive while calls run.
        for (auto& service : services_) builder.RegisterService(service.get());
        server_ = builder.BuildAndStart();
    }
    // Calls still running get up to two seconds to finish and are then cancelled, so a stuck
    // handler cannot hold up the test run for its full deadline. The null check covers a server
    // that never started.
    ~InProcessServer() {
        if (server_) server_->Shutdown(std::chrono::system_clock::now() + std::chrono::seconds(2));
    }

    int port() const { return port_; }
    // Both halves matter: BuildAndStart returns null when it fails, and port_ stays 0 when no port
    // was bound.
    bool started() const { return server_ != nullptr && port_ > 0; }
    // Each call makes a new channel object to the bound port, so this is useful only after a
    // successful start. Creating a channel does not wait for a connection; a connection problem
    // shows up later as the status of a call.
    std::shared_ptr<grpc::Channel> channel() const {
        return grpc::CreateChannel("127.0.0.1:" + std::to_string(port_), grpc::InsecureChannelCredentials());
    }

private:
    // Declared before server_ on purpose: members are destroyed in reverse order, so the server
    // goes away first and never holds pointers to services that are already gone.
    std::vector<std::shared_ptr<grpc::Service>> services_;
    int port_ = 0;
    std::unique_ptr<grpc::Server> server_;
};

// gRPC deadlines are absolute points in time, so this has to be evaluated anew for each call. A
// stored value would leave later calls with less than ten seconds, or none.
std::chrono::system_clock::time_point deadline() {
    return std::chrono::system_clock::now() + std::chrono::seconds(10);
}

// The outcome of one raw call: the final status, and the undecoded bytes of each reply in order of
// arrival. A refused call has an error status and an empty list.
struct RawReply {
    Status status;
    std::vector<std::string> messages;
};

// Calls `path` with one request message of raw bytes, half-closes, and reads
// every reply until the server finishes. Works for unary, server-streaming and
// bidirectional calls alike, since all of them are streams underneath.
RawReply call_by_path(const std::shared_ptr<grpc::Channel>& channel, const std::string& path,
                      const std::string& request) {
    // The generic stub takes the method path as a string at run time and moves byte buffers
    // instead of typed messages. No generated client code is involved, so the path and the bytes
    // are exactly what the caller passed.
    grpc::GenericStub stub(channel);
    // A client context serves a single call, which is why it is created here and not shared
    // between rows. It also has to outlive the call object made from it.
    grpc::ClientContext context;
    context.set_deadline(deadline());
    grpc::CompletionQueue queue;
    RawReply reply;
    void* tag = nullptr;
    bool ok = false;
    // Waits for the next completion and returns its ok flag. Just one operation is in flight at a
    // time, so the next tag has to be that of the operation just started; overlapping operations
    // would break this check. A wrong tag is recorded as a test failure but does not stop the
    // sequence.
    auto step = [&](int expected) {
        // Every operation below completes before the deadline at the latest.
        EXPECT_TRUE(queue.Next(&tag, &ok));
        EXPECT_EQ(tag, reinterpret_cast<void*>(static_cast<intptr_t>(expected)));
        return ok;
    };
    // PrepareCall only builds the call object; nothing is sent until StartCall. The tags 1 to 4
    // are plain numbers cast to pointers and are never dereferenced.
    auto call = stub.PrepareCall(&context, path, &queue);
    call->StartCall(reinterpret_cast<void*>(1));
    // A false result means the call could not be started, so writing and reading are skipped.
    // Finish below still runs, because it is the step that delivers the reason.
    if (step(1)) {
        grpc::Slice slice(request);
        grpc::ByteBuffer buffer(&slice, 1);
        // WriteLast sends the message and the half-close together. The half-close is what ends the
        // server's read loop in StreamViewport; without it that call would sit waiting for more
        // events until the deadline.
        call->WriteLast(buffer, grpc::WriteOptions(), reinterpret_cast<void*>(2));
        // The flag is deliberately not used. A server that refuses the method may close the stream
        // before the write completes, and the outcome is still to be had from Finish.
        step(2);
        // The limit keeps a server that streams without end from looping here. In the normal case
        // the loop stops earlier: StreamUpdates sends two replies, so the third read comes back
        // false and breaks out.
        for (int reads = 0; reads < 64; ++reads) {
            grpc::ByteBuffer incoming;
            call->Read(&incoming, reinterpret_cast<void*>(3));
            if (!step(3)) break;
            // One message may be held in several slices, so they are joined in order before the
            // bytes are stored. Taking just the first slice could cut a message short.
            std::vector<grpc::Slice> slices;
            EXPECT_TRUE(incoming.Dump(&slices).ok());
            std::string bytes;
            for (const auto& s : slices) bytes.append(reinterpret_cast<const char*>(s.begin()), s.size());
            reply.messages.push_back(bytes);
        }
    }
    // Finish is requested once no more reads are pending. The status is written into reply when
    // tag 4 arrives, not when Finish returns, so step(4) has to come before reply is handed back.
    call->Finish(&reply.status, reinterpret_cast<void*>(4));
    step(4);
    // A completion queue has to be shut down and then drained until Next returns false before it
    // is destroyed. The loop body is empty because no event is expected by this point.
    queue.Shutdown();
    while (queue.Next(&tag, &ok)) {
    }
    return reply;
}

// Ties a method path to a way of building its request and a way of reading its reply. The field
// filled by request has to be the one the answering service echoes, and answer has to read the
// field it is echoed into.
struct CallRow {
    const char* path;
    std::function<std::string()> request;                   // serialised request carrying "x"
    std::function<std::string(const std::string&)> answer;  // the identifying text of one reply
};

// A parse failure is recorded without ending the test, and the message is returned in whatever
// state it reached. Reply types are thus checked twice: the bytes have to parse, and the caller
// then compares a field.
template <typename Message>
Message parse(const std::string& bytes) {
    Message message;
    EXPECT_TRUE(message.ParseFromString(bytes));
    return message;
}

// Shared by the eight rows whose calls reply with a RuntimeAck; the other six read their own reply
// types.
std::string ack_text(const std::string& bytes) { return parse<v1::RuntimeAck>(bytes).message(); }

// The table is built on first use and lives until the program ends, so the returned reference
// stays valid. Two tests walk it, one against the answering services and one against the bare
// bases. A new call in the schema needs a row here, an override above and a higher count in the
// first test.
const std::vector<CallRow>& every_call() {
    static const std::vector<CallRow> rows = {
        {"/tovel.protocol.v1.RuntimeUpdateService/StreamUpdates",
         [] {
             v1::LoadSceneRequest r;
             r.set_scene_uri("x");
             return r.SerializeAsString();
         },
         [](const std::string& b) { return parse<v1::RuntimeCommand>(b).authoring_preview().session_id(); }},
        {"/tovel.protocol.v1.RuntimeUpdateService/SubmitRuntimeEvent",
         [] {
             v1::RuntimeEvent r;
             r.set_runtime_id("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.RuntimeUpdateService/SubmitRuntimeControlResponse",
         [] {
             v1::RuntimeControlResponse r;
             r.set_request_id("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.RuntimeUpdateService/SendRuntimeControl",
         [] {
             v1::RuntimeControlRequest r;
             r.set_request_id("x");
             return r.SerializeAsString();
         },
         [](const std::string& b) { return parse<v1::RuntimeControlResponse>(b).message(); }},
        {"/tovel.protocol.v1.RuntimeUpdateService/ListRuntimes",
         [] {
             v1::ListRuntimesRequest r;
             r.set_scene_uri("x");
             return r.SerializeAsString();
         },
         [](const std::string& b) {
             const auto response = parse<v1::ListRuntimesResponse>(b);
             // Any count other than one gives an empty string, which fails the caller's
             // comparison. This also avoids reading entry 0 of an empty list.
             return response.runtimes_size() == 1 ? response.runtimes(0).runtime_id() : std::string();
         }},
        {"/tovel.protocol.v1.AuthoringService/SubmitUsdDiff",
         [] {
             v1::UsdOperationDiff r;
             r.set_author("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.AuthoringService/SubmitUndo",
         [] {
             v1::UndoRequest r;
             r.set_author("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.AuthoringService/OpenScene",
         [] {
             v1::OpenSceneRequest r;
             r.set_scene_uri("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.AuthoringService/RefreshAssetDependencies",
         [] {
             v1::RefreshAssetDependenciesRequest r;
             r.set_scene_uri("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.AuthoringService/PersistWorkspaceFiles",
         [] {
             v1::PersistWorkspaceFilesRequest r;
             r.set_scene_uri("x");
             return r.SerializeAsString();
         },
         [](const std::string& b) { return parse<v1::PersistWorkspaceFilesResponse>(b).message(); }},
        {"/tovel.protocol.v1.ToolStateService/StreamToolState",
         [] {
             v1::ToolEvent r;
             r.set_client_id("x");
             return r.SerializeAsString();
         },
         [](const std::string& b) { return parse<v1::ToolCommand>(b).selection().entity_path(); }},
        {"/tovel.protocol.v1.ToolStateService/SubmitToolEvent",
         [] {
             v1::ToolEvent r;
             r.set_client_id("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.ToolStateService/SubmitAuthoringPreview",
         [] {
             v1::AuthoringPreviewPatch r;
             r.set_session_id("x");
             return r.SerializeAsString();
         },
         ack_text},
        {"/tovel.protocol.v1.ViewportService/StreamViewport",
         [] {
             v1::ViewportEvent r;
             // Setting a field inside open also selects open as the event's member, so the handler
             // takes its first branch and echoes the URI. Any other member would produce a "case"
             // answer and fail the comparison.
             r.mutable_open()->set_scene_uri("x");
             return r.SerializeAsString();
         },
         [](const std::string& b) { return parse<v1::ViewportMessage>(b).status().message(); }},
    };
    return rows;
}

// Takes what follows the last slash, so "/tovel.protocol.v1.AuthoringService/OpenScene" gives
// "OpenScene". With no slash at all, npos + 1 wraps to 0 and the whole string is returned.
std::string call_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(TovelRuntimeService, EveryCallAnswersAtItsMethodPath) {
    InProcessServer server(true);
    ASSERT_TRUE(server.started());
    const auto channel = server.channel();
    // Guards the table itself: a row dropped by mistake would otherwise just mean one call fewer
    // tested, with the test still passing.
    ASSERT_EQ(every_call().size(), 14u);
    for (const CallRow& row : every_call()) {
        // The loop runs the same checks for each row, so the path is attached to any failure to
        // show which call it belongs to.
        SCOPED_TRACE(row.path);
        const RawReply reply = call_by_path(channel, row.path, row.request());
        EXPECT_TRUE(reply.status.ok()) << reply.status.error_code() << " " << reply.status.error_message();
        // Without this check a call that sent no replies would pass, since the loop below would
        // have nothing to compare. Being an ASSERT, it also ends the test, so later rows are not
        // tried.
        ASSERT_FALSE(reply.messages.empty());
        for (const std::string& message : reply.messages) {
            // The expected text comes from the path alone. For OpenScene, the request "x" has to
            // come back as "OpenScene:x"; a path routed to another method would show that method's
            // name instead.
            EXPECT_EQ(row.answer(message), call_name(row.path) + ":x");
        }
    }
}

// The same rows and valid requests as above are sent to services with nothing overridden, so the
// refusal comes from the generated default methods and not from a bad request.
TEST(TovelRuntimeService, BareServiceBasesAnswerUnimplemented) {
    InProcessServer server(false);
    ASSERT_TRUE(server.started());
    const auto channel = server.channel();
    for (const CallRow& row : every_call()) {
        SCOPED_TRACE(row.path);
        const RawReply reply = call_by_path(channel, row.path, row.request());
        EXPECT_EQ(reply.status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
        // Pins the number as well as the enum name, because the number is what travels in the
        // grpc-status trailer and what clients in other languages see.
        EXPECT_EQ(static_cast<int>(reply.status.error_code()), 12);
        EXPECT_EQ(reply.status.error_message(), "");
        EXPECT_TRUE(reply.messages.empty());
    }
    // A path that names no call of the schema is refused the same way.
    const RawReply unknown = call_by_path(channel, "/tovel.protocol.v1.AuthoringService/Submitundo", "");
    // "Submitundo" differs from the real SubmitUndo in the case of one letter, so this also shows
    // that paths are matched case-sensitively. The message text is not compared here.
    EXPECT_EQ(unknown.status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
}

// Covers the generated blocking stub in the failing case: the caller gets the error through the
// returned status, and the response object it passed in gains no content.
TEST(TovelRuntimeService, BlockingUnaryCallWithoutOverrideLeavesTheAckEmpty) {
    InProcessServer server(false);
    ASSERT_TRUE(server.started());
    auto stub = v1::AuthoringService::NewStub(server.channel());
    grpc::ClientContext context;
    context.set_deadline(deadline());
    v1::UndoRequest request;
    request.set_author("ed");
    v1::RuntimeAck ack;
    const Status status = stub->SubmitUndo(&context, request, &ack);
    EXPECT_EQ(status.error_code(), grpc::StatusCode::UNIMPLEMENTED);
    EXPECT_EQ(status.error_message(), "");
    // A size of zero is stronger than checking single fields: no field at all, known or unknown,
    // was filled in.
    EXPECT_EQ(ack.ByteSizeLong(), 0u);
}

// Runs one call through each client style the generated code offers, against the answering
// services. Each block has its own context, since a context cannot be reused for a second call.
TEST(TovelRuntimeService, GeneratedClientFormsReachTheServer) {
    InProcessServer server(true);
    ASSERT_TRUE(server.started());
    const auto channel = server.channel();

    {  // Blocking server-streaming reader.
        auto stub = v1::RuntimeUpdateService::NewStub(channel);
        grpc::ClientContext context;
        context.set_deadline(deadline());
        v1::LoadSceneRequest request;
        request.set_scene_uri("scene");
        auto reader = stub->StreamUpdates(&context, request);
        v1::RuntimeCommand command;
        std::vector<unsigned long long> sequences;
        // Read refills the same command object each time and returns false after the last one.
        // Finish may be called only then, and it tells a normal end from a broken stream.
        while (reader->Read(&command)) {
            EXPECT_EQ(command.command_case(), v1::RuntimeCommand::kAuthoringPreview);
            sequences.push_back(command.authoring_preview().sequence());
        }
        EXPECT_TRUE(reader->Finish().ok());
        EXPECT_EQ(sequences, (std::vector<unsigned long long>{1, 2}));
    }
    {  // Blocking bidirectional reader-writer: one answer per event, in order.
        auto stub = v1::ViewportService::NewStub(channel);
        grpc::ClientContext context;
        context.set_deadline(deadline());
        auto stream = stub->StreamViewport(&context);
        v1::ViewportEvent open;
        open.mutable_open()->set_scene_uri("s");
        v1::ViewportEvent close;
        // The close event has no fields to set here; calling mutable_close is enough to make it
        // the selected member.
        close.mutable_close();
        ASSERT_TRUE(stream->Write(open));
        ASSERT_TRUE(stream->Write(close));
        // Signals that no more events will come, which ends the server's loop and lets it return
        // its status. Left out, the read loop below would block after the second answer until the
        // deadline.
        stream->WritesDone();
        std::vector<std::string> answers;
        v1::ViewportMessage message;
        while (stream->Read(&message)) answers.push_back(message.status().message());
        EXPECT_TRUE(stream->Finish().ok());
        // The second answer shows the handler's fallback branch: close is field 5 of the event.
        // The order also proves that answers follow the order of the events.
        EXPECT_EQ(answers, (std::vector<std::string>{"StreamViewport:s", "StreamViewport:case 5"}));
    }
    // One stub serves both blocks below, the queue form and the callback form.
    auto authoring = v1::AuthoringService::NewStub(channel);
    {  // Completion-queue form.
        grpc::ClientContext context;
        context.set_deadline(deadline());
        grpc::CompletionQueue queue;
        v1::OpenSceneRequest request;
        request.set_scene_uri("q");
        auto pending = authoring->AsyncOpenScene(&context, request, &queue);
        v1::RuntimeAck ack;
        Status status;
        // Returns at once. ack and status are filled in by the time tag 7 comes off the queue, so
        // neither may be read, or go out of scope, before that.
        pending->Finish(&ack, &status, reinterpret_cast<void*>(7));
        void* tag = nullptr;
        bool ok = false;
        ASSERT_TRUE(queue.Next(&tag, &ok));
        EXPECT_EQ(tag, reinterpret_cast<void*>(7));
        // For the Finish of a unary call, ok only says that the operation completed. Whether the
        // call itself succeeded is in status, which is checked separately.
        EXPECT_TRUE(ok);
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(ack.message(), "OpenScene:q");
        queue.Shutdown();
        while (queue.Next(&tag, &ok)) {
        }
    }
    {  // Callback form.
        grpc::ClientContext context;
        context.set_deadline(deadline());
        v1::UndoRequest request;
        request.set_author("cb");
        request.set_base_revision(41);
        v1::RuntimeAck ack;
        std::promise<Status> done;
        // The call runs in the background and holds pointers to context, request and ack, and the
        // lambda refers to done. All of them have to stay alive until the callback has run. The
        // promise passes the status from the gRPC thread to this one.
        authoring->async()->SubmitUndo(&context, &request, &ack, [&done](Status s) { done.set_value(s); });
        auto future = done.get_future();
        // The promise stores its value, so it does not matter whether the callback ran before or
        // after the future was taken. The bounded wait turns a callback that never comes into a
        // failure instead of a hang.
        ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(future.get().ok());
        EXPECT_TRUE(ack.accepted());
        // The server adds one to the base revision of 41, which shows that the request's number
        // arrived as well as its text.
        EXPECT_EQ(ack.revision(), 42u);
        EXPECT_EQ(ack.message(), "SubmitUndo:cb");
    }
}

}  // namespace
