#pragma once

// The renderer configuration both viewport hosts start the renderer with at
// the first `open`: the open's texts and flags, the six asset fetchers of the
// native content client, and the three callbacks that turn the renderer's
// selection, review markers and transform commits into viewport messages.

#include "apps/player/native/native_asset_client.hpp"
#include "engine/render/varev_renderer.hpp"
#include "protocol/tovel_runtime.pb.h"

#include <functional>
#include <memory>
#include <mutex>

namespace tovel::viewport {

using ViewportMessageSink = std::function<void(const tovel::protocol::v1::ViewportMessage& message)>;

// A host's message sink that the host cuts off when it goes. The renderer
// keeps its callbacks after the host is gone (after shutdown too, and the
// in-process renderer is never shut down), so they hold one of these, shared,
// rather than the host. Cutting off waits for a message being passed on; the
// lock is recursive so that a sink may make renderer calls that call back.
class DetachableMessageSink {
public:
    explicit DetachableMessageSink(ViewportMessageSink sink) : sink_(std::move(sink)) {}

    void send(const tovel::protocol::v1::ViewportMessage& message) {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (sink_) sink_(message);
    }
    void detach() {
        const std::lock_guard<std::recursive_mutex> lock(mutex_);
        sink_ = nullptr;
    }

private:
    std::recursive_mutex mutex_;
    ViewportMessageSink sink_;
};

// Each fetcher asks `address` for the authoring address at every attempt.
// Also binds the content client's completions to the renderer.
tovel::runtime::VarevRendererConfig viewport_renderer_config(const tovel::protocol::v1::ViewportOpen& open,
                                                            std::shared_ptr<DetachableMessageSink> sink,
                                                            const tovel::runtime::NativeAddressProvider& address);

} // namespace tovel::viewport
