// Internal: GL names and sizes behind each varev pixel and vertex format.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>

#include "libs/varev/gfx.h"

namespace varev::detail {

struct PixelFormatGl {
    GLenum internal_format; // 0: no GL equivalent
    GLenum format;          // upload/readback format of uncompressed data
    GLenum type;            // upload/readback component type
    int bytes_per_pixel;    // 0 for compressed formats
    int block_bytes;        // bytes per 4x4 block for compressed formats, else 0
    bool depth;
    bool stencil;
    bool srgb;
    bool is_float;          // float/half colour formats (filter/blend depend on extensions for 32F)
    const char* extension;  // extension the format needs beyond GL 4.5 core, or nullptr
};

// nullptr for DEFAULT, NONE and out-of-range values.
const PixelFormatGl* pixel_format_gl(sg_pixel_format fmt);

struct VertexFormatGl {
    GLint components;
    GLenum type;
    GLboolean normalized;
    bool integer; // read as ivec/uvec in the shader (glVertexArrayAttribIFormat)
    int bytes;
};

const VertexFormatGl* vertex_format_gl(sg_vertex_format fmt);

} // namespace varev::detail
