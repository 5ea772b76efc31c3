#pragma once

// UI text on the GPU: resident fonts (an R8 distance-field atlas per font,
// at most 16 kept beyond those used this frame), one immutable vertex
// buffer per text item, rebuilt only when the text, its fonts or the frame
// size change, and the SDF text pipeline that draws them.

#include "engine/render/font/font_text_layout.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/render/state/renderer_callbacks.hpp"
#include "engine/world/runtime/runtime_world.hpp"
#include "libs/varev/gfx.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tovel::runtime {

struct FontGpuEntry {
    std::uint64_t content_hash = 0;
    CookedFont font;
    std::unique_ptr<FontFace> face; // points into `font`
    sg_image atlas{};
    sg_view view{};
    std::size_t atlas_bytes = 0;
    std::uint64_t last_used_frame = 0;
};

struct FontTextBatch {
    std::uint64_t entity_id = 0;
    std::uint64_t font_hash = 0;
    sg_view atlas{};
    sg_buffer buffer{};
    int vertex_count = 0;
    std::array<float, 4> clip{}; // min x, min y, max x, max y in pixels
};

// Keyed by content hash (kind 7).
[[nodiscard]] std::map<std::uint64_t, FontGpuEntry>& font_gpu_cache();
[[nodiscard]] std::vector<FontTextBatch>& font_text_batches();
// 0 forces the next rebuild.
extern std::uint64_t font_text_signature;

// The resident entry of `content_hash`, uploading `font` when absent; null
// when the SDF pipeline or the atlas cannot be made.
FontGpuEntry* upload_font(std::uint64_t content_hash, CookedFont font, const char* image_label, const char* view_label);

// Font fetches, keyed by font asset id; changed under the state lock.
struct FontFetchBook {
    std::map<std::uint64_t, std::uint64_t> requested;   // id -> requested content hash
    std::map<std::uint64_t, std::uint64_t> unavailable; // id -> content hash not to ask for again
    std::map<std::uint64_t, CookedAssetBlob> fetched;   // blobs waiting for upload
};
[[nodiscard]] FontFetchBook& font_fetch_book();

// Lets snapshots and live edits forget the book's entries of changed font
// assets and force a text rebuild (installed at renderer start-up).
void install_font_fetch_book_hook();

// Rebuilds the batches of the text items when their signature changed.
// Fonts: a text item's font asset when resident, or once the world or a
// finished fetch holds its bytes; otherwise the font is fetched through
// `fetcher` (none: marked unavailable) and the built-in font serves
// meanwhile. Under the state lock.
void rebuild_font_text_batches_locked(RuntimeWorld& world, const ContentFetchCallback& fetcher,
                                      std::string_view workspace, std::span<const UiScreenRenderItem> items, int width,
                                      int height);

// Whether a batch exists for the UI element `entity_id`.
[[nodiscard]] bool has_font_text_batch(std::uint64_t entity_id);

// Inside the display pass.
void draw_font_text_batches(int width, int height);

// Batches, atlases, the cache, the pipeline, shader and sampler.
void destroy_font_resources();

} // namespace tovel::runtime
