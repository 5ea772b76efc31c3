/*
 * Tracks which cached content is referenced, pinned and holding memory, frame by frame, and
 * proposes what to evict when a budget is exceeded. begin_frame opens a frame, the add and touch
 * calls gather into it, and finish_frame turns the gathered counts into the current ones. Those
 * gathering calls are ignored while no frame is open. Eviction candidates are only returned as
 * keys; their entries stay until the bytes stop being reported or the key is forgotten.
 */
#include "engine/render/state/runtime_resource_residency.hpp"

#include <algorithm>
#include <limits>

namespace tovel::runtime {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();

// Compares against the room left above a, because testing a + b itself would already have wrapped.
std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return b > kU64Max - a ? kU64Max : a + b; }

std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b) {
    return b > UINT32_MAX - a ? UINT32_MAX : a + b;
}

std::uint64_t subtract_floored(std::uint64_t a, std::uint64_t b) { return b > a ? 0 : a - b; }

// budget * 1.25 in integers, saturating.
std::uint64_t hard_limit(std::uint64_t budget) { return add_saturating(budget, budget / 4); }

bool holds_bytes(const RuntimeResourceResidency::Entry& entry) { return entry.cpu_bytes != 0 || entry.gpu_bytes != 0; }

} // namespace

// Resets only what is gathered per frame. The current references, pins and bytes keep the last
// frame's values, so queries made before finish_frame still see those counts.
void RuntimeResourceResidency::begin_frame(std::uint64_t frame) {
    frame_ = frame;
    frame_open_ = true;
    for (auto& [key, entry] : entries_) {
        entry.pending_references = 0;
        entry.pending_pins = 0;
        entry.touched = false;
        entry.bytes_reported = false;
    }
}

void RuntimeResourceResidency::add_reference(const RuntimeResourceKey& key, std::uint32_t count) {
    // Rejected calls return before the map lookup, which would otherwise create an entry.
    if (count == 0 || !frame_open_ || !key.complete()) return;
    Entry& entry = entries_[key];
    entry.pending_references = add_saturating(entry.pending_references, count);
    entry.touched = true;
}

void RuntimeResourceResidency::add_pin(const RuntimeResourceKey& key, std::uint32_t count) {
    if (count == 0 || !frame_open_ || !key.complete()) return;
    Entry& entry = entries_[key];
    entry.pending_pins = add_saturating(entry.pending_pins, count);
    entry.touched = true;
}

void RuntimeResourceResidency::add_resident_bytes(const RuntimeResourceKey& key, std::uint64_t cpu_bytes,
                                                  std::uint64_t gpu_bytes) {
    if ((cpu_bytes == 0 && gpu_bytes == 0) || !frame_open_ || !key.complete()) return;
    Entry& entry = entries_[key];
    // The first report of a frame replaces the old size and later ones add to it. Reports of 100
    // and 50 bytes in every frame therefore stay at 150 instead of growing.
    if (entry.bytes_reported) {
        entry.cpu_bytes = add_saturating(entry.cpu_bytes, cpu_bytes);
        entry.gpu_bytes = add_saturating(entry.gpu_bytes, gpu_bytes);
    } else {
        entry.cpu_bytes = cpu_bytes;
        entry.gpu_bytes = gpu_bytes;
        entry.bytes_reported = true;
    }
    // Zero means never used. Content first reported in frame 10 starts ageing there; left at 0 it
    // would look ten frames old at once.
    if (entry.last_used_frame == 0) {
        entry.last_used_frame = frame_;
        entry.unreferenced_since_frame = frame_;
    }
}

// Renews the last-used frame without holding the content: it can still be proposed for eviction,
// and an entry without bytes is dropped at the end of the frame.
void RuntimeResourceResidency::touch(const RuntimeResourceKey& key) {
    if (!frame_open_ || !key.complete()) return;
    entries_[key].touched = true;
}

// Creates the entry when absent, even with no frame open. The pointer must not be kept past
// finish_frame, forget or clear, which may erase the entry.
RuntimeResourceResidency::Entry* RuntimeResourceResidency::entry_for(const RuntimeResourceKey& key) {
    if (!key.complete()) return nullptr;
    return &entries_[key];
}

void RuntimeResourceResidency::finish_frame() {
    if (!frame_open_) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& entry = it->second;
        // Sizes have to be reported again in each frame; silence means the content is gone.
        if (!entry.bytes_reported) {
            entry.cpu_bytes = 0;
            entry.gpu_bytes = 0;
        }
        // Read before the counts are overwritten, since the change from referenced to unreferenced
        // is what sets the stamp below.
        const bool was_referenced = entry.references != 0 || entry.pins != 0;
        entry.references = entry.pending_references;
        entry.pins = entry.pending_pins;
        const bool referenced = entry.references != 0 || entry.pins != 0;
        if (entry.touched || referenced) entry.last_used_frame = frame_;
        if (referenced) {
            entry.unreferenced_since_frame = 0;
        } else if (was_referenced || entry.unreferenced_since_frame == 0) {
            // Stamped once per idle stretch: last referenced in frame 5, an entry gets 6 and keeps
            // it through frames 7 and 8.
            entry.unreferenced_since_frame = frame_;
        }
        // A referenced entry stays even without bytes, as its content may still be loading.
        if (!holds_bytes(entry) && !referenced) {
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
    frame_open_ = false;
}

RuntimeResourceTotals RuntimeResourceResidency::totals() const {
    RuntimeResourceTotals totals;
    for (const auto& [key, entry] : entries_) {
        totals.cpu_bytes = add_saturating(totals.cpu_bytes, entry.cpu_bytes);
        totals.gpu_bytes = add_saturating(totals.gpu_bytes, entry.gpu_bytes);
        if (holds_bytes(entry)) ++totals.resident_count;
        if (entry.references != 0 || entry.pins != 0) ++totals.referenced_count;
    }
    return totals;
}

std::optional<RuntimeResourceRecord> RuntimeResourceResidency::record(const RuntimeResourceKey& key) const {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    const Entry& e = it->second;
    return RuntimeResourceRecord{e.references, e.pins, e.cpu_bytes, e.gpu_bytes, e.last_used_frame,
                                 e.unreferenced_since_frame};
}

std::vector<RuntimeResourceKey> RuntimeResourceResidency::resident_keys() const {
    std::vector<RuntimeResourceKey> keys;
    for (const auto& [key, entry] : entries_) {
        if (holds_bytes(entry)) keys.push_back(key);
    }
    // Sorting makes the result independent of the map's iteration order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<RuntimeResourceKey> RuntimeResourceResidency::eviction_candidates(const RuntimeResourceBudget& budget) const {
    struct Candidate {
        RuntimeResourceKey key;
        const Entry* entry;
        std::uint64_t total;
    };
    std::vector<Candidate> candidates;
    std::uint64_t cpu_total = 0;
    std::uint64_t gpu_total = 0;
    for (const auto& [key, entry] : entries_) {
        // Referenced and pinned entries count towards the totals although they can't be proposed.
        cpu_total = add_saturating(cpu_total, entry.cpu_bytes);
        gpu_total = add_saturating(gpu_total, entry.gpu_bytes);
        if (holds_bytes(entry) && entry.references == 0 && entry.pins == 0) {
            candidates.push_back({key, &entry, add_saturating(entry.cpu_bytes, entry.gpu_bytes)});
        }
    }
    // Ties beyond frame and size are broken by key so the proposal is stable.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        // Least recently used first, then the larger one, which frees more per eviction.
        if (a.entry->last_used_frame != b.entry->last_used_frame) return a.entry->last_used_frame < b.entry->last_used_frame;
        if (a.total != b.total) return a.total > b.total;
        return a.key < b.key;
    });
    std::vector<RuntimeResourceKey> taken;
    for (const Candidate& c : candidates) {
        const Entry& e = *c.entry;
        const std::uint64_t age = subtract_floored(frame_, e.last_used_frame);
        // A budget of 0 sets no limit, and content helps only on a side where it holds bytes.
        const bool cpu_over = budget.cpu_bytes != 0 && cpu_total > budget.cpu_bytes && e.cpu_bytes != 0;
        const bool gpu_over = budget.gpu_bytes != 0 && gpu_total > budget.gpu_bytes && e.gpu_bytes != 0;
        // Moves on instead of stopping, because a later candidate may hold bytes on the side that
        // is over.
        if (!cpu_over && !gpu_over) continue;
        // A candidate helps only against a set budget, so the hard limits below are of set budgets.
        const bool hard = (e.cpu_bytes != 0 && budget.cpu_bytes != 0 && cpu_total > hard_limit(budget.cpu_bytes)) ||
                          (e.gpu_bytes != 0 && budget.gpu_bytes != 0 && gpu_total > hard_limit(budget.gpu_bytes));
        // With a budget of 100 the hard limit is 125. At a total of 130 even fresh content is
        // taken; if that frees 20, the remaining 110 is still over budget, but now only content
        // unused for the minimum number of frames qualifies.
        if (!hard && age < budget.minimum_unused_frames) continue;
        taken.push_back(c.key);
        // Counts the pick as already evicted, so picking ends once the totals fit.
        cpu_total = subtract_floored(cpu_total, e.cpu_bytes);
        gpu_total = subtract_floored(gpu_total, e.gpu_bytes);
    }
    return taken;
}

void RuntimeResourceResidency::forget(const RuntimeResourceKey& key) { entries_.erase(key); }

void RuntimeResourceResidency::clear() {
    entries_.clear();
    // Also closes an open frame, so later reports are ignored until begin_frame is called again.
    frame_open_ = false;
    frame_ = 0;
}

} // namespace tovel::runtime
