/*
 * Turns three kinds of texture input into the same record of format, pixel bytes and mip table.
 * prepare_texture_artifact looks at the first four bytes and sends the data to the fragment or the
 * KTX2 path; legacy images enter by their own function. The first two paths test the device limits
 * and the format before they build the level table, and a failed test throws, so no partial result
 * reaches the caller. Level offsets count from the start of the returned pixels.
 */
#include "engine/assets/texture_preparation.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/core/binary/binary_reader.hpp"
#include "libs/ktx/ktx2_texture.hpp"

namespace tovel::runtime {

namespace {

// The smallest unit a format stores: its extent in texels and its size in bytes. Uncompressed
// RGBA8 counts as a 1x1 block of 4 bytes, so one size formula serves both kinds.
struct GpuBlock {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bytes;
};

// The default covers the formats with 16-byte 4x4 blocks: BC7, BC5, ETC2 RGBA8, EAC RG11 and ASTC
// 4x4. A new format with another block needs its own case, or its level sizes come out wrong.
GpuBlock gpu_block_of(TextureGpuFormat format) {
    switch (format) {
        case TextureGpuFormat::rgba8_unorm:
        case TextureGpuFormat::rgba8_srgb: return {1, 1, 4};
        case TextureGpuFormat::bc4_unorm:
        case TextureGpuFormat::eac_r11_unorm: return {4, 4, 8};
        case TextureGpuFormat::astc_6x6_unorm:
        case TextureGpuFormat::astc_6x6_srgb: return {6, 6, 16};
        default: return {4, 4, 16};
    }
}

// Partial blocks round up, since a level stores whole blocks. A 10x10 level in ASTC 6x6 takes 2 x
// 2 blocks of 16 bytes, 64 in total, and a 1x1 level still takes 16.
std::uint64_t gpu_level_bytes(TextureGpuFormat format, std::uint32_t width, std::uint32_t height) {
    const GpuBlock block = gpu_block_of(format);
    const std::uint64_t across = (std::uint64_t{width} + block.width - 1) / block.width;
    const std::uint64_t down = (std::uint64_t{height} + block.height - 1) / block.height;
    // across x down fits in 64 bits; the block bytes may not, and a size
    // that cannot exist saturates rather than wrapping onto a real one.
    if (across * down > UINT64_MAX / block.bytes) return UINT64_MAX;
    return across * down * block.bytes;
}

// The next mip extent rounds down and stops at 1, so 5 gives 2, 1, 1 and a narrow texture keeps a
// valid width while its height still shrinks.
std::uint32_t halved(std::uint32_t extent) { return std::max<std::uint32_t>(extent / 2, 1); }

TextureGpuFormat srgb_if(bool srgb, TextureGpuFormat linear, TextureGpuFormat srgb_variant) {
    return srgb ? srgb_variant : linear;
}

// Maps a fragment's encoding number to a GPU format; an unknown number returns false and leaves
// `out` as it was. Encodings 5, 6 and 8 give a linear format whatever `srgb` says, and 8 picks two
// channels for semantic 1 and one channel otherwise.
bool fragment_format(std::uint32_t encoding, bool srgb, std::uint32_t semantic, TextureGpuFormat& out) {
    using F = TextureGpuFormat;
    switch (encoding) {
        case 2: out = srgb_if(srgb, F::astc_4x4_unorm, F::astc_4x4_srgb); return true;
        case 3: out = srgb_if(srgb, F::astc_6x6_unorm, F::astc_6x6_srgb); return true;
        case 4: out = srgb_if(srgb, F::bc7_unorm, F::bc7_srgb); return true;
        case 5: out = F::bc5_unorm; return true;
        case 6: out = F::bc4_unorm; return true;
        case 7: out = srgb_if(srgb, F::etc2_rgba8_unorm, F::etc2_rgba8_srgb); return true;
        case 8: out = semantic == 1 ? F::eac_rg11_unorm : F::eac_r11_unorm; return true;
        case 9:
        case 10: out = srgb_if(srgb, F::rgba8_unorm, F::rgba8_srgb); return true;
        default: return false;
    }
}

[[noreturn]] void fail(const char* text) { throw std::runtime_error(text); }

// Reads the header, then the level table, then the pixels. The sizes are recomputed from the
// format and compared with the stored ones, so the table must describe exactly the bytes that
// follow it.
PreparedTextureArtifact prepare_fragment(std::span<const std::byte> bytes, const TextureRuntimeCapabilities& capabilities) {
    constexpr std::size_t kHeader = 32;
    constexpr std::size_t kEntry = 16;
    if (bytes.size() < kHeader) fail("texture fragment is truncated");
    // Every read below is preceded by its own bounds check with the
    // fragment's text, so the reader's generic overrun error never fires.
    BinaryReader in(bytes);
    (void)in.read_raw_view(4);
    if (in.read_u32() != 1) fail("invalid texture artifact fragment");
    const std::uint32_t encoding = in.read_u32();
    const bool srgb = in.read_u32() == 1;
    const std::uint32_t semantic = in.read_u32();
    const std::uint32_t width = in.read_u32();
    const std::uint32_t height = in.read_u32();
    const std::uint32_t count = in.read_u32();
    // The count is bounded here because it sizes the reservation below, and zero extents are
    // refused before any block arithmetic.
    if (width == 0 || height == 0 || count == 0 || count > capabilities.max_mip_count ||
        width > capabilities.max_dimension_2d || height > capabilities.max_dimension_2d) {
        fail("texture fragment dimensions exceed runtime limits");
    }
    TextureGpuFormat format{};
    if (!fragment_format(encoding, srgb, semantic, format) || !texture_gpu_format_compatible(format, capabilities)) {
        fail("texture fragment GPU format is unsupported");
    }

    PreparedTextureArtifact out;
    out.width = width;
    out.height = height;
    out.format = format;
    // `count` is bounded by the device's mip limit, so the table is small.
    out.levels.reserve(count);
    std::uint32_t expected_width = width;
    std::uint32_t expected_height = height;
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (in.remaining() < kEntry) fail("texture fragment is truncated");
        const std::uint32_t level_width = in.read_u32();
        const std::uint32_t level_height = in.read_u32();
        const std::uint64_t size = in.read_u64();
        // The extents must follow the halving chain from the header's size. For an 8x8 BC7
        // fragment the first entry must say 8x8 and 64 bytes, the second 4x4 and 16 bytes.
        if (level_width != expected_width || level_height != expected_height || size == 0 ||
            size != gpu_level_bytes(format, level_width, level_height)) {
            fail("texture fragment level is invalid");
        }
        // The running total is this level's offset, so levels lie back to back without gaps, in
        // table order.
        out.levels.push_back({level_width, level_height, total, size});
        // Saturates instead of wrapping: an impossible total is then refused
        // as running past the end once the whole table has been checked.
        total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
        expected_width = halved(expected_width);
        expected_height = halved(expected_height);
    }
    // Past the table, what remains must equal the sum of the levels. Too few and too many bytes
    // fail with different texts.
    if (total > in.remaining()) fail("texture fragment is truncated");
    if (total < in.remaining()) fail("texture fragment contains trailing bytes");
    const auto pixels = in.read_raw_view(total);
    out.pixels.assign(pixels.begin(), pixels.end());
    return out;
}

// Translates the Vulkan format number a KTX2 file carries. Numbers outside this list return false,
// even where Vulkan defines them, and the caller then refuses the file.
bool ktx_gpu_format(std::uint32_t vk_format, TextureGpuFormat& out) {
    using F = TextureGpuFormat;
    switch (vk_format) {
        case 37: out = F::rgba8_unorm; return true;
        case 43: out = F::rgba8_srgb; return true;
        case 139: out = F::bc4_unorm; return true;
        case 141: out = F::bc5_unorm; return true;
        case 145: out = F::bc7_unorm; return true;
        case 146: out = F::bc7_srgb; return true;
        case 151: out = F::etc2_rgba8_unorm; return true;
        case 152: out = F::etc2_rgba8_srgb; return true;
        case 153: out = F::eac_r11_unorm; return true;
        case 155: out = F::eac_rg11_unorm; return true;
        case 157: out = F::astc_4x4_unorm; return true;
        case 158: out = F::astc_4x4_srgb; return true;
        case 165: out = F::astc_6x6_unorm; return true;
        case 166: out = F::astc_6x6_srgb; return true;
        default: return false;
    }
}

// Parses the file into `texture`, checks shape, limits and format, then builds the level table and
// takes over the decoded bytes.
PreparedTextureArtifact prepare_ktx2(std::span<const std::byte> bytes, const TextureRuntimeCapabilities& capabilities) {
    if (bytes.empty()) fail("KTX2 artifact is empty");
    ktx::Ktx2Texture texture;
    check_ktx(ktx::read_ktx2(bytes, texture), "parse KTX2 artifact");
    if (texture.dimensions() != 2 || texture.is_array() || texture.is_cubemap() || texture.pixel_width == 0 ||
        texture.pixel_height == 0 || texture.level_count == 0) {
        fail("KTX2 artifact is not a supported 2D texture");
    }
    if (texture.pixel_width > capabilities.max_dimension_2d || texture.pixel_height > capabilities.max_dimension_2d ||
        texture.level_count > capabilities.max_mip_count) {
        fail("KTX2 artifact exceeds runtime texture limits");
    }
    // Tested ahead of the format lookup, because a Basis texture has no final GPU format yet and
    // would otherwise fail with the less telling format error.
    if (texture.needs_transcoding()) {
        if (!capabilities.basis_uastc_transcode) fail("runtime does not support Basis UASTC transcoding");
        // No Basis transcoder is linked, so a device claiming the capability
        // still gets a clean failure instead of untranscoded blocks.
        check_ktx(ktx::Ktx2Result::unsupported_feature, "transcode KTX2 Basis representation");
    }
    TextureGpuFormat format{};
    if (!ktx_gpu_format(texture.vk_format, format) || !texture_gpu_format_compatible(format, capabilities)) {
        fail("KTX2 GPU format is not supported by this runtime");
    }
    if (texture.image_data.empty()) fail("KTX2 artifact has no decoded image data");

    PreparedTextureArtifact out;
    out.width = texture.pixel_width;
    out.height = texture.pixel_height;
    out.format = format;
    std::uint32_t width = out.width;
    std::uint32_t height = out.height;
    for (std::uint32_t level = 0; level < texture.level_count; ++level) {
        std::uint64_t offset = 0;
        check_ktx(texture.image_offset(level, 0, 0, offset), "read KTX2 mip offset");
        const std::uint64_t size = texture.image_size(level);
        // Subtracting after the first test avoids computing offset + size, which could wrap past
        // 64 bits and pass.
        if (offset > texture.image_data.size() || size > texture.image_data.size() - offset) {
            fail("KTX2 mip range exceeds decoded bytes");
        }
        // The offset comes from the reader instead of a running sum, so nothing here depends on
        // how the levels are ordered inside the image data.
        out.levels.push_back({width, height, offset, size});
        width = halved(width);
        height = halved(height);
    }
    // The reader already made the one copy out of the file, so the pixels
    // move; they are taken only after every offset was asked for.
    out.pixels = std::move(texture.image_data);
    return out;
}

}  // namespace

// The switch has no default, so a compiler can warn when a new format lacks a case. A value
// outside the enumeration falls through to false.
bool texture_gpu_format_compatible(TextureGpuFormat format, const TextureRuntimeCapabilities& capabilities) {
    using F = TextureGpuFormat;
    switch (format) {
        case F::rgba8_unorm:
        case F::rgba8_srgb: return capabilities.rgba8;
        case F::bc7_unorm:
        case F::bc7_srgb: return capabilities.bc7;
        case F::bc5_unorm: return capabilities.bc5;
        case F::bc4_unorm: return capabilities.bc4;
        case F::etc2_rgba8_unorm:
        case F::etc2_rgba8_srgb: return capabilities.etc2;
        case F::eac_r11_unorm:
        case F::eac_rg11_unorm: return capabilities.eac;
        case F::astc_4x4_unorm:
        case F::astc_4x4_srgb: return capabilities.astc_4x4;
        case F::astc_6x6_unorm:
        case F::astc_6x6_srgb: return capabilities.astc_6x6;
    }
    return false;
}

void check_ktx(ktx::Ktx2Result result, std::string_view context) {
    if (result == ktx::Ktx2Result::success) return;
    std::string text(context);
    text += ": ";
    text += ktx::ktx2_error_string(result);
    throw std::runtime_error(text);
}

// The length is tested first, so memcmp does not read past a shorter input; such an input then
// goes down the KTX2 path.
bool is_texture_artifact_fragment(std::span<const std::byte> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "TXFR", 4) == 0;
}

// Input without the fragment mark is taken to be KTX2, and the KTX2 reader's result decides
// whether it is accepted.
PreparedTextureArtifact prepare_texture_artifact(std::span<const std::byte> bytes, const TextureArtifactMetadata&,
                                                 const TextureRuntimeCapabilities& capabilities) {
    if (is_texture_artifact_fragment(bytes)) return prepare_fragment(bytes, capabilities);
    return prepare_ktx2(bytes, capabilities);
}

// Expects RGBA8 levels packed back to back, largest first. A 4x2 image with three mips needs 32 +
// 8 + 4 = 44 bytes, at offsets 0, 32 and 40.
PreparedTextureArtifact prepare_legacy_texture_artifact(TextureImage image) {
    if (image.width == 0 || image.height == 0 || image.mip_count == 0 || image.pixels.empty()) {
        fail("legacy texture payload is empty");
    }
    PreparedTextureArtifact out;
    out.width = image.width;
    out.height = image.height;
    out.format = image.color_space == TextureColorSpace::srgb ? TextureGpuFormat::rgba8_srgb : TextureGpuFormat::rgba8_unorm;
    const std::uint64_t available = image.pixels.size();
    std::uint32_t width = image.width;
    std::uint32_t height = image.height;
    std::uint64_t offset = 0;
    for (std::uint32_t level = 0; level < image.mip_count; ++level) {
        // width x height always fits in 64 bits; the 4 bytes per pixel may
        // not, so the pixel count is compared before it is multiplied. Checked
        // before the level is recorded, so a huge mip count stops at the
        // first level that no longer fits.
        const std::uint64_t pixels = std::uint64_t{width} * height;
        // `offset` has not passed `available` at this point, as earlier levels went through the
        // same test, so the subtraction cannot wrap.
        if (pixels > (available - offset) / 4) fail("legacy texture mip exceeds payload bytes");
        const std::uint64_t size = pixels * 4;
        out.levels.push_back({width, height, offset, size});
        offset += size;
        width = halved(width);
        height = halved(height);
    }
    // The levels must use up the payload exactly; leftover bytes mean the mip count or the extents
    // do not describe it.
    if (offset != available) fail("legacy texture payload has trailing bytes");
    out.pixels = std::move(image.pixels);
    image.pixels.clear();
    return out;
}

}  // namespace tovel::runtime
