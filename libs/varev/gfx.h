// varev gfx: GPU resources, passes and draws over OpenGL 4.5 core.
//
// Use: sg_setup() once with a current GL 4.5 context (see context.h or app.h),
// make resources with sg_make_*, then per frame: sg_begin_pass, sg_apply_*,
// sg_draw, sg_end_pass, ... sg_commit. sg_shutdown() destroys what is left.
//
// Conventions, fixed for every pass:
// - Clip space has its origin at the top left and depth in 0..1
//   (glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE)). NDC y = +1 is the top row.
// - Viewports, scissors and readbacks take top-left pixel coordinates. Row 0
//   of image data and of readback results is the top row.
// - Front faces are judged on NDC positions (y up), as on the other graphics
//   APIs this library mirrors: SG_FACEWINDING_CCW means counter-clockwise there.
//
// Handles are 32-bit ids; 0 means "none". A destroyed or stale handle never
// resolves again (generation check): calls given one log an error and do
// nothing. A make call refused before any GL object exists (bad description,
// unsupported format, exhausted pool) returns id 0. A shader whose GLSL does
// not compile or link keeps its id in SG_RESOURCESTATE_FAILED, and pipelines
// made from it fail too; draws through a failed pipeline are skipped.
//
// Shaders are GLSL 4.50 core. Bind points follow the slots of sg_bindings and
// sg_apply_uniforms: vertex attribute N is `layout(location = N)`, uniform
// block slot N is `layout(std140, binding = N)`, texture view slot N is texture
// unit N (`layout(binding = N) uniform sampler2D`), storage-buffer view slot N
// is `layout(std430, binding = N) buffer`. The sampler bound to a texture unit
// is the sampler slot paired with that view in sg_shader_desc.
//
// Threading: every sg_* call belongs to the thread that owns the GL context.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "libs/varev/log.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sg_buffer { uint32_t id; } sg_buffer;
typedef struct sg_image { uint32_t id; } sg_image;
typedef struct sg_sampler { uint32_t id; } sg_sampler;
typedef struct sg_shader { uint32_t id; } sg_shader;
typedef struct sg_pipeline { uint32_t id; } sg_pipeline;
typedef struct sg_view { uint32_t id; } sg_view;

typedef struct sg_range {
    const void* ptr;
    size_t size;
} sg_range;

enum {
    SG_INVALID_ID = 0,
    SG_NUM_INFLIGHT_FRAMES = 3,
    SG_MAX_COLOR_ATTACHMENTS = 4,
    SG_MAX_VERTEXBUFFER_BINDSLOTS = 8,
    SG_MAX_VERTEX_ATTRIBUTES = 16,
    SG_MAX_UNIFORMBLOCK_BINDSLOTS = 8,
    SG_MAX_VIEW_BINDSLOTS = 16,
    SG_MAX_SAMPLER_BINDSLOTS = 12,
    SG_MAX_TEXTURE_SAMPLER_PAIRS = 16,
    SG_MAX_MIPMAPS = 16,
};

typedef enum sg_backend {
    SG_BACKEND_GLCORE = 0,
    _SG_BACKEND_FORCE_U32 = 0x7FFFFFFF,
} sg_backend;

typedef enum sg_resource_state {
    SG_RESOURCESTATE_INITIAL = 0,
    SG_RESOURCESTATE_ALLOC = 1,
    SG_RESOURCESTATE_VALID = 2,
    SG_RESOURCESTATE_FAILED = 3,
    SG_RESOURCESTATE_INVALID = 4,
    _SG_RESOURCE_STATE_FORCE_U32 = 0x7FFFFFFF,
} sg_resource_state;

// ORDER: gfx_formats.cpp keeps one table row per value, in this order.
typedef enum sg_pixel_format {
    SG_PIXELFORMAT_DEFAULT = 0, // in descriptions: "the usual format for this use"
    SG_PIXELFORMAT_NONE,
    SG_PIXELFORMAT_R8,
    SG_PIXELFORMAT_RG8,
    SG_PIXELFORMAT_RGBA8,
    SG_PIXELFORMAT_SRGB8A8,
    SG_PIXELFORMAT_BGRA8,
    SG_PIXELFORMAT_RGB10A2,
    SG_PIXELFORMAT_R16F,
    SG_PIXELFORMAT_RG16F,
    SG_PIXELFORMAT_RGBA16F,
    SG_PIXELFORMAT_R32F,
    SG_PIXELFORMAT_RG32F,
    SG_PIXELFORMAT_RGBA32F,
    SG_PIXELFORMAT_R32UI,
    SG_PIXELFORMAT_DEPTH,         // 32-bit float depth
    SG_PIXELFORMAT_DEPTH_STENCIL, // 24-bit depth + 8-bit stencil
    SG_PIXELFORMAT_BC1_RGBA,
    SG_PIXELFORMAT_BC3_RGBA,
    SG_PIXELFORMAT_BC4_R,
    SG_PIXELFORMAT_BC5_RG,
    SG_PIXELFORMAT_BC7_RGBA,
    SG_PIXELFORMAT_BC7_SRGBA,
    SG_PIXELFORMAT_ETC2_RGB8,
    SG_PIXELFORMAT_ETC2_RGBA8,
    SG_PIXELFORMAT_ETC2_SRGB8A8,
    SG_PIXELFORMAT_EAC_R11,
    SG_PIXELFORMAT_EAC_RG11,
    SG_PIXELFORMAT_ASTC_4x4_RGBA,
    SG_PIXELFORMAT_ASTC_4x4_SRGBA,
    _SG_PIXELFORMAT_NUM,
    _SG_PIXEL_FORMAT_FORCE_U32 = 0x7FFFFFFF,
} sg_pixel_format;

// What the current GL context can do with a pixel format. All false for a
// format the context lacks (compressed families depend on extensions).
typedef struct sg_pixelformat_info {
    bool sample;     // can be sampled in shaders
    bool filter;     // can be sampled with linear filtering
    bool render;     // can be a colour or depth attachment
    bool blend;      // blending works when it is a colour attachment
    bool msaa;       // multisampled rendering (not offered by this backend: always false)
    bool depth;      // a depth format
    bool compressed; // a block-compressed format
    int bytes_per_pixel; // 0 for compressed formats
} sg_pixelformat_info;

typedef struct sg_limits {
    int max_image_size_2d;
    int max_vertex_attrs;
    int max_color_attachments;
    int max_uniform_block_size;
    int uniform_buffer_offset_alignment;
    int storage_buffer_offset_alignment;
    int max_storage_buffer_size;
} sg_limits;

typedef struct sg_color {
    float r, g, b, a;
} sg_color;

// -- buffers ---------------------------------------------------------------

// Exactly one of immutable (the default when none is set), dynamic_update and
// stream_update. Immutable buffers need their data at creation. Dynamic and
// stream buffers take one sg_update_buffer or any number of sg_append_buffer
// per frame, not both.
typedef struct sg_buffer_usage {
    bool vertex_buffer; // default when none of the three kinds is set
    bool index_buffer;
    bool storage_buffer;
    bool immutable;
    bool dynamic_update;
    bool stream_update;
} sg_buffer_usage;

typedef struct sg_buffer_desc {
    size_t size;   // 0: data.size
    sg_buffer_usage usage;
    sg_range data; // initial contents (required for immutable buffers)
    const char* label;
} sg_buffer_desc;

// -- images ----------------------------------------------------------------

typedef enum sg_image_type {
    SG_IMAGETYPE_DEFAULT = 0, // 2D
    SG_IMAGETYPE_2D,
    _SG_IMAGE_TYPE_FORCE_U32 = 0x7FFFFFFF,
} sg_image_type;

typedef struct sg_image_usage {
    bool color_attachment;
    bool depth_stencil_attachment;
    bool immutable; // the default when no update kind is set
    bool dynamic_update;
    bool stream_update;
} sg_image_usage;

// Tightly packed pixels of each mip level, level 0 first.
typedef struct sg_image_data {
    sg_range mip_levels[SG_MAX_MIPMAPS];
} sg_image_data;

typedef struct sg_image_desc {
    sg_image_type type;
    sg_image_usage usage;
    int width;
    int height;
    int num_mipmaps;              // 0: 1
    sg_pixel_format pixel_format; // DEFAULT: RGBA8, or the environment's depth format for depth attachments
    int sample_count;             // 0 or 1; multisampled images are refused
    sg_image_data data;           // immutable images: all levels required unless an attachment
    const char* label;
} sg_image_desc;

// -- views -----------------------------------------------------------------

typedef struct sg_texture_view_desc {
    sg_image image;
    int base_mip_level; // first level visible through the view
    int mip_level_count; // 0: every level from the base on
} sg_texture_view_desc;

typedef struct sg_attachment_view_desc {
    sg_image image;
    int mip_level;
} sg_attachment_view_desc;

typedef struct sg_storage_buffer_view_desc {
    sg_buffer buffer;
    int offset; // bytes; a multiple of sg_limits.storage_buffer_offset_alignment
    int size;   // 0: to the end of the buffer
} sg_storage_buffer_view_desc;

// Exactly one member must name a resource.
typedef struct sg_view_desc {
    sg_texture_view_desc texture;
    sg_attachment_view_desc color_attachment;
    sg_attachment_view_desc depth_stencil_attachment;
    sg_storage_buffer_view_desc storage_buffer;
    const char* label;
} sg_view_desc;

// -- samplers --------------------------------------------------------------

typedef enum sg_filter {
    SG_FILTER_DEFAULT = 0, // NEAREST
    SG_FILTER_NEAREST,
    SG_FILTER_LINEAR,
    _SG_FILTER_FORCE_U32 = 0x7FFFFFFF,
} sg_filter;

typedef enum sg_wrap {
    SG_WRAP_DEFAULT = 0, // REPEAT
    SG_WRAP_REPEAT,
    SG_WRAP_CLAMP_TO_EDGE,
    SG_WRAP_MIRRORED_REPEAT,
    _SG_WRAP_FORCE_U32 = 0x7FFFFFFF,
} sg_wrap;

typedef struct sg_sampler_desc {
    sg_filter min_filter;
    sg_filter mag_filter;
    sg_filter mipmap_filter;
    sg_wrap wrap_u;
    sg_wrap wrap_v;
    float min_lod;
    float max_lod; // 0: no upper clamp
    uint32_t max_anisotropy; // 0 or 1: off
    const char* label;
} sg_sampler_desc;

// -- shaders ---------------------------------------------------------------

typedef enum sg_shader_stage {
    SG_SHADERSTAGE_NONE = 0,
    SG_SHADERSTAGE_VERTEX,
    SG_SHADERSTAGE_FRAGMENT,
    SG_SHADERSTAGE_BOTH,
    _SG_SHADER_STAGE_FORCE_U32 = 0x7FFFFFFF,
} sg_shader_stage;

typedef struct sg_shader_function {
    const char* source; // GLSL 4.50 core
} sg_shader_function;

typedef struct sg_shader_uniform_block {
    sg_shader_stage stage; // NONE: slot unused
    uint32_t size;         // bytes sg_apply_uniforms must supply for this slot
} sg_shader_uniform_block;

typedef struct sg_shader_texture_view {
    sg_shader_stage stage;
} sg_shader_texture_view;

typedef struct sg_shader_storage_buffer_view {
    sg_shader_stage stage;
    bool readonly;
} sg_shader_storage_buffer_view;

typedef struct sg_shader_view {
    sg_shader_texture_view texture;
    sg_shader_storage_buffer_view storage_buffer;
} sg_shader_view;

typedef struct sg_shader_sampler {
    sg_shader_stage stage;
} sg_shader_sampler;

typedef struct sg_shader_texture_sampler_pair {
    sg_shader_stage stage;
    uint8_t view_slot;
    uint8_t sampler_slot;
    const char* glsl_name; // optional: a sampler2D uniform without a layout binding is pointed at the view's unit
} sg_shader_texture_sampler_pair;

typedef struct sg_shader_desc {
    sg_shader_function vertex_func;
    sg_shader_function fragment_func;
    sg_shader_uniform_block uniform_blocks[SG_MAX_UNIFORMBLOCK_BINDSLOTS];
    sg_shader_view views[SG_MAX_VIEW_BINDSLOTS];
    sg_shader_sampler samplers[SG_MAX_SAMPLER_BINDSLOTS];
    sg_shader_texture_sampler_pair texture_sampler_pairs[SG_MAX_TEXTURE_SAMPLER_PAIRS];
    const char* label;
} sg_shader_desc;

// -- pipelines -------------------------------------------------------------

// Formats without N or FLOAT/HALF (INT, INT4, UINT, UINT4, BYTE4, UBYTE4,
// SHORT2, SHORT4, USHORT4) reach the vertex stage as integers: declare them
// ivec/uvec in GLSL (joint indices in USHORT4 are `in uvec4`). The N formats
// are normalised to floats, FLOAT and HALF formats are floats.
typedef enum sg_vertex_format {
    SG_VERTEXFORMAT_INVALID = 0,
    SG_VERTEXFORMAT_FLOAT,
    SG_VERTEXFORMAT_FLOAT2,
    SG_VERTEXFORMAT_FLOAT3,
    SG_VERTEXFORMAT_FLOAT4,
    SG_VERTEXFORMAT_INT,
    SG_VERTEXFORMAT_INT4,
    SG_VERTEXFORMAT_UINT,
    SG_VERTEXFORMAT_UINT4,
    SG_VERTEXFORMAT_BYTE4,
    SG_VERTEXFORMAT_BYTE4N,
    SG_VERTEXFORMAT_UBYTE4,
    SG_VERTEXFORMAT_UBYTE4N,
    SG_VERTEXFORMAT_SHORT2,
    SG_VERTEXFORMAT_SHORT2N,
    SG_VERTEXFORMAT_USHORT2N,
    SG_VERTEXFORMAT_SHORT4,
    SG_VERTEXFORMAT_SHORT4N,
    SG_VERTEXFORMAT_USHORT4,
    SG_VERTEXFORMAT_USHORT4N,
    SG_VERTEXFORMAT_HALF2,
    SG_VERTEXFORMAT_HALF4,
    _SG_VERTEXFORMAT_NUM,
    _SG_VERTEX_FORMAT_FORCE_U32 = 0x7FFFFFFF,
} sg_vertex_format;

typedef enum sg_vertex_step {
    SG_VERTEXSTEP_DEFAULT = 0, // PER_VERTEX
    SG_VERTEXSTEP_PER_VERTEX,
    SG_VERTEXSTEP_PER_INSTANCE,
    _SG_VERTEX_STEP_FORCE_U32 = 0x7FFFFFFF,
} sg_vertex_step;

typedef struct sg_vertex_buffer_layout_state {
    int stride; // 0: the attributes of this buffer packed back to back
    sg_vertex_step step_func;
    int step_rate;
} sg_vertex_buffer_layout_state;

typedef struct sg_vertex_attr_state {
    int buffer_index;
    int offset; // 0 on every attribute of a buffer: packed in slot order
    sg_vertex_format format; // INVALID: attribute slot unused
} sg_vertex_attr_state;

typedef struct sg_vertex_layout_state {
    sg_vertex_buffer_layout_state buffers[SG_MAX_VERTEXBUFFER_BINDSLOTS];
    sg_vertex_attr_state attrs[SG_MAX_VERTEX_ATTRIBUTES];
} sg_vertex_layout_state;

typedef enum sg_compare_func {
    SG_COMPAREFUNC_DEFAULT = 0, // ALWAYS
    SG_COMPAREFUNC_NEVER,
    SG_COMPAREFUNC_LESS,
    SG_COMPAREFUNC_EQUAL,
    SG_COMPAREFUNC_LESS_EQUAL,
    SG_COMPAREFUNC_GREATER,
    SG_COMPAREFUNC_NOT_EQUAL,
    SG_COMPAREFUNC_GREATER_EQUAL,
    SG_COMPAREFUNC_ALWAYS,
    _SG_COMPARE_FUNC_FORCE_U32 = 0x7FFFFFFF,
} sg_compare_func;

typedef struct sg_depth_state {
    sg_pixel_format pixel_format; // DEFAULT: the environment's depth format; NONE: no depth attachment
    sg_compare_func compare;
    bool write_enabled;
    float bias;            // constant depth bias, in units of the smallest depth step
    float bias_slope_scale;
    float bias_clamp;      // not applied by this backend (GL 4.5 core has no clamp)
} sg_depth_state;

typedef enum sg_blend_factor {
    SG_BLENDFACTOR_DEFAULT = 0,
    SG_BLENDFACTOR_ZERO,
    SG_BLENDFACTOR_ONE,
    SG_BLENDFACTOR_SRC_COLOR,
    SG_BLENDFACTOR_ONE_MINUS_SRC_COLOR,
    SG_BLENDFACTOR_SRC_ALPHA,
    SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
    SG_BLENDFACTOR_DST_COLOR,
    SG_BLENDFACTOR_ONE_MINUS_DST_COLOR,
    SG_BLENDFACTOR_DST_ALPHA,
    SG_BLENDFACTOR_ONE_MINUS_DST_ALPHA,
    SG_BLENDFACTOR_SRC_ALPHA_SATURATED,
    SG_BLENDFACTOR_BLEND_COLOR,
    SG_BLENDFACTOR_ONE_MINUS_BLEND_COLOR,
    _SG_BLEND_FACTOR_FORCE_U32 = 0x7FFFFFFF,
} sg_blend_factor;

typedef enum sg_blend_op {
    SG_BLENDOP_DEFAULT = 0, // ADD
    SG_BLENDOP_ADD,
    SG_BLENDOP_SUBTRACT,
    SG_BLENDOP_REVERSE_SUBTRACT,
    SG_BLENDOP_MIN,
    SG_BLENDOP_MAX,
    _SG_BLEND_OP_FORCE_U32 = 0x7FFFFFFF,
} sg_blend_op;

typedef enum sg_color_mask {
    SG_COLORMASK_DEFAULT = 0, // RGBA
    SG_COLORMASK_NONE = 0x10,
    SG_COLORMASK_R = 0x1,
    SG_COLORMASK_G = 0x2,
    SG_COLORMASK_B = 0x4,
    SG_COLORMASK_A = 0x8,
    SG_COLORMASK_RGB = 0x7,
    SG_COLORMASK_RGBA = 0xF,
    _SG_COLOR_MASK_FORCE_U32 = 0x7FFFFFFF,
} sg_color_mask;

typedef struct sg_blend_state {
    bool enabled;
    sg_blend_factor src_factor_rgb;   // DEFAULT: ONE
    sg_blend_factor dst_factor_rgb;   // DEFAULT: ZERO
    sg_blend_op op_rgb;
    sg_blend_factor src_factor_alpha; // DEFAULT: ONE
    sg_blend_factor dst_factor_alpha; // DEFAULT: ZERO
    sg_blend_op op_alpha;
} sg_blend_state;

typedef struct sg_color_target_state {
    sg_pixel_format pixel_format; // DEFAULT: the environment's colour format
    sg_color_mask write_mask;
    sg_blend_state blend;
} sg_color_target_state;

typedef enum sg_primitive_type {
    SG_PRIMITIVETYPE_DEFAULT = 0, // TRIANGLES
    SG_PRIMITIVETYPE_POINTS,
    SG_PRIMITIVETYPE_LINES,
    SG_PRIMITIVETYPE_LINE_STRIP,
    SG_PRIMITIVETYPE_TRIANGLES,
    SG_PRIMITIVETYPE_TRIANGLE_STRIP,
    _SG_PRIMITIVE_TYPE_FORCE_U32 = 0x7FFFFFFF,
} sg_primitive_type;

typedef enum sg_index_type {
    SG_INDEXTYPE_DEFAULT = 0, // NONE
    SG_INDEXTYPE_NONE,
    SG_INDEXTYPE_UINT16,
    SG_INDEXTYPE_UINT32,
    _SG_INDEX_TYPE_FORCE_U32 = 0x7FFFFFFF,
} sg_index_type;

typedef enum sg_cull_mode {
    SG_CULLMODE_DEFAULT = 0, // NONE
    SG_CULLMODE_NONE,
    SG_CULLMODE_FRONT,
    SG_CULLMODE_BACK,
    _SG_CULL_MODE_FORCE_U32 = 0x7FFFFFFF,
} sg_cull_mode;

typedef enum sg_face_winding {
    SG_FACEWINDING_DEFAULT = 0, // CW
    SG_FACEWINDING_CCW,
    SG_FACEWINDING_CW,
    _SG_FACE_WINDING_FORCE_U32 = 0x7FFFFFFF,
} sg_face_winding;

typedef struct sg_pipeline_desc {
    sg_shader shader;
    sg_vertex_layout_state layout;
    sg_depth_state depth;
    int color_count; // 0: 1
    sg_color_target_state colors[SG_MAX_COLOR_ATTACHMENTS];
    sg_primitive_type primitive_type;
    sg_index_type index_type;
    sg_cull_mode cull_mode;
    sg_face_winding face_winding;
    int sample_count; // 0 or 1
    sg_color blend_color;
    const char* label;
} sg_pipeline_desc;

// -- passes ----------------------------------------------------------------

typedef enum sg_load_action {
    SG_LOADACTION_DEFAULT = 0, // CLEAR
    SG_LOADACTION_CLEAR,
    SG_LOADACTION_LOAD,
    SG_LOADACTION_DONTCARE,
    _SG_LOAD_ACTION_FORCE_U32 = 0x7FFFFFFF,
} sg_load_action;

typedef enum sg_store_action {
    SG_STOREACTION_DEFAULT = 0, // STORE
    SG_STOREACTION_STORE,
    SG_STOREACTION_DONTCARE,
    _SG_STORE_ACTION_FORCE_U32 = 0x7FFFFFFF,
} sg_store_action;

typedef struct sg_color_attachment_action {
    sg_load_action load_action;
    sg_store_action store_action;
    sg_color clear_value; // default (0.5, 0.5, 0.5, 1) when the whole action is zero
} sg_color_attachment_action;

typedef struct sg_depth_attachment_action {
    sg_load_action load_action;
    sg_store_action store_action;
    float clear_value; // default 1.0 when the whole action is zero
} sg_depth_attachment_action;

typedef struct sg_stencil_attachment_action {
    sg_load_action load_action;
    sg_store_action store_action;
    uint8_t clear_value;
} sg_stencil_attachment_action;

typedef struct sg_pass_action {
    sg_color_attachment_action colors[SG_MAX_COLOR_ATTACHMENTS];
    sg_depth_attachment_action depth;
    sg_stencil_attachment_action stencil;
} sg_pass_action;

// Colour attachment views and an optional depth-stencil attachment view.
// All attachments of one pass must have the same size.
typedef struct sg_attachments {
    sg_view colors[SG_MAX_COLOR_ATTACHMENTS];
    sg_view depth_stencil;
} sg_attachments;

// The drawable a window or headless host renders into (see glue.h).
typedef struct sg_gl_swapchain {
    uint32_t framebuffer; // GL framebuffer object name; 0 is refused (the host owns its own target)
} sg_gl_swapchain;

typedef struct sg_swapchain {
    int width;
    int height;
    int sample_count;
    sg_pixel_format color_format;
    sg_pixel_format depth_format;
    sg_gl_swapchain gl;
} sg_swapchain;

// A pass renders into `attachments` when any of them is set, else into `swapchain`.
typedef struct sg_pass {
    sg_pass_action action;
    sg_attachments attachments;
    sg_swapchain swapchain;
    const char* label;
} sg_pass;

typedef struct sg_bindings {
    sg_buffer vertex_buffers[SG_MAX_VERTEXBUFFER_BINDSLOTS];
    int vertex_buffer_offsets[SG_MAX_VERTEXBUFFER_BINDSLOTS];
    sg_buffer index_buffer;
    int index_buffer_offset;
    sg_view views[SG_MAX_VIEW_BINDSLOTS];
    sg_sampler samplers[SG_MAX_SAMPLER_BINDSLOTS];
} sg_bindings;

// -- setup -----------------------------------------------------------------

typedef struct sg_environment_defaults {
    sg_pixel_format color_format; // DEFAULT: BGRA8
    sg_pixel_format depth_format; // DEFAULT: DEPTH_STENCIL
    int sample_count;             // 0: 1
} sg_environment_defaults;

typedef struct sg_gl_environment {
    const void* context; // the host's GL context (EGLContext or SDL_GLContext); informational
} sg_gl_environment;

typedef struct sg_environment {
    sg_environment_defaults defaults;
    sg_gl_environment gl;
} sg_environment;

typedef struct sg_desc {
    int buffer_pool_size;   // 0: 128
    int image_pool_size;    // 0: 128
    int sampler_pool_size;  // 0: 64
    int shader_pool_size;   // 0: 32
    int pipeline_pool_size; // 0: 64
    int view_pool_size;     // 0: 256
    int uniform_buffer_size; // bytes per frame for sg_apply_uniforms; 0: 4 MiB
    int max_readbacks;      // outstanding readbacks; 0: 16
    sg_environment environment;
    varev_logger logger;
} sg_desc;

// Log item ids of gfx (the `log_item_id` argument of the logger).
typedef enum sg_log_item {
    SG_LOGITEM_OK = 0,
    SG_LOGITEM_NOT_SETUP,
    SG_LOGITEM_NO_GL_CONTEXT,
    SG_LOGITEM_GL_VERSION_TOO_OLD,
    SG_LOGITEM_POOL_EXHAUSTED,
    SG_LOGITEM_INVALID_HANDLE,
    SG_LOGITEM_INVALID_DESC,
    SG_LOGITEM_UNSUPPORTED_PIXELFORMAT,
    SG_LOGITEM_SHADER_COMPILE_FAILED,
    SG_LOGITEM_SHADER_LINK_FAILED,
    SG_LOGITEM_PIPELINE_SHADER_NOT_VALID,
    SG_LOGITEM_BUFFER_UPDATE_REFUSED,
    SG_LOGITEM_BUFFER_OVERFLOW,
    SG_LOGITEM_IMAGE_UPDATE_REFUSED,
    SG_LOGITEM_PASS_REFUSED,
    SG_LOGITEM_NOT_IN_PASS,
    SG_LOGITEM_ALREADY_IN_PASS,
    SG_LOGITEM_NO_PIPELINE,
    SG_LOGITEM_BINDINGS_REFUSED,
    SG_LOGITEM_UNIFORMS_REFUSED,
    SG_LOGITEM_UNIFORM_BUFFER_FULL,
    SG_LOGITEM_READBACK_REFUSED,
    SG_LOGITEM_DEBUG_GROUP_UNDERFLOW,
    _SG_LOG_ITEM_FORCE_U32 = 0x7FFFFFFF,
} sg_log_item;

void sg_setup(const sg_desc* desc);
void sg_shutdown(void);
bool sg_isvalid(void);
sg_backend sg_query_backend(void);
sg_pixelformat_info sg_query_pixelformat(sg_pixel_format fmt);
sg_limits sg_query_limits(void);
// The environment given to sg_setup with its defaults filled in.
sg_environment sg_query_environment(void);

sg_buffer sg_make_buffer(const sg_buffer_desc* desc);
sg_image sg_make_image(const sg_image_desc* desc);
sg_sampler sg_make_sampler(const sg_sampler_desc* desc);
sg_shader sg_make_shader(const sg_shader_desc* desc);
sg_pipeline sg_make_pipeline(const sg_pipeline_desc* desc);
sg_view sg_make_view(const sg_view_desc* desc);

// Destroying id 0 does nothing; a stale id logs an error and does nothing.
// Views do not keep their image or buffer alive: destroy views first.
void sg_destroy_buffer(sg_buffer buf);
void sg_destroy_image(sg_image img);
void sg_destroy_sampler(sg_sampler smp);
void sg_destroy_shader(sg_shader shd);
void sg_destroy_pipeline(sg_pipeline pip);
void sg_destroy_view(sg_view view);

// INVALID for 0 and stale ids.
sg_resource_state sg_query_buffer_state(sg_buffer buf);
sg_resource_state sg_query_image_state(sg_image img);
sg_resource_state sg_query_sampler_state(sg_sampler smp);
sg_resource_state sg_query_shader_state(sg_shader shd);
sg_resource_state sg_query_pipeline_state(sg_pipeline pip);
sg_resource_state sg_query_view_state(sg_view view);

// Replaces the start of a dynamic or stream buffer; once per buffer per frame.
void sg_update_buffer(sg_buffer buf, const sg_range* data);
// Appends behind what this frame already appended and returns the byte offset
// of the new data (for sg_bindings offsets). The cursor returns to 0 at sg_commit.
// Returns -1 and writes nothing when the data does not fit or the buffer is refused.
int sg_append_buffer(sg_buffer buf, const sg_range* data);
size_t sg_query_buffer_size(sg_buffer buf);
// Replaces every mip level of a dynamic or stream image; once per image per frame.
void sg_update_image(sg_image img, const sg_image_data* data);
sg_image_desc sg_query_image_desc(sg_image img); // zero for a refused handle

void sg_begin_pass(const sg_pass* pass);
void sg_apply_viewport(int x, int y, int width, int height, bool origin_top_left);
void sg_apply_viewportf(float x, float y, float width, float height, bool origin_top_left);
void sg_apply_scissor_rect(int x, int y, int width, int height, bool origin_top_left);
void sg_apply_scissor_rectf(float x, float y, float width, float height, bool origin_top_left);
void sg_apply_pipeline(sg_pipeline pip);
void sg_apply_bindings(const sg_bindings* bindings);
void sg_apply_uniforms(int ub_slot, const sg_range* data);
void sg_draw(int base_element, int num_elements, int num_instances);
void sg_end_pass(void);
void sg_commit(void);
uint64_t sg_frame_count(void); // number of sg_commit calls since sg_setup

void sg_push_debug_group(const char* name);
void sg_pop_debug_group(void);

// Forgets the GL state gfx believes is bound; call after GL calls made outside varev.
void sg_reset_state_cache(void);

// -- readback --------------------------------------------------------------
//
// Copies a rectangle of an image (or of a swapchain's framebuffer) into a
// pixel buffer on the GPU and fences it; the copy completes without stalling
// the frame. Poll with sg_query_readback, take the bytes with
// sg_finish_readback. Rows are tightly packed, top row first, in the image's
// own pixel format (BGRA8 images read as B, G, R, A bytes; RGBA32F as 16 bytes
// per pixel; depth formats as one float per pixel).

typedef struct sg_readback { uint32_t id; } sg_readback;

typedef enum sg_readback_status {
    SG_READBACK_INVALID = 0, // 0, stale or finished handle
    SG_READBACK_PENDING,
    SG_READBACK_READY,
    _SG_READBACK_STATUS_FORCE_U32 = 0x7FFFFFFF,
} sg_readback_status;

typedef struct sg_readback_desc {
    sg_image image;          // the image to read (colour or depth attachment image)
    const sg_swapchain* swapchain; // used when image is 0
    int x, y, width, height; // top-left origin; clamped to the image
} sg_readback_desc;

sg_readback sg_begin_readback(const sg_readback_desc* desc);
sg_readback_status sg_query_readback(sg_readback rb);
// Bytes the finished readback holds (width * height * bytes per pixel), 0 for a refused handle.
size_t sg_query_readback_size(sg_readback rb);
// Waits for the copy if needed, copies up to dst_size bytes into dst and
// releases the readback. Returns false (and releases it) when the handle is refused.
bool sg_finish_readback(sg_readback rb, void* dst, size_t dst_size);
void sg_discard_readback(sg_readback rb);
// Immediate form of the above for tests and frame export.
bool sg_read_pixels(const sg_readback_desc* desc, void* dst, size_t dst_size);
// Immediate read of a colour image straight into client memory, rows
// `dst_row_bytes` apart (at least width * bytes per pixel): one copy, no
// staging buffer; returns once the GPU has finished the image. For frame
// hand-over into shared memory.
bool sg_read_image_rows(sg_image image, void* dst, size_t dst_size, size_t dst_row_bytes);

// Pixel size and row rules, for callers that size their own buffers.
int sg_pixelformat_bytes_per_pixel(sg_pixel_format fmt); // 0 for compressed and invalid formats
// Bytes of one mip level of a width x height image (block-rounded for compressed formats).
size_t sg_query_surface_size(sg_pixel_format fmt, int width, int height);

#ifdef __cplusplus
}
#endif
