#pragma once

// The font fetch bookkeeping (requested fetches, fonts not to ask for again,
// fetched blobs waiting for upload) and the text batch signature live with
// the renderer's text drawing, which sits above this target. Snapshots and
// live edits still have to forget them, so the renderer installs this hook
// at start-up. Without one (a host that draws no text) nothing is forgotten.

#include "engine/core/ids/stable_id.hpp"

#include <functional>

namespace tovel::runtime {

struct FontFetchHook {
    // Erases every bookkeeping entry of a font asset `forget` accepts.
    std::function<void(const std::function<bool(StableAssetId)>& forget)> forget_fonts;
    // Makes the next frame rebuild its text batches.
    std::function<void()> rebuild_text;
};

// Replaces the installed hook; an empty hook uninstalls it.
void install_font_fetch_hook(FontFetchHook hook);

// State mutex held. Both do nothing while no hook is installed.
void forget_font_fetches_locked(const std::function<bool(StableAssetId)>& forget);
void rebuild_font_text_locked();

}  // namespace tovel::runtime
