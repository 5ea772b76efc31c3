#pragma once

// Adaptive render quality: one level 0 (best) to 3 that fixes the scene and
// occlusion resolution scales and the shadow map size, moved by a smoothed
// frame time against a target taken from the display interval; and the
// frame plan that turns the level's settings into pass sizes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tovel::runtime {

enum class RendererBackend : std::uint8_t { unknown = 0, metal = 1, d3d11 = 2, webgpu = 3, opengl = 4 };
enum class NativeRayTracingApi : std::uint8_t { none = 0, metalrt = 1 };

struct RendererCapabilities {
    RendererBackend backend = RendererBackend::unknown;
    bool unified_memory = false;
    bool hardware_ray_queries_available = false;
    NativeRayTracingApi native_ray_tracing_api = NativeRayTracingApi::none;
    bool concurrent_compute = false;
    bool timestamp_queries = false;
    std::uint32_t maximum_texture_dimension = 8192;
};

struct RenderQualitySettings {
    float scene_resolution_scale = 1.0f;
    float ambient_occlusion_resolution_scale = 0.5f;
    std::uint32_t shadow_map_size = 2048;
    std::uint32_t hardware_ray_queries_active = 0;
};

[[nodiscard]] const char* renderer_backend_name(RendererBackend backend);
[[nodiscard]] const char* native_ray_tracing_api_name(NativeRayTracingApi api);

inline constexpr double kDefaultTargetFrameMs = 16.666666666666668;

// A level the environment pins (TOVEL_RENDER_QUALITY_LEVEL, "0" to "3"):
// the controller then keeps it whatever the frame times, so pictures taken
// minutes apart on a loaded machine are drawn alike. Nullopt for anything
// else (unset, empty, out of range, not a whole number).
[[nodiscard]] std::optional<std::uint32_t> pinned_render_quality_level(const char* text);

class RenderQualityController {
public:
    explicit RenderQualityController(const RendererCapabilities& capabilities = {});

    void reset(const RendererCapabilities& capabilities);
    void apply_level(std::uint32_t level);
    // Feeds one frame. Invalid samples (not finite, not above 0, above 1000
    // ms) change nothing; intervals outside 4..250 ms take no part in target
    // tracking.
    void record_frame(double cpu_ms, std::optional<double> gpu_ms, std::optional<double> display_interval_ms);
    [[nodiscard]] std::string diagnostics_json() const;

    [[nodiscard]] const RendererCapabilities& capabilities() const { return capabilities_; }
    [[nodiscard]] const RenderQualitySettings& settings() const { return settings_; }
    [[nodiscard]] std::uint32_t level() const { return level_; }
    [[nodiscard]] double smoothed_frame_ms() const { return smoothed_frame_ms_; }
    [[nodiscard]] double target_frame_ms() const { return target_frame_ms_; }

private:
    RendererCapabilities capabilities_;
    RenderQualitySettings settings_;
    double smoothed_frame_ms_ = kDefaultTargetFrameMs;
    double target_frame_ms_ = kDefaultTargetFrameMs;
    double pending_target_frame_ms_ = kDefaultTargetFrameMs;
    std::uint32_t pending_target_samples_ = 0;
    std::uint32_t level_ = 0;
    std::uint32_t over_budget_frames_ = 0;
    std::uint32_t under_budget_frames_ = 0;
    std::optional<std::uint32_t> pinned_level_;
};

struct RenderFramePlanInput {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool ambient_occlusion = false;
    bool shadows = false;
    bool scaled_scene = false;
    bool mask_composite = false;
    bool overlay = false;
};

enum class RenderPassKind : std::uint32_t {
    ambient_occlusion = 0,
    shadow_map = 1,
    scene = 2,
    scene_display = 3,
    mask_composite = 4,
    overlay = 5,
};

struct RenderPassPlan {
    bool enabled = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t layers = 1;
};

struct RenderFramePlan {
    std::array<RenderPassPlan, 6> passes{};
    RenderQualitySettings settings{};
    // Throws std::out_of_range for a kind of 6 or more.
    [[nodiscard]] const RenderPassPlan& pass(RenderPassKind kind) const;
};

[[nodiscard]] RenderFramePlan build_render_frame_plan(const RenderFramePlanInput& input,
                                                      const RenderQualitySettings& settings);

} // namespace tovel::runtime
