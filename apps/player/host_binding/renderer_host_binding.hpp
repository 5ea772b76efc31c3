#pragma once

// The bindings every host of the renderer makes the same way. The content
// client and the controller monitor know no renderer; these connect them to
// the process-wide one.

#include "apps/player/controllers/game_controllers.hpp"
#include "apps/player/native/native_asset_renderer.hpp"

namespace tovel::runtime {

// The renderer's completion entries for the content client's fetches.
[[nodiscard]] NativeAssetRenderer varev_native_asset_renderer();

// Makes the renderer's entries the process's completion targets
// (set_native_asset_renderer); call before the renderer starts fetching.
void bind_native_asset_renderer();

// Reads the active game controller and hands it to the renderer, also when
// none is connected (all zero). Once per frame, on the thread that draws.
void poll_game_controller_into_renderer();

}  // namespace tovel::runtime
