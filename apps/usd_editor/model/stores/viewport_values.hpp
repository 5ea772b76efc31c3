#pragma once

// The plain values the viewport code passes between the model, the pane and
// the host view: the free-camera pose, review-comment anchors and markers,
// drag bounds and drop placements. Copied, never shared; equal when every
// field is (lists element by element).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::editor {

struct EditorFreeCameraSnapshot {
    double targetX = 0, targetY = 0, targetZ = 0;
    double yaw = 0, pitch = 0, distance = 0;
    bool operator==(const EditorFreeCameraSnapshot&) const = default;
};

// The pose as a link's `camera` item: the six fields rounded to three
// decimals (halves away from zero), each as its shortest exact decimal,
// joined by "," ("1.0,2.5,-0.0,90.0,-12.346,10.0").
std::string linkValue(const EditorFreeCameraSnapshot& camera);

// The last non-empty "/"-separated piece; the text itself when it has none
// ("" and "/" stay as they are).
std::string lastPathComponentForDisplay(std::string_view path);

// A prim with review comments, sent to the viewport so it can place a pin.
struct EditorReviewCommentAnchor {
    std::string path;
    std::int64_t count = 0;
    bool active = false;
    bool operator==(const EditorReviewCommentAnchor&) const = default;
};

// Stable, ascending by path compared as Unicode scalars after canonical
// composition: a path comes right before its descendants.
void sortReviewCommentAnchors(std::vector<EditorReviewCommentAnchor>& anchors);

// A pin as the viewport placed it: x and y are fractions 0..1 of the view's
// width and height, origin top-left. Its identity is `path`.
struct EditorReviewCommentMarker {
    std::string path;
    double x = 0;
    double y = 0;
    std::int64_t count = 0;
    bool active = false;
    bool operator==(const EditorReviewCommentMarker&) const = default;
};

// The dragged item's extent and identity for the drop preview. `targetOnly`:
// the item applies to an existing object (a material) instead of being placed.
struct EditorViewportDropBounds {
    std::array<double, 3> center{0.0, 0.0, 0.0};
    std::array<double, 3> dimensions{0.75, 0.75, 0.75};
    std::uint64_t assetId = 0;
    std::uint64_t contentHash = 0;
    std::string contentURL;
    bool targetOnly = false;
    bool operator==(const EditorViewportDropBounds&) const = default;
};

// Where the viewport says a drop lands.
struct EditorViewportDropPlacement {
    bool valid = false;
    std::string entityPath;
    std::string parentPath = "/World";
    std::vector<double> translation;
    std::vector<double> surfacePosition;
    std::vector<double> surfaceNormal;
    bool operator==(const EditorViewportDropPlacement&) const = default;

    // Not valid, no entity, parent "/World", no lists.
    static EditorViewportDropPlacement empty() { return {}; }
};

}  // namespace tovel::editor
