/*
 * Takes an atomic flag for each streaming call it admits and lends the session a callback that
 * frees it.
 */
#include "apps/viewport/server/viewport_service.hpp"

#include "apps/viewport/server/viewport_session.hpp"

namespace tovel::viewport {

grpc::Status ViewportServiceImpl::StreamViewport(
    grpc::ServerContext* context,
    grpc::ServerReaderWriter<tovel::protocol::v1::ViewportMessage, tovel::protocol::v1::ViewportEvent>* stream) {
    bool expected = false;
    // One atomic step, so two simultaneous calls cannot both get in.
    if (!serving_.compare_exchange_strong(expected, true)) {
        return grpc::Status(grpc::StatusCode::RESOURCE_EXHAUSTED, kSessionBusy);
    }
    return run_viewport_session(context, stream, [this] { serving_.store(false); });
}

} // namespace tovel::viewport
