#pragma once

// The key under which the renderer counts, pins and evicts cached content:
// the asset kind, the content hash and a variant (0 for the content as a
// whole; for a texture, its semantic + 1). Shared by the residency tracker and
// the asset caches that report to it.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace tovel::runtime {

struct RuntimeResourceKey {
    std::uint32_t kind = 0; // AssetKind value
    std::uint64_t content_hash = 0;
    std::uint64_t variant = 0;

    // Operations ignore keys without both a kind and a hash.
    [[nodiscard]] bool complete() const { return kind != 0 && content_hash != 0; }
    friend auto operator<=>(const RuntimeResourceKey&, const RuntimeResourceKey&) = default;
};

struct RuntimeResourceKeyHash {
    [[nodiscard]] std::size_t operator()(const RuntimeResourceKey& key) const noexcept {
        std::uint64_t seed = key.kind;
        for (const std::uint64_t value : {key.content_hash, key.variant}) {
            seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
        }
        return static_cast<std::size_t>(seed);
    }
};

// The frame's reference counts, built during the view refresh.
using RuntimeResourceReferenceCounts = std::unordered_map<RuntimeResourceKey, std::uint32_t, RuntimeResourceKeyHash>;

// Adds one reference, saturating at the u32 maximum.
inline void add_resource_reference(RuntimeResourceReferenceCounts& counts, const RuntimeResourceKey& key) {
    std::uint32_t& count = counts[key];
    if (count != UINT32_MAX) ++count;
}

} // namespace tovel::runtime
