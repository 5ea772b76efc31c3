#pragma once

// Pipeline description pieces every geometry pass shares: the vertex layouts
// of the streamed (80-byte), retained (packed 32-byte) and skinned (packed +
// 16-byte skin stream) vertices, and the two blend settings.

#include "libs/varev/gfx.h"

namespace tovel::runtime {

// full_positions: the 80-byte vertex with only slots 0-3 (the shadow pass).
enum class VertexLayout { full, full_positions, packed, packed_skinned, none };

void set_vertex_layout(sg_pipeline_desc& desc, VertexLayout layout);

// Colour SRC_ALPHA / ONE_MINUS_SRC_ALPHA, alpha ONE / ONE_MINUS_SRC_ALPHA.
[[nodiscard]] sg_blend_state alpha_blend();
// As alpha_blend with colour source ONE.
[[nodiscard]] sg_blend_state premultiplied_blend();

// A pipeline drawing over the host's drawable after the scene: the drawable's
// colour and depth formats and sample count (as start-up chose them), alpha
// blended, depth neither tested nor written. The caller adds its layout.
[[nodiscard]] sg_pipeline_desc drawable_overlay_pipeline_desc(sg_shader shader, const char* label);

// A triangle pipeline with depth compare LESS_EQUAL, back faces culled
// (counter-clockwise front), sample count 1; 32-bit indices when `indexed`.
struct GeometryPipelineStyle {
    sg_pixel_format color_format = SG_PIXELFORMAT_DEFAULT;
    sg_pixel_format depth_format = SG_PIXELFORMAT_DEFAULT;
    bool depth_write = true;
    bool decal_bias = false;
    sg_blend_state blend{};
};

[[nodiscard]] sg_pipeline make_geometry_pipeline(sg_shader shader, VertexLayout layout, bool indexed,
                                                 const GeometryPipelineStyle& style, const char* label);

// The four geometry variants a pass draws with beside the streamed one.
struct GeometryPipelineSet {
    sg_pipeline plain{};           // 80-byte streamed vertices
    sg_pipeline retained{};        // packed vertices
    sg_pipeline indexed{};         // packed vertices, 32-bit indices
    sg_pipeline skinned{};         // packed vertices + skin stream
    sg_pipeline skinned_indexed{};
};

struct GeometryPipelineLabels {
    const char* plain;
    const char* indexed;
    const char* skinned;
    const char* skinned_indexed;
};

// The plain and retained variants carry the same label.
[[nodiscard]] GeometryPipelineSet make_geometry_pipeline_set(sg_shader shader, sg_shader skinned_shader,
                                                             const GeometryPipelineStyle& style,
                                                             const GeometryPipelineLabels& labels,
                                                             VertexLayout plain_layout = VertexLayout::full);
void destroy_geometry_pipeline_set(GeometryPipelineSet& set);

// The retained pipeline of a submission by its two flags.
[[nodiscard]] sg_pipeline retained_pipeline_for(const GeometryPipelineSet& set, bool indexed, bool skinned);

// Destroys a handle when it is not 0 and zeroes it.
template <class Handle, class Destroy>
void destroy_handle(Handle& handle, Destroy destroy) {
    if (handle.id != 0) destroy(handle);
    handle.id = 0;
}

} // namespace tovel::runtime
