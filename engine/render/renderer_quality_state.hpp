#pragma once

// The process-wide quality controller, surface global illumination and the
// copies of their values that diagnostics readers take without touching
// either: the published render statistics (written by the frame thread
// under the state mutex) and the two diagnostics texts (under their own
// mutex, so hosts never wait for a frame to read them).

#include "engine/render/gi/surface_gi.hpp"
#include "engine/render/render_quality.hpp"

#include <cstdint>
#include <mutex>
#include <string>

namespace tovel::runtime {

[[nodiscard]] RenderQualityController& render_quality_controller();
[[nodiscard]] render::SurfaceGi& surface_gi();

struct RendererDiagnosticsSnapshots {
    std::mutex mutex; // render_quality_diagnostics_mutex
    std::string render_quality;
    std::string surface_gi = "{}";
    std::uint64_t refresh_count = 0; // how many times both texts were stored
};
[[nodiscard]] RendererDiagnosticsSnapshots& renderer_diagnostics();

struct RendererStatsSnapshot {
    std::uint32_t quality_level = 0;
    float scene_scale = 1.0f;
    double smoothed_frame_ms = kDefaultTargetFrameMs;
    bool hardware_ray_queries_available = false;
    bool hardware_ray_queries_active = false;
    std::uint8_t global_illumination_mode = 0;
    bool global_illumination_provider_available = false;
    std::uint64_t global_illumination_resident_bytes = 0;
    std::uint64_t global_illumination_encoded_commands = 0;
};
[[nodiscard]] RendererStatsSnapshot& renderer_stats_snapshot();

// Stores both diagnostics texts under their mutex.
void refresh_renderer_diagnostics();

} // namespace tovel::runtime
