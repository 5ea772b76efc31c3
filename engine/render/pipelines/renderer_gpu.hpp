#pragma once

// GPU objects the renderer makes at start-up and the pass targets it makes
// on first use. Only the frame thread (start-up, frames, shutdown) touches
// them. 0 means absent; every handle is tested before use and destruction.

#include "engine/render/pipelines/pass_pipelines.hpp"
#include "libs/varev/gfx.h"
#include "libs/varev/gl.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tovel::runtime {

struct SceneDisplayTargets {
    int width = 0;
    int height = 0;
    sg_image color_image{};
    sg_image depth_image{};
    sg_view color_attachment{};
    sg_view depth_attachment{};
    sg_view color_texture{};
};

struct RendererGpu {
    sg_pass_action pass_action{};
    sg_pass_action selection_mask_pass_action{};

    sg_shader scene_display_shader{};
    sg_pipeline scene_display_pipeline{};
    sg_sampler scene_display_sampler{};

    sg_shader world_lit_shader{};
    sg_shader world_lit_skinned_shader{};
    // Indexed by RenderSurfacePass: opaque, decal cutout, decal blend, transparent.
    std::array<GeometryPipelineSet, 4> world_lit{};

    sg_sampler shadow_map_sampler{};
    sg_image shadow_map_fallback_image{};
    sg_view shadow_map_fallback_view{};
    sg_sampler ambient_occlusion_sampler{};
    sg_image ambient_occlusion_fallback_image{};
    sg_view ambient_occlusion_fallback_view{};

    sgl_pipeline world_pipeline{};
    sgl_pipeline gizmo_pipeline{};
    sgl_pipeline screen_overlay_pipeline{};
    sgl_context overlay_context{};

    SceneDisplayTargets scene_display{};
    sg_view bloom_output_texture{};

    sg_buffer world_lit_vertex_buffer{};
    std::size_t world_lit_vertex_buffer_capacity = 0;
    // sg_frame_count() + 1 of the frame that last wrote it; 0: not written.
    std::uint64_t world_lit_vertex_buffer_upload = 0;
};

[[nodiscard]] RendererGpu& renderer_gpu();

void create_startup_gpu_objects(const sg_environment& environment);
void destroy_startup_gpu_objects();
void destroy_scene_display_targets(SceneDisplayTargets& targets);

} // namespace tovel::runtime
