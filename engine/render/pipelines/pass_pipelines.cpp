/*
 * Builds the pipeline descriptions and objects that geometry passes and overlays draw with.
 * make_geometry_pipeline is the common step, combining a vertex layout with a pass's style, and
 * the set builder calls it once per variant. A pass then picks a variant through
 * retained_pipeline_for and finally releases the whole set. Only the overlay description reads
 * shared state, the renderer's formats, so these must be chosen before it is built.
 */
#include "engine/render/pipelines/pass_pipelines.hpp"

#include "engine/render/frame/renderer_frame_state.hpp"

#include <initializer_list>

namespace tovel::runtime {

// Each attribute lists buffer index, byte offset and format. The value none matches no branch and
// leaves the layout as it was.
void set_vertex_layout(sg_pipeline_desc& d, VertexLayout layout) {
    auto& l = d.layout;
    if (layout == VertexLayout::full_positions) {
        // The stride stays 80 although the last attribute read ends at byte 56, since the buffer
        // holds the same vertices as the full layout.
        l.buffers[0].stride = 80;
        l.attrs[0] = {0, 0, SG_VERTEXFORMAT_FLOAT3};
        l.attrs[1] = {0, 12, SG_VERTEXFORMAT_FLOAT3};
        l.attrs[2] = {0, 24, SG_VERTEXFORMAT_FLOAT4};
        l.attrs[3] = {0, 40, SG_VERTEXFORMAT_FLOAT4};
    } else if (layout == VertexLayout::full) {
        l.buffers[0].stride = 80;
        l.attrs[0] = {0, 0, SG_VERTEXFORMAT_FLOAT3};
        l.attrs[1] = {0, 12, SG_VERTEXFORMAT_FLOAT3};
        l.attrs[2] = {0, 24, SG_VERTEXFORMAT_FLOAT4};
        l.attrs[3] = {0, 40, SG_VERTEXFORMAT_FLOAT4};
        l.attrs[4] = {0, 56, SG_VERTEXFORMAT_FLOAT2};
        l.attrs[5] = {0, 64, SG_VERTEXFORMAT_FLOAT4};
    } else if (layout == VertexLayout::packed || layout == VertexLayout::packed_skinned) {
        // Fills the same six slots as the full layout. Normalized and half formats reach the
        // shader as floats, so one vertex shader can serve both.
        l.buffers[0].stride = 32;
        l.attrs[0] = {0, 0, SG_VERTEXFORMAT_FLOAT3};
        l.attrs[1] = {0, 12, SG_VERTEXFORMAT_BYTE4N};
        l.attrs[2] = {0, 16, SG_VERTEXFORMAT_UBYTE4N};
        l.attrs[3] = {0, 20, SG_VERTEXFORMAT_UBYTE4N};
        l.attrs[4] = {0, 24, SG_VERTEXFORMAT_HALF2};
        l.attrs[5] = {0, 28, SG_VERTEXFORMAT_BYTE4N};
        if (layout == VertexLayout::packed_skinned) {
            // The skin stream is a second buffer, bound at index 1 beside the vertices; its
            // attributes occupy 12 of the 16 bytes.
            l.buffers[1].stride = 16;
            l.attrs[6] = {1, 0, SG_VERTEXFORMAT_USHORT4};
            l.attrs[7] = {1, 8, SG_VERTEXFORMAT_UBYTE4N};
        }
    }
}

sg_blend_state alpha_blend() {
    sg_blend_state b{};
    b.enabled = true;
    b.src_factor_rgb = SG_BLENDFACTOR_SRC_ALPHA;
    b.dst_factor_rgb = SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    // ONE lets alpha accumulate as coverage: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where
    // SRC_ALPHA would give 0.5.
    b.src_factor_alpha = SG_BLENDFACTOR_ONE;
    b.dst_factor_alpha = SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    return b;
}

sg_blend_state premultiplied_blend() {
    sg_blend_state b = alpha_blend();
    // The colour already contains its alpha: 0.8 at alpha 0.5 arrives as 0.4, and scaling it again
    // would add only 0.2.
    b.src_factor_rgb = SG_BLENDFACTOR_ONE;
    return b;
}

sg_pipeline_desc drawable_overlay_pipeline_desc(sg_shader shader, const char* label) {
    const RendererFormats& formats = renderer_frame_state().formats;
    sg_pipeline_desc d{};
    d.shader = shader;
    d.colors[0].pixel_format = formats.framebuffer_color;
    d.colors[0].blend = alpha_blend();
    // Needed even though depth is unused here, because a pipeline's formats must match the
    // attachments of the pass it draws in.
    d.depth.pixel_format = formats.framebuffer_depth;
    d.depth.compare = SG_COMPAREFUNC_ALWAYS;
    d.depth.write_enabled = false;
    d.sample_count = formats.framebuffer_sample_count;
    d.label = label;
    return d;
}

sg_pipeline make_geometry_pipeline(sg_shader shader, VertexLayout layout, bool indexed,
                                   const GeometryPipelineStyle& style, const char* label) {
    sg_pipeline_desc d{};
    d.shader = shader;
    set_vertex_layout(d, layout);
    d.depth.pixel_format = style.depth_format;
    d.depth.compare = SG_COMPAREFUNC_LESS_EQUAL;
    d.depth.write_enabled = style.depth_write;
    if (style.decal_bias) {
        // Smaller depth wins under LESS_EQUAL, so a negative bias pulls a decal in front of the
        // surface it lies on, and the slope term extends this to surfaces seen at a grazing angle.
        d.depth.bias = -1.0f;
        d.depth.bias_slope_scale = -1.0f;
    }
    d.colors[0].pixel_format = style.color_format;
    d.colors[0].blend = style.blend;
    d.primitive_type = SG_PRIMITIVETYPE_TRIANGLES;
    d.index_type = indexed ? SG_INDEXTYPE_UINT32 : SG_INDEXTYPE_NONE;
    d.cull_mode = SG_CULLMODE_BACK;
    d.face_winding = SG_FACEWINDING_CCW;
    // Fixed at 1, so these pipelines fit only single-sampled targets, unlike the overlay
    // description, which follows the framebuffer.
    d.sample_count = 1;
    d.label = label;
    return sg_make_pipeline(&d);
}

GeometryPipelineSet make_geometry_pipeline_set(sg_shader shader, sg_shader skinned_shader,
                                               const GeometryPipelineStyle& style, const GeometryPipelineLabels& labels,
                                               VertexLayout plain_layout) {
    GeometryPipelineSet set;
    // Only this variant takes the caller's layout, which lets a pass that reads just slots 0 to 3
    // ask for full_positions.
    set.plain = make_geometry_pipeline(shader, plain_layout, false, style, labels.plain);
    set.retained = make_geometry_pipeline(shader, VertexLayout::packed, false, style, labels.plain);
    set.indexed = make_geometry_pipeline(shader, VertexLayout::packed, true, style, labels.indexed);
    set.skinned = make_geometry_pipeline(skinned_shader, VertexLayout::packed_skinned, false, style, labels.skinned);
    set.skinned_indexed =
        make_geometry_pipeline(skinned_shader, VertexLayout::packed_skinned, true, style, labels.skinned_indexed);
    return set;
}

void destroy_geometry_pipeline_set(GeometryPipelineSet& set) {
    // destroy_handle skips and leaves zero handles, so a set never filled or already destroyed
    // passes through without effect.
    for (sg_pipeline* p : {&set.plain, &set.retained, &set.indexed, &set.skinned, &set.skinned_indexed}) {
        destroy_handle(*p, sg_destroy_pipeline);
    }
}

// Never returns plain; a caller drawing streamed vertices takes that member directly.
sg_pipeline retained_pipeline_for(const GeometryPipelineSet& set, bool indexed, bool skinned) {
    if (skinned) return indexed ? set.skinned_indexed : set.skinned;
    return indexed ? set.indexed : set.retained;
}

} // namespace tovel::runtime
