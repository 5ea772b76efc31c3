/*
 * Declares the function types through which the renderer asks its host for content and reports
 * events, and the record that bundles one slot for each. Content requests name an asset, its hash
 * and a path, while range requests carry a completion that takes the bytes. The other slots carry
 * selection, gizmo, transform, comment, scene and connection events. All of them return nothing,
 * so a caller learns no result from the call itself.
 */
#pragma once

// The host's callbacks, in the order the host configuration declares them.
// Every slot may be empty; callers test a slot before calling it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovel::runtime {

struct VarevRuntimeCommentPlacement {
    // The vectors default to zero, which is also a possible position, so only this flag tells a
    // real placement from an empty one.
    bool valid = false;
    std::string entity_path;
    std::uint64_t entity_id = 0;
    std::array<float, 3> world_position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> local_position{0.0f, 0.0f, 0.0f};
    std::array<float, 3> surface_normal{0.0f, 0.0f, 0.0f};
};

using ContentFetchCallback = std::function<void(std::uint64_t asset_id, std::uint64_t content_hash, const std::string& path)>;
using ContentRangeCompletion = std::function<void(std::vector<std::uint8_t> bytes)>;
using ContentRangeFetchCallback =
    std::function<void(const std::string& url, std::uint64_t offset, std::uint64_t length, ContentRangeCompletion completion)>;
using SelectionChangedCallback = std::function<void(const std::vector<std::string>& entity_paths)>;
using ReviewCommentMarkersCallback = std::function<void(const std::string& markers)>;
using GizmoPreviewCallback = std::function<void(const std::vector<std::uint8_t>& patch, bool terminal)>;
using TransformCommitCallback =
    std::function<void(const std::string& entity_path, const std::string& property, float x, float y, float z,
                       const std::string& preview_session_id, bool final_commit, bool duplicate_requested)>;
using ConnectionIssueCallback = std::function<void(const std::string& message, const std::string& detail)>;
using SceneRequestCallback = std::function<void(const std::string& scene)>;
using CommentPlacementCallback = std::function<void(const VarevRuntimeCommentPlacement& placement)>;
using RuntimeConnectedCallback = std::function<void(const std::string& address, const std::string& scene,
                                                    const std::string& workspace, const std::string& project_id)>;

// The fourteen host callbacks, in the order the host configuration declares
// them. The configuration carries them and start-up copies them whole into
// the renderer state.
struct RendererHostCallbacks {
    // Several slots share one signature, so swapping two of them, or reordering the members under
    // a positional initialiser, still compiles and sends requests to the wrong handler.
    ContentFetchCallback fetch_cooked_mesh;
    ContentFetchCallback fetch_cooked_collision;
    ContentFetchCallback fetch_sound_artifact;
    // The bytes come back through the completion argument, which takes its vector by value and so
    // owns what it receives.
    ContentRangeFetchCallback fetch_content_range;
    ContentFetchCallback fetch_cooked_texture;
    ContentFetchCallback fetch_cooked_font;
    SelectionChangedCallback on_selection_changed;
    ReviewCommentMarkersCallback on_review_comment_markers;
    GizmoPreviewCallback on_gizmo_preview;
    TransformCommitCallback on_transform_commit;
    ConnectionIssueCallback on_connection_issue;
    SceneRequestCallback on_scene_request;
    CommentPlacementCallback on_comment_placement;
    RuntimeConnectedCallback on_runtime_connected;
};

} // namespace tovel::runtime
