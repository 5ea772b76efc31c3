#pragma once

// Which resolution of each texture is bound: one active GPU entry per
// {content hash, semantic} plus up to two cached other resolutions (tiers),
// demand that rises at once and falls only after a quiet period, and
// downgrades to cached lower tiers when resident bytes pass 1 GiB.
//
// Render thread; callers hold the state mutex. Replaced entries are retired
// and destroyed three frames later, so a frame in flight keeps its images.

#include "engine/assets/material_textures.hpp"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace tovel::runtime {

[[nodiscard]] std::map<TextureGpuKey, std::vector<TextureGpuEntry>>& texture_gpu_fallback_tiers();

struct RetiredTextureGpuEntry {
    TextureGpuEntry entry;
    std::uint64_t destroy_frame = 0;
};
[[nodiscard]] std::deque<RetiredTextureGpuEntry>& retired_texture_gpu_entries();

void retire_texture_gpu_entry(TextureGpuEntry entry, std::uint64_t frame);
// Destroys the entry's view, then its image, at once.
void destroy_texture_gpu_entry(TextureGpuEntry& entry);
// Destroys retired entries whose frame has come, oldest first.
void destroy_due_retired_texture_entries(std::uint64_t frame);
// Destroys every tier and retired entry (the active ones go with the cache).
void destroy_texture_tiers();

// Files a freshly uploaded entry under `key`: it becomes active unless it is
// smaller than the active one (then it waits as a tier, or is retired when a
// tier of its size exists); at most two tiers are kept.
void place_uploaded_texture_locked(const TextureGpuKey& key, TextureGpuEntry entry, std::uint64_t frame);

// Swaps in the smallest cached tier of at least `wanted` when the active one
// is smaller, or, when allowed, the largest tier of at most `wanted`.
// Nothing is destroyed. True when the active entry changed.
bool activate_cached_texture_tier_locked(const TextureGpuKey& key, std::uint32_t wanted, bool allow_downgrade,
                                         std::uint64_t frame);

// A new record is 0: its first user's wish stands at once.
struct TextureDemandState {
    std::uint32_t effective_dimension = 0;
    std::uint32_t candidate_dimension = 0;
    std::uint64_t candidate_frame = 0;
    std::uint64_t last_seen_frame = 0;
    std::uint32_t upgrade_attempts = 0;
};

// One user's wish for `wanted` this frame: raised at once, lowered after the
// lower value held for 120 frames.
void note_texture_demand(TextureDemandState& demand, std::uint32_t wanted, std::uint64_t frame);
// The decay of a record nobody asked for in more than 180 frames: towards 64
// after 120 more. True when the effective dimension dropped to 64 now.
bool decay_texture_demand(TextureDemandState& demand, std::uint64_t frame);

struct TextureDimensionCap {
    std::uint32_t dimension = 4096;
    std::uint64_t until_frame = 0;
};

inline constexpr std::uint64_t kTextureResidentByteBudget = 1ull << 30;

// Over budget: up to four active entries whose largest tier is smaller fall
// back to it (largest savings first, while still over budget), and the cap is
// 256 for 120 frames. Returns the keys whose active entry changed, with the
// new size, so the caller can lower their demand.
struct TextureDowngrade {
    TextureGpuKey key;
    std::uint32_t new_size = 0;
};
std::vector<TextureDowngrade> downgrade_texture_tiers_under_pressure_locked(std::uint64_t resident_bytes,
                                                                           TextureDimensionCap& cap,
                                                                           std::uint32_t capability_maximum,
                                                                           std::uint64_t frame);

} // namespace tovel::runtime
