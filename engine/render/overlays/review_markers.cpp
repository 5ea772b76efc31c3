/*
 * Builds a text of on-screen comment markers from the anchors in the app state and returns it only
 * when it differs from the last one. An anchor goes from entity path to id, to a world point, to a
 * projected pixel and then to one line; failing any step drops that anchor alone. The last text
 * and the last build time live in the state, and together they decide whether a call does any
 * work.
 */
#include "engine/render/overlays/review_markers.hpp"

#include "engine/render/state/render_geometry.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace tovel::runtime {

namespace {

constexpr std::int64_t kRebuildIntervalNs = 33'000'000;
constexpr int kMaxLines = 64;

// The buffer suffices because callers pass values clamped to [0, 1], which take eight characters,
// such as 0.250000.
void append_fraction(std::string& out, float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::fixed, 6);
    out.append(buffer, result.ptr);
}

// Tries render items, lights and cameras before the registry, where the runtime pose wins over the
// authored transform. The index maps must agree with their vectors, as the positions found are
// used without a bounds check.
std::optional<Vec3> anchor_point(const RuntimeAppState& state, StableEntityId id) {
    if (const auto found = state.render_item_index.find(id); found != state.render_item_index.end()) {
        const RenderItem& item = state.render_items[found->second];
        // The y value lies 0.08 above the top of the scaled bounds: position 1, scale 2, centre
        // 0.5 and size 1 give 1 + 2 * (0.5 + 0.5) + 0.08 = 3.08.
        return Vec3{item.position[0] + std::fabs(item.scale[0]) * item.bounds_center[0],
                    item.position[1] + std::fabs(item.scale[1]) * (item.bounds_center[1] + 0.5f * item.bounds_size[1]) + 0.08f,
                    item.position[2] + std::fabs(item.scale[2]) * item.bounds_center[2]};
    }
    if (const auto found = state.light_item_index.find(id); found != state.light_item_index.end()) {
        return state.light_items[found->second].position;
    }
    if (const auto found = state.camera_item_index.find(id); found != state.camera_item_index.end()) {
        return state.camera_items[found->second].position;
    }
    const RuntimeRegistry& registry = state.world.entity_registry;
    if (const auto pose = registry.runtime_transform(id)) return pose->translation;
    if (const auto authored = registry.transform(id)) return authored->translation;
    return std::nullopt;
}

} // namespace

std::optional<std::string> update_review_markers_locked(RuntimeAppState& state, const CameraView& camera,
                                                        std::int64_t now_ns) {
    if (!state.callbacks.on_review_comment_markers) return std::nullopt;
    const bool anchors = !state.review_comment_anchors.empty();
    if (!anchors && state.last_review_comment_markers.empty()) return std::nullopt;
    // Once the last anchor is gone, the interval is bypassed so that the empty text goes out at
    // once.
    const bool clearing = !anchors && !state.last_review_comment_markers.empty();
    // A build time of 0 means nothing has been built yet, so the first build never waits.
    if (state.review_markers_built_ns != 0 && now_ns - state.review_markers_built_ns < kRebuildIntervalNs && !clearing) {
        return std::nullopt;
    }
    // Set before the comparison below, so a build that yields the same text also starts a new
    // interval.
    state.review_markers_built_ns = now_ns;
    std::string text;
    if (anchors && state.viewport_width >= 2 && state.viewport_height >= 2) {
        int lines = 0;
        for (const ReviewCommentAnchor& anchor : state.review_comment_anchors) {
            // Counts written lines, not anchors looked at, so skipped anchors do not use up the
            // limit.
            if (lines >= kMaxLines) break;
            if (anchor.entity_path.empty()) continue;
            const auto id = state.world.entity_registry.entity_id_for_path(anchor.entity_path);
            if (!id) continue;
            const auto point = anchor_point(state, *id);
            if (!point) continue;
            const auto projected = project_world_with_camera(*point, camera, state.viewport_width, state.viewport_height);
            if (!projected) continue;
            const float u = (*projected)[0] / static_cast<float>(state.viewport_width);
            const float v = (*projected)[1] / static_cast<float>(state.viewport_height);
            // Points up to 8 percent outside the drawable are kept and then clamped to its edge: u
            // = -0.05 is written as 0.000000, while -0.09 is dropped.
            if (u < -0.08f || u > 1.08f || v < -0.08f || v > 1.08f) continue;
            if (!text.empty()) text += '\n';
            std::string path = anchor.entity_path;
            // A separator inside the path would break the line format, so "a|b" is written as "a
            // b".
            std::replace_if(path.begin(), path.end(), [](char c) { return c == '\n' || c == '\r' || c == '|'; }, ' ');
            text += path;
            text += '|';
            append_fraction(text, std::clamp(u, 0.0f, 1.0f));
            text += '|';
            append_fraction(text, std::clamp(v, 0.0f, 1.0f));
            text += '|';
            text += std::to_string(std::max(anchor.count, 0));
            text += anchor.active ? "|1" : "|0";
            ++lines;
        }
    }
    if (text == state.last_review_comment_markers) return std::nullopt;
    // Stored before returning, so a caller that drops the result is not given the same text again
    // until it changes.
    state.last_review_comment_markers = text;
    return text;
}

} // namespace tovel::runtime
