#pragma once

// Records of a GPU pick that the renderer's pick pass and the interaction
// code share: what the pass draws for one request, and the identity behind
// each token it writes.

#include "engine/core/ids/stable_id.hpp"
#include "engine/render/state/render_records.hpp"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace tovel::runtime {

// The entity behind one pick token (token t is identity list entry t - 1).
struct GpuPickTarget {
    StableEntityId entity_id{};
    std::string entity_path;

    friend bool operator==(const GpuPickTarget&, const GpuPickTarget&) = default;
};

// What the pick pass needs of a pick request, copied into the frame view.
struct GpuPickPassRequest {
    std::uint64_t request_id = 0;
    bool region = false; // a rectangle rather than a point
    CameraView camera;
    std::int32_t target_width = 1; // the view the pick refers to
    std::int32_t target_height = 1;
    std::int32_t pick_x = 0; // the point, or the rectangle's top-left pixel
    std::int32_t pick_y = 0;
    std::int32_t region_width = 1;
    std::int32_t region_height = 1;
    std::unordered_set<StableEntityId> excluded_entities;
};

} // namespace tovel::runtime
