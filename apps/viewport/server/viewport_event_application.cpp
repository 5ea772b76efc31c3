/*
 * Applies one decoded editor event to the renderer and builds the reply if the event calls for
 * one. apply_viewport_event selects the case, narrows the wire's numbers, maps its enums to the
 * renderer's and calls the ViewportRendererHost, whose methods here forward to the varev_renderer
 * functions. Only a drop target request and a free camera query produce a message; the other cases
 * return nothing. No state is kept at this level, so whatever an event changes lives behind the
 * host.
 */
#include "apps/viewport/server/viewport_event_application.hpp"

#include "apps/viewport/server/viewport_colors.hpp"
#include "engine/interaction/editing_tools.hpp"
#include "engine/interaction/game_input.hpp"
#include "engine/interaction/pointer_input.hpp"
#include "engine/interaction/property_preview.hpp"
#include "engine/interaction/simulation_state.hpp"

#include <algorithm>

namespace tovel::viewport {

namespace pb = tovel::protocol::v1;
namespace rt = tovel::runtime;

// This method and the forwarding ones after it neither check nor convert their arguments. Keys,
// tools, spaces and gestures must already be the renderer's own numbers, which
// apply_viewport_event sees to.
void ViewportRendererHost::pointer_move(float x, float y, std::uint32_t modifiers) {
    rt::varev_renderer_pointer_move(x, y, modifiers);
}
void ViewportRendererHost::pointer_down(float x, float y, std::int32_t button, std::uint32_t modifiers) {
    rt::varev_renderer_pointer_down(x, y, button, modifiers);
}
void ViewportRendererHost::pointer_up(float x, float y, std::int32_t button, std::uint32_t modifiers) {
    rt::varev_renderer_pointer_up(x, y, button, modifiers);
}
void ViewportRendererHost::key(std::uint32_t key, bool down, std::uint32_t modifiers) {
    rt::varev_renderer_key(key, down, modifiers);
}
void ViewportRendererHost::set_simulation_state(bool playing, bool reset) {
    rt::varev_renderer_set_simulation_state(playing, reset);
}
void ViewportRendererHost::set_free_camera_enabled(bool enabled) { rt::varev_renderer_set_free_camera_enabled(enabled); }
// Both arguments are enum values cast to integers, from VarevTransformTool and
// VarevTransformSpace; the wire's numbering is not interchangeable with them.
void ViewportRendererHost::set_transform_tool(std::uint32_t tool, std::uint32_t space) {
    rt::varev_renderer_set_transform_tool(tool, space);
}
void ViewportRendererHost::camera_gesture(std::uint32_t gesture, float dx, float dy) {
    rt::varev_renderer_camera_gesture(gesture, dx, dy);
}
void ViewportRendererHost::frame(std::uint32_t target) { rt::varev_renderer_frame(target); }
void ViewportRendererHost::property_preview(const std::string& entity_path, const std::string& component,
                                            const std::string& property, const std::string& value, bool clear) {
    rt::varev_renderer_property_preview(entity_path, component, property, value, clear);
}
void ViewportRendererHost::set_selection_paths(const std::vector<std::string>& paths) {
    rt::varev_renderer_set_selection_paths(paths);
}
void ViewportRendererHost::set_remote_selections(const std::vector<rt::VarevRemoteSelection>& selections) {
    rt::varev_renderer_set_remote_selections(selections);
}
void ViewportRendererHost::set_rigid_body_debug(bool on) { rt::varev_renderer_set_rigid_body_debug(on); }
void ViewportRendererHost::set_viewport_grid(bool on) { rt::varev_renderer_set_viewport_grid(on); }
void ViewportRendererHost::set_review_comment_anchors(const std::vector<rt::VarevReviewCommentAnchor>& anchors) {
    rt::varev_renderer_set_review_comment_anchors(anchors);
}
// The pose comes back in the same struct that set_free_camera takes, so a pose that was read can
// be handed back to restore the view.
rt::VarevFreeCameraState ViewportRendererHost::get_free_camera() { return rt::varev_renderer_get_free_camera(); }
void ViewportRendererHost::set_free_camera(const rt::VarevFreeCameraState& pose) {
    rt::varev_renderer_set_free_camera(pose);
}
void ViewportRendererHost::set_instanced_prim_paths(const std::vector<std::string>& paths) {
    rt::varev_renderer_set_instanced_prim_paths(paths);
}
void ViewportRendererHost::set_snap_settings(const rt::VarevSnapSettings& settings) {
    rt::varev_renderer_set_snap_settings(settings);
}
rt::VarevDropPlacement ViewportRendererHost::drop_hover(float x, float y, const rt::VarevDropBounds& bounds,
                                                        const rt::VarevDropAsset& asset, bool target_only) {
    return rt::varev_renderer_drop_hover(x, y, bounds, asset, target_only);
}
// The call carries neither position nor asset, so a commit depends on what an earlier drop_hover
// left in the renderer.
void ViewportRendererHost::commit_drop_hover() { rt::varev_renderer_commit_drop_hover(); }
void ViewportRendererHost::clear_drop_hover() { rt::varev_renderer_clear_drop_hover(); }

// Translates an event's key code into the renderer's key number. Each direction has two codes, for
// example 13 and 126 for up. Code 0 is a real key here, left, and must not be read as "no key".
std::uint32_t runtime_key_from_key_code(std::uint32_t key_code) {
    using Key = rt::VarevRendererKey;
    Key key = Key::none;
    switch (key_code) {
    case 15: key = Key::reset; break;
    case 0: case 123: key = Key::left; break;
    case 2: case 124: key = Key::right; break;
    case 13: case 126: key = Key::up; break;
    case 1: case 125: key = Key::down; break;
    case 49: key = Key::jump; break;
    // A code without a mapping keeps Key::none. The key event is still forwarded with that value
    // rather than dropped.
    default: break;
    }
    return static_cast<std::uint32_t>(key);
}

namespace {

// Order and duplicates are kept, and only empty texts go: "/a", "", "/a" becomes "/a", "/a". The
// result may be an empty list.
std::vector<std::string> non_empty(const google::protobuf::RepeatedPtrField<std::string>& paths) {
    std::vector<std::string> kept;
    for (const std::string& path : paths) {
        if (!path.empty()) kept.push_back(path);
    }
    return kept;
}

std::uint32_t gesture_from_wire(pb::ViewportCameraGesture::Kind kind) {
    using Gesture = rt::VarevCameraGesture;
    switch (kind) {
    case pb::ViewportCameraGesture::PAN: return static_cast<std::uint32_t>(Gesture::pan);
    case pb::ViewportCameraGesture::ZOOM: return static_cast<std::uint32_t>(Gesture::zoom);
    case pb::ViewportCameraGesture::TURN_TABLE: return static_cast<std::uint32_t>(Gesture::turntable);
    // Orbit also stands in for a kind this switch does not list, so a gesture always reaches the
    // renderer as one of its four known values.
    default: return static_cast<std::uint32_t>(Gesture::orbit);
    }
}

// The first three values, when the list holds more than two.
std::optional<Vec3> first_three(const google::protobuf::RepeatedField<double>& values) {
    // The size is tested before the indexing below, which needs all three elements to exist. Two
    // values count as no vector at all, while of four the last is ignored.
    if (values.size() <= 2) return std::nullopt;
    return Vec3{static_cast<float>(values[0]), static_cast<float>(values[1]), static_cast<float>(values[2])};
}

// A clear (which wins over a commit) and a commit answer with the empty
// placement; a hover with the renderer's placement. Every request is
// answered, so an editor waiting on its request id is never left hanging.
pb::ViewportMessage drop_target_answer(const pb::ViewportDropTargetRequest& request, ViewportRendererHost& host) {
    // Clear and commit leave this default in place, and it is what their answers carry.
    rt::VarevDropPlacement placement;
    if (request.clear()) {
        host.clear_drop_hover();
    } else if (request.commit()) {
        host.commit_drop_hover();
    } else {
        rt::VarevDropBounds bounds;
        // Each list falls back on its own: a centre of two values becomes the origin, while
        // dimensions of three values sent along with it are still used. Without usable dimensions
        // the bounds are a cube with sides of 0.75.
        bounds.centre = first_three(request.bounds_center()).value_or(Vec3{0.0f, 0.0f, 0.0f});
        bounds.dimensions = first_three(request.bounds_dimensions()).value_or(Vec3{0.75f, 0.75f, 0.75f});
        const rt::VarevDropAsset asset{request.asset_id(), request.content_hash(), request.content_url()};
        placement = host.drop_hover(static_cast<float>(request.x_px()), static_cast<float>(request.y_px()), bounds,
                                    asset, request.target_only());
    }
    pb::ViewportMessage message;
    auto* answer = message.mutable_drop_target();
    // The id is copied from the request so that the editor can match this answer to its question,
    // whichever of the three branches ran.
    answer->set_request_id(request.request_id());
    answer->set_valid(placement.valid);
    answer->set_entity_path(placement.entity_path);
    answer->set_parent_path(placement.parent_path);
    // The message is new and its lists are empty, so appending yields exactly the placement's
    // components in their order.
    for (const float value : placement.translation) answer->add_translation(value);
    for (const float value : placement.surface_position) answer->add_surface_position(value);
    for (const float value : placement.surface_normal) answer->add_surface_normal(value);
    return message;
}

} // namespace

// Handles a single event and never sends anything itself: a returned message is the caller's to
// deliver, and an empty result means that no answer is due.
std::optional<pb::ViewportMessage> apply_viewport_event(const pb::ViewportEvent& event, ViewportRendererHost& host) {
    switch (event.event_case()) {
    case pb::ViewportEvent::kPointer: {
        const pb::ViewportPointerEvent& pointer = event.pointer();
        const float x = static_cast<float>(pointer.x_px());
        const float y = static_cast<float>(pointer.y_px());
        const auto button = static_cast<std::int32_t>(pointer.button());
        switch (pointer.kind()) {
        // A move passes no button on, unlike down and up, though the modifiers go along with all
        // three.
        case pb::ViewportPointerEvent::MOVE: host.pointer_move(x, y, pointer.modifiers()); break;
        case pb::ViewportPointerEvent::DOWN: host.pointer_down(x, y, button, pointer.modifiers()); break;
        case pb::ViewportPointerEvent::UP: host.pointer_up(x, y, button, pointer.modifiers()); break;
        // An unlisted pointer kind is ignored, so it cannot be mistaken for a press or a release.
        default: break;
        }
        return std::nullopt;
    }
    case pb::ViewportEvent::kKey:
        // Every kind other than DOWN counts as a release. Key code 126 with DOWN, for instance,
        // arrives as the up key with down set to true.
        host.key(runtime_key_from_key_code(event.key().key_code()), event.key().kind() == pb::ViewportKeyEvent::DOWN,
                 event.key().modifiers());
        return std::nullopt;
    case pb::ViewportEvent::kSimulation:
        host.set_simulation_state(event.simulation().playing(), event.simulation().reset());
        return std::nullopt;
    case pb::ViewportEvent::kCamera:
        // FREE switches the free camera on; any other mode switches it off, so there is no value
        // that leaves it as it was.
        host.set_free_camera_enabled(event.camera().mode() == pb::ViewportCamera::FREE);
        return std::nullopt;
    case pb::ViewportEvent::kTool: {
        const auto mode = event.tool().mode();
        // Translate is the fallback for a mode that is neither ROTATE nor SCALE, and world below
        // is the fallback for a space other than LOCAL. The event sets both together, so one that
        // changes the tool must repeat the space.
        const rt::VarevTransformTool tool = mode == pb::ViewportTool::ROTATE  ? rt::VarevTransformTool::rotate
                                            : mode == pb::ViewportTool::SCALE ? rt::VarevTransformTool::scale
                                                                              : rt::VarevTransformTool::translate;
        const rt::VarevTransformSpace space = event.tool().space() == pb::ViewportTool::LOCAL
                                                  ? rt::VarevTransformSpace::local
                                                  : rt::VarevTransformSpace::world;
        host.set_transform_tool(static_cast<std::uint32_t>(tool), static_cast<std::uint32_t>(space));
        return std::nullopt;
    }
    case pb::ViewportEvent::kGesture:
        host.camera_gesture(gesture_from_wire(event.gesture().kind()), static_cast<float>(event.gesture().delta_x_px()),
                            static_cast<float>(event.gesture().delta_y_px()));
        return std::nullopt;
    case pb::ViewportEvent::kFrameRequest:
        // The renderer takes the target as a number: 1 for ALL and 0 for any other target.
        host.frame(event.frame_request().target() == pb::ViewportFrameRequest::ALL ? 1u : 0u);
        return std::nullopt;
    case pb::ViewportEvent::kPropertyPreview: {
        const pb::ViewportPropertyPreview& preview = event.property_preview();
        // The value stays text and goes along even when clear is set; nothing is parsed or checked
        // against the property at this point.
        host.property_preview(preview.entity_path(), preview.component_type(), preview.property_name(),
                              preview.value(), preview.clear());
        return std::nullopt;
    }
    case pb::ViewportEvent::kDropTargetRequest:
        return drop_target_answer(event.drop_target_request(), host);
    case pb::ViewportEvent::kSelection:
        // The call is made even when no path is left, so that deselecting everything reaches the
        // renderer too.
        host.set_selection_paths(non_empty(event.selection().entity_paths()));
        return std::nullopt;
    case pb::ViewportEvent::kRemoteSelection: {
        const pb::ViewportRemoteSelection& remote = event.remote_selection();
        std::vector<rt::VarevRemoteSelection> selections;
        for (int i = 0; i < remote.entity_paths_size(); ++i) {
            // Colours pair with paths by index, and a path beyond the end of the colour list takes
            // the shared colour. With three paths and one entry in colors, the first path uses
            // that entry and the other two use remote.color(). A text that is not "#" plus six
            // characters ends up as the default blue of color_from_hex.
            const std::string& hex = i < remote.colors_size() ? remote.colors(i) : remote.color();
            selections.push_back({remote.entity_paths(i), color_from_hex(hex)});
        }
        host.set_remote_selections(selections);
        return std::nullopt;
    }
    case pb::ViewportEvent::kDebugOptions:
        // Presence is tested apart from the value: an option that is absent leaves the renderer's
        // setting alone, whereas one present as false turns it off. An event can therefore change
        // one option without knowing the other.
        if (event.debug_options().has_show_rigid_body_shapes()) {
            host.set_rigid_body_debug(event.debug_options().show_rigid_body_shapes());
        }
        if (event.debug_options().has_show_viewport_grid()) {
            host.set_viewport_grid(event.debug_options().show_viewport_grid());
        }
        return std::nullopt;
    case pb::ViewportEvent::kReviewCommentAnchors: {
        std::vector<rt::VarevReviewCommentAnchor> anchors;
        for (const pb::ViewportReviewCommentAnchor& anchor : event.review_comment_anchors().anchors()) {
            // An anchor without a path has no entity to attach to and is left out.
            if (anchor.entity_path().empty()) continue;
            // A negative count is raised to zero, so -3 arrives as 0 and the renderer gets no
            // count below that.
            anchors.push_back({anchor.entity_path(), std::max(anchor.count(), 0), anchor.active()});
        }
        host.set_review_comment_anchors(anchors);
        return std::nullopt;
    }
    case pb::ViewportEvent::kFreeCameraQuery: {
        // The pose is read once into a local copy, so the six fields of the answer all come from
        // the same reading.
        const rt::VarevFreeCameraState pose = host.get_free_camera();
        pb::ViewportMessage message;
        auto* state = message.mutable_free_camera_state();
        state->set_target_x(pose.target[0]);
        state->set_target_y(pose.target[1]);
        state->set_target_z(pose.target[2]);
        state->set_yaw(pose.yaw);
        state->set_pitch(pose.pitch);
        state->set_distance(pose.distance);
        return message;
    }
    case pb::ViewportEvent::kSetFreeCamera: {
        const pb::ViewportFreeCameraState& wire = event.set_free_camera();
        rt::VarevFreeCameraState pose;
        // These are the same six values that the query above reports, so an editor can store such
        // an answer and send it back later to return to that view.
        pose.target = {static_cast<float>(wire.target_x()), static_cast<float>(wire.target_y()),
                       static_cast<float>(wire.target_z())};
        pose.yaw = static_cast<float>(wire.yaw());
        pose.pitch = static_cast<float>(wire.pitch());
        pose.distance = static_cast<float>(wire.distance());
        host.set_free_camera(pose);
        return std::nullopt;
    }
    case pb::ViewportEvent::kInstancedPrims:
        host.set_instanced_prim_paths(non_empty(event.instanced_prims().entity_paths()));
        return std::nullopt;
    case pb::ViewportEvent::kSnapSettings: {
        const pb::ViewportSnapSettings& wire = event.snap_settings();
        // All seven fields are overwritten, without the presence tests of the debug options. An
        // event must carry the complete settings, because a field left out arrives as its wire
        // default and replaces the earlier value.
        rt::VarevSnapSettings settings;
        settings.enabled = wire.enabled();
        settings.mode = wire.mode();
        settings.align_to_surface_normal = wire.align_to_surface_normal();
        settings.bounds_placement = wire.bounds_placement();
        settings.translate_increment = wire.translate_increment();
        settings.rotate_degrees = wire.rotate_degrees();
        settings.scale_increment = wire.scale_increment();
        host.set_snap_settings(settings);
        return std::nullopt;
    }
    default:
        // An event with no case set, or with one not handled above, changes nothing and gets no
        // answer.
        return std::nullopt;
    }
}

} // namespace tovel::viewport
