/*
 * Reduces each scene to its difference from what a ray-tracing backend was last sent, and drives
 * that backend through mode changes and frames. SurfaceGi::sync_scene feeds GpuScene::update and
 * forwards the delta unless it is empty, while begin_frame hands over the current mode's budget
 * and opens a frame for end_frame to close. Neither reaches the backend while the mode is off or
 * the backend reports itself unavailable, as the null backend made by both factories here does.
 * The stored maps and the backend's scene are dropped together, so the next delta describes the
 * whole scene again.
 */
#include "engine/render/gi/surface_gi.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace tovel::render {

namespace {

// The largest 64-bit value has 20 digits, so the buffer always suffices and the error code needs
// no check. to_chars writes no terminator, hence the append by pointer range.
void append_unsigned(std::string& out, std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

bool same_instance(const RenderInstance& a, const RenderInstance& b) {
    // Element-wise float comparison on purpose: a NaN transform never equals
    // itself, so such an instance is sent again every frame.
    for (std::size_t i = 0; i < 16; ++i) {
        if (!(a.transform[i] == b.transform[i])) return false;
    }
    return a.geometry_id == b.geometry_id && a.instance_key == b.instance_key && a.enabled == b.enabled;
}

} // namespace

// Entries equal to the stored copy yield nothing, new or changed ones replace it and are emitted,
// and stored ids absent from the scene become removals. With entities 1 and 2 stored, a scene
// holding an unchanged 2 and a new 3 gives an update for 3, then a removal of 1. If an id occurs
// twice, the later entry is compared with the earlier one and stays stored.
GpuSceneDelta GpuScene::update(const RenderScene& scene) {
    GpuSceneDelta delta;
    delta.scene_revision = scene.scene_revision;
    std::unordered_map<std::uint64_t, bool> seen_geometries;
    for (const RenderGeometry& geometry : scene.geometries) {
        // Skipped entries are not marked as seen, so a stored geometry that comes back without a
        // mesh is removed below.
        if (geometry.geometry_id == 0 || !geometry.mesh) continue;
        seen_geometries[geometry.geometry_id] = true;
        const auto stored = geometries_.find(geometry.geometry_id);
        // Meshes are compared by pointer, not by content: a different mesh object is sent again
        // even under the same revision.
        if (stored != geometries_.end() && stored->second.revision == geometry.revision &&
            stored->second.mesh == geometry.mesh && stored->second.flag == geometry.flag) {
            continue;
        }
        geometries_[geometry.geometry_id] = geometry;
        delta.geometry_updates.push_back({false, geometry.geometry_id, geometry.revision, geometry.mesh, geometry.flag});
    }
    std::unordered_map<std::uint64_t, bool> seen_instances;
    for (const RenderInstance& instance : scene.instances) {
        if (instance.entity_id == 0 || instance.geometry_id == 0) continue;
        seen_instances[instance.entity_id] = true;
        const auto stored = instances_.find(instance.entity_id);
        if (stored != instances_.end() && same_instance(stored->second, instance)) continue;
        instances_[instance.entity_id] = instance;
        delta.instance_updates.push_back({false, instance});
    }
    // Removals in ascending id order, so equal scenes give equal deltas.
    std::vector<std::uint64_t> gone;
    // Ids are gathered first because erasing inside this loop would invalidate its iterator.
    for (const auto& [id, instance] : instances_) {
        if (!seen_instances.contains(id)) gone.push_back(id);
    }
    std::sort(gone.begin(), gone.end());
    for (const std::uint64_t id : gone) {
        delta.instance_updates.push_back({true, instances_[id]});
        instances_.erase(id);
    }
    gone.clear();
    for (const auto& [id, geometry] : geometries_) {
        if (!seen_geometries.contains(id)) gone.push_back(id);
    }
    std::sort(gone.begin(), gone.end());
    for (const std::uint64_t id : gone) {
        // This reference dies with the erase, so the record is filled before it. The record shares
        // ownership of the mesh, which therefore outlives the map entry.
        const RenderGeometry& g = geometries_[id];
        delta.geometry_updates.push_back({true, g.geometry_id, g.revision, g.mesh, g.flag});
        geometries_.erase(id);
    }
    return delta;
}

void GpuScene::clear() {
    geometries_.clear();
    instances_.clear();
}

std::unique_ptr<RayTracingBackend> make_null_ray_tracing_backend() { return std::make_unique<NullRayTracingBackend>(); }

std::unique_ptr<RayTracingBackend> make_varev_ray_tracing_backend(const sg_environment&) {
    return make_null_ray_tracing_backend();
}

RendererCapabilities query_varev_platform_capabilities(const sg_environment&) {
    RendererCapabilities caps;
    caps.backend = runtime::RendererBackend::opengl;
    caps.unified_memory = false;
    caps.hardware_ray_queries_available = false;
    caps.native_ray_tracing_api = NativeRayTracingApi::none;
    caps.concurrent_compute = false;
    caps.timestamp_queries = false;
    // The floor of 1 is applied before the cast, so a zero or negative limit cannot turn into zero
    // or a huge unsigned value.
    caps.maximum_texture_dimension = static_cast<std::uint32_t>(std::max(sg_query_limits().max_image_size_2d, 1));
    return caps;
}

const char* global_illumination_mode_name(GlobalIlluminationMode mode) {
    switch (mode) {
    case GlobalIlluminationMode::automatic: return "auto";
    case GlobalIlluminationMode::low: return "low";
    case GlobalIlluminationMode::medium: return "medium";
    case GlobalIlluminationMode::high: return "high";
    default: return "off";
    }
}

SurfaceGiBudget surface_gi_budget(GlobalIlluminationMode mode) {
    switch (mode) {
    // Values follow the field order of SurfaceGiBudget. The last one is in bytes: 96 MiB here,
    // then 64, 128 and 256 MiB.
    case GlobalIlluminationMode::automatic: return {1.2, 98304, 16384, 192, 48, 100663296};
    case GlobalIlluminationMode::low: return {0.8, 65536, 8192, 128, 32, 67108864};
    case GlobalIlluminationMode::medium: return {1.6, 131072, 32768, 256, 64, 134217728};
    case GlobalIlluminationMode::high: return {3.0, 262144, 65536, 512, 128, 268435456};
    default: return {};
    }
}

// A null argument becomes the null backend, which lets the other methods use the pointer without a
// check.
SurfaceGi::SurfaceGi(std::unique_ptr<RayTracingBackend> backend)
    : backend_(backend ? std::move(backend) : make_null_ray_tracing_backend()) {}

SurfaceGi::~SurfaceGi() { shutdown(); }

// Closes the open frame and releases the scene on the old backend before swapping. The mode falls
// back to off, so the caller must set it again before the new backend receives anything.
void SurfaceGi::set_backend(std::unique_ptr<RayTracingBackend> backend) {
    end_frame();
    backend_->release_scene();
    scene_.clear();
    mode_ = GlobalIlluminationMode::off;
    // Keeps the old backend alive until the function returns, so it is destroyed only after its
    // successor is in place.
    std::unique_ptr<RayTracingBackend> old = std::move(backend_);
    backend_ = backend ? std::move(backend) : make_null_ray_tracing_backend();
}

void SurfaceGi::set_mode(GlobalIlluminationMode mode) {
    if (mode == mode_) return;
    end_frame();
    mode_ = mode;
    // Moving between two modes that are both on keeps the retained scene; only the budget of later
    // frames changes.
    if (mode_ == GlobalIlluminationMode::off) {
        backend_->release_scene();
        scene_.clear();
    }
}

void SurfaceGi::sync_scene(const RenderScene& scene) {
    // Returning before the update keeps the stored maps equal to what the backend was really sent.
    if (mode_ == GlobalIlluminationMode::off || !backend_->available()) return;
    const GpuSceneDelta delta = scene_.update(scene);
    // A scene whose revision alone changed gives an empty delta; the new revision reaches the
    // backend through begin_frame instead.
    if (!delta.empty()) backend_->sync_scene(delta);
}

void SurfaceGi::begin_frame(const SurfaceGiFrameContext& context) {
    if (mode_ == GlobalIlluminationMode::off || !backend_->available()) {
        frame_open_ = false;
        return;
    }
    const SurfaceGiBudget b = budget();
    backend_->begin_frame({context.frame_index, context.scene_revision, b.primary_rays, b.secondary_rays, b.frame_time_ms});
    frame_open_ = true;
}

void SurfaceGi::end_frame() {
    // The flag makes a repeated or unmatched call harmless, so mode changes and shutdown can call
    // this unconditionally.
    if (frame_open_) backend_->end_frame();
    frame_open_ = false;
}

void SurfaceGi::shutdown() {
    end_frame();
    if (backend_) backend_->release_scene();
    scene_.clear();
    mode_ = GlobalIlluminationMode::off;
}

SurfaceGiBudget SurfaceGi::budget() const { return surface_gi_budget(mode_); }

SurfaceGiStats SurfaceGi::stats() const {
    const RayTracingStats backend = backend_->stats();
    SurfaceGiStats s;
    s.mode = mode_;
    s.provider_api = backend_->api();
    s.provider_available = backend_->available();
    // A backend that still reports activity counts as inactive once the mode is off.
    s.active = backend.active && mode_ != GlobalIlluminationMode::off;
    s.retained_geometries = scene_.geometry_count();
    s.retained_instances = scene_.instance_count();
    s.resident_bytes = backend.resident_bytes;
    s.encoded_commands = backend.encoded_commands;
    s.primary_rays = backend.primary_rays;
    s.secondary_rays = backend.secondary_rays;
    return s;
}

std::string SurfaceGi::diagnostics_json() const {
    const SurfaceGiStats s = stats();
    std::string out = "{\"mode\":\"";
    out += global_illumination_mode_name(s.mode);
    out += "\",\"providerApi\":\"";
    out += runtime::native_ray_tracing_api_name(s.provider_api);
    out += "\",\"providerAvailable\":";
    out += s.provider_available ? "true" : "false";
    out += ",\"active\":";
    out += s.active ? "true" : "false";
    // Each key brings its own leading comma, which works because fixed members always precede this
    // list. Nothing is escaped, so names spliced in above must stay free of quotes and
    // backslashes.
    const std::pair<const char*, std::uint64_t> counts[] = {
        {",\"retainedGeometries\":", s.retained_geometries}, {",\"retainedInstances\":", s.retained_instances},
        {",\"residentBytes\":", s.resident_bytes},           {",\"encodedCommands\":", s.encoded_commands},
        {",\"primaryRays\":", s.primary_rays},               {",\"secondaryRays\":", s.secondary_rays},
    };
    for (const auto& [key, value] : counts) {
        out += key;
        append_unsigned(out, value);
    }
    out += '}';
    return out;
}

} // namespace tovel::render
