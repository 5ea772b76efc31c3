#pragma once

// One StreamViewport call: events in, frames out. The session thread owns the
// GL context, the renderer (started at the first `open`, shut down at the
// end), the surface buffers and the pacer; one reader thread queues events.

#include "protocol/tovel_runtime.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <functional>

namespace tovel::viewport {

using ViewportStream =
    grpc::ServerReaderWriterInterface<tovel::protocol::v1::ViewportMessage, tovel::protocol::v1::ViewportEvent>;

// Events waiting beyond this hold the reader back (the transport's flow
// control then holds the editor back; nothing is dropped).
inline constexpr std::size_t kMaxQueuedViewportEvents = 4096;

// Runs the whole session; cancels the call before it returns. `released` is
// called once the renderer, the buffers and the GL context are gone and just
// before the call is cancelled, so that an editor that sees its stream end
// can open the next session at once.
grpc::Status run_viewport_session(grpc::ServerContext* context, ViewportStream* stream,
                                  const std::function<void()>& released);

} // namespace tovel::viewport
