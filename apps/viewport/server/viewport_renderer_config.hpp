#pragma once

// The renderer configuration both viewport hosts start the renderer with at
// the first `open`: the open's texts and flags, the six asset fetchers of the
// native content client, and the three callbacks that turn the renderer's
// selection, review markers and transform commits into viewport messages.

#include "apps/player/native/native_asset_client.hpp"
#include "engine/render/varev_renderer.hpp"
#include "protocol/tovel_runtime.pb.h"

#include <functional>

namespace tovel::viewport {

using ViewportMessageSink = std::function<void(const tovel::protocol::v1::ViewportMessage& message)>;

// Each fetcher asks `address` for the authoring address at every attempt.
// Also binds the content client's completions to the renderer.
tovel::runtime::VarevRendererConfig viewport_renderer_config(const tovel::protocol::v1::ViewportOpen& open,
                                                            ViewportMessageSink send,
                                                            const tovel::runtime::NativeAddressProvider& address);

} // namespace tovel::viewport
