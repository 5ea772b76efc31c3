/*
 * Turns the bright part of the scene's colour into a soft glow texture by running one filter
 * shader over a small chain of images. The first pass shrinks the scene into level 0 and subtracts
 * the threshold, further passes walk down to the coarsest level, and the last ones walk back up to
 * level 0, whose texture is then published in the renderer's GPU state. The pipeline has to be
 * created before a frame can draw, while the images are made on demand and made anew when level 0
 * changes size. Pipeline and images are held separately, so each has its own destroy call.
 */
#include "engine/render/passes/bloom_pass.hpp"

#include "engine/render/pipelines/pass_pipelines.hpp"
#include "engine/render/frame/renderer_frame_state.hpp"
#include "engine/render/passes/render_targets.hpp"
#include "engine/render/pipelines/renderer_gpu.hpp"
#include "engine/render/pipelines/world_lit_shader.hpp"

#include <algorithm>
#include <string>

namespace tovel::runtime {

namespace {

// params holds the source's texel size in xy, the mode in z and the threshold in w. Mode 0 is a 3
// x 3 tent with weights 4, 2 and 1, less the threshold: with 1.0, a value of 1.75 leaves 0.75 and
// 0.6 leaves 0. Mode 1 blurs on the way down, mode 2 on the way up. The divisors 16, 8 and 12 are
// the sums of the weights, so a flat colour keeps its brightness; change a weight and its divisor
// together.
const char* const kBloomFilterFragment = R"(#version 450 core
in vec2 uv;
layout(location = 0) out vec4 frag_color;
layout(binding = 0) uniform sampler2D source_color_sampler;
layout(std140, binding = 0) uniform BloomUniforms {
    vec4 params;
} bloom;

vec3 S(vec2 p) { return texture(source_color_sampler, p).rgb; }

void main() {
    vec2 t = bloom.params.xy;
    float mode = bloom.params.z;
    vec3 colour;
    if (mode < 0.5) {
        vec2 r = 1.5 * t;
        vec3 sum = 4.0 * S(uv) +
                   2.0 * (S(uv + vec2(r.x, 0.0)) + S(uv - vec2(r.x, 0.0)) + S(uv + vec2(0.0, r.y)) + S(uv - vec2(0.0, r.y))) +
                   S(uv + r) + S(uv - r) + S(uv + vec2(r.x, -r.y)) + S(uv + vec2(-r.x, r.y));
        colour = max(sum / 16.0 - vec3(bloom.params.w), vec3(0.0));
    } else if (mode < 1.5) {
        colour = (4.0 * S(uv) + S(uv + t) + S(uv - t) + S(uv + vec2(t.x, -t.y)) + S(uv + vec2(-t.x, t.y))) / 8.0;
    } else {
        vec2 h = 0.5 * t;
        colour = (S(uv + vec2(t.x, 0.0)) + S(uv - vec2(t.x, 0.0)) + S(uv + vec2(0.0, t.y)) + S(uv - vec2(0.0, t.y)) +
                  2.0 * (S(uv + h) + S(uv - h) + S(uv + vec2(h.x, -h.y)) + S(uv + vec2(-h.x, h.y)))) / 12.0;
    }
    frag_color = vec4(colour, 1.0);
}
)";

struct BloomObjects {
    sg_shader shader{};
    sg_pipeline pipeline{};
};

BloomObjects& bloom_objects() {
    static BloomObjects objects;
    return objects;
}

const char* const kLevelLabels[4] = {"tovel-bloom-0", "tovel-bloom-1", "tovel-bloom-2", "tovel-bloom-3"};

// Comparing level 0 is enough to know that the chain fits: the limits 64, 128 and 256 are
// multiples of four, so scenes with the same quarter size also agree in level count and lower
// levels. Widths 1920 and 1923 both give 480 and keep the images.
bool ensure_bloom_targets(int scene_width, int scene_height) {
    BloomTargets& t = bloom_targets();
    const BloomLevelExtents extents = bloom_level_extents(scene_width, scene_height);
    if (t.width == extents.widths[0] && t.height == extents.heights[0] && t.level_count >= 1 && t.images[0].id != 0) {
        return true;
    }
    destroy_bloom_targets();
    t.width = extents.widths[0];
    t.height = extents.heights[0];
    t.level_count = extents.count;
    for (int i = 0; i < extents.count; ++i) {
        const auto level = static_cast<std::size_t>(i);
        t.level_widths[level] = extents.widths[level];
        t.level_heights[level] = extents.heights[level];
        t.images[level] = make_target_image(extents.widths[level], extents.heights[level],
                                            renderer_frame_state().formats.scene_color, false, kLevelLabels[i]);
        // One missing level drops the whole chain. The width goes back to 0, which no extent
        // equals, so the next frame tries again.
        if (t.images[level].id == 0) {
            destroy_bloom_targets();
            return false;
        }
        const std::string attachment_label = std::string(kLevelLabels[i]) + "-attachment";
        t.attachments[level] = make_attachment_view(t.images[level], false, attachment_label.c_str());
        const std::string texture_label = std::string(kLevelLabels[i]) + "-texture";
        t.textures[level] = make_texture_view(t.images[level], texture_label.c_str());
    }
    return true;
}

// The source must not be the destination level, since an image cannot be sampled and rendered to
// in one pass; the callers pass a neighbouring level or the scene. The sizes are the source's
// because the shader steps in source texels.
void filter_step(sg_view source, int source_width, int source_height, int destination, float mode, float threshold) {
    const BloomTargets& t = bloom_targets();
    const auto level = static_cast<std::size_t>(destination);
    sg_pass pass{};
    pass.attachments.colors[0] = t.attachments[level];
    pass.action.colors[0].load_action = SG_LOADACTION_DONTCARE;
    pass.label = "tovel-bloom-filter-pass";
    sg_begin_pass(&pass);
    sg_apply_pipeline(bloom_objects().pipeline);
    sg_bindings b{};
    b.views[0] = source;
    b.samplers[0] = renderer_gpu().scene_display_sampler;
    sg_apply_bindings(&b);
    const std::array<float, 4> params{1.0f / static_cast<float>(std::max(source_width, 1)),
                                      1.0f / static_cast<float>(std::max(source_height, 1)), mode, threshold};
    const sg_range range{params.data(), sizeof params};
    sg_apply_uniforms(0, &range);
    sg_draw(0, 3, 1);
    sg_end_pass();
}

} // namespace

// A 1920 x 1080 scene gives 480 x 270, 240 x 135, 120 x 67 and 60 x 33. Both sides must reach a
// limit, so 1000 x 100 stops at two levels.
BloomLevelExtents bloom_level_extents(int scene_width, int scene_height) {
    const int w = std::max(scene_width, 1);
    const int h = std::max(scene_height, 1);
    BloomLevelExtents e;
    e.count = 1;
    e.widths[0] = std::max(w / 4, 1);
    e.heights[0] = std::max(h / 4, 1);
    if (w >= 64 && h >= 64) {
        e.widths[1] = std::max(e.widths[0] / 2, 1);
        e.heights[1] = std::max(e.heights[0] / 2, 1);
        e.count = 2;
    }
    if (w >= 128 && h >= 128) {
        e.widths[2] = std::max(e.widths[1] / 2, 1);
        e.heights[2] = std::max(e.heights[1] / 2, 1);
        e.count = 3;
    }
    if (w >= 256 && h >= 256) {
        e.widths[3] = std::max(e.widths[1] / 4, 1);
        e.heights[3] = std::max(e.heights[1] / 4, 1);
        e.count = 4;
    }
    return e;
}

BloomTargets& bloom_targets() {
    static BloomTargets targets;
    return targets;
}

void destroy_bloom_targets() {
    BloomTargets& t = bloom_targets();
    for (std::size_t i = 0; i < 4; ++i) {
        destroy_handle(t.attachments[i], sg_destroy_view);
        destroy_handle(t.textures[i], sg_destroy_view);
        destroy_handle(t.images[i], sg_destroy_image);
        t.level_widths[i] = 0;
        t.level_heights[i] = 0;
    }
    t.width = 0;
    t.height = 0;
    t.level_count = 0;
}

void draw_bloom_pass(sg_view scene_color, int scene_width, int scene_height) {
    RendererGpu& gpu = renderer_gpu();
    // Cleared before anything else, as ensure_bloom_targets may destroy the view that the previous
    // frame published here.
    gpu.bloom_output_texture = {};
    if (bloom_objects().pipeline.id == 0 || scene_color.id == 0 || gpu.scene_display_sampler.id == 0) return;
    if (!ensure_bloom_targets(scene_width, scene_height)) return;
    const BloomTargets& t = bloom_targets();
    sg_push_debug_group("Vorn Bloom");
    filter_step(scene_color, scene_width, scene_height, 0, 0.0f, 1.0f);
    for (int i = 1; i < t.level_count; ++i) {
        const auto source = static_cast<std::size_t>(i - 1);
        filter_step(t.textures[source], t.level_widths[source], t.level_heights[source], i, 1.0f, 0.0f);
    }
    // With four levels this writes levels 2, 1 and 0. With one level it starts at -1 and does not
    // run, so the thresholded level 0 is the result.
    for (int i = t.level_count - 2; i >= 0; --i) {
        const auto source = static_cast<std::size_t>(i + 1);
        filter_step(t.textures[source], t.level_widths[source], t.level_heights[source], i, 2.0f, 0.0f);
    }
    gpu.bloom_output_texture = t.textures[0];
    sg_pop_debug_group();
}

void create_bloom_pipeline() {
    BloomObjects& o = bloom_objects();
    sg_shader_desc s{};
    s.vertex_func.source = kFullscreenVertexSource;
    s.fragment_func.source = kBloomFilterFragment;
    s.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    s.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
    s.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, "source_color_sampler"};
    s.uniform_blocks[0] = {SG_SHADERSTAGE_FRAGMENT, 16};
    s.label = "tovel-bloom-filter-shader";
    o.shader = sg_make_shader(&s);
    sg_pipeline_desc d{};
    d.shader = o.shader;
    // Has to match the format that ensure_bloom_targets gives the images; the filter passes attach
    // no depth.
    d.colors[0].pixel_format = renderer_frame_state().formats.scene_color;
    d.depth.pixel_format = SG_PIXELFORMAT_NONE;
    d.sample_count = 1;
    d.label = "tovel-bloom-filter-pipeline";
    o.pipeline = sg_make_pipeline(&d);
}

void destroy_bloom_pipeline() {
    BloomObjects& o = bloom_objects();
    destroy_handle(o.pipeline, sg_destroy_pipeline);
    destroy_handle(o.shader, sg_destroy_shader);
}

} // namespace tovel::runtime
