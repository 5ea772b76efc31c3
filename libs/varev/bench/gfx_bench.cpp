// 10,000 draws of a small indexed mesh per frame, submitted through gfx and
// through the same GL calls made by hand, with the same state: one pipeline,
// one vertex and index buffer, a 64-byte uniform block per draw. The gap
// between the two is gfx's own cost (handle checks, state cache, uniform ring).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/varev/context.h"
#include "libs/varev/gfx.h"

namespace {

// The count is tied to the 100 by 100 grid in params_for: each draw gets its own cell, and a
// larger count would place the extra rows past the edge of clip space.
constexpr int kDraws = 10000;
constexpr int kSize = 256;

// Both benchmarks compile this same source. Locations 0 and 1 and uniform binding 0 must agree
// with the gfx pipeline layout and uniform block slot, and with the vertex array and
// glBindBufferRange index on the GL side.
const char* const kVs = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color0;
layout(std140, binding = 0) uniform params { vec4 offset_scale; vec4 tint; };
out vec4 v_color;
void main() {
    gl_Position = vec4(position * offset_scale.w + offset_scale.xyz, 1.0);
    v_color = color0 * tint;
}
)";

const char* const kFs = R"(#version 450 core
in vec4 v_color;
out vec4 frag;
void main() { frag = v_color; }
)";

// 16 bytes with no padding: the position takes bytes 0 to 11 and the color starts at 12, the
// offset written out by hand in BM_RawGlDraws.
struct Vertex {
    float pos[3];
    uint8_t color[4];
};

// The first two members match the std140 layout of the shader's params block, 16 bytes each. The
// shader reads only those 32 bytes, but all 64 are copied per draw.
struct Params {
    float offset_scale[4];
    float tint[4];
    float pad[8]; // 64 bytes: a typical small per-draw block
};

// A unit cube: 8 corners, 36 indices.
void cube(std::vector<Vertex>& v, std::vector<uint16_t>& idx) {
    // Bits 0, 1 and 2 of i choose the sign of x, y and z, so corner 5 (binary 101) is (0.5, -0.5,
    // 0.5). Corners are appended, so v must arrive empty for the indices 0 to 7 to refer to them.
    for (int i = 0; i < 8; ++i)
        v.push_back({{(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f},
                     {uint8_t(i * 30), 200, 100, 255}});
    // All twelve triangles wind the same way relative to the cube's outside, which back-face
    // culling depends on. Reordering one index triple would make that triangle cull opposite to
    // its neighbours.
    const uint16_t faces[36] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    idx.assign(faces, faces + 36);
}

Params params_for(int i) {
    Params p{};
    // Column i % 100 and row i / 100 (integer division) map to -1 up to 0.98 in steps of 0.02.
    // Draw 2550 is column 50, row 25, so its offset is (0, -0.5).
    p.offset_scale[0] = float(i % 100) / 50.0f - 1.0f;
    p.offset_scale[1] = float(i / 100) / 50.0f - 1.0f;
    p.offset_scale[2] = 0.5f;
    // A cube 0.01 wide in a clip space 2 wide covers about 1.3 of the 256 pixels.
    p.offset_scale[3] = 0.01f; // tiny: the benchmark measures submission, not fill
    p.tint[0] = p.tint[1] = p.tint[2] = p.tint[3] = 1.0f;
    return p;
}

// Created on the first call and then shared by both benchmarks. A null result is kept too, so
// after one failure each benchmark skips without trying again.
varev_headless_context* context() {
    static varev_headless_context* ctx = varev_headless_context_create(nullptr);
    return ctx;
}

// The benchmark library may call this function several times while it settles on an iteration
// count, so each call does its own sg_setup and sg_shutdown.
void BM_GfxDraws(benchmark::State& state) {
    if (!context()) {
        state.SkipWithError("no EGL surfaceless OpenGL 4.5 context");
        return;
    }
    sg_desc desc{};
    desc.environment.defaults.color_format = SG_PIXELFORMAT_RGBA8;
    // With slices of 256 bytes, 10,000 draws need 2,560,000 bytes, and three such frames need
    // 7,680,000, still below these 8,388,608.
    desc.uniform_buffer_size = 8 * 1024 * 1024;
    sg_setup(&desc);
    std::vector<Vertex> verts;
    std::vector<uint16_t> idx;
    cube(verts, idx);
    sg_buffer_desc vbd{};
    vbd.data = {verts.data(), verts.size() * sizeof(Vertex)};
    sg_buffer vb = sg_make_buffer(&vbd);
    sg_buffer_desc ibd{};
    ibd.usage.index_buffer = true;
    ibd.data = {idx.data(), idx.size() * sizeof(uint16_t)};
    sg_buffer ib = sg_make_buffer(&ibd);
    sg_shader_desc sd{};
    sd.vertex_func.source = kVs;
    sd.fragment_func.source = kFs;
    sd.uniform_blocks[0] = {SG_SHADERSTAGE_VERTEX, sizeof(Params)};
    sg_shader shd = sg_make_shader(&sd);
    sg_pipeline_desc pd{};
    pd.shader = shd;
    pd.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT3;
    pd.layout.attrs[1].format = SG_VERTEXFORMAT_UBYTE4N;
    pd.index_type = SG_INDEXTYPE_UINT16;
    pd.depth.compare = SG_COMPAREFUNC_LESS_EQUAL;
    pd.depth.write_enabled = true;
    pd.cull_mode = SG_CULLMODE_BACK;
    pd.face_winding = SG_FACEWINDING_CCW;
    sg_pipeline pip = sg_make_pipeline(&pd);
    sg_image_desc cd{};
    cd.usage.color_attachment = true;
    cd.width = cd.height = kSize;
    sg_image color = sg_make_image(&cd);
    sg_image_desc dd{};
    dd.usage.depth_stencil_attachment = true;
    dd.width = dd.height = kSize;
    sg_image depth = sg_make_image(&dd);
    sg_view_desc cv{};
    cv.color_attachment.image = color;
    sg_view_desc dv{};
    dv.depth_stencil_attachment.image = depth;
    sg_pass pass{};
    pass.attachments.colors[0] = sg_make_view(&cv);
    pass.attachments.depth_stencil = sg_make_view(&dv);
    pass.action.colors[0].load_action = SG_LOADACTION_CLEAR;
    // Filled before the timed loop so that computing the parameters doesn't count as submission
    // cost.
    std::vector<Params> params;
    for (int i = 0; i < kDraws; ++i) params.push_back(params_for(i));

    for (auto _ : state) {
        sg_begin_pass(&pass);
        sg_apply_pipeline(pip);
        sg_bindings b{};
        b.vertex_buffers[0] = vb;
        b.index_buffer = ib;
        for (int i = 0; i < kDraws; ++i) {
            // The bindings never change, yet they are applied for every draw, so the cost of
            // handling a repeated binding is part of the result. The GL version binds its vertex
            // array once per frame.
            sg_apply_bindings(&b);
            sg_range r{&params[size_t(i)], sizeof(Params)};
            sg_apply_uniforms(0, &r);
            sg_draw(0, 36, 1);
        }
        sg_end_pass();
        sg_commit();
        // Waits for the GPU, so an iteration covers finished work and no backlog carries over into
        // the next one.
        glFinish();
    }
    // The counter is multiplied by the iterations and divided by the elapsed time: at 2 ms per
    // iteration it shows 5 million draws per second.
    state.counters["draws_per_second"] = benchmark::Counter(double(kDraws), benchmark::Counter::kIsIterationInvariantRate);
    sg_shutdown();
}

GLuint compile(GLenum kind, const char* src) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    return s;
}

void BM_RawGlDraws(benchmark::State& state) {
    if (!context()) {
        state.SkipWithError("no EGL surfaceless OpenGL 4.5 context");
        return;
    }
    // Clip-space z runs from 0 to 1 here, so the cubes, centred at z 0.5, land in the middle of
    // the depth range.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    std::vector<Vertex> verts;
    std::vector<uint16_t> idx;
    cube(verts, idx);
    GLuint vb = 0, ib = 0, vao = 0;
    glCreateBuffers(1, &vb);
    glNamedBufferStorage(vb, GLsizeiptr(verts.size() * sizeof(Vertex)), verts.data(), 0);
    glCreateBuffers(1, &ib);
    glNamedBufferStorage(ib, GLsizeiptr(idx.size() * sizeof(uint16_t)), idx.data(), 0);
    glCreateVertexArrays(1, &vao);
    glEnableVertexArrayAttrib(vao, 0);
    glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribBinding(vao, 0, 0);
    glEnableVertexArrayAttrib(vao, 1);
    // GL_TRUE normalizes the bytes, so a color value of 255 reaches the shader as 1.0.
    glVertexArrayAttribFormat(vao, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 12);
    glVertexArrayAttribBinding(vao, 1, 0);
    glVertexArrayVertexBuffer(vao, 0, vb, 0, sizeof(Vertex));
    // The index buffer becomes part of the vertex array's state, which is why the draw call can
    // pass a null pointer as offset 0.
    glVertexArrayElementBuffer(vao, ib);
    GLuint prog = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, kVs), fs = compile(GL_FRAGMENT_SHADER, kFs);
    glAttachShader(prog, vs);
    glAttachShader(prog, fs);
    glLinkProgram(prog);
    GLuint tex[2], fbo = 0;
    glCreateTextures(GL_TEXTURE_2D, 2, tex);
    glTextureStorage2D(tex[0], 1, GL_RGBA8, kSize, kSize);
    glTextureStorage2D(tex[1], 1, GL_DEPTH24_STENCIL8, kSize, kSize);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, tex[0], 0);
    glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, tex[1], 0);
    // The same uniform scheme a careful hand-written renderer uses: a
    // persistently mapped ring, one aligned slice per draw, fenced per frame.
    GLint align = 256;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    // Rounds 64 bytes up to the required alignment: 256 gives a slot of 256, while 16 gives 64.
    // glBindBufferRange rejects offsets that aren't multiples of that alignment.
    size_t slot = (sizeof(Params) + size_t(align) - 1) / size_t(align) * size_t(align);
    size_t segment = slot * kDraws;
    GLuint ubo = 0;
    glCreateBuffers(1, &ubo);
    // Persistent lets the buffer stay mapped while draws read it, and coherent makes the memcpy
    // writes visible to the GPU without an explicit flush.
    GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(ubo, GLsizeiptr(segment * 3), nullptr, flags);
    auto* mapped = static_cast<uint8_t*>(glMapNamedBufferRange(ubo, 0, GLsizeiptr(segment * 3), flags));
    std::array<GLsync, 3> fences{};
    int frame = 0;
    std::vector<Params> params;
    for (int i = 0; i < kDraws; ++i) params.push_back(params_for(i));

    for (auto _ : state) {
        int seg = frame % 3;
        // The segment was last used three frames ago, and its fence must have signalled before it
        // is overwritten. The first three frames find null fences and skip this. The timeout is in
        // nanoseconds, one second in all.
        if (fences[size_t(seg)]) {
            glClientWaitSync(fences[size_t(seg)], GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
            glDeleteSync(fences[size_t(seg)]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, kSize, kSize);
        glScissor(0, 0, kSize, kSize);
        const float clear[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        const float one = 1.0f;
        // The depth mask also applies to clears, so it has to be on before the depth clear below.
        glDepthMask(GL_TRUE);
        glClearNamedFramebufferfv(fbo, GL_COLOR, 0, clear);
        glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &one);
        glUseProgram(prog);
        glBindVertexArray(vao);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
        for (int i = 0; i < kDraws; ++i) {
            // With 256-byte slots, draw 2 of segment 1 starts at 2,560,000 + 512 = 2,560,512.
            size_t off = size_t(seg) * segment + size_t(i) * slot;
            std::memcpy(mapped + off, &params[size_t(i)], sizeof(Params));
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, ubo, GLintptr(off), sizeof(Params));
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        // Placed after the last draw that reads this segment, so its signal means the whole
        // segment can be reused.
        fences[size_t(seg)] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        glFinish();
        ++frame;
    }
    state.counters["draws_per_second"] = benchmark::Counter(double(kDraws), benchmark::Counter::kIsIterationInvariantRate);
    // Up to three fences are left from the last frames; a run of fewer than three iterations
    // leaves some entries null.
    for (auto f : fences)
        if (f) glDeleteSync(f);
    glUnmapNamedBuffer(ubo);
    GLuint bufs[3] = {vb, ib, ubo};
    glDeleteBuffers(3, bufs);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(prog);
    glDeleteShader(vs);
    glDeleteShader(fs);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(2, tex);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Wall-clock time is used because CPU time would miss the periods when the thread sleeps in
// glFinish.
BENCHMARK(BM_GfxDraws)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawGlDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
