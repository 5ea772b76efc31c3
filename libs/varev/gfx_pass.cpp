// gfx passes, the GL state cache, bindings, uniforms and draws.
#include <cstring>

#include "libs/varev/detail/gfx_state.hpp"

namespace varev::detail::gfx {

// Drops each cached framebuffer that has this view in one of its slots, so that framebuffer_for
// cannot return one built on a view that is gone. Unused slots hold 0, so a view_id of 0 would
// match each entry with a free slot.
void forget_framebuffers_using(uint32_t view_id) {
    for (size_t i = 0; i < g.framebuffers.size();) {
        auto& e = g.framebuffers[i];
        if (std::find(e.views.begin(), e.views.end(), view_id) != e.views.end()) {
            // GL may hand the deleted name out again, so the cache must not go on claiming that it
            // is bound.
            if (g.cache.framebuffer == e.fbo) g.cache.framebuffer = ~0u;
            glDeleteFramebuffers(1, &e.fbo);
            // Order in the list does not matter, so the last entry fills the gap. The index stays
            // where it is, because the entry moved into this slot has not been tested yet.
            g.framebuffers[i] = g.framebuffers.back();
            g.framebuffers.pop_back();
        } else {
            ++i;
        }
    }
}

// Forgets what is believed to be bound in GL, so that the next calls set their state again instead
// of skipping it as unchanged.
void reset_cache() {
    g.cache = StateCache{};
    // 0 stands for no pipeline, so the next sg_apply_bindings cannot take its early return even if
    // it gets the same bindings as before.
    g.last_bind_pipeline = 0;
    // Vertex and index buffer bindings live in each pipeline's VAO, not in the shared cache, so
    // their records have to be cleared pipeline by pipeline.
    for (auto& p : g.pipelines.live_ids()) {
        Pipeline* pip = g.pipelines.get(p);
        pip->bound.fill(VertexBinding{});
        pip->bound_index = 0;
    }
}

} // namespace varev::detail::gfx

using namespace varev::detail;
using namespace varev::detail::gfx;

namespace {

// -- state cache ----------------------------------------------------------

void bind_program(GLuint program) {
    // Program changes have to go through here: a direct glUseProgram elsewhere would leave the
    // cached name wrong and make a later, needed bind be skipped.
    if (g.cache.program != program) {
        glUseProgram(program);
        g.cache.program = program;
    }
}

void bind_vao(GLuint vao) {
    if (g.cache.vao != vao) {
        glBindVertexArray(vao);
        g.cache.vao = vao;
    }
}

// Unset factors fall through to def, which depends on the operand: callers pass GL_ONE for source
// and GL_ZERO for destination, so blending with no factors set yields the source colour unchanged.
GLenum gl_blend_factor(sg_blend_factor f, GLenum def) {
    switch (f) {
    case SG_BLENDFACTOR_ZERO: return GL_ZERO;
    case SG_BLENDFACTOR_ONE: return GL_ONE;
    case SG_BLENDFACTOR_SRC_COLOR: return GL_SRC_COLOR;
    case SG_BLENDFACTOR_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case SG_BLENDFACTOR_SRC_ALPHA: return GL_SRC_ALPHA;
    case SG_BLENDFACTOR_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case SG_BLENDFACTOR_DST_COLOR: return GL_DST_COLOR;
    case SG_BLENDFACTOR_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case SG_BLENDFACTOR_DST_ALPHA: return GL_DST_ALPHA;
    case SG_BLENDFACTOR_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case SG_BLENDFACTOR_SRC_ALPHA_SATURATED: return GL_SRC_ALPHA_SATURATE;
    case SG_BLENDFACTOR_BLEND_COLOR: return GL_CONSTANT_COLOR;
    case SG_BLENDFACTOR_ONE_MINUS_BLEND_COLOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return def;
    }
}

GLenum gl_blend_op(sg_blend_op op) {
    switch (op) {
    case SG_BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case SG_BLENDOP_REVERSE_SUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case SG_BLENDOP_MIN: return GL_MIN;
    case SG_BLENDOP_MAX: return GL_MAX;
    // An unset operation means addition, which together with the default factors gives source * 1
    // + destination * 0.
    default: return GL_FUNC_ADD;
    }
}

// Sets write mask and blending for draw buffer i alone. The comparison covers the whole struct
// byte by byte, so a difference in a field GL does not use here costs some repeated calls but no
// wrong state.
void apply_color_target(int i, const sg_color_target_state& c) {
    if (g.cache.colors_known[i] && std::memcmp(&g.cache.colors[i], &c, sizeof c) == 0) return;
    g.cache.colors[i] = c;
    g.cache.colors_known[i] = true;
    // DEFAULT and NONE are translated before the bits are read. Bits 1, 2, 4 and 8 are red, green,
    // blue and alpha, so a mask of 7 writes colour and leaves the stored alpha alone.
    int m = c.write_mask == SG_COLORMASK_DEFAULT ? 0xF : (c.write_mask == SG_COLORMASK_NONE ? 0 : c.write_mask);
    glColorMaski(GLuint(i), (m & 1) != 0, (m & 2) != 0, (m & 4) != 0, (m & 8) != 0);
    if (c.blend.enabled) {
        glEnablei(GL_BLEND, GLuint(i));
        glBlendFuncSeparatei(GLuint(i), gl_blend_factor(c.blend.src_factor_rgb, GL_ONE),
                             gl_blend_factor(c.blend.dst_factor_rgb, GL_ZERO),
                             gl_blend_factor(c.blend.src_factor_alpha, GL_ONE),
                             gl_blend_factor(c.blend.dst_factor_alpha, GL_ZERO));
        glBlendEquationSeparatei(GLuint(i), gl_blend_op(c.blend.op_rgb), gl_blend_op(c.blend.op_alpha));
    } else {
        // Factors and equation are left as they were; GL ignores them while blending is off, and
        // enabling it again sets them anew.
        glDisablei(GL_BLEND, GLuint(i));
    }
}

// Needed after the colour masks are changed without apply_color_target, since the cached structs
// then no longer describe what GL holds.
void forget_color_targets() { g.cache.colors_known.fill(false); }

// Brings GL to the pipeline's depth, cull, blend and bias state, calling GL only for values that
// differ from the cache. Each call is paired with its cache update; separating them would make
// later pipelines skip a change they need.
void apply_fixed_function(const Pipeline& p) {
    StateCache& c = g.cache;
    if (c.depth_test != int(p.depth_test)) {
        p.depth_test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        c.depth_test = p.depth_test;
    }
    if (c.depth_func != p.depth_func) {
        glDepthFunc(p.depth_func);
        c.depth_func = p.depth_func;
    }
    if (c.depth_write != int(p.depth_write)) {
        glDepthMask(p.depth_write ? GL_TRUE : GL_FALSE);
        c.depth_write = p.depth_write;
    }
    // Either term alone turns the offset on, so a pipeline with bias 0 and slope 1.5 still gets
    // it.
    bool offset = p.bias != 0.0f || p.bias_slope != 0.0f;
    if (c.polygon_offset != int(offset)) {
        offset ? glEnable(GL_POLYGON_OFFSET_FILL) : glDisable(GL_POLYGON_OFFSET_FILL);
        c.polygon_offset = offset;
    }
    // Values are sent and recorded only while the offset is on. With it off the cache keeps the
    // last values GL really got, so the next pipeline with an offset compares against the truth.
    if (offset && (c.bias != p.bias || c.bias_slope != p.bias_slope)) {
        // GL takes the slope factor first and the constant units second.
        glPolygonOffset(p.bias_slope, p.bias);
        c.bias = p.bias;
        c.bias_slope = p.bias_slope;
    }
    if (c.cull != int(p.cull)) {
        p.cull ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        c.cull = p.cull;
    }
    // The face is irrelevant while culling is off, so it is left alone and the cache goes on
    // matching GL.
    if (p.cull && c.cull_face != p.cull_face) {
        glCullFace(p.cull_face);
        c.cull_face = p.cull_face;
    }
    if (c.front_face != p.front_face) {
        glFrontFace(p.front_face);
        c.front_face = p.front_face;
    }
    // Targets from color_count upwards are not touched; they keep their earlier state and their
    // cache entries.
    for (int i = 0; i < p.color_count; ++i) apply_color_target(i, p.colors[size_t(i)]);
    if (!c.blend_color_known || std::memcmp(&c.blend_color, &p.blend_color, sizeof p.blend_color) != 0) {
        glBlendColor(p.blend_color.r, p.blend_color.g, p.blend_color.b, p.blend_color.a);
        c.blend_color = p.blend_color;
        c.blend_color_known = true;
    }
}

// -- framebuffers ---------------------------------------------------------

void attach(GLuint fbo, GLenum point, const View& v) {
    // If the image no longer exists, texture 0 is attached, which in GL detaches whatever was at
    // that point.
    Image* img = g.images.get(v.resource_id);
    glNamedFramebufferTexture(fbo, point, img ? img->gl : 0, v.mip_level);
}

// Finds or builds the framebuffer for a set of attachment views. The key is the view ids in slot
// order with depth last, so the same views in other slots make another framebuffer. Views are
// dereferenced without a check: sg_begin_pass must have resolved them and their images first.
// Returns 0 if GL calls the result incomplete.
GLuint framebuffer_for(const sg_attachments& att) {
    FramebufferEntry key;
    for (int i = 0; i < SG_MAX_COLOR_ATTACHMENTS; ++i) key.views[size_t(i)] = att.colors[i].id;
    key.views[SG_MAX_COLOR_ATTACHMENTS] = att.depth_stencil.id;
    for (auto& e : g.framebuffers)
        if (e.views == key.views) return e.fbo;
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    std::array<GLenum, SG_MAX_COLOR_ATTACHMENTS> draw{};
    int n = 0;
    for (int i = 0; i < SG_MAX_COLOR_ATTACHMENTS; ++i) {
        // Stopping at the first empty slot loses nothing, as sg_begin_pass refuses attachments
        // with gaps. Draw buffer i therefore always maps to colour attachment i, which the clears
        // there rely on.
        if (!att.colors[i].id) break;
        attach(fbo, GLenum(GL_COLOR_ATTACHMENT0 + i), *g.views.get(att.colors[i].id));
        draw[size_t(n++)] = GLenum(GL_COLOR_ATTACHMENT0 + i);
    }
    // A new framebuffer draws to and reads from colour attachment 0 by default; a depth-only one
    // has none, so both are switched off.
    if (n == 0) {
        glNamedFramebufferDrawBuffer(fbo, GL_NONE);
        glNamedFramebufferReadBuffer(fbo, GL_NONE);
    } else {
        glNamedFramebufferDrawBuffers(fbo, n, draw.data());
    }
    if (att.depth_stencil.id) {
        const View& dv = *g.views.get(att.depth_stencil.id);
        Image* img = g.images.get(dv.resource_id);
        const PixelFormatGl* pf = pixel_format_gl(img->desc.pixel_format);
        // A format with stencil bits must go to the combined point, or stencil tests and clears
        // would find no stencil buffer.
        attach(fbo, pf->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, dv);
    }
    // Failures are not cached, so the same attachments are built and tested again on the next
    // attempt.
    if (glCheckNamedFramebufferStatus(fbo, GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &fbo);
        return 0;
    }
    key.fbo = fbo;
    g.framebuffers.push_back(key);
    return fbo;
}

// Tells a zeroed struct from a filled one by its raw bytes, padding included. One nonzero byte is
// enough to make it count as filled.
bool is_zero(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

} // namespace

extern "C" {

// -- passes ---------------------------------------------------------------

void sg_begin_pass(const sg_pass* pass) {
    // Opens a pass in three stages: check the attachments or the swapchain, record the pass in g,
    // then bind and clear. A refused pass returns before g.in_pass is set, so later calls in it
    // report that no pass is open.
    if (!require_setup("sg_begin_pass")) return;
    if (g.in_pass) {
        GFX_ERROR(SG_LOGITEM_ALREADY_IN_PASS, "sg_begin_pass: a pass is already open");
        return;
    }
    if (!pass) {
        GFX_ERROR(SG_LOGITEM_PASS_REFUSED, "sg_begin_pass: no pass");
        return;
    }
    const sg_attachments& att = pass->attachments;
    // Zeroed attachments select the swapchain; any attachment id selects the offscreen path.
    bool offscreen = !is_zero(&att, sizeof att);
    GLuint fbo = 0;
    int width = 0, height = 0;
    int color_count = 0;
    bool has_depth = false;
    std::array<bool, SG_MAX_COLOR_ATTACHMENTS> integer_color{};
    if (offscreen) {
        const char* why = nullptr;
        // Runs one round past the colour slots; that last round handles the depth attachment. The
        // first problem found ends the loop through why.
        for (int i = 0; i <= SG_MAX_COLOR_ATTACHMENTS && !why; ++i) {
            bool depth = i == SG_MAX_COLOR_ATTACHMENTS;
            uint32_t vid = depth ? att.depth_stencil.id : att.colors[i].id;
            if (!vid) continue;
            // color_count is the number of colour slots accepted so far, so it must equal i. With
            // slot 0 empty and slot 1 set, i is 1 and color_count is 0, and the pass is refused.
            if (!depth && i != color_count) {
                why = "sg_begin_pass: colour attachments must be consecutive from slot 0";
                break;
            }
            View* v = g.views.get(vid);
            Image* img = v ? g.images.get(v->resource_id) : nullptr;
            if (!v || !img) why = "sg_begin_pass: an attachment view or its image is stale";
            else if (v->kind != (depth ? ViewKind::depth_attachment : ViewKind::color_attachment))
                why = "sg_begin_pass: a view is not an attachment of this kind";
            else {
                // Sizes are compared at each view's own mip level, not at the image's full size. A
                // width of 0 marks that no attachment has been measured yet; the first one sets
                // the size the others must match.
                int w = mip_extent(img->desc.width, v->mip_level), h = mip_extent(img->desc.height, v->mip_level);
                if (width == 0) {
                    width = w;
                    height = h;
                } else if (w != width || h != height) {
                    why = "sg_begin_pass: attachments differ in size";
                }
                if (depth) has_depth = true;
                else {
                    // Remembered for the clears below: integer targets need the unsigned clear
                    // call, as GL does not define a float clear on them.
                    integer_color[size_t(color_count)] = pixel_format_gl(img->desc.pixel_format)->format == GL_RED_INTEGER;
                    ++color_count;
                }
            }
        }
        if (!why) {
            fbo = framebuffer_for(att);
            if (!fbo) why = "sg_begin_pass: the attachments do not form a complete framebuffer";
        }
        if (why) {
            GFX_ERROR(SG_LOGITEM_PASS_REFUSED, why);
            return;
        }
    } else {
        const sg_swapchain& sc = pass->swapchain;
        if (!sc.gl.framebuffer || sc.width <= 0 || sc.height <= 0) {
            GFX_ERROR(SG_LOGITEM_PASS_REFUSED, "sg_begin_pass: no attachments and no swapchain framebuffer");
            return;
        }
        fbo = sc.gl.framebuffer;
        width = sc.width;
        height = sc.height;
        color_count = 1;
        has_depth = sc.depth_format != SG_PIXELFORMAT_NONE;
    }
    g.in_pass = true;
    g.pass_fbo = fbo;
    g.pass_width = width;
    g.pass_height = height;
    // A pipeline does not carry over from the previous pass. Until sg_apply_pipeline and
    // sg_apply_bindings succeed in this one, sg_draw skips its draws.
    g.pipeline = nullptr;
    g.pipeline_id = 0;
    g.pipeline_ok = false;
    g.bindings_ok = false;
    // Kept in g so that sg_end_pass pops a debug group only if one was pushed here; the label
    // itself is not needed again.
    g.pass_labelled = pass->label && *pass->label;
    if (g.pass_labelled) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 1, -1, pass->label);
    // Always rebind: a host may have deleted and recreated a framebuffer
    // under the same GL name since the last pass.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    g.cache.framebuffer = fbo;
    glViewport(0, 0, width, height);
    // GL clears obey the scissor rectangle, so a small one left from the last pass would leave the
    // rest of the target uncleared.
    glScissor(0, 0, width, height);

    // Clears must reach every channel whatever the last pipeline masked.
    sg_pass_action action = pass->action;
    // A wholly zeroed action means default values: mid grey with alpha 1, and depth 1.0. Otherwise
    // the clear values are used as given.
    bool default_action = is_zero(&action, sizeof action);
    for (int i = 0; i < color_count; ++i) {
        const sg_color_attachment_action& ca = action.colors[i];
        // An unset load action counts as a clear; every other value keeps the contents.
        if (ca.load_action != SG_LOADACTION_DEFAULT && ca.load_action != SG_LOADACTION_CLEAR) continue;
        sg_color c = default_action ? sg_color{0.5f, 0.5f, 0.5f, 1.0f} : ca.clear_value;
        glColorMaski(GLuint(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (integer_color[size_t(i)]) {
            // Components are truncated to whole numbers, so a clear value of 3.0 stores 3.
            GLuint u[4] = {GLuint(c.r), GLuint(c.g), GLuint(c.b), GLuint(c.a)};
            glClearNamedFramebufferuiv(fbo, GL_COLOR, i, u);
        } else {
            float f[4] = {c.r, c.g, c.b, c.a};
            glClearNamedFramebufferfv(fbo, GL_COLOR, i, f);
        }
    }
    // The masks were opened above behind the cache's back. Without this, a pipeline with the same
    // target state as the last one would skip restoring its own mask.
    forget_color_targets();
    if (has_depth) {
        bool clear_depth = action.depth.load_action == SG_LOADACTION_DEFAULT ||
                           action.depth.load_action == SG_LOADACTION_CLEAR;
        bool clear_stencil = action.stencil.load_action == SG_LOADACTION_DEFAULT ||
                             action.stencil.load_action == SG_LOADACTION_CLEAR;
        float depth = default_action ? 1.0f : action.depth.clear_value;
        // Depth clears obey the depth mask, which the last pipeline may have turned off. The cache
        // is updated along with it, so that the next pipeline without depth writes turns them off
        // again.
        if (clear_depth) {
            glDepthMask(GL_TRUE);
            g.cache.depth_write = 1;
        }
        const PixelFormatGl* dpf = nullptr;
        if (offscreen) {
            // View and image were both resolved in the checks above, so they are used here without
            // a test.
            View* dv = g.views.get(att.depth_stencil.id);
            dpf = pixel_format_gl(g.images.get(dv->resource_id)->desc.pixel_format);
        } else {
            dpf = pixel_format_gl(pass->swapchain.depth_format);
        }
        // A swapchain depth format that has no table row gives a null dpf, and the stencil clear
        // is then skipped.
        bool stencil = dpf && dpf->stencil;
        // The combined call is used only if both parts are to be cleared. If one is to be loaded,
        // the separate calls below leave that part intact.
        if (stencil && clear_depth && clear_stencil) {
            glClearNamedFramebufferfi(fbo, GL_DEPTH_STENCIL, 0, depth, GLint(action.stencil.clear_value));
        } else {
            if (clear_depth) glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
            if (stencil && clear_stencil) {
                GLint s = action.stencil.clear_value;
                glClearNamedFramebufferiv(fbo, GL_STENCIL, 0, &s);
            }
        }
    }
}

namespace {

// Common path of the four viewport and scissor functions. Rectangles are relative to the open
// pass, whose height is needed for the flip, so a call outside a pass is refused.
void apply_rect(bool scissor, float x, float y, float w, float h, bool origin_top_left) {
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, scissor ? "sg_apply_scissor_rect: no open pass" : "sg_apply_viewport: no open pass");
        return;
    }
    // Row 0 is the top row, so top-left rectangles go to GL as given.
    if (!origin_top_left) y = float(g.pass_height) - (y + h);
    if (scissor) {
        // GL takes whole pixels here: the origin is rounded down and the size to the nearest.
        // Negative sizes become 0, since GL rejects them with an error and would keep the old
        // rectangle.
        glScissor(GLint(std::floor(x)), GLint(std::floor(y)), GLsizei(std::max(0.0f, std::round(w))),
                  GLsizei(std::max(0.0f, std::round(h))));
    } else {
        // Viewports keep their fractions, unlike scissor rectangles.
        glViewportIndexedf(0, x, y, std::max(0.0f, w), std::max(0.0f, h));
    }
}

} // namespace

void sg_apply_viewport(int x, int y, int width, int height, bool origin_top_left) {
    if (!require_setup("sg_apply_viewport")) return;
    apply_rect(false, float(x), float(y), float(width), float(height), origin_top_left);
}

void sg_apply_viewportf(float x, float y, float width, float height, bool origin_top_left) {
    if (!require_setup("sg_apply_viewportf")) return;
    apply_rect(false, x, y, width, height, origin_top_left);
}

void sg_apply_scissor_rect(int x, int y, int width, int height, bool origin_top_left) {
    if (!require_setup("sg_apply_scissor_rect")) return;
    apply_rect(true, float(x), float(y), float(width), float(height), origin_top_left);
}

void sg_apply_scissor_rectf(float x, float y, float width, float height, bool origin_top_left) {
    if (!require_setup("sg_apply_scissor_rectf")) return;
    apply_rect(true, x, y, width, height, origin_top_left);
}

void sg_apply_pipeline(sg_pipeline pip) {
    if (!require_setup("sg_apply_pipeline")) return;
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_apply_pipeline: no open pass");
        return;
    }
    // Bindings belong to one pipeline's layout, so they must be applied again after each call,
    // even for the same pipeline. If nothing changed, sg_apply_bindings makes that cheap.
    g.bindings_ok = false;
    Pipeline* p = g.pipelines.get(pip.id);
    Shader* s = p ? g.shaders.get(p->shader_id) : nullptr;
    if (!p || p->state != SG_RESOURCESTATE_VALID || !s || s->state != SG_RESOURCESTATE_VALID) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_apply_pipeline: the pipeline or its shader is not valid");
        // The previous pipeline is dropped too, so draws after a failed call are skipped rather
        // than drawn with the wrong one.
        g.pipeline = nullptr;
        g.pipeline_id = 0;
        g.pipeline_ok = false;
        return;
    }
    g.pipeline = p;
    g.pipeline_id = pip.id;
    g.pipeline_ok = true;
    bind_program(s->program);
    // Draws read their vertex and index buffers from the bound VAO; sg_apply_bindings edits it by
    // name and relies on this bind.
    bind_vao(p->vao);
    apply_fixed_function(*p);
}

void sg_apply_bindings(const sg_bindings* b) {
    if (!require_setup("sg_apply_bindings")) return;
    // A refused pipeline was reported when it was applied, so only the missing pass is reported
    // here.
    if (!g.in_pass || !g.pipeline_ok) {
        if (!g.in_pass) GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_apply_bindings: no open pass");
        g.bindings_ok = false;
        return;
    }
    g.bindings_ok = false;
    if (!b) {
        GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: no bindings");
        return;
    }
    // Shortcut for repeated calls. The pipeline id must match because buffer bindings sit in its
    // VAO, and the epoch must match because an unchanged handle is no proof that its resource
    // still exists.
    if (g.last_bind_pipeline == g.pipeline_id && g.last_bind_epoch == g.destroy_epoch &&
        std::memcmp(b, &g.last_bindings, sizeof *b) == 0) {
        g.bindings_ok = true;
        return;
    }
    Pipeline& p = *g.pipeline;
    Shader* shader = g.shaders.get(p.shader_id);
    if (!shader) { // destroyed after the pipeline was applied
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_apply_bindings: the pipeline's shader was destroyed");
        g.pipeline_ok = false;
        return;
    }
    Shader& s = *shader;
    // Validate everything before touching GL, so a refused call binds nothing.
    std::array<GLuint, SG_MAX_VERTEXBUFFER_BINDSLOTS> vbs{};
    for (int i = 0; i < SG_MAX_VERTEXBUFFER_BINDSLOTS; ++i) {
        // Bit i stands for buffer slot i: a mask of 5 needs slots 0 and 2, and whatever the caller
        // put in the others is ignored.
        if (!(p.used_buffers & (1u << i))) continue;
        Buffer* buf = g.buffers.get(b->vertex_buffers[i].id);
        // The offset must lie inside the buffer; one equal to the size is refused, as no data
        // would be left to read.
        if (!buf || !buf->usage.vertex_buffer || b->vertex_buffer_offsets[i] < 0 ||
            size_t(b->vertex_buffer_offsets[i]) >= buf->size) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: a vertex buffer is missing, stale or not a vertex buffer");
            return;
        }
        vbs[size_t(i)] = buf->gl;
    }
    GLuint ib = 0;
    if (p.index_type) {
        Buffer* buf = g.buffers.get(b->index_buffer.id);
        if (!buf || !buf->usage.index_buffer || b->index_buffer_offset < 0 || size_t(b->index_buffer_offset) >= buf->size) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: the index buffer is missing, stale or not an index buffer");
            return;
        }
        ib = buf->gl;
    }
    std::array<const View*, SG_MAX_VIEW_BINDSLOTS> views{};
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> view_gl{};
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        // The shader decides what each slot needs: 0 is unused, 1 a texture view, 2 a storage
        // buffer view. The resource behind the view must also still exist, since a view can
        // outlive it.
        uint8_t kind = s.view_kind[size_t(i)];
        if (!kind) continue;
        const View* v = g.views.get(b->views[i].id);
        bool ok = v && ((kind == 1 && v->kind == ViewKind::texture && g.images.get(v->resource_id)) ||
                        (kind == 2 && v->kind == ViewKind::storage_buffer && g.buffers.get(v->resource_id)));
        if (!ok) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: a view is missing, stale or of the wrong kind");
            return;
        }
        views[size_t(i)] = v;
        view_gl[size_t(i)] = kind == 1 ? v->gl_texture : g.buffers.get(v->resource_id)->gl;
    }
    std::array<GLuint, SG_MAX_VIEW_BINDSLOTS> unit_sampler{};
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        if (!s.unit_sampler[size_t(i)]) continue;
        // The table stores the sampler slot plus one so that 0 can mean none: a value of 3 reads
        // samplers[2].
        Sampler* smp = g.samplers.get(b->samplers[s.unit_sampler[size_t(i)] - 1].id);
        if (!smp) {
            GFX_ERROR(SG_LOGITEM_BINDINGS_REFUSED, "sg_apply_bindings: a sampler is missing or stale");
            return;
        }
        unit_sampler[size_t(i)] = smp->gl;
    }

    // From here on nothing can be refused. Each slot is compared with what this pipeline's VAO
    // already holds, and GL is called only for changes.
    for (int i = 0; i < SG_MAX_VERTEXBUFFER_BINDSLOTS; ++i) {
        if (!(p.used_buffers & (1u << i))) continue;
        GLintptr off = b->vertex_buffer_offsets[i];
        VertexBinding& cur = p.bound[size_t(i)];
        if (cur.gl != vbs[size_t(i)] || cur.offset != off) {
            glVertexArrayVertexBuffer(p.vao, GLuint(i), vbs[size_t(i)], off, p.strides[size_t(i)]);
            cur.gl = vbs[size_t(i)];
            cur.offset = off;
        }
    }
    if (p.index_type && p.bound_index != ib) {
        glVertexArrayElementBuffer(p.vao, ib);
        p.bound_index = ib;
    }
    g.index_buffer = ib;
    // The VAO has no place for an index offset, so it is kept for sg_draw to add to the draw call.
    g.index_offset = b->index_buffer_offset;
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        const View* v = views[size_t(i)];
        if (!v) continue;
        if (v->kind == ViewKind::texture) {
            if (g.cache.textures[size_t(i)] != view_gl[size_t(i)]) {
                glBindTextureUnit(GLuint(i), view_gl[size_t(i)]);
                g.cache.textures[size_t(i)] = view_gl[size_t(i)];
            }
        } else if (g.cache.ssbo[size_t(i)] != view_gl[size_t(i)] || g.cache.ssbo_offset[size_t(i)] != v->offset) {
            glBindBufferRange(GL_SHADER_STORAGE_BUFFER, GLuint(i), view_gl[size_t(i)], v->offset, v->size);
            g.cache.ssbo[size_t(i)] = view_gl[size_t(i)];
            g.cache.ssbo_offset[size_t(i)] = v->offset;
        }
        // The sampler goes to the same unit as its texture, whichever sampler slot the caller
        // filled.
        if (unit_sampler[size_t(i)] && g.cache.samplers[size_t(i)] != unit_sampler[size_t(i)]) {
            glBindSampler(GLuint(i), unit_sampler[size_t(i)]);
            g.cache.samplers[size_t(i)] = unit_sampler[size_t(i)];
        }
    }
    // Recorded only after everything is bound. A refused call leaves these fields alone, so they
    // still describe what GL holds, and the draws stay off.
    g.bindings_ok = true;
    g.last_bindings = *b;
    g.last_bind_pipeline = g.pipeline_id;
    g.last_bind_epoch = g.destroy_epoch;
}

// Copies one uniform block into this frame's part of a shared buffer and binds that range. Each
// call takes fresh space, so draws already issued keep the values they were given.
void sg_apply_uniforms(int ub_slot, const sg_range* data) {
    if (!require_setup("sg_apply_uniforms")) return;
    if (!g.in_pass || !g.pipeline_ok) {
        if (!g.in_pass) GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_apply_uniforms: no open pass");
        return;
    }
    if (ub_slot < 0 || ub_slot >= SG_MAX_UNIFORMBLOCK_BINDSLOTS || !data || !data->ptr) {
        GFX_ERROR(SG_LOGITEM_UNIFORMS_REFUSED, "sg_apply_uniforms: slot out of range or no data");
        return;
    }
    Shader* s = g.shaders.get(g.pipeline->shader_id);
    if (!s) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_apply_uniforms: the pipeline's shader was destroyed");
        g.pipeline_ok = false;
        return;
    }
    uint32_t expected = s->ub_size[size_t(ub_slot)];
    // 0 means the shader has no block in this slot; otherwise the size must match exactly, not
    // merely fit.
    if (expected == 0 || data->size != expected) {
        GFX_ERROR(SG_LOGITEM_UNIFORMS_REFUSED, "sg_apply_uniforms: size differs from the shader's uniform block");
        g.bindings_ok = false; // a draw would read stale uniforms
        return;
    }
    size_t align = size_t(g.limits.uniform_buffer_offset_alignment);
    // Rounds up to the next offset GL accepts for a uniform range. With an alignment of 256, a
    // position of 80 becomes 335 / 256 * 256 = 256, while 256 stays 256.
    size_t pos = (g.ubo_pos + align - 1) / align * align;
    if (pos + data->size > g.ubo_segment) {
        GFX_ERROR(SG_LOGITEM_UNIFORM_BUFFER_FULL, "sg_apply_uniforms: this frame's uniform buffer is full");
        // Draws stay off until sg_apply_bindings succeeds again, as they would otherwise run with
        // an earlier call's values.
        g.bindings_ok = false;
        return;
    }
    // Each frame in flight has its own segment; base is where the current one starts, and ubo_pos
    // counts from there.
    size_t base = size_t(g.ubo_index) * g.ubo_segment;
    std::memcpy(g.ubo_ptr + base + pos, data->ptr, data->size);
    glBindBufferRange(GL_UNIFORM_BUFFER, GLuint(ub_slot), g.ubo, GLintptr(base + pos), GLsizeiptr(data->size));
    // Moved on only after a successful copy, so a refused call uses up no space.
    g.ubo_pos = pos + data->size;
}

void sg_draw(int base_element, int num_elements, int num_instances) {
    if (!require_setup("sg_draw")) return;
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_draw: no open pass");
        return;
    }
    // A refused pipeline or binding was already reported; its draws are skipped quietly.
    if (!g.pipeline_ok || !g.bindings_ok) return;
    // Empty or negative counts are ignored without an error, so callers need not guard a draw that
    // may have no elements.
    if (base_element < 0 || num_elements <= 0 || num_instances <= 0) return;
    const Pipeline& p = *g.pipeline;
    if (p.index_type) {
        // With an index buffer bound, GL reads this pointer as a byte offset. An index offset of
        // 64, base element 6 and 2-byte indices give 64 + 6 * 2 = 76. The base counts indices
        // here, but vertices in the branch below.
        auto offset = reinterpret_cast<const void*>(uintptr_t(g.index_offset) + uintptr_t(base_element) * uintptr_t(p.index_size));
        glDrawElementsInstanced(p.primitive, num_elements, p.index_type, offset, num_instances);
    } else {
        glDrawArraysInstanced(p.primitive, base_element, num_elements, num_instances);
    }
}

// Closes the pass and clears the pipeline state, so nothing can be drawn before the next
// sg_begin_pass.
void sg_end_pass(void) {
    if (!require_setup("sg_end_pass")) return;
    if (!g.in_pass) {
        GFX_ERROR(SG_LOGITEM_NOT_IN_PASS, "sg_end_pass: no open pass");
        return;
    }
    g.in_pass = false;
    g.pipeline = nullptr;
    g.pipeline_id = 0;
    g.pipeline_ok = false;
    g.bindings_ok = false;
    if (g.pass_labelled) glPopDebugGroup();
    g.pass_labelled = false;
}

void sg_commit(void) {
    if (!require_setup("sg_commit")) return;
    if (g.in_pass) {
        GFX_ERROR(SG_LOGITEM_ALREADY_IN_PASS, "sg_commit: a pass is still open; it is ended here");
        // Ends the pass before the fence is placed, which also pops its debug group, so a
        // forgotten sg_end_pass does not block the next frame.
        sg_end_pass();
    }
    // The fence goes in after all commands that read this segment, so once it signals the segment
    // is free. An older fence still stored in the slot is deleted first, or it would leak.
    if (g.ubo_fences[size_t(g.ubo_index)]) glDeleteSync(g.ubo_fences[size_t(g.ubo_index)]);
    g.ubo_fences[size_t(g.ubo_index)] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    g.ubo_index = (g.ubo_index + 1) % SG_NUM_INFLIGHT_FRAMES;
    // The segment about to be reused was written three frames ago; the GPU
    // must be done reading it before the CPU overwrites it.
    wait_fence(g.ubo_fences[size_t(g.ubo_index)]);
    // Goes back to the start only after the wait above; earlier, new uniforms could overwrite
    // values the GPU is still reading.
    g.ubo_pos = 0;
    ++g.frame;
    // Hands the queued commands to the GPU without waiting for them to finish.
    glFlush();
}

uint64_t sg_frame_count(void) { return g.frame; }

void sg_push_debug_group(const char* name) {
    if (!require_setup("sg_push_debug_group")) return;
    // A length of -1 tells GL that the text ends at its null character; a null name becomes an
    // empty one.
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, name ? name : "");
    ++g.debug_depth;
}

void sg_pop_debug_group(void) {
    if (!require_setup("sg_pop_debug_group")) return;
    // The counter covers only groups opened by sg_push_debug_group, not the one a labelled pass
    // pushes, and keeps an extra pop from reaching GL.
    if (g.debug_depth == 0) {
        GFX_ERROR(SG_LOGITEM_DEBUG_GROUP_UNDERFLOW, "sg_pop_debug_group: no group is open");
        return;
    }
    glPopDebugGroup();
    --g.debug_depth;
}

// For use after other code has changed GL state in the same context. The cache would otherwise
// skip calls on the strength of bindings that are no longer there.
void sg_reset_state_cache(void) {
    if (!require_setup("sg_reset_state_cache")) return;
    reset_cache();
    // The rest of the code only sets the scissor rectangle and relies on the test being on, so it
    // is switched back on here.
    glEnable(GL_SCISSOR_TEST);
}

} // extern "C"
