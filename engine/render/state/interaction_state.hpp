#pragma once

// The interaction part of the renderer state: authoring previews, visual
// transform smoothing, preview physics suspensions and the gizmo drag.
// Guarded by the state mutex like the rest of RuntimeAppState.

#include "engine/core/ids/stable_id.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "engine/render/state/drop_hover_state.hpp"
#include "engine/render/state/gpu_pick_records.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/world/runtime_components.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tovel::runtime {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class AuthoringPreviewStoredPhase : std::int32_t { begin = 0, update = 1, end = 2 };

// One entity's transient transform from a preview session; never written to the world.
struct ActivePreview {
    std::string session_id;
    std::string source_client_id;
    std::uint64_t base_revision = 0;
    std::uint64_t sequence = 0;
    std::int32_t phase = 0;  // BEGIN 0, UPDATE 1, END 2
    std::string entity_path;
    StableEntityId entity_id{};
    Transform target;
    Transform start;  // where the easing starts
    SteadyTime start_time{};
    std::int64_t duration_ns = 0;  // 0 shows the target at once
    bool remote = false;           // eases toward each new target
};

// An entity easing from where it was shown to where a live edit put it.
struct VisualTransformSmoothing {
    Vec3 from_position{0.0f, 0.0f, 0.0f};
    Quat from_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 from_scale{1.0f, 1.0f, 1.0f};
    Vec3 to_position{0.0f, 0.0f, 0.0f};
    Quat to_rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 to_scale{1.0f, 1.0f, 1.0f};
    SteadyTime started_at{};
};

// One entity moved by the local gizmo drag.
struct GizmoDragTarget {
    StableEntityId entity_id{};
    std::string entity_path;
    std::string preview_session_id;
    Transform start_local_transform{};
    Transform start_world_transform{};
};

// What the transform gizmo is drawn at and acts on.
struct GizmoTarget {
    StableEntityId id{};
    std::string entity_path;
    Vec3 local_translation{0.0f, 0.0f, 0.0f};
    Vec3 pivot{0.0f, 0.0f, 0.0f};  // world position; the mean for several entities
    Transform local_transform;
    Transform world_transform;
};

enum class VarevTransformTool : std::uint32_t { translate = 0, rotate = 1, scale = 2 };
enum class VarevTransformSpace : std::uint32_t { world = 0, local = 1 };

struct VarevSnapSettings {
    bool enabled = false;
    std::uint32_t mode = 0;  // 1 snaps to the surface under the pointer
    bool align_to_surface_normal = false;
    bool bounds_placement = false;
    float translate_increment = 0.25f;
    float rotate_degrees = 15.0f;
    float scale_increment = 0.1f;
};

// The editor's overrides of one material, keyed by the material's path as
// the host passes it (material resolution also looks up a slot's name or the
// material's own name with it).
struct MaterialPropertyPreview {
    std::optional<Vec3> base_color;
    std::optional<float> roughness;
    std::optional<float> metallic;
    std::optional<std::string> shader_model;
    std::map<std::string, StableAssetId> textures; // "baseColorTexture" .. "emissiveTexture"

    [[nodiscard]] bool empty() const {
        return !base_color && !roughness && !metallic && !shader_model && textures.empty();
    }
};

// Values the editor previews before any edit reaches the server; the view
// rebuild, material resolution and the frame use them in place of the
// authored values.
struct PropertyPreviewOverrides {
    std::optional<Vec3> background_color;
    std::optional<Vec3> ambient_color;
    std::optional<bool> ambient_occlusion_enabled;
    std::optional<float> ambient_occlusion_strength;
    std::optional<bool> shadows_enabled;
    std::map<std::string, MaterialPropertyPreview> materials; // an entry goes once it holds nothing
    std::unordered_map<StableEntityId, std::string> material_binding;
    std::unordered_map<StableEntityId, std::array<float, 4>> render_shape_color;
    std::unordered_map<StableEntityId, Vec3> render_shape_dimensions;
    std::unordered_map<StableEntityId, Vec3> mesh_proxy_dimensions;
    std::unordered_map<StableEntityId, Vec3> collider_dimensions;
    std::unordered_map<StableEntityId, Vec3> light_color;
    std::unordered_map<StableEntityId, float> light_intensity;
    std::unordered_map<StableEntityId, float> light_range;
};

enum class GpuPickKind : std::uint32_t { click = 0, box = 1, drop_target = 2, comment_placement = 3, surface_probe = 4 };

// One question to the pick pass: what lies under a pixel or a rectangle.
struct GpuPickRequest {
    std::uint64_t request_id = 0;
    GpuPickKind kind = GpuPickKind::click;
    std::array<float, 2> pointer{0.0f, 0.0f};
    CameraView camera;
    Vec3 ray_origin{0.0f, 0.0f, 0.0f};
    Vec3 ray_direction{0.0f, 0.0f, 0.0f};
    std::array<std::int32_t, 2> framebuffer_size{1, 1};
    std::array<std::int32_t, 2> rect_origin{0, 0};
    std::array<std::int32_t, 2> rect_size{1, 1};
    bool additive = false;
    VarevDropBounds drop_bounds;  // drop requests only
    VarevDropAsset drop_asset;
    bool target_only = false;     // drop requests: the target without a preview
    std::unordered_set<StableEntityId> excluded_entities;
};

struct GpuPickInFlight {
    GpuPickRequest request;
    std::vector<GpuPickTarget> targets;
    std::int64_t submitted_ns = 0;  // monotonic
};

// The surface under the pointer during a snapping drag.
struct SurfaceProbeResult {
    bool valid = false;
    Vec3 position{0.0f, 0.0f, 0.0f};
    Vec3 normal{0.0f, 1.0f, 0.0f};
    std::array<float, 2> pointer{0.0f, 0.0f};
};

// Other users' selections drawn in one colour.
struct RemoteSelectionGroup {
    std::vector<std::string> entity_paths;
    std::array<float, 4> color{0.0f, 0.0f, 0.0f, 0.0f};
};

struct InteractionState {
    // The local selection: ordered ids without duplicates, the primary entity
    // the gizmo pivots on, and host paths waiting for their entities to load.
    std::vector<StableEntityId> selected_entity_ids;
    std::optional<StableEntityId> primary_selection_id;
    std::string primary_selection_path;
    std::vector<std::string> pending_selection_paths;
    std::uint64_t pending_selection_pick_id = 0;
    bool selection_pick_released = false;
    bool selection_pick_resolved_early = false;
    std::vector<RemoteSelectionGroup> remote_selection_groups;  // at most 8

    // Keyed by preview_storage_key(session id, entity id).
    std::map<std::string, ActivePreview> active_previews;
    // Sessions of the runtime's own finished drags whose commit has not landed.
    std::set<std::string> held_preview_sessions;
    // Entities kept out of physics while a session's preview is shown.
    std::map<std::string, std::unordered_set<StableEntityId>> preview_physics_suspensions;
    // Ended sessions whose suspension stays until the committed transform arrives.
    std::set<std::string> ended_previews;
    std::unordered_map<StableEntityId, VisualTransformSmoothing> visual_transform_smoothing;

    PropertyPreviewOverrides property_previews;

    // GPU picking: one pending request, the in-flight table, the probe.
    std::optional<GpuPickRequest> pending_pick_request;
    std::uint64_t next_pick_request_id = 1;
    std::unordered_map<std::uint64_t, GpuPickInFlight> gpu_picks_in_flight;
    SurfaceProbeResult surface_probe;
    std::uint64_t surface_probe_request_id = 0;
    bool surface_probe_pending = false;
    DropHoverState drop;

    // Editing tools and debug drawing.
    bool editing_enabled = true;
    VarevTransformTool transform_tool = VarevTransformTool::translate;
    VarevTransformSpace transform_space = VarevTransformSpace::world;
    VarevSnapSettings snap_settings;
    bool show_rigid_body_shapes = false;
    bool show_viewport_grid = false;
    std::set<std::string> rigid_body_debug_paths;

    // The local gizmo drag (pointer input fills these).
    // The tool-mode press: pending until it becomes a click or a box.
    bool box_select_pending = false;
    bool box_select_active = false;
    bool box_select_additive = false;
    std::array<float, 2> box_select_start{0.0f, 0.0f};
    std::array<float, 2> box_select_current{0.0f, 0.0f};
    std::array<float, 2> pointer{0.0f, 0.0f};

    GizmoTarget gizmo_drag_target;
    std::array<float, 2> gizmo_drag_start_pointer{0.0f, 0.0f};
    std::uint32_t pointer_modifiers = 0;
    bool gizmo_drag_duplicate = false;
    std::int32_t gizmo_hover_axis = -1;
    std::int32_t gizmo_drag_axis = -1;
    std::int32_t view_gizmo_hover_endpoint = -1;
    bool gizmo_drag_active = false;
    std::string gizmo_drag_session_id;
    std::vector<GizmoDragTarget> gizmo_drag_targets;
    std::uint64_t gizmo_drag_sequence = 0;
    std::uint64_t gizmo_drag_base_revision = 0;
    SteadyTime gizmo_last_preview_submit_time{};
    SteadyTime gizmo_last_commit_report_time{};

    // Free camera beyond its pose (the pose and animation sit in the state).
    bool free_camera_orthographic = false;
    bool camera_drag_active = false;
    std::array<float, 2> camera_drag_start_pointer{0.0f, 0.0f};

    // Game input beyond the raw input record of the state.
    bool gamepad_connected = false;
    bool pointer_capture_request = false;

    // Tool mode at start-up or a host that takes the transform commits itself:
    // switching tool mode off then keeps previews and suspensions.
    bool editing_host = false;

    // The steady clock of easing and smoothing; empty reads the real one.
    // Tests put a clock here that they advance themselves.
    std::function<SteadyTime()> clock;

    [[nodiscard]] SteadyTime now() const { return clock ? clock() : std::chrono::steady_clock::now(); }
};

}  // namespace tovel::runtime
