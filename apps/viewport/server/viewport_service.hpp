#pragma once

#include "protocol/tovel_runtime.grpc.pb.h"

#include <atomic>

namespace tovel::viewport {

// The ViewportService of tovel_runtime_viewport. The renderer it drives is
// process-wide, so one session runs at a time: a second call while one runs
// ends at once with RESOURCE_EXHAUSTED.
class ViewportServiceImpl final : public tovel::protocol::v1::ViewportService::Service {
public:
    grpc::Status StreamViewport(
        grpc::ServerContext* context,
        grpc::ServerReaderWriter<tovel::protocol::v1::ViewportMessage, tovel::protocol::v1::ViewportEvent>* stream)
        override;

private:
    std::atomic<bool> serving_{false};
};

inline constexpr const char* kSessionBusy = "viewport server already serves a session";

} // namespace tovel::viewport
