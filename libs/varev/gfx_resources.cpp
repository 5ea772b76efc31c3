// gfx resources: buffers, images, samplers, shaders, pipelines and views.
#include <string>

#include "libs/varev/detail/gfx_state.hpp"

using namespace varev::detail;
using namespace varev::detail::gfx;

namespace {

// Compares each level's byte count with what the format needs at that level's extent, and writes
// *why only on failure. It indexes mip_levels up to num_mipmaps, so the caller must have bounded
// that count first. upload_image_levels relies on this check and does none of its own.
bool validate_image_data(const sg_image_desc& d, const sg_image_data& data, const char** why) {
    for (int level = 0; level < d.num_mipmaps; ++level) {
        const sg_range& r = data.mip_levels[level];
        size_t need = sg_query_surface_size(d.pixel_format, mip_extent(d.width, level), mip_extent(d.height, level));
        if (!r.ptr || r.size < need) {
            *why = "image data: a mip level is missing or smaller than its size";
            return false;
        }
    }
    return true;
}

void upload_image_levels(const Image& img, const sg_image_data& data) {
    const PixelFormatGl* pf = pixel_format_gl(img.desc.pixel_format);
    // Source rows are tightly packed. With GL's default alignment of 4, a row of 3 one-byte pixels
    // would be read as if it took 4 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // A bound unpack buffer would make GL read r.ptr as an offset into it.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (int level = 0; level < img.desc.num_mipmaps; ++level) {
        int w = mip_extent(img.desc.width, level), h = mip_extent(img.desc.height, level);
        const sg_range& r = data.mip_levels[level];
        // Block-compressed formats go through a separate GL call that needs the exact byte size of
        // the level. That size is computed afresh, since r.size may be larger.
        if (pf->block_bytes) {
            GLsizei size = GLsizei(sg_query_surface_size(img.desc.pixel_format, w, h));
            glCompressedTextureSubImage2D(img.gl, level, 0, 0, w, h, pf->internal_format, size, r.ptr);
        } else {
            glTextureSubImage2D(img.gl, level, 0, 0, w, h, pf->format, pf->type, r.ptr);
        }
    }
}

// -- shaders --------------------------------------------------------------

GLuint compile_stage(GLenum kind, const char* source, std::string* log) {
    // Returns 0 on failure, after copying the compiler's message into log and deleting the shader
    // object. On success the caller owns the returned object.
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = GL_FALSE;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The buffer is zeroed and one byte is held back, so the text ends in a null; longer logs
        // are cut at 2047 characters.
        char buf[2048] = {};
        glGetShaderInfoLog(s, sizeof buf - 1, nullptr, buf);
        *log = buf;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLenum gl_compare(sg_compare_func f) {
    switch (f) {
    case SG_COMPAREFUNC_NEVER: return GL_NEVER;
    case SG_COMPAREFUNC_LESS: return GL_LESS;
    case SG_COMPAREFUNC_EQUAL: return GL_EQUAL;
    case SG_COMPAREFUNC_LESS_EQUAL: return GL_LEQUAL;
    case SG_COMPAREFUNC_GREATER: return GL_GREATER;
    case SG_COMPAREFUNC_NOT_EQUAL: return GL_NOTEQUAL;
    case SG_COMPAREFUNC_GREATER_EQUAL: return GL_GEQUAL;
    // Values without a case of their own, such as an unset compare function, let every fragment
    // pass. sg_make_pipeline then leaves the depth test off unless depth is written.
    default: return GL_ALWAYS;
    }
}

GLenum gl_primitive(sg_primitive_type t) {
    switch (t) {
    case SG_PRIMITIVETYPE_POINTS: return GL_POINTS;
    case SG_PRIMITIVETYPE_LINES: return GL_LINES;
    case SG_PRIMITIVETYPE_LINE_STRIP: return GL_LINE_STRIP;
    case SG_PRIMITIVETYPE_TRIANGLE_STRIP: return GL_TRIANGLE_STRIP;
    // An unset primitive type draws triangles.
    default: return GL_TRIANGLES;
    }
}

GLint gl_filter(sg_filter f) { return f == SG_FILTER_LINEAR ? GL_LINEAR : GL_NEAREST; }

// Combines the filter within a level and the filter between levels into the single enum GL
// expects. Linear with nearest mip gives GL_LINEAR_MIPMAP_NEAREST. The result always names a
// mipmapped mode; magnification has no such part and uses gl_filter.
GLint gl_min_filter(sg_filter min, sg_filter mip) {
    bool lin = min == SG_FILTER_LINEAR, mlin = mip == SG_FILTER_LINEAR;
    if (lin) return mlin ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mlin ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

GLint gl_wrap(sg_wrap w) {
    switch (w) {
    case SG_WRAP_CLAMP_TO_EDGE: return GL_CLAMP_TO_EDGE;
    case SG_WRAP_MIRRORED_REPEAT: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
    }
}

} // namespace

extern "C" {

// -- buffers --------------------------------------------------------------

sg_buffer sg_make_buffer(const sg_buffer_desc* desc) {
    if (!require_setup("sg_make_buffer") || !desc) return {0};
    sg_buffer_usage u = desc->usage;
    // A buffer with no stated purpose becomes a vertex buffer. This changes the local copy u,
    // which is what the Buffer record keeps.
    if (!u.vertex_buffer && !u.index_buffer && !u.storage_buffer) u.vertex_buffer = true;
    // Counted before the default is filled in, so 0 means that no update kind was named and the
    // buffer becomes immutable, while 2 or 3 is a contradiction refused below.
    int kinds = int(u.immutable) + int(u.dynamic_update) + int(u.stream_update);
    if (kinds == 0) u.immutable = true;
    // Without an explicit size the data decides. A dynamic buffer may be larger than its first
    // data: size 256 with 64 bytes of data is accepted, and the other 192 bytes start undefined.
    // An immutable buffer with the same numbers is refused, because it could never be filled
    // later.
    size_t size = desc->size ? desc->size : desc->data.size;
    if (kinds > 1) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: more than one update kind");
        return {0};
    }
    // The upper limit also keeps the offsets returned by sg_append_buffer within int.
    if (size == 0 || size > size_t(INT32_MAX)) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: size is 0 or too large");
        return {0};
    }
    if (u.immutable && (!desc->data.ptr || desc->data.size < size)) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: an immutable buffer needs all of its data");
        return {0};
    }
    if (desc->data.ptr && desc->data.size > size) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: data is larger than the buffer");
        return {0};
    }
    // The slot is taken after all descriptor checks, so the refusals above have nothing to give
    // back.
    uint32_t id = g.buffers.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_buffer: buffer pool exhausted");
        return {0};
    }
    Buffer& b = *g.buffers.get(id);
    b.size = size;
    b.usage = u;
    b.updatable = !u.immutable;
    // Errors left by earlier calls are cleared first, so that gl_failed below judges this creation
    // alone.
    drain_gl_errors();
    glCreateBuffers(1, &b.gl);
    // Immutable storage gets its contents here and no flags, after which GL rejects
    // glNamedBufferSubData on it. GL_DYNAMIC_STORAGE_BIT is what permits the writes made by
    // sg_update_buffer and sg_append_buffer.
    glNamedBufferStorage(b.gl, GLsizeiptr(size), u.immutable ? desc->data.ptr : nullptr,
                         u.immutable ? 0 : GL_DYNAMIC_STORAGE_BIT);
    // The first data is uploaded separately because it may be shorter than the buffer, whereas
    // glNamedBufferStorage would read the full size from the pointer.
    if (!u.immutable && desc->data.ptr)
        glNamedBufferSubData(b.gl, 0, GLsizeiptr(desc->data.size), desc->data.ptr);
    if (gl_failed()) {
        glDeleteBuffers(1, &b.gl);
        g.buffers.free(id);
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_buffer: GL could not create the buffer");
        return {0};
    }
    label_object(GL_BUFFER, b.gl, desc->label);
    b.state = SG_RESOURCESTATE_VALID;
    return {id};
}

// The null handle is accepted silently, while a stale one is reported. Cached uses of the GL name
// are dropped before the name is deleted, since GL may hand the same name to the next buffer.
void sg_destroy_buffer(sg_buffer buf) {
    if (!buf.id || !require_setup("sg_destroy_buffer")) return;
    Buffer* b = g.buffers.get(buf.id);
    if (!b) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_buffer: handle is stale or invalid");
        return;
    }
    // Pipelines' VAOs may still name this buffer; forget those bindings so a
    // later buffer reusing the GL name is rebound.
    for (uint32_t pid : g.pipelines.live_ids()) {
        Pipeline* p = g.pipelines.get(pid);
        for (auto& vb : p->bound)
            if (vb.gl == b->gl) vb = VertexBinding{};
        if (p->bound_index == b->gl) p->bound_index = 0;
    }
    // A stale entry here would make a new storage buffer with a reused name look as if it were
    // already bound.
    for (size_t i = 0; i < g.cache.ssbo.size(); ++i)
        if (g.cache.ssbo[i] == b->gl) g.cache.ssbo[i] = 0;
    if (g.index_buffer == b->gl) g.index_buffer = 0;
    glDeleteBuffers(1, &b->gl);
    ++g.destroy_epoch;
    g.buffers.free(buf.id);
}

sg_resource_state sg_query_buffer_state(sg_buffer buf) { return state_of(g.buffers, buf.id); }

size_t sg_query_buffer_size(sg_buffer buf) {
    if (!g.valid) return 0;
    Buffer* b = g.buffers.get(buf.id);
    return b ? b->size : 0;
}

// Writes from offset 0 and allows one update per buffer and frame. Data shorter than the buffer
// leaves the remaining bytes as they were.
void sg_update_buffer(sg_buffer buf, const sg_range* data) {
    if (!require_setup("sg_update_buffer")) return;
    Buffer* b = g.buffers.get(buf.id);
    if (!b) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_update_buffer: handle is stale or invalid");
        return;
    }
    if (!b->updatable) {
        GFX_ERROR(SG_LOGITEM_BUFFER_UPDATE_REFUSED, "sg_update_buffer: the buffer is immutable");
        return;
    }
    // An append also blocks the update, because writing from offset 0 would overwrite ranges
    // already handed out in this frame.
    if (b->update_frame == g.frame || b->append_frame == g.frame) {
        GFX_ERROR(SG_LOGITEM_BUFFER_UPDATE_REFUSED, "sg_update_buffer: the buffer was already written this frame");
        return;
    }
    if (!data || !data->ptr || data->size == 0 || data->size > b->size) {
        GFX_ERROR(SG_LOGITEM_BUFFER_OVERFLOW, "sg_update_buffer: data is empty or larger than the buffer");
        return;
    }
    glNamedBufferSubData(b->gl, 0, GLsizeiptr(data->size), data->ptr);
    b->update_frame = g.frame;
}

// Places data behind what was appended earlier in the same frame and returns its byte offset, or
// -1 on failure. Appends of 10 and then 6 bytes return 0 and 12 and leave append_pos at 18; a
// third would start at 20.
int sg_append_buffer(sg_buffer buf, const sg_range* data) {
    if (!require_setup("sg_append_buffer")) return -1;
    Buffer* b = g.buffers.get(buf.id);
    if (!b) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_append_buffer: handle is stale or invalid");
        return -1;
    }
    // Several appends per frame are allowed, but none after an update, whose data starts at offset
    // 0 just as the appends do.
    if (!b->updatable || b->update_frame == g.frame) {
        GFX_ERROR(SG_LOGITEM_BUFFER_UPDATE_REFUSED,
                  "sg_append_buffer: the buffer is immutable or was updated this frame");
        return -1;
    }
    // The position is reset by the first append of a new frame, not at the frame change itself.
    // From then on the previous frame's data is overwritten.
    if (b->append_frame != g.frame) {
        b->append_frame = g.frame;
        b->append_pos = 0;
    }
    // Null data asks for the current end position, without the rounding applied below and without
    // moving it.
    if (!data || !data->ptr) return int(b->append_pos);
    // Offsets handed back must suit any binding: 4-byte aligned.
    size_t pos = (b->append_pos + 3) & ~size_t(3);
    // The size is tested first so that the subtraction cannot wrap. With a 100 byte buffer, pos 96
    // and 8 bytes of data, 96 > 92 refuses the append.
    if (data->size > b->size || pos > b->size - data->size) {
        GFX_ERROR(SG_LOGITEM_BUFFER_OVERFLOW, "sg_append_buffer: the data does not fit behind this frame's appends");
        return -1;
    }
    if (data->size) glNamedBufferSubData(b->gl, GLintptr(pos), GLsizeiptr(data->size), data->ptr);
    b->append_pos = pos + data->size;
    return int(pos);
}

// -- images ---------------------------------------------------------------

sg_image sg_make_image(const sg_image_desc* desc) {
    if (!require_setup("sg_make_image") || !desc) return {0};
    // Defaults are filled into a copy, which later becomes the stored description; the caller's
    // struct stays untouched.
    sg_image_desc d = *desc;
    if (d.type != SG_IMAGETYPE_DEFAULT && d.type != SG_IMAGETYPE_2D) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_image: only 2D images are supported");
        return {0};
    }
    d.type = SG_IMAGETYPE_2D;
    if (d.num_mipmaps == 0) d.num_mipmaps = 1;
    if (d.sample_count == 0) d.sample_count = 1;
    if (d.pixel_format == SG_PIXELFORMAT_DEFAULT)
        d.pixel_format = d.usage.depth_stencil_attachment ? g.desc.environment.defaults.depth_format : SG_PIXELFORMAT_RGBA8;
    int kinds = int(d.usage.immutable) + int(d.usage.dynamic_update) + int(d.usage.stream_update);
    if (kinds == 0) d.usage.immutable = true;
    bool attachment = d.usage.color_attachment || d.usage.depth_stencil_attachment;
    const PixelFormatGl* pf = pixel_format_gl(d.pixel_format);
    sg_pixelformat_info info = sg_query_pixelformat(d.pixel_format);
    const char* why = nullptr;
    // This test stands apart from the chain below because that chain reads pf->depth and so needs
    // pf to be non-null.
    if (!pf || !info.sample) {
        GFX_ERROR(SG_LOGITEM_UNSUPPORTED_PIXELFORMAT, "sg_make_image: pixel format is not supported by this device");
        return {0};
    }
    // The first failing test sets the message. Order matters: data validation comes last because
    // it walks num_mipmaps levels, a count that is bounded by an earlier branch. That branch
    // allows a full chain down to one pixel: for 300 by 200, log2(300) is about 8.2, so 8 + 1 = 9
    // levels. The attachment test compares two flags, so colour use with a depth format and depth
    // use with a colour format both fail.
    if (kinds > 1) why = "sg_make_image: more than one update kind";
    else if (d.width <= 0 || d.height <= 0 || d.width > g.limits.max_image_size_2d ||
             d.height > g.limits.max_image_size_2d)
        why = "sg_make_image: width or height out of range";
    else if (d.num_mipmaps < 0 || d.num_mipmaps > SG_MAX_MIPMAPS ||
             d.num_mipmaps > int(std::floor(std::log2(double(std::max(d.width, d.height))))) + 1)
        why = "sg_make_image: too many mip levels for the size";
    else if (d.sample_count != 1)
        why = "sg_make_image: multisampled images are not supported";
    else if (d.usage.color_attachment && d.usage.depth_stencil_attachment)
        why = "sg_make_image: both colour and depth attachment";
    else if (attachment && (!info.render || (d.usage.color_attachment == pf->depth)))
        why = "sg_make_image: the pixel format cannot be this kind of attachment";
    else if (attachment && !d.usage.immutable)
        why = "sg_make_image: attachments cannot be updated";
    else if (!attachment && d.usage.immutable && !validate_image_data(d, d.data, &why)) {
    }
    // The empty branch above still counts: validate_image_data has set why by the time it is
    // entered.
    if (why) {
        GFX_ERROR(d.pixel_format && attachment && !info.render ? SG_LOGITEM_UNSUPPORTED_PIXELFORMAT
                                                                : SG_LOGITEM_INVALID_DESC,
                  why);
        return {0};
    }
    uint32_t id = g.images.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_image: image pool exhausted");
        return {0};
    }
    Image& img = *g.images.get(id);
    img.desc = d;
    // Data pointers and label refer to the caller's memory, which need not outlive this call, so
    // they are not kept. The upload below still uses d.data.
    img.desc.data = {};
    img.desc.label = nullptr;
    drain_gl_errors();
    glCreateTextures(GL_TEXTURE_2D, 1, &img.gl);
    // Storage allocated this way has a fixed format and level count. sg_make_view depends on that,
    // since glTextureView accepts only textures with immutable storage.
    glTextureStorage2D(img.gl, d.num_mipmaps, pf->internal_format, d.width, d.height);
    glTextureParameteri(img.gl, GL_TEXTURE_MAX_LEVEL, d.num_mipmaps - 1);
    // Contents are taken from the description for immutable images that are not attachments.
    // Initial data for an updatable image is ignored; it gets its pixels from sg_update_image.
    if (!attachment && d.usage.immutable) upload_image_levels(img, d.data);
    if (gl_failed()) {
        glDeleteTextures(1, &img.gl);
        g.images.free(id);
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_image: GL could not create the image");
        return {0};
    }
    label_object(GL_TEXTURE, img.gl, desc->label);
    img.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_image(sg_image handle) {
    if (!handle.id || !require_setup("sg_destroy_image")) return;
    Image* img = g.images.get(handle.id);
    if (!img) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_image: handle is stale or invalid");
        return;
    }
    // Attachment views that still name this image can no longer form a pass.
    for (uint32_t vid : g.views.live_ids()) {
        View* v = g.views.get(vid);
        if ((v->kind == ViewKind::color_attachment || v->kind == ViewKind::depth_attachment) &&
            v->resource_id == handle.id)
            forget_framebuffers_using(vid);
    }
    // All texture units are forgotten rather than searched for a match, which costs at most some
    // repeated binds.
    for (auto& t : g.cache.textures) t = 0;
    glDeleteTextures(1, &img->gl);
    ++g.destroy_epoch;
    g.images.free(handle.id);
}

sg_resource_state sg_query_image_state(sg_image img) { return state_of(g.images, img.id); }

// The result has the defaults filled in, for example one mip level where 0 was given, and carries
// no data or label. A stale handle yields an empty description.
sg_image_desc sg_query_image_desc(sg_image handle) {
    if (!g.valid) return {};
    Image* img = g.images.get(handle.id);
    return img ? img->desc : sg_image_desc{};
}

// Replaces all mip levels at once, at most once per frame. Attachments are refused as well, since
// sg_make_image accepts them only as immutable.
void sg_update_image(sg_image handle, const sg_image_data* data) {
    if (!require_setup("sg_update_image")) return;
    Image* img = g.images.get(handle.id);
    if (!img) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_update_image: handle is stale or invalid");
        return;
    }
    const char* why = nullptr;
    if (img->desc.usage.immutable) why = "sg_update_image: the image is immutable";
    else if (img->update_frame == g.frame) why = "sg_update_image: the image was already updated this frame";
    else if (!data || !validate_image_data(img->desc, *data, &why)) {
        // validate_image_data sets its own message, so why is still null here just when data
        // itself was null.
        if (!why) why = "sg_update_image: no data";
    }
    if (why) {
        GFX_ERROR(SG_LOGITEM_IMAGE_UPDATE_REFUSED, why);
        return;
    }
    upload_image_levels(*img, *data);
    img->update_frame = g.frame;
}

// -- samplers -------------------------------------------------------------

sg_sampler sg_make_sampler(const sg_sampler_desc* desc) {
    if (!require_setup("sg_make_sampler") || !desc) return {0};
    uint32_t id = g.samplers.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_sampler: sampler pool exhausted");
        return {0};
    }
    Sampler& s = *g.samplers.get(id);
    glCreateSamplers(1, &s.gl);
    glSamplerParameteri(s.gl, GL_TEXTURE_MIN_FILTER, gl_min_filter(desc->min_filter, desc->mipmap_filter));
    glSamplerParameteri(s.gl, GL_TEXTURE_MAG_FILTER, gl_filter(desc->mag_filter));
    glSamplerParameteri(s.gl, GL_TEXTURE_WRAP_S, gl_wrap(desc->wrap_u));
    glSamplerParameteri(s.gl, GL_TEXTURE_WRAP_T, gl_wrap(desc->wrap_v));
    glSamplerParameterf(s.gl, GL_TEXTURE_MIN_LOD, desc->min_lod);
    // A max_lod of 0 or less counts as unset and becomes 1000, GL's own default, which leaves the
    // upper end unrestricted in practice.
    glSamplerParameterf(s.gl, GL_TEXTURE_MAX_LOD, desc->max_lod > 0.0f ? desc->max_lod : 1000.0f);
    // Anisotropy is a quality hint: it is dropped without an error when the extension is missing
    // and is limited to 16, so a request for 32 sets 16.
    if (desc->max_anisotropy > 1 && epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
        glSamplerParameterf(s.gl, GL_TEXTURE_MAX_ANISOTROPY, float(std::min(desc->max_anisotropy, 16u)));
    label_object(GL_SAMPLER, s.gl, desc->label);
    s.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_sampler(sg_sampler smp) {
    if (!smp.id || !require_setup("sg_destroy_sampler")) return;
    Sampler* s = g.samplers.get(smp.id);
    if (!s) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_sampler: handle is stale or invalid");
        return;
    }
    // GL resets units that use a deleted sampler to 0, so 0 keeps the cache in step with the real
    // binding. A kept name could later match an unrelated new sampler.
    for (auto& c : g.cache.samplers)
        if (c == s->gl) c = 0;
    glDeleteSamplers(1, &s->gl);
    ++g.destroy_epoch;
    g.samplers.free(smp.id);
}

sg_resource_state sg_query_sampler_state(sg_sampler smp) { return state_of(g.samplers, smp.id); }

// -- shaders --------------------------------------------------------------

sg_shader sg_make_shader(const sg_shader_desc* desc) {
    // Bad descriptions and a full pool return the null handle. Compile and link errors instead
    // return a live handle in the failed state, which occupies its slot until sg_destroy_shader is
    // called.
    if (!require_setup("sg_make_shader") || !desc) return {0};
    if (!desc->vertex_func.source || !desc->fragment_func.source) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_shader: vertex and fragment sources are required");
        return {0};
    }
    for (const auto& pair : desc->texture_sampler_pairs) {
        if (pair.stage == SG_SHADERSTAGE_NONE) continue;
        // The two range tests must stay in front, because the conditions after them index the
        // arrays with these slots.
        if (pair.view_slot >= SG_MAX_VIEW_BINDSLOTS || pair.sampler_slot >= SG_MAX_SAMPLER_BINDSLOTS ||
            desc->views[pair.view_slot].texture.stage == SG_SHADERSTAGE_NONE ||
            desc->samplers[pair.sampler_slot].stage == SG_SHADERSTAGE_NONE) {
            GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_shader: a texture-sampler pair names an unused slot");
            return {0};
        }
    }
    // Each slot gets a single kind in view_kind below, so a slot declared as both would be
    // ambiguous.
    for (const auto& v : desc->views) {
        if (v.texture.stage != SG_SHADERSTAGE_NONE && v.storage_buffer.stage != SG_SHADERSTAGE_NONE) {
            GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_shader: a view slot is both texture and storage buffer");
            return {0};
        }
    }
    uint32_t id = g.shaders.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_shader: shader pool exhausted");
        return {0};
    }
    Shader& s = *g.shaders.get(id);
    // Size 0 marks a uniform block slot that the shader does not use.
    for (int i = 0; i < SG_MAX_UNIFORMBLOCK_BINDSLOTS; ++i)
        s.ub_size[size_t(i)] = desc->uniform_blocks[i].stage != SG_SHADERSTAGE_NONE ? desc->uniform_blocks[i].size : 0;
    for (int i = 0; i < SG_MAX_VIEW_BINDSLOTS; ++i) {
        // In view_kind, 1 stands for a texture and 2 for a storage buffer; unused slots are not
        // written.
        if (desc->views[i].texture.stage != SG_SHADERSTAGE_NONE) s.view_kind[size_t(i)] = 1;
        else if (desc->views[i].storage_buffer.stage != SG_SHADERSTAGE_NONE) s.view_kind[size_t(i)] = 2;
    }
    // The sampler slot is stored plus one so that 0 can mean no sampler: slot 0 is kept as 1, slot
    // 3 as 4. If two pairs name the same view slot, the later one wins.
    for (const auto& pair : desc->texture_sampler_pairs)
        if (pair.stage != SG_SHADERSTAGE_NONE) s.unit_sampler[pair.view_slot] = uint8_t(pair.sampler_slot + 1);

    std::string log;
    GLuint vs = compile_stage(GL_VERTEX_SHADER, desc->vertex_func.source, &log);
    // The fragment stage is skipped once the vertex stage has failed, so log holds the message of
    // the stage that failed.
    GLuint fs = vs ? compile_stage(GL_FRAGMENT_SHADER, desc->fragment_func.source, &log) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        std::string msg = "sg_make_shader: GLSL compile failed: " + log;
        GFX_ERROR(SG_LOGITEM_SHADER_COMPILE_FAILED, msg.c_str());
        s.state = SG_RESOURCESTATE_FAILED;
        return {id};
    }
    s.program = glCreateProgram();
    glAttachShader(s.program, vs);
    glAttachShader(s.program, fs);
    glLinkProgram(s.program);
    // Deleting an attached shader object only marks it; GL frees it together with the program, so
    // no handle to it has to be kept.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(s.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[2048] = {};
        glGetProgramInfoLog(s.program, sizeof buf - 1, nullptr, buf);
        std::string msg = std::string("sg_make_shader: GLSL link failed: ") + buf;
        GFX_ERROR(SG_LOGITEM_SHADER_LINK_FAILED, msg.c_str());
        glDeleteProgram(s.program);
        // A zero program tells sg_destroy_shader that there is no GL object left to delete.
        s.program = 0;
        s.state = SG_RESOURCESTATE_FAILED;
        return {id};
    }
    for (const auto& pair : desc->texture_sampler_pairs) {
        // A pair without a name leaves its sampler uniform at whatever the GLSL source set.
        if (pair.stage == SG_SHADERSTAGE_NONE || !pair.glsl_name) continue;
        GLint loc = glGetUniformLocation(s.program, pair.glsl_name);
        // The texture unit equals the view slot, the same index unit_sampler uses. A location of
        // -1 means the linked program has no such active uniform, which is no error. The uniform
        // is set without binding the program, so the cached program stays correct.
        if (loc >= 0) glProgramUniform1i(s.program, loc, pair.view_slot);
    }
    label_object(GL_PROGRAM, s.program, desc->label);
    s.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_shader(sg_shader shd) {
    if (!shd.id || !require_setup("sg_destroy_shader")) return;
    Shader* s = g.shaders.get(shd.id);
    if (!s) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_shader: handle is stale or invalid");
        return;
    }
    if (s->program) {
        // The cached program becomes a name that no program has, so a new program reusing the old
        // name is not mistaken for the current one.
        if (g.cache.program == s->program) g.cache.program = ~0u;
        glDeleteProgram(s->program);
    }
    ++g.destroy_epoch;
    g.shaders.free(shd.id);
}

sg_resource_state sg_query_shader_state(sg_shader shd) { return state_of(g.shaders, shd.id); }

// -- pipelines ------------------------------------------------------------

sg_pipeline sg_make_pipeline(const sg_pipeline_desc* desc) {
    // An invalid layout or count returns the null handle, while a shader that is not valid yields
    // a handle in the failed state with no vertex array.
    if (!require_setup("sg_make_pipeline") || !desc) return {0};
    const sg_pipeline_desc& d = *desc;
    // A colour count of 0 is read as unset and becomes 1.
    int color_count = d.color_count ? d.color_count : 1;
    if (color_count < 0 || color_count > g.limits.max_color_attachments) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_pipeline: colour count out of range");
        return {0};
    }
    if (d.sample_count > 1) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_pipeline: multisampling is not supported");
        return {0};
    }
    // Attribute layout: offsets and strides default to packed, in slot order.
    std::array<int, SG_MAX_VERTEXBUFFER_BINDSLOTS> packed{};
    std::array<bool, SG_MAX_VERTEXBUFFER_BINDSLOTS> explicit_offsets{};
    for (int a = 0; a < SG_MAX_VERTEX_ATTRIBUTES; ++a) {
        const auto& attr = d.layout.attrs[a];
        if (attr.format == SG_VERTEXFORMAT_INVALID) continue;
        if (attr.buffer_index < 0 || attr.buffer_index >= SG_MAX_VERTEXBUFFER_BINDSLOTS || !vertex_format_gl(attr.format) ||
            attr.offset < 0 || a >= g.limits.max_vertex_attrs) {
            GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_pipeline: a vertex attribute is out of range");
            return {0};
        }
        // One non-zero offset switches its whole buffer to explicit offsets, so an offset of 0 on
        // another attribute there really means 0. This pass must finish before any offset is
        // computed, since the deciding attribute may come last.
        if (attr.offset) explicit_offsets[size_t(attr.buffer_index)] = true;
    }
    uint32_t id = g.pipelines.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_pipeline: pipeline pool exhausted");
        return {0};
    }
    Pipeline& p = *g.pipelines.get(id);
    // The shader is remembered by id, so the pipeline holds no pointer that could dangle once the
    // shader is destroyed.
    p.shader_id = d.shader.id;
    Shader* shader = g.shaders.get(d.shader.id);
    if (!shader || shader->state != SG_RESOURCESTATE_VALID) {
        GFX_ERROR(SG_LOGITEM_PIPELINE_SHADER_NOT_VALID, "sg_make_pipeline: the shader is not valid");
        p.state = SG_RESOURCESTATE_FAILED;
        return {id};
    }
    glCreateVertexArrays(1, &p.vao);
    for (int a = 0; a < SG_MAX_VERTEX_ATTRIBUTES; ++a) {
        const auto& attr = d.layout.attrs[a];
        if (attr.format == SG_VERTEXFORMAT_INVALID) continue;
        const auto* vf = vertex_format_gl(attr.format);
        size_t bi = size_t(attr.buffer_index);
        // With no offsets given, attributes of 12 and 8 bytes in one buffer land at 0 and 12, and
        // the packed end becomes 20. With explicit offsets 0 and 16 the end becomes 24. The
        // maximum is used because explicit offsets need not ascend.
        int offset = explicit_offsets[bi] ? attr.offset : packed[bi];
        packed[bi] = std::max(packed[bi], offset + vf->bytes);
        glEnableVertexArrayAttrib(p.vao, GLuint(a));
        if (vf->integer)
            glVertexArrayAttribIFormat(p.vao, GLuint(a), vf->components, vf->type, GLuint(offset));
        else
            glVertexArrayAttribFormat(p.vao, GLuint(a), vf->components, vf->type, vf->normalized, GLuint(offset));
        glVertexArrayAttribBinding(p.vao, GLuint(a), GLuint(bi));
        // One bit per buffer slot: attributes reading from slots 0 and 2 give 1 + 4 = 5.
        p.used_buffers |= 1u << bi;
    }
    for (int b = 0; b < SG_MAX_VERTEXBUFFER_BINDSLOTS; ++b) {
        const auto& bl = d.layout.buffers[b];
        // An unset stride becomes the packed end from the loop above. It is stored in the pipeline
        // because GL takes the stride when a buffer is bound to the vertex array, not with the
        // attribute format.
        p.strides[size_t(b)] = bl.stride ? bl.stride : packed[size_t(b)];
        // A step rate of 0 or less becomes 1, since a divisor of 0 would mean stepping per vertex.
        if (bl.step_func == SG_VERTEXSTEP_PER_INSTANCE)
            glVertexArrayBindingDivisor(p.vao, GLuint(b), GLuint(bl.step_rate > 0 ? bl.step_rate : 1));
    }
    label_object(GL_VERTEX_ARRAY, p.vao, d.label);
    p.primitive = gl_primitive(d.primitive_type);
    if (d.index_type == SG_INDEXTYPE_UINT16) {
        p.index_type = GL_UNSIGNED_SHORT;
        p.index_size = 2;
    } else if (d.index_type == SG_INDEXTYPE_UINT32) {
        p.index_type = GL_UNSIGNED_INT;
        p.index_size = 4;
    }
    // Only the explicit NONE format switches depth off; an unset format still counts as having
    // depth.
    bool has_depth = d.depth.pixel_format != SG_PIXELFORMAT_NONE;
    p.depth_func = gl_compare(d.depth.compare);
    p.depth_write = has_depth && d.depth.write_enabled;
    // GL writes depth only while the depth test is enabled, so the test stays on for GL_ALWAYS
    // when writing is requested. With GL_ALWAYS and no write it has no effect and is left off.
    p.depth_test = has_depth && (p.depth_func != GL_ALWAYS || p.depth_write);
    p.bias = d.depth.bias;
    p.bias_slope = d.depth.bias_slope_scale;
    // Culling has to be requested explicitly as front or back; with other values cull_face is set
    // to GL_BACK but is not meant to apply.
    p.cull = d.cull_mode == SG_CULLMODE_FRONT || d.cull_mode == SG_CULLMODE_BACK;
    p.cull_face = d.cull_mode == SG_CULLMODE_FRONT ? GL_FRONT : GL_BACK;
    // GL judges facing after the upper-left clip origin has mirrored y and
    // compensates for that mirror, so the winding stays the NDC one.
    p.front_face = d.face_winding == SG_FACEWINDING_CCW ? GL_CCW : GL_CW;
    p.color_count = color_count;
    for (int i = 0; i < color_count; ++i) p.colors[size_t(i)] = d.colors[i];
    p.blend_color = d.blend_color;
    p.state = SG_RESOURCESTATE_VALID;
    return {id};
}

void sg_destroy_pipeline(sg_pipeline pip) {
    if (!pip.id || !require_setup("sg_destroy_pipeline")) return;
    Pipeline* p = g.pipelines.get(pip.id);
    if (!p) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_pipeline: handle is stale or invalid");
        return;
    }
    // A pipeline that failed on its shader never got a vertex array.
    if (p->vao) {
        if (g.cache.vao == p->vao) g.cache.vao = ~0u;
        glDeleteVertexArrays(1, &p->vao);
    }
    // g.pipeline is a plain pointer into the pool, so it is cleared before the slot is freed.
    // g.pipeline_ok goes with it, and no pipeline counts as applied any more.
    if (g.pipeline_id == pip.id) {
        g.pipeline = nullptr;
        g.pipeline_ok = false;
    }
    ++g.destroy_epoch;
    g.pipelines.free(pip.id);
}

sg_resource_state sg_query_pipeline_state(sg_pipeline pip) { return state_of(g.pipelines, pip.id); }

// -- views ----------------------------------------------------------------

sg_view sg_make_view(const sg_view_desc* desc) {
    if (!require_setup("sg_make_view") || !desc) return {0};
    int kinds = int(desc->texture.image.id != 0) + int(desc->color_attachment.image.id != 0) +
                int(desc->depth_stencil_attachment.image.id != 0) + int(desc->storage_buffer.buffer.id != 0);
    // The branches below depend on this count: their final else assumes a storage buffer without
    // testing for it.
    if (kinds != 1) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, "sg_make_view: exactly one of texture, attachment or storage buffer");
        return {0};
    }
    // The view is assembled in a local and stored at the end, so a refused description never takes
    // a pool slot.
    View v;
    const char* why = nullptr;
    if (desc->texture.image.id) {
        Image* img = g.images.get(desc->texture.image.id);
        int base = desc->texture.base_mip_level;
        if (!img || img->state != SG_RESOURCESTATE_VALID) why = "sg_make_view: the image is not valid";
        else if (base < 0 || base >= img->desc.num_mipmaps || desc->texture.mip_level_count < 0 ||
                 base + desc->texture.mip_level_count > img->desc.num_mipmaps)
            why = "sg_make_view: mip range outside the image";
        else {
            v.kind = ViewKind::texture;
            v.resource_id = desc->texture.image.id;
            v.mip_level = base;
            // For texture views, size holds a number of mip levels, not bytes. A count of 0 means
            // all levels from base on: base 2 of 9 levels gives 7.
            v.size = desc->texture.mip_level_count ? desc->texture.mip_level_count : img->desc.num_mipmaps - base;
        }
    } else if (desc->color_attachment.image.id || desc->depth_stencil_attachment.image.id) {
        bool color = desc->color_attachment.image.id != 0;
        const sg_attachment_view_desc& ad = color ? desc->color_attachment : desc->depth_stencil_attachment;
        Image* img = g.images.get(ad.image.id);
        if (!img || img->state != SG_RESOURCESTATE_VALID) why = "sg_make_view: the image is not valid";
        else if (color ? !img->desc.usage.color_attachment : !img->desc.usage.depth_stencil_attachment)
            why = "sg_make_view: the image was not made for this kind of attachment";
        else if (ad.mip_level < 0 || ad.mip_level >= img->desc.num_mipmaps)
            why = "sg_make_view: mip level outside the image";
        else {
            // Attachment views create no GL object; they record just the image id and the level.
            v.kind = color ? ViewKind::color_attachment : ViewKind::depth_attachment;
            v.resource_id = ad.image.id;
            v.mip_level = ad.mip_level;
        }
    } else {
        Buffer* b = g.buffers.get(desc->storage_buffer.buffer.id);
        int off = desc->storage_buffer.offset;
        // The offset must be a multiple of the device's storage buffer alignment, which GL
        // requires when binding a range. It is checked before the size because the next branch
        // computes b->size - off.
        if (!b || b->state != SG_RESOURCESTATE_VALID) why = "sg_make_view: the buffer is not valid";
        else if (!b->usage.storage_buffer) why = "sg_make_view: the buffer was not made as a storage buffer";
        else if (off < 0 || size_t(off) >= b->size || off % g.limits.storage_buffer_offset_alignment != 0)
            why = "sg_make_view: storage offset outside the buffer or misaligned";
        else if (desc->storage_buffer.size < 0 || size_t(desc->storage_buffer.size) > b->size - size_t(off))
            why = "sg_make_view: storage range outside the buffer";
        else {
            v.kind = ViewKind::storage_buffer;
            v.resource_id = desc->storage_buffer.buffer.id;
            v.offset = off;
            // Size 0 selects the rest of the buffer: offset 256 in a buffer of 1024 bytes gives
            // 768.
            v.size = desc->storage_buffer.size ? desc->storage_buffer.size : GLsizeiptr(b->size - size_t(off));
        }
    }
    if (why) {
        GFX_ERROR(SG_LOGITEM_INVALID_DESC, why);
        return {0};
    }
    uint32_t id = g.views.alloc();
    if (!id) {
        GFX_ERROR(SG_LOGITEM_POOL_EXHAUSTED, "sg_make_view: view pool exhausted");
        return {0};
    }
    if (v.kind == ViewKind::texture) {
        // The image was looked up and found valid above and nothing has been freed since, so it is
        // used without another check.
        Image* img = g.images.get(v.resource_id);
        const PixelFormatGl* pf = pixel_format_gl(img->desc.pixel_format);
        // glTextureView needs a name that has no target yet, so it must come from glGenTextures;
        // glCreateTextures would already have fixed the target.
        glGenTextures(1, &v.gl_texture);
        // A GL texture view shares the image's storage, so an image destroyed
        // under a live view leaves the view readable instead of dangling.
        glTextureView(v.gl_texture, GL_TEXTURE_2D, img->gl, pf->internal_format, GLuint(v.mip_level), GLuint(v.size),
                      0, 1);
        // A combined format can be sampled as depth or as stencil, and shaders are given the depth
        // part.
        if (pf->stencil) glTextureParameteri(v.gl_texture, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
        label_object(GL_TEXTURE, v.gl_texture, desc->label);
    }
    v.state = SG_RESOURCESTATE_VALID;
    *g.views.get(id) = v;
    return {id};
}

void sg_destroy_view(sg_view view) {
    if (!view.id || !require_setup("sg_destroy_view")) return;
    View* v = g.views.get(view.id);
    if (!v) {
        GFX_ERROR(SG_LOGITEM_INVALID_HANDLE, "sg_destroy_view: handle is stale or invalid");
        return;
    }
    // Framebuffers built with this view are dropped while its id is still valid, before the slot
    // can be reused.
    forget_framebuffers_using(view.id);
    // Texture views are the ones with a GL object. Its name is cleared from the unit cache first,
    // so a later texture with the same name is bound properly.
    if (v->gl_texture) {
        for (auto& t : g.cache.textures)
            if (t == v->gl_texture) t = 0;
        glDeleteTextures(1, &v->gl_texture);
    }
    // Each successful destroy call for a buffer, image, sampler, shader, pipeline or view advances
    // this counter.
    ++g.destroy_epoch;
    g.views.free(view.id);
}

sg_resource_state sg_query_view_state(sg_view view) { return state_of(g.views, view.id); }

} // extern "C"
