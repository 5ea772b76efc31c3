#pragma once

// Which size of each texture the frame wants: demand from the render items on
// screen, the decay of demand nobody renews, and the downgrades taken when
// resident texture bytes pass the budget.
//
// Main thread, state mutex held; run by the frame once the view is refreshed.

#include "engine/assets/mesh_cache.hpp"
#include "engine/assets/texture_requests.hpp"
#include "engine/render/state/render_records.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>

namespace tovel::runtime {

// One texture slot a render item binds, with the semantic and alpha mode it
// is requested with.
struct ItemTextureSlot {
    StableAssetId asset;
    std::uint32_t semantic = 0;
    std::uint32_t alpha_mode = 0;
};

// The item's own material block and every present material slot: six
// textures each, plus three per layer of a material slot.
[[nodiscard]] std::vector<ItemTextureSlot> item_texture_slots(const RenderItem& item);

// The item's footprint on screen in pixels; the caller computes it.
struct ItemScreenExtent {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

// Demand of one render item, in one frame out of four per entity. Nothing
// changes unless `extent` exists and overlaps the framebuffer.
void update_item_texture_demand_locked(RuntimeAppState& state, TextureResidency& textures, const RenderItem& item,
                                       const std::optional<ItemScreenExtent>& extent, int framebuffer_width,
                                       int framebuffer_height, std::uint64_t frame);

// Every 30th frame: records unseen for more than 180 frames fall to 64 after
// 120 more, swapping in a cached 64 tier.
void decay_texture_demand_locked(const RuntimeAppState& state, TextureResidency& textures, std::uint64_t frame);

// The resident bytes of every active entry and tier.
[[nodiscard]] std::uint64_t texture_resident_gpu_bytes();

// Over 1 GiB: up to four downgrades to cached tiers; every texture asset of a
// downgraded content takes the new size as its demand.
void downgrade_textures_under_pressure_locked(const RuntimeAppState& state, TextureResidency& textures,
                                              std::uint64_t resident_bytes, std::uint64_t frame);

// The start-up mark of the first textured geometry: the first mesh item drawn
// from a retained buffer whose colour texture (its own or a present material
// slot's) has a resident colour entry. Recorded once; with `log`, prints the
// elapsed whole milliseconds since `started_at` and whether they are within 500.
void note_first_textured_geometry_locked(const RuntimeAppState& state, const TextureResidency& textures,
                                         const MeshResidency& meshes,
                                         std::optional<std::chrono::steady_clock::time_point>& first_textured_at,
                                         std::chrono::steady_clock::time_point now, std::ostream* log);

} // namespace tovel::runtime
