#pragma once

// Frame-by-frame bookkeeping of who references or pins each cached resource
// and how many CPU and GPU bytes it holds, and the least-recently-used
// eviction proposal against a byte budget. Used under the state mutex.

#include "engine/render/state/runtime_resource_key.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tovel::runtime {

struct RuntimeResourceBudget {
    std::uint64_t cpu_bytes = 0; // 0: no CPU budget
    std::uint64_t gpu_bytes = 0; // 0: no GPU budget
    std::uint64_t minimum_unused_frames = 0;
};

// The renderer's one fixed budget: 768 MiB CPU, 1 GiB GPU, 60 frames.
inline constexpr RuntimeResourceBudget kRendererResourceBudget{805'306'368ull, 1'073'741'824ull, 60};

struct RuntimeResourceTotals {
    std::uint64_t cpu_bytes = 0; // saturating sums
    std::uint64_t gpu_bytes = 0;
    std::uint32_t resident_count = 0;   // entries holding any bytes
    std::uint32_t referenced_count = 0; // entries with references or pins
};

struct RuntimeResourceRecord {
    std::uint32_t references = 0;
    std::uint32_t pins = 0;
    std::uint64_t cpu_bytes = 0;
    std::uint64_t gpu_bytes = 0;
    std::uint64_t last_used_frame = 0;
    std::uint64_t unreferenced_since_frame = 0;
};

class RuntimeResourceResidency {
public:
    struct Entry {
        std::uint32_t references = 0; // last finished frame
        std::uint32_t pins = 0;       // last finished frame
        std::uint64_t cpu_bytes = 0;
        std::uint64_t gpu_bytes = 0;
        std::uint64_t last_used_frame = 0;
        std::uint64_t unreferenced_since_frame = 0; // 0 while referenced
        std::uint32_t pending_references = 0;
        std::uint32_t pending_pins = 0;
        bool touched = false;
        bool bytes_reported = false;
    };

    void begin_frame(std::uint64_t frame);
    void add_reference(const RuntimeResourceKey& key, std::uint32_t count);
    void add_pin(const RuntimeResourceKey& key, std::uint32_t count);
    void add_resident_bytes(const RuntimeResourceKey& key, std::uint64_t cpu_bytes, std::uint64_t gpu_bytes);
    void touch(const RuntimeResourceKey& key);
    // Null for an incomplete key.
    Entry* entry_for(const RuntimeResourceKey& key);
    void finish_frame();

    [[nodiscard]] RuntimeResourceTotals totals() const;
    [[nodiscard]] std::optional<RuntimeResourceRecord> record(const RuntimeResourceKey& key) const;
    // Keys of the entries holding bytes, ascending.
    [[nodiscard]] std::vector<RuntimeResourceKey> resident_keys() const;
    [[nodiscard]] std::vector<RuntimeResourceKey> eviction_candidates(const RuntimeResourceBudget& budget) const;
    void forget(const RuntimeResourceKey& key);
    void clear();

    [[nodiscard]] std::uint64_t current_frame() const { return frame_; }
    [[nodiscard]] bool frame_open() const { return frame_open_; }

private:
    std::unordered_map<RuntimeResourceKey, Entry, RuntimeResourceKeyHash> entries_;
    std::uint64_t frame_ = 0;
    bool frame_open_ = false;
};

} // namespace tovel::runtime
