// Internal: the state gfx keeps between calls, shared by its source files
// (gfx.cpp: setup and queries; gfx_resources.cpp: make/destroy/update;
// gfx_pass.cpp: passes, state cache and draws; gfx_readback.cpp: readbacks).
#pragma once

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "libs/varev/detail/formats.hpp"
#include "libs/varev/detail/pool.hpp"
#include "libs/varev/detail/report.hpp"
#include "libs/varev/gfx.h"

namespace varev::detail::gfx {

inline constexpr const char* kTag = "gfx";

struct Buffer {
    GLuint gl = 0;
    size_t size = 0;
    sg_buffer_usage usage{};
    bool updatable = false;
    uint64_t update_frame = ~0ull; // frame of the last sg_update_buffer
    uint64_t append_frame = ~0ull; // frame the append cursor belongs to
    size_t append_pos = 0;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Image {
    GLuint gl = 0;
    sg_image_desc desc{}; // data and label cleared
    uint64_t update_frame = ~0ull;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Sampler {
    GLuint gl = 0;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Shader {
    GLuint program = 0;
    std::array<uint32_t, SG_MAX_UNIFORMBLOCK_BINDSLOTS> ub_size{};
    std::array<uint8_t, SG_MAX_VIEW_BINDSLOTS> view_kind{}; // 0 none, 1 texture, 2 storage buffer
    // texture unit (view slot) -> sampler slot + 1 (0: no sampler)
    std::array<uint8_t, SG_MAX_VIEW_BINDSLOTS> unit_sampler{};
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct VertexBinding {
    GLuint gl = 0;
    GLintptr offset = -1;
};

struct Pipeline {
    GLuint vao = 0;
    uint32_t shader_id = 0;
    GLenum primitive = GL_TRIANGLES;
    GLenum index_type = 0; // 0: not indexed
    int index_size = 0;
    uint32_t used_buffers = 0; // bit per vertex buffer slot
    std::array<GLsizei, SG_MAX_VERTEXBUFFER_BINDSLOTS> strides{};
    std::array<VertexBinding, SG_MAX_VERTEXBUFFER_BINDSLOTS> bound{};
    GLuint bound_index = 0;
    // fixed-function state
    bool depth_test = false;
    GLenum depth_func = GL_ALWAYS;
    bool depth_write = false;
    float bias = 0, bias_slope = 0;
    bool cull = false;
    GLenum cull_face = GL_BACK;
    GLenum front_face = GL_CCW;
    int color_count = 1;
    std::array<sg_color_target_state, SG_MAX_COLOR_ATTACHMENTS> colors{};
    sg_color blend_color{};
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

enum class ViewKind : uint8_t { none, texture, color_attachment, depth_attachment, storage_buffer };

struct View {
    ViewKind kind = ViewKind::none;
    uint32_t resource_id = 0; // image or buffer id
    GLuint gl_texture = 0;    // texture views: a GL texture view of the image's storage
    int mip_level = 0;        // attachment views
    GLintptr offset = 0;      // storage buffer views
    GLsizeiptr size = 0;
    sg_resource_state state = SG_RESOURCESTATE_INITIAL;
};

struct Readback {
    GLuint pbo = 0;
    GLsync fence = nullptr;
    size_t size = 0;
};

struct FramebufferEntry {
    std::array<uint32_t, SG_MAX_COLOR_ATTACHMENTS + 1> views{}; // colours then depth
    GLuint fbo = 0;
};

// GL state gfx last set, so redundant calls are skipped. Anything outside
// varev that touches GL must be followed by sg_reset_state_cache().
struct StateCache {
    GLuint program = ~0u;
    GLuint vao = ~0u;
    GLuint framebuffer = ~0u;
    int depth_test = -1;
    GLenum depth_func = 0;
    int depth_write = -1;
    int polygon_offset = -1;
    float bias = NAN, bias_slope = NAN;
    int cull = -1;
    GLenum cull_face = 0, front_face = 0;
    std::array<sg_color_target_state, SG_MAX_COLOR_ATTACHMENTS> colors{};
    std::array<bool, SG_MAX_COLOR_ATTACHMENTS> colors_known{};
    bool blend_color_known = false;
    sg_color blend_color{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> textures{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> samplers{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> ssbo{};
    std::array<GLintptr, SG_MAX_VIEW_BINDSLOTS> ssbo_offset{};
    std::array<GLintptr, SG_MAX_UNIFORMBLOCK_BINDSLOTS> ubo_offset{};
    std::array<GLsizeiptr, SG_MAX_UNIFORMBLOCK_BINDSLOTS> ubo_size{};
};

struct FormatCaps {
    sg_pixelformat_info info{};
};

struct Gfx {
    bool valid = false;
    sg_desc desc{};
    varev_logger logger{};
    Pool<Buffer> buffers;
    Pool<Image> images;
    Pool<Sampler> samplers;
    Pool<Shader> shaders;
    Pool<Pipeline> pipelines;
    Pool<View> views;
    Pool<Readback> readbacks;
    std::array<FormatCaps, _SG_PIXELFORMAT_NUM> formats{};
    sg_limits limits{};
    uint64_t frame = 0;

    // Uniform ring: one segment per frame in flight, persistently mapped.
    GLuint ubo = 0;
    uint8_t* ubo_ptr = nullptr;
    size_t ubo_segment = 0;
    size_t ubo_pos = 0;
    int ubo_index = 0;
    std::array<GLsync, SG_NUM_INFLIGHT_FRAMES> ubo_fences{};

    std::vector<FramebufferEntry> framebuffers;
    GLuint read_fbo = 0;

    // pass state
    bool in_pass = false;
    int pass_width = 0, pass_height = 0;
    GLuint pass_fbo = 0;
    uint32_t pipeline_id = 0;
    Pipeline* pipeline = nullptr; // valid only between apply_pipeline and end_pass
    bool pipeline_ok = false;
    bool bindings_ok = false;
    GLuint index_buffer = 0;
    GLintptr index_offset = 0;
    // Repeating the last successful sg_apply_bindings for the same pipeline
    // skips its validation and GL calls, unless something was destroyed since.
    uint64_t destroy_epoch = 0;
    uint64_t last_bind_epoch = ~0ull;
    uint32_t last_bind_pipeline = 0;
    sg_bindings last_bindings{};
    int debug_depth = 0;
    bool pass_labelled = false;

    StateCache cache;
};

extern Gfx g;

#define GFX_ERROR(item, msg) VAREV_REPORT(::varev::detail::gfx::g.logger, ::varev::detail::gfx::kTag, VAREV_LOG_ERROR, (item), (msg))

// Logs and returns false before sg_setup.
bool require_setup(const char* what);
void drain_gl_errors();
// True when GL reported an error since the last drain.
bool gl_failed();
void label_object(GLenum kind, GLuint name, const char* label);
// Waits (bounded) for a fence and deletes it; a null fence is done.
void wait_fence(GLsync& fence);

// gfx_pass.cpp
void forget_framebuffers_using(uint32_t view_id);
void reset_cache();

// gfx_readback.cpp
void release_readback(uint32_t id);

inline int mip_extent(int size, int level) { return std::max(1, size >> level); }

template <typename T>
sg_resource_state state_of(Pool<T>& pool, uint32_t id) {
    if (!g.valid) return SG_RESOURCESTATE_INVALID;
    T* obj = pool.get(id);
    return obj ? obj->state : SG_RESOURCESTATE_INVALID;
}

} // namespace varev::detail::gfx
