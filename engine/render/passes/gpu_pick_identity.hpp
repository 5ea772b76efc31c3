#pragma once

// The token table of one pick pass. Items of one entity (or, without an
// entity id, of one prim path) share a token; a token is the 1-based index of
// its identity in the list, 0 means nothing.

#include "engine/render/state/gpu_pick_records.hpp"
#include "engine/render/state/render_records.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace tovel::runtime {

class GpuGpuPickTargetMap {
public:
    // Tokens for `items` in order: an item reuses the token of its entity id
    // when that is mapped, else of its path; otherwise it appends its
    // identity. Its id and path then map to that token. An item with neither
    // gets an identity of its own that token_for never answers.
    [[nodiscard]] static GpuGpuPickTargetMap build(std::span<const RenderItem> items);

    // The token of an item at draw time (id first, then path), as the float
    // the pick target stores; 0 when neither is mapped.
    [[nodiscard]] float token_for(const RenderItem& item) const;

    [[nodiscard]] const std::vector<GpuPickTarget>& targets() const { return targets_; }
    // Moves the identity list out (entry n - 1 holds token n) and forgets the maps.
    [[nodiscard]] std::vector<GpuPickTarget> take_targets();

private:
    std::vector<GpuPickTarget> targets_;
    std::unordered_map<StableEntityId, std::uint32_t> by_id_;
    std::unordered_map<std::string, std::uint32_t> by_path_;
};

} // namespace tovel::runtime
