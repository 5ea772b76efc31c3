/*
 * Records immediate-mode drawing calls and replays them through the gfx layer's `sg_` functions.
 * Between a begin call and sgl_end, vertices are appended to the current Context's CPU array;
 * sgl_end then turns them into a Command that captures the pipeline, texture, sampler and matrices
 * in force at that moment. sgl_draw uploads the whole vertex array, walks the commands in recorded
 * order and empties the recording. Contexts and pipelines live in pools inside one global Gl and
 * are named by ids, with 0 meaning none, so a handle is looked up again on use. gfx must be
 * running before sgl_setup, and the other calls do nothing useful until setup has succeeded.
 */
#include "libs/varev/gl.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "libs/varev/detail/pool.hpp"
#include "libs/varev/detail/color.hpp"
#include "libs/varev/detail/report.hpp"

namespace {

using varev::detail::Pool;
using varev::detail::pack_rgba_bytes;
using varev::detail::pack_rgba_unorm;

constexpr const char* kTag = "gl";
// Number of slots per matrix stack. Slot 0 is always in use, so 31 pushes fit and the 32nd is
// refused with SGL_ERROR_STACK_OVERFLOW.
constexpr int kMatrixStackDepth = 32;
constexpr int kPipelineStackDepth = 32;

// ORDER: index into Pipeline::modes.
enum PrimitiveMode { kPoints, kLines, kLineStrip, kTriangles, kTriangleStrip, kModeCount, kQuads = kModeCount };

using Mat4 = std::array<float, 16>;

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Returns a * b for column-major matrices, where element (row, c) sits at index c * 4 + row.
// Applied to a vector, b acts first and a second.
Mat4 mul(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[size_t(k * 4 + row)] * b[size_t(c * 4 + k)];
            r[size_t(c * 4 + row)] = s;
        }
    return r;
}

// Turns row-major input into the column-major layout used here. A translation x stored at m[3]
// ends up at index 12, where sgl_translate also puts it.
Mat4 transposed(const float m[16]) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) r[size_t(c * 4 + row)] = m[row * 4 + c];
    return r;
}

// One vertex exactly as it is uploaded: 12 bytes of position, 8 of texture coordinates and 4 of
// colour make 24. The member order must match the three attribute formats in make_mode_pipeline
// and the locations in kVs, because no explicit offsets are given there.
struct Vertex {
    float pos[3];
    float uv[2];
    uint32_t rgba; // bytes r, g, b, a in memory order
};
static_assert(sizeof(Vertex) == 24, "vertex layout is fixed by the shader");

// Copied byte for byte into the std140 block sgl_params, so the order and the size (two mat4, 128
// bytes) must follow the shader. With only floats inside there is no padding, which lets sgl_end
// compare two of these with memcmp.
struct Uniforms {
    Mat4 mvp;
    Mat4 tm;
};

enum class CommandKind : uint8_t { draw, viewport, scissor };

// One recorded step of the replay. Draw and rectangle commands share the struct and kind tells
// which group of fields is meaningful.
struct Command {
    CommandKind kind = CommandKind::draw;
    // draw
    sg_pipeline pipeline{};
    sg_view view{};
    sg_sampler sampler{};
    // First vertex, counted from the start of the context's vertex array; the byte offset of the
    // upload is added separately through the buffer binding.
    int base = 0;
    int count = 0;
    // Index into Context::uniforms. An index is kept instead of a pointer because that vector may
    // reallocate while recording goes on.
    int uniform_index = 0;
    // True for point, line and triangle lists. Strips stay false since joining two would connect
    // the end of one to the start of the next.
    bool mergeable = false;
    // viewport / scissor
    int x = 0, y = 0, w = 0, h = 0;
    bool origin_top_left = true;
};

// A gfx pipeline fixes its primitive type, so one public pipeline handle stands for a set of gfx
// pipelines, one per PrimitiveMode. Quads have no entry: kQuads equals kModeCount and would index
// past the end, so it has to be mapped to kTriangles first.
struct Pipeline {
    // Owning context. Its colour format, depth format and sample count are baked into the modes,
    // so sgl_load_pipeline refuses the pipeline in other contexts.
    uint32_t context_id = 0;
    std::array<sg_pipeline, kModeCount> modes{};
};

// Everything one context owns: its gfx buffer, the recording that draw_context consumes, and the
// current state that later vertices and primitives pick up. Drawing empties the recording but
// leaves matrices, colour, texture and pipeline selection as they were.
struct Context {
    // Creation settings with the defaults already filled in by make_context, so the limits and
    // formats can be used directly.
    sgl_context_desc desc{};
    sg_buffer vbuf{};
    uint32_t default_pipeline = 0;
    std::vector<Vertex> vertices;
    std::vector<Command> commands;
    std::vector<Uniforms> uniforms;
    // Latest error, overwritten by a newer one and cleared by the next draw of this context.
    sgl_error error = SGL_NO_ERROR;
    uint32_t logged_errors = 0; // bit per sgl_error kind already logged since the last draw

    // recording state
    bool in_begin = false;
    int mode = kTriangles;
    int begin_vertex = 0;
    // Holds the corners of an unfinished quad; they reach the vertex array only when the fourth
    // one arrives.
    std::array<Vertex, 4> quad{};
    int quad_fill = 0;
    float uv[2] = {0, 0};
    uint32_t rgba = 0xFFFFFFFFu;
    bool texturing = false;
    sg_view view{};
    sg_sampler sampler{};
    int matrix_mode = 0; // 0 modelview, 1 projection, 2 texture
    std::array<std::array<Mat4, kMatrixStackDepth>, 3> stacks{};
    // Index of the top slot for each matrix mode, not a count: 0 means that only the base matrix
    // is present.
    std::array<int, 3> depth{};
    // Stack of pool ids rather than pointers. They are resolved in sgl_end, so a pipeline
    // destroyed while still on the stack is noticed there and replaced by the default.
    std::array<uint32_t, kPipelineStackDepth> pipelines{};
    int pipeline_depth = 0;
};

// State shared by all contexts. Assigning a fresh Gl{} only forgets the handles, so the gfx
// objects have to be destroyed before that.
struct Gl {
    bool valid = false;
    sgl_desc desc{};
    varev_logger logger{};
    Pool<Context> contexts;
    Pool<Pipeline> pipelines;
    uint32_t default_context = 0;
    // Id of the context that recording calls act on. It may name a context that has since been
    // destroyed, which is why it is looked up through current() each time.
    uint32_t current = 0;
    sg_shader shader{};
    sg_image white{};
    // White texture bound when a primitive is untextured. Sampling it gives 1 in each channel, so
    // the product in kFs is just the vertex colour and one shader covers both cases.
    sg_view white_view{};
    sg_sampler white_sampler{};
};

Gl gl;

// The texture matrix is applied here, per vertex, while mvp arrives already multiplied on the CPU
// by sgl_end. Attribute locations 0 to 2 correspond to layout.attrs[0] to [2] in
// make_mode_pipeline.
const char* const kVs = R"(#version 450 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec2 texcoord0;
layout(location = 2) in vec4 color0;
layout(std140, binding = 0) uniform sgl_params { mat4 mvp; mat4 tm; };
out vec4 v_uv;
out vec4 v_color;
void main() {
    gl_Position = mvp * vec4(position, 1.0);
    gl_PointSize = 1.0;
    v_uv = tm * vec4(texcoord0, 0.0, 1.0);
    v_color = color0;
}
)";

const char* const kFs = R"(#version 450 core
layout(binding = 0) uniform sampler2D tex;
in vec4 v_uv;
in vec4 v_color;
out vec4 frag;
void main() { frag = texture(tex, v_uv.xy) * v_color; }
)";

// Records the error and reports it only the first time its kind occurs since the last draw. A full
// vertex store hit by thousands of vertices thus gives one log line, while ctx.error is still set
// on each call.
void set_error(Context& ctx, sgl_error e, const char* message) {
    ctx.error = e;
    uint32_t bit = 1u << uint32_t(e);
    if (!(ctx.logged_errors & bit)) {
        ctx.logged_errors |= bit;
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, uint32_t(e), message);
    }
}

// Looks up the context for a recording call; callers must treat null as "do nothing". Before setup
// it returns null silently, and with a missing context it also reports.
Context* current() {
    if (!gl.valid) return nullptr;
    Context* ctx = gl.contexts.get(gl.current);
    if (!ctx) {
        // Starts at a value the frame counter will not realistically reach, so the first failure
        // is reported even in frame 0.
        static uint64_t last_frame = ~0ull;
        // Once per frame at most: a missing context is a setup bug, not a stream of errors.
        if (last_frame != sg_frame_count()) {
            last_frame = sg_frame_count();
            VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, SGL_ERROR_NO_CONTEXT, "no current context");
        }
    }
    return ctx;
}


// Gives a reference to the top matrix of the stack selected by matrix_mode, so writing through it
// changes the stack in place.
Mat4& top(Context& ctx) { return ctx.stacks[size_t(ctx.matrix_mode)][size_t(ctx.depth[size_t(ctx.matrix_mode)])]; }

// Multiplies on the right, so the transform given last reaches the vertex first. After
// translate(5, 0, 0) and scale(2, 2, 2), a vertex at x = 1 becomes 2 and then 7. mul builds a
// separate result, so reading and assigning t in one statement is fine.
void multiply(Context& ctx, const Mat4& m) {
    Mat4& t = top(ctx);
    t = mul(t, m);
}

// Returns the current state to its defaults without touching recorded vertices or commands. It
// reads default_pipeline, so that must be set beforehand.
void reset_state(Context& ctx) {
    ctx.uv[0] = ctx.uv[1] = 0;
    ctx.rgba = 0xFFFFFFFFu;
    ctx.texturing = false;
    ctx.view = {};
    ctx.sampler = {};
    ctx.matrix_mode = 0;
    ctx.depth = {};
    // Only slot 0 needs an identity: the push functions overwrite a higher slot before it becomes
    // the top.
    for (auto& s : ctx.stacks) s[0] = kIdentity;
    ctx.pipeline_depth = 0;
    ctx.pipelines[0] = ctx.default_pipeline;
}

// Takes the caller's description and overrides the parts this module dictates: shader, vertex
// layout, absence of indices, primitive type, target formats and sample count. Other settings,
// such as blending, pass through unchanged.
sg_pipeline make_mode_pipeline(const Context& ctx, const sg_pipeline_desc& in, int mode) {
    sg_pipeline_desc d = in;
    d.shader = gl.shader;
    d.layout = {};
    d.layout.attrs[0].format = SG_VERTEXFORMAT_FLOAT3;
    d.layout.attrs[1].format = SG_VERTEXFORMAT_FLOAT2;
    // Normalised bytes: the shader sees 255 as 1.0, so the packed colour needs no conversion of
    // its own.
    d.layout.attrs[2].format = SG_VERTEXFORMAT_UBYTE4N;
    d.index_type = SG_INDEXTYPE_NONE;
    // Must list the types in the order of PrimitiveMode, as mode indexes it directly.
    static const sg_primitive_type kTypes[kModeCount] = {SG_PRIMITIVETYPE_POINTS, SG_PRIMITIVETYPE_LINES,
                                                         SG_PRIMITIVETYPE_LINE_STRIP, SG_PRIMITIVETYPE_TRIANGLES,
                                                         SG_PRIMITIVETYPE_TRIANGLE_STRIP};
    d.primitive_type = kTypes[mode];
    d.colors[0].pixel_format = ctx.desc.color_format;
    d.depth.pixel_format = ctx.desc.depth_format;
    d.sample_count = ctx.desc.sample_count;
    if (d.color_count == 0) d.color_count = 1;
    return sg_make_pipeline(&d);
}

// Builds the whole set of mode pipelines for one context, or nothing: returns 0 after reporting
// when the context is unknown, the pool is full or gfx rejects a mode. A null desc means default
// settings. The context's desc must already hold its final formats.
uint32_t make_pipeline_in(uint32_t ctx_id, const sg_pipeline_desc* desc) {
    Context* ctx = gl.contexts.get(ctx_id);
    if (!ctx) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, SGL_ERROR_NO_CONTEXT, "sgl_make_pipeline: context is not valid");
        return 0;
    }
    uint32_t id = gl.pipelines.alloc();
    if (!id) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_make_pipeline: pipeline pool exhausted");
        return 0;
    }
    Pipeline& p = *gl.pipelines.get(id);
    p.context_id = ctx_id;
    sg_pipeline_desc d = desc ? *desc : sg_pipeline_desc{};
    for (int m = 0; m < kModeCount; ++m) {
        p.modes[size_t(m)] = make_mode_pipeline(*ctx, d, m);
        if (sg_query_pipeline_state(p.modes[size_t(m)]) != SG_RESOURCESTATE_VALID) {
            // Undoes the modes built so far and gives the pool slot back, so a failure part way
            // does not use up either pool.
            for (auto& s : p.modes) sg_destroy_pipeline(s);
            gl.pipelines.free(id);
            VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_make_pipeline: gfx refused the pipeline");
            return 0;
        }
    }
    return id;
}

void destroy_pipeline_id(uint32_t id) {
    Pipeline* p = gl.pipelines.get(id);
    if (!p) return;
    for (auto& s : p->modes) sg_destroy_pipeline(s);
    gl.pipelines.free(id);
}

// Common end point of the vertex functions. Vertices outside begin and end are ignored, and the
// array never grows beyond max_vertices, the size for which the gfx buffer was created.
void push_vertex(Context& ctx, float x, float y, float z, float u, float v, uint32_t rgba) {
    if (!ctx.in_begin) return;
    Vertex vx{{x, y, z}, {u, v}, rgba};
    if (ctx.mode == kQuads) {
        ctx.quad[size_t(ctx.quad_fill++)] = vx;
        if (ctx.quad_fill < 4) return;
        ctx.quad_fill = 0;
        // Checks room for all six vertices at once so that a quad is stored whole or not at all.
        // With max_vertices 8 and 3 already stored, 3 + 6 = 9 is too many and the quad is dropped.
        if (ctx.vertices.size() + 6 > size_t(ctx.desc.max_vertices)) {
            set_error(ctx, SGL_ERROR_VERTICES_FULL, "vertex storage full; quad dropped");
            return;
        }
        // Splits the quad along the diagonal from corner 0 to corner 2. Both triangles keep the
        // winding of the corners, so culling treats them alike.
        const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int i : order) ctx.vertices.push_back(ctx.quad[size_t(i)]);
        return;
    }
    if (ctx.vertices.size() >= size_t(ctx.desc.max_vertices)) {
        set_error(ctx, SGL_ERROR_VERTICES_FULL, "vertex storage full; vertex dropped");
        return;
    }
    ctx.vertices.push_back(vx);
}

// Opens a primitive by remembering where its vertices start; sgl_end derives the count from that.
// Resetting quad_fill discards corners left over from an incomplete quad, so they cannot mix with
// the new ones.
void begin(int mode) {
    Context* ctx = current();
    if (!ctx) return;
    ctx->in_begin = true;
    ctx->mode = mode;
    ctx->begin_vertex = int(ctx->vertices.size());
    ctx->quad_fill = 0;
}

// Used for viewport and scissor commands. sgl_end makes the same capacity check itself because it
// also has to take back vertices when there is no room.
void add_command(Context& ctx, const Command& cmd) {
    if (ctx.commands.size() >= size_t(ctx.desc.max_commands)) {
        set_error(ctx, SGL_ERROR_COMMANDS_FULL, "command storage full; command dropped");
        return;
    }
    ctx.commands.push_back(cmd);
}

// Uploads the recording with a single append and replays it, then clears it whether or not the
// upload succeeded. State calls that would repeat the previous pipeline or bindings are skipped.
void draw_context(Context& ctx) {
    if (!ctx.commands.empty() && !ctx.vertices.empty()) {
        sg_range data{ctx.vertices.data(), ctx.vertices.size() * sizeof(Vertex)};
        int offset = sg_append_buffer(ctx.vbuf, &data);
        // A negative offset means that the append gave no usable range; the draws are skipped and
        // the recording is dropped below.
        if (offset >= 0) {
            // The caches start empty on each call because other code may have changed gfx state in
            // the meantime.
            uint32_t applied = 0;
            sg_view bound_view{};
            sg_sampler bound_sampler{};
            bool bound = false;
            for (const Command& cmd : ctx.commands) {
                switch (cmd.kind) {
                case CommandKind::viewport:
                    sg_apply_viewport(cmd.x, cmd.y, cmd.w, cmd.h, cmd.origin_top_left);
                    break;
                case CommandKind::scissor:
                    sg_apply_scissor_rect(cmd.x, cmd.y, cmd.w, cmd.h, cmd.origin_top_left);
                    break;
                case CommandKind::draw: {
                    if (cmd.pipeline.id != applied) {
                        sg_apply_pipeline(cmd.pipeline);
                        applied = cmd.pipeline.id;
                        bound = false; // gfx forgets bindings when the pipeline changes
                    }
                    if (!bound || bound_view.id != cmd.view.id || bound_sampler.id != cmd.sampler.id) {
                        sg_bindings b{};
                        b.vertex_buffers[0] = ctx.vbuf;
                        // Shifts vertex 0 to the start of this upload, so cmd.base stays valid
                        // when several draws append to the same buffer.
                        b.vertex_buffer_offsets[0] = offset;
                        b.views[0] = cmd.view;
                        b.samplers[0] = cmd.sampler;
                        sg_apply_bindings(&b);
                        bound_view = cmd.view;
                        bound_sampler = cmd.sampler;
                        bound = true;
                    }
                    sg_range u{&ctx.uniforms[size_t(cmd.uniform_index)], sizeof(Uniforms)};
                    sg_apply_uniforms(0, &u);
                    sg_draw(cmd.base, cmd.count, 1);
                    break;
                }
                }
            }
        }
    }
    // Clearing keeps the vectors' capacity, so later frames of similar size record without new
    // allocations. Uniforms and commands have to be emptied together, as the commands index into
    // the uniforms.
    ctx.vertices.clear();
    ctx.commands.clear();
    ctx.uniforms.clear();
    ctx.error = SGL_NO_ERROR;
    ctx.logged_errors = 0;
}

// Destroys the context's pipelines along with it, its default one included, since they are of no
// use to another context. An unknown id is ignored.
void destroy_context_id(uint32_t id) {
    Context* ctx = gl.contexts.get(id);
    if (!ctx) return;
    for (uint32_t pid : gl.pipelines.live_ids())
        if (gl.pipelines.get(pid)->context_id == id) destroy_pipeline_id(pid);
    sg_destroy_buffer(ctx->vbuf);
    gl.contexts.free(id);
}

// Fills in defaults, then creates the buffer and default pipeline. Returns 0 if the pool is full
// or gfx refuses either of them. It serves both sgl_setup and sgl_make_context.
uint32_t make_context(const sgl_context_desc* in) {
    sgl_context_desc d = in ? *in : sgl_context_desc{};
    sg_environment env = sg_query_environment();
    if (d.max_vertices <= 0) d.max_vertices = 65536;
    if (d.max_commands <= 0) d.max_commands = 16384;
    if (d.color_format == SG_PIXELFORMAT_DEFAULT) d.color_format = env.defaults.color_format;
    if (d.depth_format == SG_PIXELFORMAT_DEFAULT) d.depth_format = env.defaults.depth_format;
    if (d.sample_count == 0) d.sample_count = env.defaults.sample_count;
    uint32_t id = gl.contexts.alloc();
    if (!id) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_make_context: context pool exhausted");
        return 0;
    }
    Context& ctx = *gl.contexts.get(id);
    // Must come before make_pipeline_in, which reads the formats and sample count from the
    // context.
    ctx.desc = d;
    sg_buffer_desc bd{};
    // Room for one full recording: 65536 vertices of 24 bytes come to 1572864 bytes.
    bd.size = size_t(d.max_vertices) * sizeof(Vertex);
    bd.usage.vertex_buffer = true;
    bd.usage.stream_update = true;
    bd.label = "varev-gl-vertices";
    ctx.vbuf = sg_make_buffer(&bd);
    // Reserves at most 4096 vertices up front; the vector grows on demand, and push_vertex
    // enforces the real limit.
    ctx.vertices.reserve(size_t(std::min(d.max_vertices, 4096)));
    sg_pipeline_desc pd{};
    pd.colors[0].blend.enabled = false;
    ctx.default_pipeline = make_pipeline_in(id, &pd);
    if (!ctx.vbuf.id || !ctx.default_pipeline) {
        // Also releases whichever of the two resources was created, along with the pool slot.
        destroy_context_id(id);
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_make_context: gfx refused the context's resources");
        return 0;
    }
    // Comes last because it places the new default pipeline at the bottom of the pipeline stack.
    reset_state(ctx);
    return id;
}

} // namespace

extern "C" {

// Creates the shared shader, white texture and sampler, then a default context and makes it
// current. Calling it again while valid changes nothing. On failure Gl is left empty, so
// sgl_isvalid stays false and setup can be tried again.
void sgl_setup(const sgl_desc* desc) {
    if (gl.valid) return;
    if (!sg_isvalid()) {
        varev_logger l = desc ? desc->logger : varev_logger{};
        VAREV_REPORT(l, kTag, VAREV_LOG_ERROR, 0, "sgl_setup: gfx must be set up first");
        return;
    }
    gl = Gl{};
    gl.desc = desc ? *desc : sgl_desc{};
    gl.logger = gl.desc.logger;
    gl.contexts.init(gl.desc.context_pool_size ? gl.desc.context_pool_size : 4);
    // Each context takes one pipeline slot for its default pipeline, so the pool size must cover
    // those as well as the caller's own pipelines.
    gl.pipelines.init(gl.desc.pipeline_pool_size ? gl.desc.pipeline_pool_size : 64);

    sg_shader_desc sd{};
    sd.vertex_func.source = kVs;
    sd.fragment_func.source = kFs;
    // Block 0 matches binding 0 of sgl_params in kVs; texture and sampler slot 0 below are paired
    // for the single sampler2D in kFs.
    sd.uniform_blocks[0] = {SG_SHADERSTAGE_VERTEX, uint32_t(sizeof(Uniforms))};
    sd.views[0].texture.stage = SG_SHADERSTAGE_FRAGMENT;
    sd.samplers[0].stage = SG_SHADERSTAGE_FRAGMENT;
    sd.texture_sampler_pairs[0] = {SG_SHADERSTAGE_FRAGMENT, 0, 0, nullptr};
    sd.label = "varev-gl-shader";
    gl.shader = sg_make_shader(&sd);

    static const uint32_t white[64] = {
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
        0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
    };
    sg_image_desc id{};
    id.width = 8;
    id.height = 8;
    id.pixel_format = SG_PIXELFORMAT_RGBA8;
    id.data.mip_levels[0] = {white, sizeof white};
    id.label = "varev-gl-white";
    gl.white = sg_make_image(&id);
    sg_view_desc vd{};
    vd.texture.image = gl.white;
    gl.white_view = sg_make_view(&vd);
    sg_sampler_desc smp{};
    smp.label = "varev-gl-sampler";
    gl.white_sampler = sg_make_sampler(&smp);
    gl.valid = sg_query_shader_state(gl.shader) == SG_RESOURCESTATE_VALID && gl.white_view.id && gl.white_sampler.id;
    if (!gl.valid) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_setup: gfx refused the shared resources");
        sg_destroy_view(gl.white_view);
        sg_destroy_image(gl.white);
        sg_destroy_sampler(gl.white_sampler);
        sg_destroy_shader(gl.shader);
        gl = Gl{};
        return;
    }
    sgl_context_desc cd{};
    cd.max_vertices = gl.desc.max_vertices;
    cd.max_commands = gl.desc.max_commands;
    cd.color_format = gl.desc.color_format;
    cd.depth_format = gl.desc.depth_format;
    cd.sample_count = gl.desc.sample_count;
    gl.default_context = make_context(&cd);
    gl.current = gl.default_context;
    if (!gl.default_context) sgl_shutdown();
}

// Contexts go first and take their own pipelines with them; the shared objects they refer to
// follow. It tests the pool capacity rather than gl.valid and does nothing when the pools were
// never initialised.
void sgl_shutdown(void) {
    if (!gl.contexts.capacity()) return;
    for (uint32_t id : gl.contexts.live_ids()) destroy_context_id(id);
    for (uint32_t id : gl.pipelines.live_ids()) destroy_pipeline_id(id);
    if (sg_isvalid()) {
        sg_destroy_view(gl.white_view);
        sg_destroy_image(gl.white);
        sg_destroy_sampler(gl.white_sampler);
        sg_destroy_shader(gl.shader);
    }
    gl = Gl{};
}

bool sgl_isvalid(void) { return gl.valid; }

// Looks the context up directly instead of through current(), so that asking for the error state
// does not itself report one.
sgl_error sgl_error_state(void) {
    Context* ctx = gl.valid ? gl.contexts.get(gl.current) : nullptr;
    return ctx ? ctx->error : SGL_ERROR_NO_CONTEXT;
}

sgl_error sgl_context_error(sgl_context c) {
    Context* ctx = gl.valid ? gl.contexts.get(c.id) : nullptr;
    return ctx ? ctx->error : SGL_ERROR_NO_CONTEXT;
}

sgl_context sgl_make_context(const sgl_context_desc* desc) {
    if (!gl.valid) return {0};
    return {make_context(desc)};
}

// Refuses the default context, which sgl_default_context hands out for as long as the module is
// valid. Handle 0 is ignored without a report.
void sgl_destroy_context(sgl_context c) {
    if (!gl.valid || !c.id) return;
    if (c.id == gl.default_context) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_destroy_context: the default context cannot be destroyed");
        return;
    }
    if (!gl.contexts.get(c.id)) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_destroy_context: handle is stale or invalid");
        return;
    }
    destroy_context_id(c.id);
    // Later calls on a destroyed current context are refused per call
    // (sgl_get_context reports 0) rather than drawing into freed storage.
}

void sgl_set_context(sgl_context c) {
    if (!gl.valid) return;
    // Stored even when the handle is invalid: the calls that follow are then refused instead of
    // quietly recording into the previous context.
    gl.current = c.id;
    if (!gl.contexts.get(c.id))
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, SGL_ERROR_NO_CONTEXT, "sgl_set_context: handle is stale or invalid");
}

sgl_context sgl_get_context(void) {
    if (!gl.valid || !gl.contexts.get(gl.current)) return {0};
    return {gl.current};
}

sgl_context sgl_default_context(void) { return {gl.valid ? gl.default_context : 0}; }

sgl_pipeline sgl_make_pipeline(const sg_pipeline_desc* desc) {
    if (!gl.valid) return {0};
    return {make_pipeline_in(gl.current, desc)};
}

sgl_pipeline sgl_context_make_pipeline(sgl_context c, const sg_pipeline_desc* desc) {
    if (!gl.valid) return {0};
    return {make_pipeline_in(c.id, desc)};
}

void sgl_destroy_pipeline(sgl_pipeline pip) {
    if (!gl.valid || !pip.id) return;
    if (!gl.pipelines.get(pip.id)) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_destroy_pipeline: handle is stale or invalid");
        return;
    }
    // sgl_end falls back to the default pipeline and uses it without a further check, so it must
    // live as long as its context.
    for (uint32_t cid : gl.contexts.live_ids())
        if (gl.contexts.get(cid)->default_pipeline == pip.id) {
            VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0, "sgl_destroy_pipeline: a context's default pipeline stays");
            return;
        }
    destroy_pipeline_id(pip.id);
}

void sgl_defaults(void) {
    if (Context* ctx = current()) reset_state(*ctx);
}

namespace {

// Rectangles are queued instead of applied at once, so they take effect between the draws recorded
// before and after them. Such a command also stops sgl_end from merging draws across it.
void rect_command(CommandKind kind, int x, int y, int w, int h, bool origin_top_left) {
    Context* ctx = current();
    if (!ctx) return;
    Command cmd;
    cmd.kind = kind;
    cmd.x = x;
    cmd.y = y;
    cmd.w = w;
    cmd.h = h;
    cmd.origin_top_left = origin_top_left;
    add_command(*ctx, cmd);
}

} // namespace

void sgl_viewport(int x, int y, int w, int h, bool origin_top_left) {
    rect_command(CommandKind::viewport, x, y, w, h, origin_top_left);
}

void sgl_scissor_rect(int x, int y, int w, int h, bool origin_top_left) {
    rect_command(CommandKind::scissor, x, y, w, h, origin_top_left);
}

// The flag is read in sgl_end, so the value at that point decides for the whole primitive, not the
// value at each vertex.
void sgl_enable_texture(void) {
    if (Context* ctx = current()) ctx->texturing = true;
}

void sgl_disable_texture(void) {
    if (Context* ctx = current()) ctx->texturing = false;
}

// Selects the texture without enabling it. A zero view or sampler id is replaced in sgl_end by the
// white view or the default sampler.
void sgl_texture(sg_view tex_view, sg_sampler smp) {
    if (Context* ctx = current()) {
        ctx->view = tex_view;
        ctx->sampler = smp;
    }
}

void sgl_load_default_pipeline(void) {
    if (Context* ctx = current()) ctx->pipelines[size_t(ctx->pipeline_depth)] = ctx->default_pipeline;
}

// Replaces the top of the pipeline stack. A stale pipeline or one from another context selects the
// default instead, so drawing goes on with formats that fit this context.
void sgl_load_pipeline(sgl_pipeline pip) {
    Context* ctx = current();
    if (!ctx) return;
    Pipeline* p = gl.pipelines.get(pip.id);
    if (!p || p->context_id != gl.current) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, 0,
                     "sgl_load_pipeline: pipeline is stale or belongs to another context; default pipeline used");
        ctx->pipelines[size_t(ctx->pipeline_depth)] = ctx->default_pipeline;
        return;
    }
    ctx->pipelines[size_t(ctx->pipeline_depth)] = pip.id;
}

// Duplicates the top entry, so the selection stays the same until another pipeline is loaded. On
// overflow nothing is pushed, and a matching pop would then remove an older entry.
void sgl_push_pipeline(void) {
    Context* ctx = current();
    if (!ctx) return;
    if (ctx->pipeline_depth + 1 >= kPipelineStackDepth) {
        set_error(*ctx, SGL_ERROR_STACK_OVERFLOW, "pipeline stack overflow");
        return;
    }
    ctx->pipelines[size_t(ctx->pipeline_depth + 1)] = ctx->pipelines[size_t(ctx->pipeline_depth)];
    ++ctx->pipeline_depth;
}

void sgl_pop_pipeline(void) {
    Context* ctx = current();
    if (!ctx) return;
    if (ctx->pipeline_depth == 0) {
        set_error(*ctx, SGL_ERROR_STACK_UNDERFLOW, "pipeline stack underflow");
        return;
    }
    --ctx->pipeline_depth;
}

void sgl_matrix_mode_modelview(void) {
    if (Context* ctx = current()) ctx->matrix_mode = 0;
}
void sgl_matrix_mode_projection(void) {
    if (Context* ctx = current()) ctx->matrix_mode = 1;
}
void sgl_matrix_mode_texture(void) {
    if (Context* ctx = current()) ctx->matrix_mode = 2;
}

void sgl_load_identity(void) {
    if (Context* ctx = current()) top(*ctx) = kIdentity;
}

// Expects 16 floats in column-major order and copies them; a null pointer leaves the matrix
// unchanged.
void sgl_load_matrix(const float m[16]) {
    Context* ctx = current();
    if (ctx && m) std::memcpy(top(*ctx).data(), m, sizeof(Mat4));
}

void sgl_load_transpose_matrix(const float m[16]) {
    Context* ctx = current();
    if (ctx && m) top(*ctx) = transposed(m);
}

void sgl_mult_matrix(const float m[16]) {
    Context* ctx = current();
    if (!ctx || !m) return;
    Mat4 mm;
    std::memcpy(mm.data(), m, sizeof mm);
    multiply(*ctx, mm);
}

void sgl_mult_transpose_matrix(const float m[16]) {
    Context* ctx = current();
    if (ctx && m) multiply(*ctx, transposed(m));
}

// Takes the angle in radians and an axis of any nonzero length. A quarter turn about z takes (1,
// 0, 0) to (0, 1, 0), so positive angles run counter-clockwise when seen from the tip of the axis.
void sgl_rotate(float a, float x, float y, float z) {
    Context* ctx = current();
    if (!ctx) return;
    float len = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length is rejected along with zero, before the
    // division below.
    if (!(len > 0.0f)) return;
    x /= len, y /= len, z /= len;
    float c = std::cos(a), s = std::sin(a), t = 1 - c;
    Mat4 m = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0, t * x * y - s * z, t * y * y + c,
              t * y * z + s * x, 0,                 t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0,
              0,                 0,                 0,                 1};
    multiply(*ctx, m);
}

void sgl_scale(float x, float y, float z) {
    if (Context* ctx = current()) multiply(*ctx, Mat4{x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1});
}

void sgl_translate(float x, float y, float z) {
    if (Context* ctx = current()) multiply(*ctx, Mat4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

// Projections map the eye-space range [-near, -far] to depth 0..1.
void sgl_frustum(float l, float r, float b, float t, float n, float f) {
    Context* ctx = current();
    // Equal bounds would divide by zero, so the call leaves the matrix as it was.
    if (!ctx || r == l || t == b || n == f) return;
    Mat4 m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = f / (n - f);
    // Copies -z into w, which gives the perspective divide. With n = 1 and f = 3, m[10] and m[14]
    // are both -1.5: z = -1 gives 0 / 1 = 0 and z = -3 gives 3 / 3 = 1.
    m[11] = -1;
    m[14] = n * f / (n - f);
    multiply(*ctx, m);
}

void sgl_ortho(float l, float r, float b, float t, float n, float f) {
    Context* ctx = current();
    if (!ctx || r == l || t == b || n == f) return;
    Mat4 m{};
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    // Depth is linear here and w stays 1. With n = 1 and f = 3, m[10] and m[14] are both -0.5, so
    // z = -1 maps to 0 and z = -3 to 1.
    m[10] = -1 / (f - n);
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[14] = -n / (f - n);
    m[15] = 1;
    multiply(*ctx, m);
}

// Symmetric counterpart of sgl_frustum, with the vertical field of view in radians and aspect as
// width over height. At 90 degrees f is 1, so a point at y = 1, z = -1 lands on the upper edge.
void sgl_perspective(float fov_y, float aspect, float z_near, float z_far) {
    Context* ctx = current();
    if (!ctx || aspect == 0.0f || z_near == z_far) return;
    float f = 1.0f / std::tan(fov_y * 0.5f);
    Mat4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = z_far / (z_near - z_far);
    m[11] = -1;
    m[14] = z_near * z_far / (z_near - z_far);
    multiply(*ctx, m);
}

// Builds a right-handed view matrix: the eye moves to the origin and the viewing direction becomes
// -z. With the eye at (0, 0, 5), the centre at the origin and y up, the origin is taken to (0, 0,
// -5). Coinciding eye and centre leave the matrix unchanged.
void sgl_lookat(float ex, float ey, float ez, float cx, float cy, float cz, float ux, float uy, float uz) {
    Context* ctx = current();
    if (!ctx) return;
    float fx = cx - ex, fy = cy - ey, fz = cz - ez;
    float fl = std::sqrt(fx * fx + fy * fy + fz * fz);
    if (!(fl > 0.0f)) return;
    fx /= fl, fy /= fl, fz /= fl;
    float sx = fy * uz - fz * uy, sy = fz * ux - fx * uz, sz = fx * uy - fy * ux;
    float sl = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (!(sl > 0.0f)) return; // up parallel to the view direction
    sx /= sl, sy /= sl, sz /= sl;
    // Recomputes up from the side and forward vectors, so the caller's up vector need be neither
    // unit length nor perpendicular to the view.
    float vx = sy * fz - sz * fy, vy = sz * fx - sx * fz, vz = sx * fy - sy * fx;
    Mat4 m = {sx, vx, -fx, 0, sy, vy, -fy, 0, sz, vz, -fz, 0,
              -(sx * ex + sy * ey + sz * ez), -(vx * ex + vy * ey + vz * ez), fx * ex + fy * ey + fz * ez, 1};
    multiply(*ctx, m);
}

// Works on the stack of the current matrix mode only; the three depths are independent, so a pop
// must be made in the same mode as its push.
void sgl_push_matrix(void) {
    Context* ctx = current();
    if (!ctx) return;
    int& d = ctx->depth[size_t(ctx->matrix_mode)];
    if (d + 1 >= kMatrixStackDepth) {
        set_error(*ctx, SGL_ERROR_STACK_OVERFLOW, "matrix stack overflow");
        return;
    }
    auto& stack = ctx->stacks[size_t(ctx->matrix_mode)];
    stack[size_t(d + 1)] = stack[size_t(d)];
    ++d;
}

void sgl_pop_matrix(void) {
    Context* ctx = current();
    if (!ctx) return;
    int& d = ctx->depth[size_t(ctx->matrix_mode)];
    if (d == 0) {
        set_error(*ctx, SGL_ERROR_STACK_UNDERFLOW, "matrix stack underflow");
        return;
    }
    --d;
}

// Sets the coordinates for later vertices that bring none of their own. The variants with explicit
// texture coordinates or colour use theirs for that one vertex and leave the current values alone.
void sgl_t2f(float u, float v) {
    if (Context* ctx = current()) ctx->uv[0] = u, ctx->uv[1] = v;
}
void sgl_c3f(float r, float g, float b) {
    if (Context* ctx = current()) ctx->rgba = pack_rgba_unorm(r, g, b, 1.0f);
}
void sgl_c4f(float r, float g, float b, float a) {
    if (Context* ctx = current()) ctx->rgba = pack_rgba_unorm(r, g, b, a);
}
void sgl_c3b(uint8_t r, uint8_t g, uint8_t b) {
    if (Context* ctx = current()) ctx->rgba = pack_rgba_bytes(r, g, b, 255);
}
void sgl_c4b(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (Context* ctx = current())
        ctx->rgba = pack_rgba_bytes(r, g, b, a);
}
// Reads the value as red in the highest byte down to alpha in the lowest: 0xFF8000FF is red 255,
// green 128, blue 0, alpha 255.
void sgl_c1i(uint32_t rgba) { sgl_c4b(uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8), uint8_t(rgba)); }

void sgl_begin_points(void) { begin(kPoints); }
void sgl_begin_lines(void) { begin(kLines); }
void sgl_begin_line_strip(void) { begin(kLineStrip); }
void sgl_begin_triangles(void) { begin(kTriangles); }
void sgl_begin_triangle_strip(void) { begin(kTriangleStrip); }
void sgl_begin_quads(void) { begin(kQuads); }

void sgl_v2f(float x, float y) {
    if (Context* ctx = current()) push_vertex(*ctx, x, y, 0, ctx->uv[0], ctx->uv[1], ctx->rgba);
}
void sgl_v3f(float x, float y, float z) {
    if (Context* ctx = current()) push_vertex(*ctx, x, y, z, ctx->uv[0], ctx->uv[1], ctx->rgba);
}
void sgl_v2f_t2f(float x, float y, float u, float v) {
    if (Context* ctx = current()) push_vertex(*ctx, x, y, 0, u, v, ctx->rgba);
}
void sgl_v3f_t2f(float x, float y, float z, float u, float v) {
    if (Context* ctx = current()) push_vertex(*ctx, x, y, z, u, v, ctx->rgba);
}
void sgl_v2f_c4f(float x, float y, float r, float g, float b, float a) {
    if (Context* ctx = current()) push_vertex(*ctx, x, y, 0, ctx->uv[0], ctx->uv[1], pack_rgba_unorm(r, g, b, a));
}
void sgl_v3f_c4f(float x, float y, float z, float r, float g, float b, float a) {
    if (Context* ctx = current()) push_vertex(*ctx, x, y, z, ctx->uv[0], ctx->uv[1], pack_rgba_unorm(r, g, b, a));
}
void sgl_v3f_t2f_c4f(float x, float y, float z, float u, float v, float r, float g, float b, float a) {
    if (Context* ctx = current()) push_vertex(*ctx, x, y, z, u, v, pack_rgba_unorm(r, g, b, a));
}

// Closes the primitive and records it, either by extending the previous draw or as a new command.
// Matrices, texture and pipeline are sampled here, so changing them between begin and end affects
// all vertices of the primitive.
void sgl_end(void) {
    Context* ctx = current();
    if (!ctx || !ctx->in_begin) return;
    ctx->in_begin = false;
    int count = int(ctx->vertices.size()) - ctx->begin_vertex;
    // Nothing was stored, for instance because a quad received fewer than four corners.
    if (count <= 0) return;
    Pipeline* pip = gl.pipelines.get(ctx->pipelines[size_t(ctx->pipeline_depth)]);
    if (!pip) pip = gl.pipelines.get(ctx->default_pipeline);
    // push_vertex has already split quads into triangles, and Pipeline::modes has no quad entry.
    int mode = ctx->mode == kQuads ? kTriangles : ctx->mode;
    Command cmd;
    cmd.pipeline = pip->modes[size_t(mode)];
    cmd.view = ctx->texturing && ctx->view.id ? ctx->view : gl.white_view;
    cmd.sampler = ctx->texturing && ctx->sampler.id ? ctx->sampler : gl.white_sampler;
    cmd.base = ctx->begin_vertex;
    cmd.count = count;
    cmd.mergeable = mode == kPoints || mode == kLines || mode == kTriangles;
    // Projection times modelview, so a vertex goes through modelview first. The texture matrix
    // travels separately.
    Uniforms u{mul(ctx->stacks[1][size_t(ctx->depth[1])], ctx->stacks[0][size_t(ctx->depth[0])]),
               ctx->stacks[2][size_t(ctx->depth[2])]};
    // Consecutive primitives with the same state join one draw call: overlays
    // emit thousands of tiny quads and lines per frame.
    if (!ctx->commands.empty()) {
        Command& last = ctx->commands.back();
        if (last.kind == CommandKind::draw && last.mergeable && cmd.mergeable && last.pipeline.id == cmd.pipeline.id &&
            last.view.id == cmd.view.id && last.sampler.id == cmd.sampler.id &&
            last.base + last.count == cmd.base &&
            std::memcmp(&ctx->uniforms[size_t(last.uniform_index)], &u, sizeof u) == 0) {
            last.count += count;
            return;
        }
    }
    // Tested only after merging, because extending the last draw needs no new slot and still works
    // when the command store is full.
    if (ctx->commands.size() >= size_t(ctx->desc.max_commands)) {
        // Takes back the primitive's vertices, which no command would refer to, so they neither
        // use up space nor get uploaded.
        ctx->vertices.resize(size_t(ctx->begin_vertex));
        set_error(*ctx, SGL_ERROR_COMMANDS_FULL, "command storage full; primitive dropped");
        return;
    }
    cmd.uniform_index = int(ctx->uniforms.size());
    ctx->uniforms.push_back(u);
    ctx->commands.push_back(cmd);
}

void sgl_draw(void) {
    if (Context* ctx = current()) draw_context(*ctx);
}

// Draws the given context without making it current, so recording continues in whichever context
// was selected before.
void sgl_context_draw(sgl_context c) {
    if (!gl.valid) return;
    Context* ctx = gl.contexts.get(c.id);
    if (!ctx) {
        VAREV_REPORT(gl.logger, kTag, VAREV_LOG_ERROR, SGL_ERROR_NO_CONTEXT, "sgl_context_draw: handle is stale or invalid");
        return;
    }
    draw_context(*ctx);
}

} // extern "C"
