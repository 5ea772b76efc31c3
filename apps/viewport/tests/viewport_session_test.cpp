// A session in this process, through the service over loopback gRPC: what it
// leaves behind in the process-wide renderer once it has ended.

#include "apps/viewport/server/viewport_service.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <grpcpp/grpcpp.h>
#include <gtest/gtest.h>

#include <string>

namespace tovel::viewport {
namespace {

namespace pb = tovel::protocol::v1;

// The renderer keeps its callbacks after it is shut down; the session that
// installed them is gone, so a callback then (the next session's events
// before its first open reach the renderer) must not reach it.
TEST(ViewportSession, RendererCallbacksAfterTheSessionEndedGoNowhere) {
    ViewportServiceImpl service;
    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    builder.RegisterService(&service);
    const std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    ASSERT_TRUE(server);
    const auto stub = pb::ViewportService::NewStub(
        grpc::CreateChannel("127.0.0.1:" + std::to_string(port), grpc::InsecureChannelCredentials()));
    {
        grpc::ClientContext context;
        const auto stream = stub->StreamViewport(&context);
        pb::ViewportEvent open;
        open.mutable_open()->set_scene_uri("scene.usda");
        open.mutable_open()->set_authoring_address("127.0.0.1:1");
        open.mutable_open()->set_width_px(8);
        open.mutable_open()->set_height_px(8);
        ASSERT_TRUE(stream->Write(open));
        pb::ViewportMessage message;
        bool framed = false;
        while (!framed && stream->Read(&message)) framed = message.has_frame();
        ASSERT_TRUE(framed);
        stream->WritesDone();
        while (stream->Read(&message)) {
        }
        (void)stream->Finish();
    }
    // Every call has returned: the session is destroyed.
    server->Shutdown();

    const auto& callbacks = tovel::runtime::renderer_state().callbacks;
    ASSERT_TRUE(callbacks.on_selection_changed);
    callbacks.on_selection_changed({"/World/After"});
    callbacks.on_review_comment_markers("[]");
    callbacks.on_transform_commit("/World/After", "xformOp:translate", 1, 2, 3, "s", true, false);
}

} // namespace
} // namespace tovel::viewport
