/*
 * Sets up what a renderer benchmark runs on and draws. A `BenchDevice` goes through start(),
 * frames and stop(): start() initialises the renderer and sizes the offscreen target, each
 * draw_frame() renders into that target and waits for the result, and stop() tears both down. The
 * scene builders assemble cooked snapshots in memory, which load_bench_snapshot() encodes and
 * passes to the renderer, so it belongs between start() and the first measured frame. One eye
 * position and one set of lens values serve both the camera entity and the camera handed directly
 * to render passes.
 */
#include "engine/render/bench/render_bench_support.hpp"

#include "engine/world/tests/world_test_support.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

namespace tovel::runtime::bench {
namespace {

// Shared by camera_entity() and bench_camera(), so moving the eye here moves both.
constexpr std::array<float, 3> kEye{0.0f, 3.0f, 12.0f};

// The field of view and clip distances repeat those in bench_camera(); change them together, or
// scene frames and direct passes stop seeing the same view.
ComponentRecord camera_record() {
    Camera camera;
    camera.fov_degrees = 55.0f;
    camera.near_clip = 0.1f;
    camera.far_clip = 100.0f;
    return {component_type_id_of<Camera>(), encode_camera_payload(camera)};
}

// The camera entity: at the eye, pitched down to look at the origin.
CookedEntity camera_entity(std::uint64_t id) {
    // The eye has x = 0, so pitch alone aims it at the origin: -atan2(3, 12) is about -0.245
    // radians. An eye off that plane would need a yaw as well.
    Transform transform = tovel::test::transform_at(kEye[0], kEye[1], kEye[2]);
    transform.rotation = {-std::atan2(kEye[1], kEye[2]), 0.0f, 0.0f};
    return tovel::test::cooked(id, {tovel::test::record_of(transform), camera_record()}, std::nullopt, "/World/Camera");
}

ComponentRecord light_record(std::uint32_t kind, float intensity, float range) {
    Light light;
    light.kind = kind;
    light.intensity = intensity;
    light.range = range;
    return {component_type_id_of<Light>(), encode_light_payload(light)};
}

} // namespace

void BenchDevice::start(int frame_width, int frame_height, const VarevRendererConfig& config) {
    // The last argument 0 keeps a value already in the environment, so a caller can choose another
    // platform. It is set before the context is created, because EGL picks its platform when the
    // display is opened.
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (context == nullptr) context = varev_headless_context_create(nullptr);
    varev_headless_context_make_current(context);
    width = frame_width;
    height = frame_height;
    sg_environment environment{};
    // These defaults match the formats given to the target below. A sokol pipeline must agree with
    // the formats of the pass it draws in, so change both places together.
    environment.defaults.color_format = SG_PIXELFORMAT_RGBA8;
    environment.defaults.depth_format = SG_PIXELFORMAT_DEPTH_STENCIL;
    varev_renderer_init(config, environment, width, height);
    varev_offscreen_target_resize(&target, width, height, SG_PIXELFORMAT_RGBA8, SG_PIXELFORMAT_DEPTH_STENCIL);
}

void BenchDevice::stop() {
    // Reverse order of start(): the target goes while the renderer is still up. `context` stays
    // set, which is how the next start() knows to reuse it.
    varev_offscreen_target_destroy(&target);
    varev_renderer_shutdown();
}

sg_pass BenchDevice::pass() const {
    sg_pass p{};
    p.swapchain = varev_offscreen_target_swapchain(&target);
    return p;
}

// The pixel's value is thrown away; only the wait matters. One RGBA8 pixel fills the four bytes
// exactly, and a 1 by 1 read keeps the copying cost small at every target size.
void BenchDevice::finish() const {
    std::uint8_t pixel[4];
    const sg_swapchain swapchain = varev_offscreen_target_swapchain(&target);
    sg_readback_desc desc{};
    desc.swapchain = &swapchain;
    desc.width = 1;
    desc.height = 1;
    sg_read_pixels(&desc, pixel, sizeof pixel);
}

void BenchDevice::draw_frame(float dt) const {
    varev_renderer_draw_to_pass(pass(), width, height, dt);
    finish();
}

void BenchDevice::warm_up(int frames) const {
    for (int i = 0; i < frames; ++i) draw_frame();
}

BenchDevice& bench_device() {
    // Made on the first call and kept for the life of the process, so all benchmarks share one
    // context.
    static BenchDevice device;
    return device;
}

VarevRendererConfig offline_renderer_config(bool tool_mode) {
    VarevRendererConfig config;
    config.auto_connect = false;
    config.tool_mode = tool_mode;
    return config;
}

CameraView bench_camera() {
    CameraView camera;
    camera.position = kEye;
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.fov_degrees = 55.0f;
    camera.near_plane = 0.1f;
    camera.far_plane = 100.0f;
    return camera;
}

ComponentRecord shape_record(RenderShape::Kind kind, std::array<float, 3> dimensions, std::array<float, 4> color) {
    RenderShape shape;
    shape.kind = kind;
    shape.dimensions = dimensions;
    shape.color = color;
    return {component_type_id_of<RenderShape>(), encode_render_shape_payload(shape)};
}

// The ambient occlusion and shadow switches are set before the early return, so they hold for the
// empty scene too. Ids are 1 for the camera, 2 for the floor, 3 and 4 for the lights and 10 to 33
// for the primitives; an added entity needs an id outside these.
CookedSceneSnapshot sample_scene(bool empty, bool all_passes) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 1;
    snapshot.world_settings.ambient_occlusion_enabled = all_passes;
    snapshot.world_settings.shadows_enabled = all_passes;
    snapshot.entities.push_back(camera_entity(1));
    if (empty) return snapshot;
    snapshot.entities.push_back(tovel::test::cooked(
        2, {tovel::test::record_of(tovel::test::transform_at(0, -0.5f, 0)), shape_record(RenderShape::Kind::cube, {20, 0.2f, 20})},
        std::nullopt, "/World/Floor"));
    const RenderShape::Kind kinds[4] = {RenderShape::Kind::cube, RenderShape::Kind::sphere, RenderShape::Kind::cylinder,
                                        RenderShape::Kind::cone};
    std::uint64_t id = 10;
    // Each kind fills one row along x: i = 0 to 5 gives x from -5 to 5, and k = 0 to 3 gives z
    // from -3 to 3.
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 6; ++i) {
            snapshot.entities.push_back(tovel::test::cooked(
                id, {tovel::test::record_of(tovel::test::transform_at(-5.0f + 2.0f * i, 0.5f, -3.0f + 2.0f * k)),
                     shape_record(kinds[k], {1, 1, 1})},
                std::nullopt, "/World/S" + std::to_string(id)));
            ++id;
        }
    }
    snapshot.entities.push_back(tovel::test::cooked(
        3, {tovel::test::record_of(tovel::test::transform_at(0, 5, 0)), light_record(1, 1.5f, 4.0f)}, std::nullopt,
        "/World/Sun"));
    snapshot.entities.push_back(tovel::test::cooked(
        4, {tovel::test::record_of(tovel::test::transform_at(2, 2, 2)), light_record(0, 1.0f, 8.0f)}, std::nullopt,
        "/World/Lamp"));
    return snapshot;
}

// Index 0 becomes id 1, so the ids run from 1 to `count` and the camera's `count + 1` never
// collides with a box.
StableEntityId box_grid_entity(std::size_t index) { return StableEntityId{static_cast<std::uint64_t>(index) + 1}; }

CookedSceneSnapshot box_grid_scene(std::size_t count) {
    CookedSceneSnapshot scene;
    scene.revision = 1;
    for (std::size_t i = 0; i < count; ++i) {
        // Columns run from x = -10 to 9.5. Index 500 is column 20 of row 12, which lands on x = 0,
        // z = 0, so the box at the origin exists only when `count` is at least 501.
        const float x = static_cast<float>(i % 40) * 0.5f - 10.0f;
        const float z = static_cast<float>(i / 40) * 0.5f - 6.0f;
        scene.entities.push_back(tovel::test::cooked(
            box_grid_entity(i).value,
            {tovel::test::record_of(tovel::test::transform_at(x, 0, z)), tovel::test::record_of(RenderShape{})},
            std::nullopt, "/World/Box" + std::to_string(i)));
    }
    scene.entities.push_back(camera_entity(count + 1));
    return scene;
}

void load_bench_snapshot(const CookedSceneSnapshot& snapshot) {
    // Held in a local because the call below receives only a pointer and a size into it.
    const std::vector<std::byte> bytes = encode_snapshot(snapshot);
    (void)varev_renderer_load_snapshot_bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

} // namespace tovel::runtime::bench
