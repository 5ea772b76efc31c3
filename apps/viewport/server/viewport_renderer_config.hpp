#pragma once

// The renderer configuration both viewport hosts start the renderer with at
// the first `open`: the open's texts and flags, and the three callbacks that
// turn the renderer's selection, review markers and transform commits into
// viewport messages.

#include "engine/render/varev_renderer.hpp"
#include "protocol/tovel_runtime.pb.h"

#include <functional>

namespace tovel::viewport {

using ViewportMessageSink = std::function<void(const tovel::protocol::v1::ViewportMessage& message)>;

tovel::runtime::VarevRendererConfig viewport_renderer_config(const tovel::protocol::v1::ViewportOpen& open,
                                                            ViewportMessageSink send);

} // namespace tovel::viewport
