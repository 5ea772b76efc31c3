// varev gl: immediate-mode drawing (lines, triangles, quads, textured quads)
// recorded on the CPU and submitted through gfx.
//
// Use: sgl_setup() after sg_setup(). Per frame, record with sgl_defaults,
// the matrix calls, sgl_begin_*/sgl_v*/sgl_end, then call sgl_draw() inside a
// gfx pass: it submits what the current context recorded since its last draw
// and empties it. Each context owns its vertex and command storage and draws
// into passes of its own colour/depth formats; pipelines belong to the
// context that made them.
//
// Projection helpers produce depth in 0..1 and clip space with +y up, to
// match gfx's conventions. Colours are floats 0..1 (or bytes 0..255).
//
// Misuse (vertex or command storage full, matrix stack overflow, no current
// context, a stale handle) is recorded as the context's error (sgl_error),
// logged once per kind per draw, and the offending vertex or command is
// dropped. Nothing crashes.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "libs/varev/gfx.h"
#include "libs/varev/log.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sgl_pipeline { uint32_t id; } sgl_pipeline;
typedef struct sgl_context { uint32_t id; } sgl_context;

typedef enum sgl_error {
    SGL_NO_ERROR = 0,
    SGL_ERROR_VERTICES_FULL,
    SGL_ERROR_COMMANDS_FULL,
    SGL_ERROR_STACK_OVERFLOW,
    SGL_ERROR_STACK_UNDERFLOW,
    SGL_ERROR_NO_CONTEXT,
    _SGL_ERROR_FORCE_U32 = 0x7FFFFFFF,
} sgl_error;

typedef struct sgl_context_desc {
    // Vertices recorded between two draws, and also the GPU room for all
    // draws of the context in one frame (between sg_commit calls).
    int max_vertices; // 0: 65536
    int max_commands; // 0: 16384
    sg_pixel_format color_format; // DEFAULT: gfx environment default
    sg_pixel_format depth_format; // DEFAULT: gfx environment default
    int sample_count;             // 0: gfx environment default
} sgl_context_desc;

typedef struct sgl_desc {
    int max_vertices; // default context; 0: 65536
    int max_commands; // default context; 0: 16384
    int context_pool_size;  // 0: 4
    int pipeline_pool_size; // 0: 64
    sg_pixel_format color_format;
    sg_pixel_format depth_format;
    int sample_count;
    varev_logger logger;
} sgl_desc;

void sgl_setup(const sgl_desc* desc);
void sgl_shutdown(void);
bool sgl_isvalid(void);
sgl_error sgl_error_state(void);            // error of the current context since its last draw
sgl_error sgl_context_error(sgl_context ctx);

// Contexts. The default context exists from sgl_setup on and is current then.
sgl_context sgl_make_context(const sgl_context_desc* desc);
void sgl_destroy_context(sgl_context ctx); // the default context cannot be destroyed
void sgl_set_context(sgl_context ctx);
sgl_context sgl_get_context(void);
sgl_context sgl_default_context(void);

// Pipelines, made in the current (or given) context. The description's
// shader, vertex layout, primitive and index type are varev gl's own; the
// pixel formats and sample count are the context's.
sgl_pipeline sgl_make_pipeline(const sg_pipeline_desc* desc);
sgl_pipeline sgl_context_make_pipeline(sgl_context ctx, const sg_pipeline_desc* desc);
void sgl_destroy_pipeline(sgl_pipeline pip);

// Render state, recorded with the following primitives.
void sgl_defaults(void);
void sgl_viewport(int x, int y, int w, int h, bool origin_top_left);
void sgl_scissor_rect(int x, int y, int w, int h, bool origin_top_left);
void sgl_enable_texture(void);
void sgl_disable_texture(void);
void sgl_texture(sg_view tex_view, sg_sampler smp); // view 0: a white texture
void sgl_load_default_pipeline(void);
void sgl_load_pipeline(sgl_pipeline pip);
void sgl_push_pipeline(void);
void sgl_pop_pipeline(void);

// Matrices (column-major, like GLSL).
void sgl_matrix_mode_modelview(void);
void sgl_matrix_mode_projection(void);
void sgl_matrix_mode_texture(void);
void sgl_load_identity(void);
void sgl_load_matrix(const float m[16]);
void sgl_load_transpose_matrix(const float m[16]);
void sgl_mult_matrix(const float m[16]);
void sgl_mult_transpose_matrix(const float m[16]);
void sgl_rotate(float angle_rad, float x, float y, float z);
void sgl_scale(float x, float y, float z);
void sgl_translate(float x, float y, float z);
void sgl_frustum(float l, float r, float b, float t, float n, float f);
void sgl_ortho(float l, float r, float b, float t, float n, float f);
void sgl_perspective(float fov_y_rad, float aspect, float z_near, float z_far);
void sgl_lookat(float eye_x, float eye_y, float eye_z, float center_x, float center_y, float center_z, float up_x,
                float up_y, float up_z);
void sgl_push_matrix(void);
void sgl_pop_matrix(void);

// Vertex attributes that stick until changed.
void sgl_t2f(float u, float v);
void sgl_c3f(float r, float g, float b);
void sgl_c4f(float r, float g, float b, float a);
void sgl_c3b(uint8_t r, uint8_t g, uint8_t b);
void sgl_c4b(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void sgl_c1i(uint32_t rgba); // 0xRRGGBBAA

// Primitives.
void sgl_begin_points(void);
void sgl_begin_lines(void);
void sgl_begin_line_strip(void);
void sgl_begin_triangles(void);
void sgl_begin_triangle_strip(void);
void sgl_begin_quads(void); // four vertices per quad, split into two triangles
void sgl_v2f(float x, float y);
void sgl_v3f(float x, float y, float z);
void sgl_v2f_t2f(float x, float y, float u, float v);
void sgl_v3f_t2f(float x, float y, float z, float u, float v);
void sgl_v2f_c4f(float x, float y, float r, float g, float b, float a);
void sgl_v3f_c4f(float x, float y, float z, float r, float g, float b, float a);
void sgl_v3f_t2f_c4f(float x, float y, float z, float u, float v, float r, float g, float b, float a);
void sgl_end(void);

// Submit inside a gfx pass.
void sgl_draw(void);
void sgl_context_draw(sgl_context ctx);

#ifdef __cplusplus
}
#endif
