#pragma once

// Read-only reports of the renderer: the render statistics hosts poll, the
// profile capability document runtime control returns, and the check of the
// runtime UI layout for elements outside the viewport or overlapping their
// siblings.

#include "engine/render/state/runtime_app_state.hpp"
#include "engine/world/runtime/runtime_world.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tovel::runtime {

struct VarevRenderStats {
    std::uint32_t render_item_count = 0;
    std::uint32_t mesh_item_count = 0;
    std::uint32_t pending_mesh_item_count = 0;
    std::uint32_t cached_mesh_count = 0;
    std::uint32_t resident_resource_count = 0;
    std::uint32_t referenced_resource_count = 0;
    std::uint64_t resident_cpu_bytes = 0;
    std::uint64_t resident_gpu_bytes = 0;
    std::uint64_t view_revision = 0;
    std::uint32_t quality_level = 0;
    float scene_resolution_scale = 1.0f;
    double smoothed_frame_ms = 0.0;
    bool hardware_ray_queries_available = false;
    bool hardware_ray_queries_active = false;
    std::uint8_t global_illumination_mode = 0;
    bool global_illumination_provider_available = false;
    std::uint64_t global_illumination_resident_bytes = 0;
    std::uint64_t global_illumination_encoded_commands = 0;
};

// Takes the state lock ("render-stats"). Residency counts and bytes are those
// of the last finished frame.
[[nodiscard]] VarevRenderStats varev_renderer_render_stats();

// Start-up timing marks, steady-clock nanoseconds: the origin (set at every
// connect; 0 before any) and each mark once it happened.
struct RendererStartupMarks {
    std::int64_t connect_started_at_ns = 0;
    std::int64_t snapshot_applied_ns = 0; // 0: not yet
    std::optional<std::int64_t> first_visual_request_ns;
    std::optional<std::int64_t> first_visible_geometry_ns;
    std::optional<std::int64_t> first_textured_geometry_ns;
    std::optional<std::int64_t> physics_ready_ns;
};

// The marks as the state holds them (connect, snapshot, mesh, texture and
// collider residency); the caller holds the state lock.
[[nodiscard]] RendererStartupMarks renderer_startup_marks_locked(const RuntimeAppState& state);

// Installs the profile document (with the state's marks, under the state
// lock) as runtime control's profile capabilities.
void install_renderer_profile_capabilities();

// The "startup" object: milliseconds since the origin per mark (null before
// the origin or the mark, and for a mark earlier than its origin), the two
// budgets and their verdicts ("pending", "pass", "miss").
[[nodiscard]] std::string startup_marks_json(const RendererStartupMarks& marks);

// The profile document over the two diagnostics texts of the renderer: a
// quality text start-up has not stored yet is written as {}.
[[nodiscard]] std::string renderer_profile_capabilities_json(const RendererStartupMarks& marks);

// The layout check of the UI's last prepared draw list; the caller holds the
// state lock.
[[nodiscard]] std::string ui_layout_capture_diagnostics_json(const RuntimeWorld& world, int viewport_width,
                                                             int viewport_height);

} // namespace tovel::runtime
