#pragma once

// The renderer's one process-wide state, guarded by its mutex.
//
// Every function whose name ends in `_locked` expects the caller to hold
// `mutex`; every host entry point takes it itself (TimedStateLock). The world
// is the first member, so it is built before and destroyed after everything
// else of the state. Members are grouped as the renderer uses them; later
// subsystems add their groups in place.

#include "engine/render/state/interaction_state.hpp"
#include "engine/render/state/render_records.hpp"
#include "engine/render/state/renderer_callbacks.hpp"
#include "engine/render/state/runtime_resource_broker.hpp"
#include "engine/render/state/runtime_resource_residency.hpp"
#include "engine/render/state/view_asset_readers.hpp"
#include "engine/world/runtime/runtime_world.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovel::runtime {

struct OneShotSound {
    StableAssetId asset_id{};
    float volume = 1.0f;
};

struct ScriptSoundChannel {
    StableAssetId asset_id{};
    float volume = 1.0f;
};

// Host input accumulated between frames. Key slots 2 to 5 are left, right,
// up and down; gamepad button bits follow the host's controller mapping.
struct RuntimeInputState {
    std::array<bool, 8> keys_down{};
    std::array<float, 2> left_stick{0.0f, 0.0f};
    std::array<float, 2> right_stick{0.0f, 0.0f};
    std::array<float, 2> triggers{0.0f, 0.0f};
    std::uint32_t gamepad_buttons = 0;
    std::array<float, 2> pointer_delta{0.0f, 0.0f};
    bool touch_active = false;
    std::array<float, 2> touch_axis{0.0f, 0.0f};
    std::array<float, 2> touch_position{0.0f, 0.0f};
    std::array<float, 2> touch_delta{0.0f, 0.0f};
    std::array<float, 3> tilt{0.0f, 0.0f, 0.0f};
    std::uint32_t tap_count = 0;
    bool jump_pressed = false;
    bool primary_down = false;
    bool primary_pressed = false;
    bool primary_released = false;
    bool secondary_down = false;
    bool secondary_pressed = false;
    bool secondary_released = false;
};

// An orbit camera pose: the point looked at, yaw and pitch in radians, and
// the distance of the eye from the target.
struct FreeCameraPose {
    Vec3 target{0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    float pitch = 0.0f;
    float distance = 3.0f;
    friend bool operator==(const FreeCameraPose&, const FreeCameraPose&) = default;
};

struct ReviewCommentAnchor {
    std::string entity_path;
    std::int32_t count = 0;
    bool active = false;
};

struct RuntimeAppState {
    RuntimeWorld world;
    std::mutex mutex;
    std::set<std::string> physics_suspended_paths;

    // Connection identity.
    std::string authoring_address = "127.0.0.1:50051";
    std::string project_id;
    std::string scene_uri = "demo/hello_world.usda";
    std::string workspace;
    std::string client_id = "varev-runtime";
    std::string auth_token;
    std::string client_instance_id;

    // Authoring connection. `status_text` is the connection status the frame
    // shows and `status_kind` the empty-scene message; `view_state_dirty` asks
    // the frame for a view rebuild and `simulation_input_pending` for a tick.
    bool awaiting_first_snapshot = false;
    std::chrono::steady_clock::time_point connect_started_at{};
    std::chrono::steady_clock::time_point snapshot_loaded_at{};
    std::set<std::string> instanced_prim_paths;
    std::array<float, 4> safe_area_insets{0.0f, 0.0f, 0.0f, 0.0f};

    // Previews, smoothing, suspensions and the gizmo drag.
    InteractionState interaction;

    // What each cached resource is referenced by and holds (the frame's
    // residency step), and what each asset of the scene stands for.
    RuntimeResourceResidency resource_residency;
    RuntimeResourceBroker resource_broker;

    // Set by every snapshot load (and a live edit that replaces a sound): the
    // frame requests the scene's sounds once the static mesh colliders are
    // ready, so sound downloads never delay the physics start.
    bool sound_request_pending = false;

    // Modes.
    bool tool_mode = false;
    bool simulation_playing = true;
    bool simulation_stopped = false;
    bool apply_authoring_previews = false;
    bool host_submits_transform_commits = false;
    bool debug_overlay = false;
    bool touch_input = false;
    std::uint8_t requested_global_illumination_mode = 0;
    bool requested_surface_patch_debug = false;

    // Host callbacks, in the configuration's order.
    RendererHostCallbacks callbacks;

    // Flags.
    bool comment_mode = false;
    bool scene_request_pending = false;

    // View.
    int viewport_width = 960;
    int viewport_height = 540;
    bool free_camera_enabled = false;
    float frame_dt = 1.0f / 60.0f;
    std::string status_kind = "waiting";
    std::string status_text = "Waiting for authoring server";
    bool view_state_dirty = true;
    bool simulation_input_pending = true;
    std::uint64_t applied_revision = 0;
    std::uint64_t view_revision = 0;

    // Render list of the last view-state refresh.
    std::vector<RenderItem> render_items;
    std::unordered_map<StableEntityId, std::size_t> render_item_index;
    std::vector<LightItem> light_items;
    std::unordered_map<StableEntityId, std::size_t> light_item_index;
    std::vector<CameraItem> camera_items;
    std::unordered_map<StableEntityId, std::size_t> camera_item_index;
    // Built by the same refresh: what every entity (a disabled one too) uses,
    // the frame's residency references; and each script asset's name and
    // source path to its key, by which a Script's module is counted.
    RuntimeResourceReferenceCounts frame_resource_references;
    std::unordered_map<std::string, RuntimeResourceKey> script_resource_keys;
    // The share of `frame_resource_references` each entity's items counted
    // (entities that counted nothing are absent), and the start-up mesh
    // requests' share: a refresh of a few entities takes exactly theirs back
    // out before counting them again.
    std::unordered_map<StableEntityId, std::vector<std::pair<RuntimeResourceKey, std::uint32_t>>>
        entity_resource_references;
    std::vector<std::pair<RuntimeResourceKey, std::uint32_t>> startup_resource_references;
    // How many render items wait for their mesh: with none, the start-up
    // mesh requests have nothing to ask for and no refresh walks the list
    // for them.
    std::size_t pending_mesh_items = 0;
    // The lists were built from the world by a whole refresh and followed
    // every change since; false after a clear.
    bool view_lists_current = false;
    // Which entities those items read each asset and material preview key
    // through, and the keys whose previewed values changed since the last
    // refresh: the next one remakes those keys' readers.
    ViewAssetReaders view_asset_readers;
    std::set<std::string> pending_material_preview_keys;

    // Script requests served by the world tick stage.
    std::set<StableAssetId> script_asset_retains;
    std::vector<OneShotSound> one_shot_sounds;
    std::map<std::string, ScriptSoundChannel> script_sound_channels;

    // Review comment anchors set by the host, the last markers text handed to
    // it and when that text was last built (steady-clock ns, 0 before the first).
    std::vector<ReviewCommentAnchor> review_comment_anchors;
    std::string last_review_comment_markers;
    std::int64_t review_markers_built_ns = 0;

    // Raw input from the host, turned into the world's input frame each frame.
    RuntimeInputState input;

    // Free camera and its framing animation.
    FreeCameraPose free_camera_pose;
    FreeCameraPose camera_drag_start_pose;
    FreeCameraPose camera_animation_start_pose;
    FreeCameraPose camera_animation_end_pose;
    bool camera_animation_active = false;
    float camera_animation_elapsed = 0.0f;
    float camera_animation_duration = 0.34f;
    std::int32_t camera_drag_button = -1;
};

// The process-wide instance.
[[nodiscard]] RuntimeAppState& renderer_state();

// The process-wide flag that asks for comment mode; start-up and shutdown clear it.
extern std::atomic<bool> comment_mode_requested;

} // namespace tovel::runtime
