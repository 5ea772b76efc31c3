/*
 * Translates the library's pixel and vertex format enums into the GL constants and sizes that
 * describe texture storage, transfers and vertex attributes. Two constant tables hold the facts,
 * and two lookup functions find a row by subtracting the first enum value that has one. Position
 * is the sole link between enum and row, so a value added to or moved in an enum needs the same
 * change here. Uncompressed rows carry a transfer format, a type and bytes per pixel; compressed
 * rows leave those at zero and carry bytes per block. A value outside a table yields nullptr,
 * which callers must expect.
 */
#include "libs/varev/detail/formats.hpp"

namespace varev::detail {

namespace {

// ORDER: one row per sg_pixel_format value, starting at SG_PIXELFORMAT_R8.
const PixelFormatGl kPixelFormats[] = {
    /* R8 */ {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, false, false, false, false, nullptr},
    /* RG8 */ {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0, false, false, false, false, nullptr},
    /* RGBA8 */ {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, false, false, false, false, nullptr},
    /* SRGB8A8 */ {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, false, false, true, false, nullptr},
    // GL core has no BGRA storage; the bytes are swizzled on upload and readback.
    /* BGRA8 */ {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, false, false, false, false, nullptr},
    /* RGB10A2 */ {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 0, false, false, false, false, nullptr},
    /* R16F */ {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0, false, false, false, true, nullptr},
    /* RG16F */ {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 0, false, false, false, true, nullptr},
    /* RGBA16F */ {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, false, false, false, true, nullptr},
    /* R32F */ {GL_R32F, GL_RED, GL_FLOAT, 4, 0, false, false, false, true, nullptr},
    /* RG32F */ {GL_RG32F, GL_RG, GL_FLOAT, 8, 0, false, false, false, true, nullptr},
    /* RGBA32F */ {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0, false, false, false, true, nullptr},
    /* R32UI */ {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, 0, false, false, false, false, nullptr},
    /* DEPTH */ {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, 0, true, false, false, false, nullptr},
    /* DEPTH_STENCIL */ {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, 0, true, true, false, false, nullptr},
    /* BC1_RGBA */ {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, false, false, false, false, "GL_EXT_texture_compression_s3tc"},
    /* BC3_RGBA */ {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, false, false, false, false, "GL_EXT_texture_compression_s3tc"},
    /* BC4_R */ {GL_COMPRESSED_RED_RGTC1, 0, 0, 0, 8, false, false, false, false, nullptr},
    /* BC5_RG */ {GL_COMPRESSED_RG_RGTC2, 0, 0, 0, 16, false, false, false, false, nullptr},
    /* BC7_RGBA */ {GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 0, 16, false, false, false, false, "GL_ARB_texture_compression_bptc"},
    /* BC7_SRGBA */ {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 0, 0, 0, 16, false, false, true, false, "GL_ARB_texture_compression_bptc"},
    /* ETC2_RGB8 */ {GL_COMPRESSED_RGB8_ETC2, 0, 0, 0, 8, false, false, false, false, "GL_ARB_ES3_compatibility"},
    /* ETC2_RGBA8 */ {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, 0, 16, false, false, false, false, "GL_ARB_ES3_compatibility"},
    /* ETC2_SRGB8A8 */ {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, 0, 16, false, false, true, false, "GL_ARB_ES3_compatibility"},
    /* EAC_R11 */ {GL_COMPRESSED_R11_EAC, 0, 0, 0, 8, false, false, false, false, "GL_ARB_ES3_compatibility"},
    /* EAC_RG11 */ {GL_COMPRESSED_RG11_EAC, 0, 0, 0, 16, false, false, false, false, "GL_ARB_ES3_compatibility"},
    /* ASTC_4x4_RGBA */ {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0, 0, 16, false, false, false, false, "GL_KHR_texture_compression_astc_ldr"},
    /* ASTC_4x4_SRGBA */ {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0, 0, 16, false, false, true, false, "GL_KHR_texture_compression_astc_ldr"},
};
// Catches a missing or surplus row at compile time when the enum grows, but not rows in the wrong
// order: two swapped rows keep the count right and give each format the other's GL constants.
static_assert(sizeof(kPixelFormats) / sizeof(kPixelFormats[0]) == _SG_PIXELFORMAT_NUM - SG_PIXELFORMAT_R8,
              "one row per pixel format");

// ORDER: one row per sg_vertex_format value, starting at SG_VERTEXFORMAT_FLOAT.
const VertexFormatGl kVertexFormats[] = {
    /* FLOAT */ {1, GL_FLOAT, GL_FALSE, false, 4},
    /* FLOAT2 */ {2, GL_FLOAT, GL_FALSE, false, 8},
    /* FLOAT3 */ {3, GL_FLOAT, GL_FALSE, false, 12},
    /* FLOAT4 */ {4, GL_FLOAT, GL_FALSE, false, 16},
    /* INT */ {1, GL_INT, GL_FALSE, true, 4},
    /* INT4 */ {4, GL_INT, GL_FALSE, true, 16},
    /* UINT */ {1, GL_UNSIGNED_INT, GL_FALSE, true, 4},
    /* UINT4 */ {4, GL_UNSIGNED_INT, GL_FALSE, true, 16},
    /* BYTE4 */ {4, GL_BYTE, GL_FALSE, true, 4},
    /* BYTE4N */ {4, GL_BYTE, GL_TRUE, false, 4},
    /* UBYTE4 */ {4, GL_UNSIGNED_BYTE, GL_FALSE, true, 4},
    /* UBYTE4N */ {4, GL_UNSIGNED_BYTE, GL_TRUE, false, 4},
    /* SHORT2 */ {2, GL_SHORT, GL_FALSE, true, 4},
    /* SHORT2N */ {2, GL_SHORT, GL_TRUE, false, 4},
    /* USHORT2N */ {2, GL_UNSIGNED_SHORT, GL_TRUE, false, 4},
    /* SHORT4 */ {4, GL_SHORT, GL_FALSE, true, 8},
    /* SHORT4N */ {4, GL_SHORT, GL_TRUE, false, 8},
    /* USHORT4 */ {4, GL_UNSIGNED_SHORT, GL_FALSE, true, 8},
    /* USHORT4N */ {4, GL_UNSIGNED_SHORT, GL_TRUE, false, 8},
    /* HALF2 */ {2, GL_HALF_FLOAT, GL_FALSE, false, 4},
    /* HALF4 */ {4, GL_HALF_FLOAT, GL_FALSE, false, 8},
};
// Same count check for vertex formats. The last number in a row is the component count times the
// component size, so SHORT4 is 4 * 2 = 8 bytes. The fourth field is true for integer types that
// are not normalized, such as UBYTE4, which reach the shader as whole numbers; UBYTE4N turns 255
// into 1.0 instead.
static_assert(sizeof(kVertexFormats) / sizeof(kVertexFormats[0]) == _SG_VERTEXFORMAT_NUM - SG_VERTEXFORMAT_FLOAT,
              "one row per vertex format");

} // namespace

// The row is static data: the pointer stays valid for the whole run and is never freed by the
// caller.
const PixelFormatGl* pixel_format_gl(sg_pixel_format fmt) {
    // Values below R8 have no row and would index before the table; _SG_PIXELFORMAT_NUM is one
    // past the last row.
    if (fmt < SG_PIXELFORMAT_R8 || fmt >= _SG_PIXELFORMAT_NUM) return nullptr;
    return &kPixelFormats[fmt - SG_PIXELFORMAT_R8];
}

const VertexFormatGl* vertex_format_gl(sg_vertex_format fmt) {
    // Both ends are checked because the enum may arrive from a caller's struct with an unset or
    // out-of-range value.
    if (fmt < SG_VERTEXFORMAT_FLOAT || fmt >= _SG_VERTEXFORMAT_NUM) return nullptr;
    return &kVertexFormats[fmt - SG_VERTEXFORMAT_FLOAT];
}

} // namespace varev::detail
