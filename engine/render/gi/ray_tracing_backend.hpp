#pragma once

// Ray-tracing backends behind surface global illumination, the retained GPU
// scene they are fed with, and the platform capability query.
//
// Here the graphics layer is OpenGL: there are no hardware ray queries, so
// the only backend is the null one, which reports itself unavailable.

#include "engine/render/frame/render_quality.hpp"
#include "engine/render/state/render_records.hpp"
#include "libs/varev/gfx.h"

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace tovel::render {

using runtime::NativeRayTracingApi;
using runtime::RendererCapabilities;

struct RenderGeometry {
    std::uint64_t geometry_id = 0;
    std::uint64_t revision = 0;
    std::shared_ptr<const MeshGeometry> mesh;
    bool flag = false;
};

struct RenderInstance {
    std::uint64_t entity_id = 0;
    std::uint64_t geometry_id = 0;
    std::uint64_t instance_key = 0;
    std::array<float, 16> transform{}; // columns
    bool enabled = true;
};

struct RenderScene {
    std::uint64_t scene_revision = 0;
    std::vector<RenderGeometry> geometries;
    std::vector<RenderInstance> instances;
};

struct GeometryUpdate {
    bool removed = false;
    std::uint64_t geometry_id = 0;
    std::uint64_t revision = 0;
    std::shared_ptr<const MeshGeometry> mesh;
    bool flag = false;
};

struct InstanceUpdate {
    bool removed = false;
    RenderInstance instance;
};

struct GpuSceneDelta {
    std::uint64_t scene_revision = 0;
    std::vector<GeometryUpdate> geometry_updates;
    std::vector<InstanceUpdate> instance_updates;
    [[nodiscard]] bool empty() const { return geometry_updates.empty() && instance_updates.empty(); }
};

// The geometries and instances last sent to a backend; `update` reduces a
// scene to what changed since.
class GpuScene {
public:
    [[nodiscard]] GpuSceneDelta update(const RenderScene& scene);
    void clear();
    [[nodiscard]] std::size_t geometry_count() const { return geometries_.size(); }
    [[nodiscard]] std::size_t instance_count() const { return instances_.size(); }

private:
    std::unordered_map<std::uint64_t, RenderGeometry> geometries_;
    std::unordered_map<std::uint64_t, RenderInstance> instances_;
};

struct RayTracingFrameContext {
    std::uint64_t frame_index = 0;
    std::uint64_t scene_revision = 0;
    std::uint32_t primary_ray_budget = 0;
    std::uint32_t secondary_ray_budget = 0;
    double frame_time_budget_ms = 0.0;
};

struct RayTracingStats {
    bool available = false;
    bool active = false;
    std::uint64_t resident_bytes = 0;
    std::uint64_t encoded_commands = 0;
    std::uint64_t primary_rays = 0;
    std::uint64_t secondary_rays = 0;
};

class RayTracingBackend {
public:
    virtual ~RayTracingBackend() = default;
    [[nodiscard]] virtual NativeRayTracingApi api() const = 0;
    [[nodiscard]] virtual bool available() const = 0;
    virtual void sync_scene(const GpuSceneDelta& delta) = 0;
    virtual void begin_frame(const RayTracingFrameContext& context) = 0;
    virtual void end_frame() = 0;
    virtual void release_scene() = 0;
    [[nodiscard]] virtual RayTracingStats stats() const = 0;
};

class NullRayTracingBackend final : public RayTracingBackend {
public:
    [[nodiscard]] NativeRayTracingApi api() const override { return NativeRayTracingApi::none; }
    [[nodiscard]] bool available() const override { return false; }
    void sync_scene(const GpuSceneDelta&) override {}
    void begin_frame(const RayTracingFrameContext&) override {}
    void end_frame() override {}
    void release_scene() override {}
    [[nodiscard]] RayTracingStats stats() const override { return {}; }
};

[[nodiscard]] std::unique_ptr<RayTracingBackend> make_null_ray_tracing_backend();
// OpenGL offers no ray tracing: always the null backend.
[[nodiscard]] std::unique_ptr<RayTracingBackend> make_varev_ray_tracing_backend(const sg_environment& environment);

// What the device offers: backend "opengl", no unified memory, no ray
// queries, no concurrent compute and no timestamp queries (the graphics
// layer exposes neither); the largest 2D image size the device reports.
// Needs a set-up graphics layer.
[[nodiscard]] RendererCapabilities query_varev_platform_capabilities(const sg_environment& environment);

} // namespace tovel::render
