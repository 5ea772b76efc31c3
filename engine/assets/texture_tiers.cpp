/*
 * Keeps several sizes of one texture on the GPU, with the active one in texture_gpu_cache and
 * spares under the same key in the fallback map. Uploads, tier switches and memory pressure move
 * entries between the two, and entries that drop out go to a retirement queue instead of being
 * destroyed at once. The queue empties as destroy_due_retired_texture_entries is called with later
 * frames. Demand tracking is separate: it raises a wanted size at once and lowers it after a
 * delay.
 */
#include "engine/assets/texture_tiers.hpp"

#include <algorithm>

namespace tovel::runtime {
namespace {

void sort_by_size(std::vector<TextureGpuEntry>& tiers) {
    std::stable_sort(tiers.begin(), tiers.end(),
                     [](const TextureGpuEntry& a, const TextureGpuEntry& b) { return a.size() < b.size(); });
}

} // namespace

// Clearing both handles makes a second call on the same entry do nothing.
void destroy_texture_gpu_entry(TextureGpuEntry& entry) {
    if (entry.view.id != 0) sg_destroy_view(entry.view);
    if (entry.image.id != 0) sg_destroy_image(entry.image);
    entry.view = {};
    entry.image = {};
}

std::map<TextureGpuKey, std::vector<TextureGpuEntry>>& texture_gpu_fallback_tiers() {
    static std::map<TextureGpuKey, std::vector<TextureGpuEntry>> tiers;
    return tiers;
}

std::deque<RetiredTextureGpuEntry>& retired_texture_gpu_entries() {
    static std::deque<RetiredTextureGpuEntry> retired;
    return retired;
}

// Takes ownership and delays destruction by three frames: an entry retired in frame 10 goes in the
// first sweep at frame 13 or later.
void retire_texture_gpu_entry(TextureGpuEntry entry, std::uint64_t frame) {
    retired_texture_gpu_entries().push_back({std::move(entry), frame + 3});
}

void destroy_due_retired_texture_entries(std::uint64_t frame) {
    auto& retired = retired_texture_gpu_entries();
    // Checking the front alone is enough while frames are passed in non-decreasing order, because
    // the queue is then sorted by destroy_frame.
    while (!retired.empty() && retired.front().destroy_frame <= frame) {
        destroy_texture_gpu_entry(retired.front().entry);
        retired.pop_front();
    }
}

// Destroys spares and retired entries without waiting for their frames. The active entries in
// texture_gpu_cache are left alone.
void destroy_texture_tiers() {
    for (auto& [key, tiers] : texture_gpu_fallback_tiers()) {
        for (auto& entry : tiers) destroy_texture_gpu_entry(entry);
    }
    texture_gpu_fallback_tiers().clear();
    for (auto& retired : retired_texture_gpu_entries()) destroy_texture_gpu_entry(retired.entry);
    retired_texture_gpu_entries().clear();
}

void place_uploaded_texture_locked(const TextureGpuKey& key, TextureGpuEntry entry, std::uint64_t frame) {
    auto& cache = texture_gpu_cache();
    const auto active = cache.find(key);
    if (active == cache.end()) {
        cache[key] = std::move(entry);
        return;
    }
    // The lookup creates an empty list for a new key; the last line of the function erases it
    // again if nothing was added.
    auto& tiers = texture_gpu_fallback_tiers()[key];
    if (entry.size() >= active->second.size()) {
        if (entry.size() == active->second.size()) {
            retire_texture_gpu_entry(std::move(active->second), frame);
        } else {
            tiers.push_back(std::move(active->second));
        }
        active->second = std::move(entry);
        sort_by_size(tiers);
        // With 1024 active and spares 64 and 256, uploading 4096 makes 1024 a spare, and 64 is
        // then retired to bring the list back to two.
        while (tiers.size() >= 3) {
            retire_texture_gpu_entry(std::move(tiers.front()), frame);
            tiers.erase(tiers.begin());
        }
    } else {
        // A spare of the same size wins over the new upload, whereas an upload matching the active
        // size replaces the active entry.
        const bool same_size = std::any_of(tiers.begin(), tiers.end(),
                                           [&](const TextureGpuEntry& t) { return t.size() == entry.size(); });
        if (same_size) {
            retire_texture_gpu_entry(std::move(entry), frame);
        } else {
            tiers.push_back(std::move(entry));
        }
    }
    if (tiers.empty()) texture_gpu_fallback_tiers().erase(key);
}

// Switches to a size already on the GPU, without an upload. Returns false when the active size
// equals the wanted one or no spare fits, leaving the active entry in place.
bool activate_cached_texture_tier_locked(const TextureGpuKey& key, std::uint32_t wanted, bool allow_downgrade,
                                         std::uint64_t frame) {
    const auto active = texture_gpu_cache().find(key);
    const auto list = texture_gpu_fallback_tiers().find(key);
    if (active == texture_gpu_cache().end() || list == texture_gpu_fallback_tiers().end() || list->second.empty()) {
        return false;
    }
    auto& tiers = list->second;
    const std::uint32_t current = active->second.size();
    std::ptrdiff_t chosen = -1;
    for (std::size_t i = 0; i < tiers.size(); ++i) {
        const std::uint32_t size = tiers[i].size();
        if (current < wanted) {
            // Going up takes the smallest spare that covers the demand. With 64 active, 1024
            // wanted and just a 256 spare, nothing changes.
            if (size >= wanted && (chosen < 0 || size < tiers[static_cast<std::size_t>(chosen)].size())) {
                chosen = static_cast<std::ptrdiff_t>(i);
            }
        } else if (allow_downgrade && wanted < current) {
            // Going down takes the largest spare not above the demand, so a wanted 300 with spares
            // 64 and 256 picks 256.
            if (size <= wanted && (chosen < 0 || size > tiers[static_cast<std::size_t>(chosen)].size())) {
                chosen = static_cast<std::ptrdiff_t>(i);
            }
        }
    }
    if (chosen < 0) return false;
    std::swap(active->second, tiers[static_cast<std::size_t>(chosen)]);
    active->second.last_used_frame = frame;
    // The former active entry now sits in the chosen spare's slot, which may break the size order.
    sort_by_size(tiers);
    return true;
}

// A lower demand takes effect once the same value is seen again at least 120 frames after it first
// appeared; a different lower value restarts the wait. With 1024 in effect, 256 first wanted in
// frame 100 applies from frame 220. Frames must not run backwards, or the unsigned differences
// wrap.
void note_texture_demand(TextureDemandState& demand, std::uint32_t wanted, std::uint64_t frame) {
    demand.last_seen_frame = frame;
    if (wanted >= demand.effective_dimension) {
        demand.effective_dimension = wanted;
        demand.candidate_dimension = wanted;
        demand.candidate_frame = frame;
    } else if (wanted != demand.candidate_dimension) {
        demand.candidate_dimension = wanted;
        demand.candidate_frame = frame;
    } else if (frame - demand.candidate_frame >= 120) {
        demand.effective_dimension = wanted;
    }
}

// Lowers a texture unseen for more than 180 frames to 64 and returns true on the call that does
// so. Last seen in frame 1000 and checked every frame, it becomes a candidate at 1181 and drops at
// 1301, or sooner if 64 was already the candidate.
bool decay_texture_demand(TextureDemandState& demand, std::uint64_t frame) {
    if (frame - demand.last_seen_frame <= 180 || demand.effective_dimension <= 64) return false;
    if (demand.candidate_dimension != 64) {
        demand.candidate_dimension = 64;
        demand.candidate_frame = frame;
        return false;
    }
    if (frame - demand.candidate_frame < 120) return false;
    demand.effective_dimension = 64;
    return true;
}

std::vector<TextureDowngrade> downgrade_texture_tiers_under_pressure_locked(std::uint64_t resident_bytes,
                                                                           TextureDimensionCap& cap,
                                                                           std::uint32_t capability_maximum,
                                                                           std::uint64_t frame) {
    std::vector<TextureDowngrade> changed;
    if (resident_bytes <= kTextureResidentByteBudget) {
        // The cap is lifted by a call that is within budget and has reached until_frame.
        if (frame >= cap.until_frame) cap.dimension = std::min<std::uint32_t>(capability_maximum, 4096);
        return changed;
    }
    struct Candidate {
        TextureGpuKey key;
        std::uint64_t saving;
    };
    // Gathered before any change, since the loop below erases from the map being walked here.
    std::vector<Candidate> candidates;
    for (const auto& [key, tiers] : texture_gpu_fallback_tiers()) {
        const auto active = texture_gpu_cache().find(key);
        if (tiers.empty() || active == texture_gpu_cache().end() || tiers.back().size() >= active->second.size()) {
            continue;
        }
        const std::uint64_t saving =
            active->second.gpu_bytes > tiers.back().gpu_bytes ? active->second.gpu_bytes - tiers.back().gpu_bytes : 0;
        candidates.push_back({key, saving});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.saving > b.saving; });
    std::uint64_t total = resident_bytes;
    for (const Candidate& candidate : candidates) {
        // At most four textures shrink per call, largest saving first. The total is a running
        // estimate, as the retired entries still exist for a few frames.
        if (changed.size() >= 4 || total <= kTextureResidentByteBudget) break;
        auto& tiers = texture_gpu_fallback_tiers()[candidate.key];
        TextureGpuEntry& active = texture_gpu_cache()[candidate.key];
        retire_texture_gpu_entry(std::move(active), frame);
        active = std::move(tiers.back());
        tiers.pop_back();
        if (tiers.empty()) texture_gpu_fallback_tiers().erase(candidate.key);
        total -= std::min(total, candidate.saving);
        changed.push_back({candidate.key, active.size()});
    }
    // Applies even when no texture could shrink, and each further call over budget extends the 120
    // frames.
    cap.dimension = 256;
    cap.until_frame = frame + 120;
    return changed;
}

} // namespace tovel::runtime
