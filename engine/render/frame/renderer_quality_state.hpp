#pragma once

// The process-wide quality controller, surface global illumination and the
// copies of their values that diagnostics readers take without touching
// either: the published render statistics (written by the frame thread
// under the state mutex) and the two diagnostics texts (under their own
// mutex, so hosts never wait for a frame to read them).

#include "engine/render/gi/surface_gi.hpp"
#include "engine/render/frame/render_quality.hpp"

#include <atomic>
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

// Written by the frame thread after it released the state lock and read by
// host calls on other threads: each value is atomic on its own.
struct RendererStatsSnapshot {
    std::atomic<std::uint32_t> quality_level{0};
    std::atomic<float> scene_scale{1.0f};
    std::atomic<double> smoothed_frame_ms{kDefaultTargetFrameMs};
    std::atomic<bool> hardware_ray_queries_available{false};
    std::atomic<bool> hardware_ray_queries_active{false};
    std::atomic<std::uint8_t> global_illumination_mode{0};
    std::atomic<bool> global_illumination_provider_available{false};
    std::atomic<std::uint64_t> global_illumination_resident_bytes{0};
    std::atomic<std::uint64_t> global_illumination_encoded_commands{0};
};
[[nodiscard]] RendererStatsSnapshot& renderer_stats_snapshot();

// Stores both diagnostics texts under their mutex.
void refresh_renderer_diagnostics();

} // namespace tovel::runtime
