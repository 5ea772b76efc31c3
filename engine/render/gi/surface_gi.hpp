/*
 * Declares the controller that owns one ray-tracing backend together with the GpuScene record of
 * what that backend was sent. The mode gates the work: it starts as off, and set_mode selects the
 * budget and lets scenes through. Frames are bracketed by begin_frame and end_frame. Returning to
 * off, changing the backend or shutting down empties the record.
 */
#pragma once

// Surface global illumination: a retained ray-tracing copy of the drawn
// scene, kept in step through GpuScene deltas, with per-mode budgets.
// Used by start-up, the frame and shutdown only.

#include "engine/render/gi/ray_tracing_backend.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace tovel::render {

// The values are not in order of cost: automatic is 1, yet its budget lies between those of low
// (2) and medium (3).
enum class GlobalIlluminationMode : std::uint8_t { off = 0, automatic = 1, low = 2, medium = 3, high = 4 };
[[nodiscard]] const char* global_illumination_mode_name(GlobalIlluminationMode mode);

// surface_gi_budget fills this by position, so reordering the fields would change what its table
// means. All zeros is the budget of off.
struct SurfaceGiBudget {
    double frame_time_ms = 0.0;
    std::uint32_t primary_rays = 0;
    std::uint32_t secondary_rays = 0;
    std::uint32_t limit3 = 0;
    std::uint32_t limit4 = 0;
    std::uint64_t bytes = 0;
};

struct SurfaceGiFrameContext {
    std::uint64_t frame_index = 0;
    std::uint64_t scene_revision = 0;
};

struct SurfaceGiStats {
    GlobalIlluminationMode mode = GlobalIlluminationMode::off;
    NativeRayTracingApi provider_api = NativeRayTracingApi::none;
    bool provider_available = false;
    bool active = false;
    std::uint64_t retained_geometries = 0;
    std::uint64_t retained_instances = 0;
    std::uint64_t resident_bytes = 0;
    std::uint64_t encoded_commands = 0;
    std::uint64_t primary_rays = 0;
    std::uint64_t secondary_rays = 0;
};

class SurfaceGi {
public:
    explicit SurfaceGi(std::unique_ptr<RayTracingBackend> backend = nullptr);
    ~SurfaceGi();
    SurfaceGi(const SurfaceGi&) = delete;
    SurfaceGi& operator=(const SurfaceGi&) = delete;

    void set_backend(std::unique_ptr<RayTracingBackend> backend);
    void set_mode(GlobalIlluminationMode mode);
    void sync_scene(const RenderScene& scene);
    void begin_frame(const SurfaceGiFrameContext& context);
    void end_frame();
    void shutdown();

    [[nodiscard]] GlobalIlluminationMode mode() const { return mode_; }
    [[nodiscard]] bool frame_open() const { return frame_open_; }
    [[nodiscard]] SurfaceGiBudget budget() const;
    [[nodiscard]] SurfaceGiStats stats() const;
    [[nodiscard]] std::string diagnostics_json() const;

private:
    std::unique_ptr<RayTracingBackend> backend_;
    GpuScene scene_;
    GlobalIlluminationMode mode_ = GlobalIlluminationMode::off;
    // Set only when begin_frame reached the backend, so end_frame knows whether there is a frame
    // to close.
    bool frame_open_ = false;
};

[[nodiscard]] SurfaceGiBudget surface_gi_budget(GlobalIlluminationMode mode);

} // namespace tovel::render
