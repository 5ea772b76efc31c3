// gfx readbacks: image or swapchain rectangles copied into fenced pixel buffers.
#include "libs/varev/detail/gfx_state.hpp"

using namespace varev::detail;
using namespace varev::detail::gfx;

namespace {

// Copies a rectangle into a new pixel pack buffer and fences it.
bool start_readback(const sg_readback_desc& d, Readback& rb) {
    GLuint fbo = 0;
    GLenum read_buffer = GL_COLOR_ATTACHMENT0;
    sg_pixel_format fmt = SG_PIXELFORMAT_NONE;
    int full_w = 0, full_h = 0;
    if (d.image.id) {
        Image* img = g.images.get(d.image.id);
        if (!img || img->state != SG_RESOURCESTATE_VALID) {
            GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "readback: image handle is not valid");
            return false;
        }
        fmt = img->desc.pixel_format;
        const PixelFormatGl* pf = pixel_format_gl(fmt);
        if (pf->block_bytes) {
            GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "readback: compressed images cannot be read back");
            return false;
        }
        // This framebuffer is made on first use and shared with sg_read_image_rows, so attachments
        // from an earlier readback may still be on it. All three points are cleared before the new
        // image goes on, or images of two different readbacks could be attached together.
        if (!g.read_fbo) glCreateFramebuffers(1, &g.read_fbo);
        fbo = g.read_fbo;
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, 0, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_ATTACHMENT, 0, 0);
        glNamedFramebufferTexture(fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
        if (pf->depth) {
            glNamedFramebufferTexture(fbo, pf->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, img->gl, 0);
            // A depth image leaves the framebuffer without a colour attachment, so there is no
            // colour buffer to select.
            read_buffer = GL_NONE;
        } else {
            glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, img->gl, 0);
        }
        full_w = img->desc.width;
        full_h = img->desc.height;
    } else if (d.swapchain && d.swapchain->gl.framebuffer) {
        fbo = d.swapchain->gl.framebuffer;
        fmt = d.swapchain->color_format;
        full_w = d.swapchain->width;
        full_h = d.swapchain->height;
    } else {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "readback: neither an image nor a swapchain framebuffer");
        return false;
    }
    // The rectangle is clipped to the target, so the result can be smaller than requested: x 90
    // and width 30 on an image 100 pixels wide give x0 = 90 and w = 10. sg_query_readback_size
    // reports the byte count that results.
    int x0 = std::clamp(d.x, 0, full_w), y0 = std::clamp(d.y, 0, full_h);
    int w = std::clamp(d.width, 0, full_w - x0), h = std::clamp(d.height, 0, full_h - y0);
    const PixelFormatGl* pf = pixel_format_gl(fmt);
    if (!pf || w <= 0 || h <= 0 || pf->block_bytes) {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "readback: empty rectangle or unreadable format");
        return false;
    }
    GLenum format = pf->format, type = pf->type;
    int bpp = pf->bytes_per_pixel;
    if (pf->depth) { // depth reads back as one float per pixel
        format = GL_DEPTH_COMPONENT;
        type = GL_FLOAT;
        bpp = 4;
    }
    // Rows are stored without padding: 10 by 5 pixels at 4 bytes each make 200 bytes.
    rb.size = size_t(w) * size_t(h) * size_t(bpp);
    glCreateBuffers(1, &rb.pbo);
    glNamedBufferStorage(rb.pbo, GLsizeiptr(rb.size), nullptr, GL_CLIENT_STORAGE_BIT);
    GLint prev_read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev_read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // The read buffer is state of the framebuffer object, and the shared one may still hold
    // GL_NONE from a depth readback, so it is set again each time. A swapchain framebuffer keeps
    // its own setting.
    if (fbo == g.read_fbo) glNamedFramebufferReadBuffer(fbo, read_buffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // While a pack buffer is bound, the null pointer passed to glReadnPixels means offset 0 in
    // that buffer, not client memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, rb.pbo);
    // Row 0 of every target is its top row (upper-left clip origin), so the
    // rectangle is read as given and rows come out top first.
    glReadnPixels(x0, y0, w, h, format, type, GLsizei(rb.size), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev_read));
    // No framebuffer has this name, so the cached binding counts as unknown from here on.
    g.cache.framebuffer = ~0u;
    rb.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // sg_query_readback polls without requesting a flush, so the fence must be submitted here or
    // it might never signal.
    glFlush();
    return true;
}

} // namespace

namespace varev::detail::gfx {

// Also cleans up after a start_readback that gave up early, which is why fence and buffer are
// tested before they are deleted. A stale id is ignored.
void release_readback(uint32_t id) {
    Readback* rb = g.readbacks.get(id);
    if (!rb) return;
    if (rb->fence) glDeleteSync(rb->fence);
    if (rb->pbo) glDeleteBuffers(1, &rb->pbo);
    g.readbacks.free(id);
}

} // namespace varev::detail::gfx

extern "C" {

// -- readback -------------------------------------------------------------

sg_readback sg_begin_readback(const sg_readback_desc* desc) {
    if (!require_setup("sg_begin_readback") || !desc) return {0};
    if (g.in_pass) {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "sg_begin_readback: not allowed inside a pass");
        return {0};
    }
    uint32_t id = g.readbacks.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_begin_readback: too many readbacks outstanding");
        return {0};
    }
    // The pool slot is taken before the copy starts, so a refusal has to give it back.
    if (!start_readback(*desc, *g.readbacks.get(id))) {
        release_readback(id);
        return {0};
    }
    return {id};
}

sg_readback_status sg_query_readback(sg_readback handle) {
    if (!g.valid) return SG_READBACK_INVALID;
    Readback* rb = g.readbacks.get(handle.id);
    if (!rb) return SG_READBACK_INVALID;
    // A timeout of 0 turns the wait into a poll that does not block; an expired timeout is
    // reported as pending.
    GLenum r = glClientWaitSync(rb->fence, 0, 0);
    return (r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED) ? SG_READBACK_READY : SG_READBACK_PENDING;
}

size_t sg_query_readback_size(sg_readback handle) {
    if (!g.valid) return 0;
    Readback* rb = g.readbacks.get(handle.id);
    return rb ? rb->size : 0;
}

// Blocks until the fence has signalled, copies, then releases the readback. A live handle is used
// up even when dst is null and the result is false. If dst_size is smaller than the readback, just
// the first dst_size bytes are copied.
bool sg_finish_readback(sg_readback handle, void* dst, size_t dst_size) {
    if (!require_setup("sg_finish_readback")) return false;
    Readback* rb = g.readbacks.get(handle.id);
    if (!rb) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_finish_readback: handle is stale or invalid");
        return false;
    }
    wait_fence(rb->fence);
    bool ok = dst != nullptr;
    if (ok) glGetNamedBufferSubData(rb->pbo, 0, GLsizeiptr(std::min(dst_size, rb->size)), dst);
    release_readback(handle.id);
    return ok;
}

void sg_discard_readback(sg_readback handle) {
    if (!handle.id || !g.valid) return;
    release_readback(handle.id);
}

// Begins and finishes in one call, so the caller waits for the GPU. A null desc is turned away by
// sg_begin_readback.
bool sg_read_pixels(const sg_readback_desc* desc, void* dst, size_t dst_size) {
    sg_readback rb = sg_begin_readback(desc);
    if (!rb.id) return false;
    return sg_finish_readback(rb, dst, dst_size);
}

bool sg_read_image_rows(sg_image image, void* dst, size_t dst_size, size_t dst_row_bytes) {
    if (!require_setup("sg_read_image_rows") || dst == nullptr) return false;
    if (g.in_pass) {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "sg_read_image_rows: not allowed inside a pass");
        return false;
    }
    Image* img = g.images.get(image.id);
    if (!img || img->state != SG_RESOURCESTATE_VALID) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_read_image_rows: image handle is not valid");
        return false;
    }
    const PixelFormatGl* pf = pixel_format_gl(img->desc.pixel_format);
    const size_t w = size_t(img->desc.width), h = size_t(img->desc.height);
    // The row pitch must be a whole number of pixels because GL takes it in pixels. The last row
    // needs no padding: 100 by 50 pixels of 4 bytes with a pitch of 512 need 512 * 49 + 400 =
    // 25488 bytes.
    if (!pf || pf->block_bytes || pf->depth || pf->bytes_per_pixel <= 0 ||
        dst_row_bytes % size_t(pf->bytes_per_pixel) != 0 || dst_row_bytes < w * size_t(pf->bytes_per_pixel) ||
        dst_size < dst_row_bytes * (h - 1) + w * size_t(pf->bytes_per_pixel)) {
        GFX_ERROR(SG_LOGITEM_READBACK_REFUSED, "sg_read_image_rows: unreadable format or destination too small");
        return false;
    }
    if (!g.read_fbo) glCreateFramebuffers(1, &g.read_fbo);
    glNamedFramebufferTexture(g.read_fbo, GL_DEPTH_ATTACHMENT, 0, 0);
    glNamedFramebufferTexture(g.read_fbo, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    glNamedFramebufferTexture(g.read_fbo, GL_COLOR_ATTACHMENT0, img->gl, 0);
    GLint prev_read = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &prev_read);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.read_fbo);
    glNamedFramebufferReadBuffer(g.read_fbo, GL_COLOR_ATTACHMENT0);
    // With a pack buffer still bound, GL would take dst as an offset into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // A pitch of 512 bytes at 4 bytes per pixel gives a row length of 128.
    glPixelStorei(GL_PACK_ROW_LENGTH, GLint(dst_row_bytes / size_t(pf->bytes_per_pixel)));
    glReadnPixels(0, 0, GLsizei(w), GLsizei(h), pf->format, pf->type, GLsizei(std::min<size_t>(dst_size, 0x7fffffff)), dst);
    // Row length is global pack state and would skew later reads that expect packed rows.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(prev_read));
    g.cache.framebuffer = ~0u;
    return true;
}

} // extern "C"
