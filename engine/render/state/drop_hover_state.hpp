#pragma once

// An asset dragged from the host's browser over the viewport: what the host
// sends (the asset's bounds and identity), what the runtime answers (where
// the object would go), and what the renderer keeps meanwhile (the preview
// item, the highlighted target, the request the answer belongs to).
// Guarded by the state mutex like the rest of RuntimeAppState.

#include "engine/core/ids/stable_id.hpp"
#include "engine/render/state/render_records.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tovel::runtime {

// The asset's local bounding box as the host knows it.
struct VarevDropBounds {
    Vec3 centre{0.0f, 0.0f, 0.0f};
    Vec3 dimensions{0.75f, 0.75f, 0.75f};
};

struct VarevDropAsset {
    std::uint64_t asset_id = 0;      // 0: none
    std::uint64_t content_hash = 0;  // 0: not given
    std::string content_url;
};

// Where a dropped object goes. Default-constructed it is the invalid answer.
struct VarevDropPlacement {
    bool valid = false;
    std::string entity_path;            // the entity under the pointer; empty on a plane
    std::string parent_path = "/World"; // where the new object goes
    Vec3 translation{0.0f, 0.0f, 0.0f}; // in the parent's space
    Vec3 surface_position{0.0f, 0.0f, 0.0f};
    Vec3 surface_normal{0.0f, 1.0f, 0.0f};

    friend bool operator==(const VarevDropPlacement&, const VarevDropPlacement&) = default;
};

// The entity the asset hovers over, tinted by the drop-hover mask.
struct DropTargetHighlight {
    StableEntityId entity_id{};
    std::string entity_path;
};

// The asset shown where it would land, until the authored object arrives.
struct DropPreview {
    RenderItem item;
    VarevDropAsset asset;
    std::uint64_t view_revision = 0; // when it was last placed
    bool committed = false;
    std::chrono::steady_clock::time_point expires_at{};
};

struct DropHoverState {
    std::uint64_t current_request_id = 0; // only its readback is resolved
    std::array<float, 2> last_request_pointer{0.0f, 0.0f};
    std::optional<VarevDropPlacement> last_placement; // of the latest resolved pick
    std::optional<DropTargetHighlight> highlight;
    std::optional<DropPreview> preview;
};

} // namespace tovel::runtime
