// Frame costs on the headless llvmpipe device.
//
// SampleScene / EmptyFrame: the sample scene (a floor, 24 primitives with
// six of each kind, a directional and a point light, a scene camera) at
// 960 x 540 against an empty frame (clear and composite); the ratio should
// stay at most 8.
// SampleSceneAllPasses / SampleScene: the same scene with ambient occlusion,
// shadows and bloom against the scene pass and bloom alone; at most 3.
// ShadowMapReused / ShadowMapRedrawn: a frame whose shadow signature is
// unchanged against one that redraws the map; at most 0.8.
// PrimitiveDraws / RawDraws: 2,000 cubes through draw_retained_primitive_items
// against the same draws issued as raw sg_* calls with the same pipeline,
// bindings and uniforms, into a 64 x 64 target; the ratio should stay at
// most 1.3.
// LitVariants / LitFullShader: the sample scene's floor and 24 primitives
// drawn into a 960 x 540 scene target through the world-lit variant each
// draw selects against the full shader (every optional part compiled in),
// lighting without occlusion or shadows; the ratio should stay at most 0.7.

#include "engine/assets/material_textures.hpp"
#include "engine/render/bench/render_bench_support.hpp"
#include "engine/render/geometry/primitive_shapes.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/passes/scene_pass.hpp"
#include "engine/render/passes/shadow_map_pass.hpp"
#include "engine/render/varev_renderer.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"
#include "engine/render/pipelines/world_lit_variants.hpp"

#include <benchmark/benchmark.h>

namespace tovel::runtime {
namespace {

using bench::bench_camera;
using bench::BenchDevice;

BenchDevice& device() { return bench::bench_device(); }

void run_scene(benchmark::State& state, bool empty, bool all_passes = false) {
    BenchDevice& d = device();
    d.start(960, 540, bench::offline_renderer_config());
    bench::load_bench_snapshot(bench::sample_scene(empty, all_passes));
    d.warm_up();
    for (auto _ : state) d.draw_frame();
    d.stop();
}

void EmptyFrame(benchmark::State& state) { run_scene(state, true); }
void SampleScene(benchmark::State& state) { run_scene(state, false); }
// The sample scene with ambient occlusion and shadows on (bloom runs on every
// offscreen scene); against SampleScene the ratio should stay at most 3.
void SampleSceneAllPasses(benchmark::State& state) { run_scene(state, false, true); }

// The shadow pass of the sample scene's items at 1024 x 1024: reusing the
// map drawn by the first frame against redrawing it every frame; the ratio
// should stay at most 0.8.
void run_shadow(benchmark::State& state, bool redraw) {
    BenchDevice& d = device();
    d.start(960, 540, bench::offline_renderer_config());
    ensure_material_texture_resources();
    FrameView view;
    view.camera = bench_camera();
    for (int i = 0; i < 24; ++i) {
        RenderItem item;
        item.entity_id = StableEntityId{static_cast<std::uint64_t>(10 + i)};
        item.shape_kind = static_cast<std::uint32_t>(i % 4);
        item.position = {-5.0f + 2.0f * static_cast<float>(i % 6), 0.5f, -3.0f + 2.0f * static_cast<float>(i / 6)};
        view.render_items.push_back(item);
    }
    RenderItem floor;
    floor.entity_id = StableEntityId{2};
    floor.position = {0, -0.5f, 0};
    floor.shape_dimensions = {20, 0.2f, 20};
    view.render_items.push_back(floor);
    LightItem sun;
    sun.kind = 1;
    sun.direction = {0.3f, 1.0f, 0.2f};
    view.lights.push_back(sun);
    RenderPassPlan plan;
    plan.enabled = true;
    plan.width = 1024;
    plan.height = 1024;
    run_shadow_map_pass(view, plan, 960.0f / 540.0f);
    sg_commit();
    for (auto _ : state) {
        if (redraw) shadow_map_state().content_valid = false;
        run_shadow_map_pass(view, plan, 960.0f / 540.0f);
        end_shadow_frame();
        sg_commit();
        d.finish();
    }
    d.stop();
}

void ShadowMapReused(benchmark::State& state) { run_shadow(state, false); }
void ShadowMapRedrawn(benchmark::State& state) { run_shadow(state, true); }

std::vector<RenderItem> cubes() {
    std::vector<RenderItem> items(2000);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].position = {static_cast<float>(i % 50) * 0.2f - 5.0f, static_cast<float>(i / 50) * 0.2f - 4.0f, 0.0f};
        items[i].shape_dimensions = {0.15f, 0.15f, 0.15f};
    }
    return items;
}


sg_pass scene_target_pass() {
    const RendererGpu& gpu = renderer_gpu();
    sg_pass pass{};
    pass.attachments.colors[0] = gpu.scene_display.color_attachment;
    pass.attachments.depth_stencil = gpu.scene_display.depth_attachment;
    pass.action = gpu.pass_action;
    return pass;
}

void prepare_target(BenchDevice& d) {
    d.start(64, 64, bench::offline_renderer_config());
    ensure_material_texture_resources();
    // One frame makes the scene targets at 64 x 64.
    varev_renderer_draw_to_pass(d.pass(), 64, 64, 1.0f / 60.0f);
    renderer_frame_state().frame_width = 64;
    renderer_frame_state().frame_height = 64;
}

void PrimitiveDraws(benchmark::State& state) {
    BenchDevice& d = device();
    prepare_target(d);
    const std::vector<RenderItem> items = cubes();
    const CameraView camera = bench_camera();
    for (auto _ : state) {
        const sg_pass pass = scene_target_pass();
        sg_begin_pass(&pass);
        draw_retained_primitive_items(items, {}, camera, 1.0f, RenderSurfacePass::Opaque, std::nullopt);
        sg_end_pass();
        sg_commit();
        d.finish();
    }
    d.stop();
}

void RawDraws(benchmark::State& state) {
    BenchDevice& d = device();
    prepare_target(d);
    const std::vector<RenderItem> items = cubes();
    const CameraView camera = bench_camera();
    const RendererGpu& gpu = renderer_gpu();
    const RetainedPrimitiveBuffer* cube = retained_primitive_buffer(0);
    const WorldLitUniforms base = world_lit_uniforms_for_camera(camera, {}, 1.0f, current_world_lit_frame_inputs());
    for (auto _ : state) {
        const sg_pass pass = scene_target_pass();
        sg_begin_pass(&pass);
        sg_apply_pipeline(gpu.world_lit[0].plain);
        for (const RenderItem& item : items) {
            const sg_bindings b = primitive_item_bindings(cube->buffer, item, gpu.shadow_map_fallback_view,
                                                          gpu.ambient_occlusion_fallback_view);
            sg_apply_bindings(&b);
            const WorldLitUniforms u = world_lit_uniforms_for_item(base, item);
            const sg_range range{&u, sizeof u};
            sg_apply_uniforms(0, &range);
            sg_apply_uniforms(1, &range);
            sg_draw(0, cube->vertex_count, 1);
        }
        sg_end_pass();
        sg_commit();
        d.finish();
    }
    d.stop();
}

void run_lit(benchmark::State& state, bool full) {
    BenchDevice& d = device();
    d.start(960, 540, bench::offline_renderer_config());
    ensure_material_texture_resources();
    // One frame makes the scene targets at 960 x 540.
    varev_renderer_draw_to_pass(d.pass(), 960, 540, 1.0f / 60.0f);
    std::vector<RenderItem> items;
    for (int i = 0; i < 24; ++i) {
        RenderItem item;
        item.shape_kind = static_cast<std::uint32_t>(i % 4);
        item.position = {-5.0f + 2.0f * static_cast<float>(i % 6), 0.5f, -3.0f + 2.0f * static_cast<float>(i / 6)};
        items.push_back(item);
    }
    RenderItem floor;
    floor.position = {0, -0.5f, 0};
    floor.shape_dimensions = {20, 0.2f, 20};
    items.push_back(floor);
    std::vector<LightItem> lights(1);
    lights[0].kind = 1;
    lights[0].direction = {0.3f, 1.0f, 0.2f};
    const RendererGpu& gpu = renderer_gpu();
    const WorldLitUniforms base =
        world_lit_uniforms_for_camera(bench_camera(), lights, 960.0f / 540.0f, current_world_lit_frame_inputs());
    const WorldLitVariant frame = world_lit_frame_features(base);
    for (auto _ : state) {
        const sg_pass pass = scene_target_pass();
        sg_begin_pass(&pass);
        for (const RenderItem& item : items) {
            const RetainedPrimitiveBuffer* shape = retained_primitive_buffer(item.shape_kind);
            const sg_bindings b = primitive_item_bindings(shape->buffer, item, gpu.shadow_map_fallback_view,
                                                          gpu.ambient_occlusion_fallback_view);
            const WorldLitUniforms u = world_lit_uniforms_for_item(base, item);
            const WorldLitVariant variant = full ? kFullWorldLitVariant : world_lit_draw_variant(frame, u, b);
            sg_apply_pipeline(world_lit_pipeline(RenderSurfacePass::Opaque, variant, WorldLitGeometry::streamed));
            sg_apply_bindings(&b);
            const sg_range range{&u, sizeof u};
            sg_apply_uniforms(0, &range);
            sg_apply_uniforms(1, &range);
            sg_draw(0, shape->vertex_count, 1);
        }
        sg_end_pass();
        sg_commit();
        d.finish();
    }
    d.stop();
}

void LitVariants(benchmark::State& state) { run_lit(state, false); }
void LitFullShader(benchmark::State& state) { run_lit(state, true); }

BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleScene)->Unit(benchmark::kMillisecond);
BENCHMARK(SampleSceneAllPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowMapReused)->Unit(benchmark::kMillisecond);
BENCHMARK(ShadowMapRedrawn)->Unit(benchmark::kMillisecond);
BENCHMARK(PrimitiveDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(RawDraws)->Unit(benchmark::kMillisecond);
BENCHMARK(LitVariants)->Unit(benchmark::kMillisecond);
BENCHMARK(LitFullShader)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tovel::runtime
