#pragma once

// What the viewport events that both hosts share do to the renderer: input,
// camera, tools, selection, previews, drops, debug options and the free
// camera. `open`, `resize`, `close`, `auth` and frame acknowledgements touch
// a host's own session state and stay with the host.

#include "engine/interaction/drop_preview.hpp"
#include "engine/interaction/free_camera.hpp"
#include "engine/interaction/selection_state.hpp"
#include "engine/render/state/interaction_state.hpp"
#include "protocol/tovel_runtime.pb.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovel::viewport {

// The renderer's host entries the events become. The default forwards to the
// process-wide renderer; tests record the calls instead.
class ViewportRendererHost {
public:
    virtual ~ViewportRendererHost() = default;
    virtual void pointer_move(float x, float y, std::uint32_t modifiers);
    virtual void pointer_down(float x, float y, std::int32_t button, std::uint32_t modifiers);
    virtual void pointer_up(float x, float y, std::int32_t button, std::uint32_t modifiers);
    virtual void key(std::uint32_t key, bool down, std::uint32_t modifiers);
    virtual void set_simulation_state(bool playing, bool reset);
    virtual void set_free_camera_enabled(bool enabled);
    virtual void set_transform_tool(std::uint32_t tool, std::uint32_t space);
    virtual void camera_gesture(std::uint32_t gesture, float dx, float dy);
    virtual void frame(std::uint32_t target);
    virtual void property_preview(const std::string& entity_path, const std::string& component,
                                  const std::string& property, const std::string& value, bool clear);
    virtual void set_selection_paths(const std::vector<std::string>& paths);
    virtual void set_remote_selections(const std::vector<runtime::VarevRemoteSelection>& selections);
    virtual void set_rigid_body_debug(bool on);
    virtual void set_viewport_grid(bool on);
    virtual void set_review_comment_anchors(const std::vector<runtime::VarevReviewCommentAnchor>& anchors);
    virtual runtime::VarevFreeCameraState get_free_camera();
    virtual void set_free_camera(const runtime::VarevFreeCameraState& pose);
    virtual void set_instanced_prim_paths(const std::vector<std::string>& paths);
    virtual void set_snap_settings(const runtime::VarevSnapSettings& settings);
    virtual runtime::VarevDropPlacement drop_hover(float x, float y, const runtime::VarevDropBounds& bounds,
                                                   const runtime::VarevDropAsset& asset, bool target_only);
    virtual void commit_drop_hover();
    virtual void clear_drop_hover();
};

// The runtime key of a macOS virtual key code (0 for keys the game ignores).
[[nodiscard]] std::uint32_t runtime_key_from_key_code(std::uint32_t key_code);

// Applies one shared event through `host`. Returns the event's answer
// (`drop_target` for a drop request, `free_camera_state` for a query), if it
// has one. Events that are not shared change nothing here.
[[nodiscard]] std::optional<protocol::v1::ViewportMessage> apply_viewport_event(const protocol::v1::ViewportEvent& event,
                                                                              ViewportRendererHost& host);

} // namespace tovel::viewport
