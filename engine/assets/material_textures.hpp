#pragma once

// Material textures as the lit draws bind them: the GPU texture entries by
// {content hash, semantic} and the five 1 x 1 fallbacks that stand in for a
// texture that is not resident.
//
// Render thread only (GPU objects); callers hold the state mutex.

#include "engine/core/ids/stable_id.hpp"
#include "libs/varev/gfx.h"

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <cstdint>
#include <map>
#include <utility>

namespace tovel::runtime {

struct MaterialTextures {
    sg_image white_image{};
    sg_image loading_gray_image{};
    sg_image transparent_image{};
    sg_image flat_normal_image{};
    sg_image black_image{};
    sg_view white{};
    sg_view loading_gray{};
    sg_view transparent{};
    sg_view flat_normal{};
    sg_view black{};
    sg_sampler sampler{};
};

[[nodiscard]] MaterialTextures& material_textures();

// Makes a 1 x 1 immutable image holding `pixel` and a texture view of it,
// each only while its handle is still 0. True when the view exists.
bool make_one_pixel_texture(sg_pixel_format format, const void* pixel, std::size_t size, const char* image_label,
                            const char* view_label, sg_image& image, sg_view& view);

// Makes the fallbacks once; true when the sampler and all five views exist.
// A refused object is retried on the next call.
bool ensure_material_texture_resources();
// Destroys every fallback object that exists and zeroes its handle.
void destroy_material_texture_resources();

// One resident texture for one semantic.
struct TextureGpuEntry {
    sg_image image{};
    sg_view view{};
    std::uint64_t last_used_frame = 0;
    std::uint64_t content_hash = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t gpu_format = 0;
    std::uint64_t gpu_bytes = 0;

    // Tiers compare by their larger side.
    [[nodiscard]] std::uint32_t size() const { return width > height ? width : height; }
};

using TextureGpuKey = std::pair<std::uint64_t, std::uint32_t>; // content hash, semantic
[[nodiscard]] std::map<TextureGpuKey, TextureGpuEntry>& texture_gpu_cache();

// One texture as a slot asks for it.
struct TextureRequestKey {
    StableAssetId asset;
    std::uint32_t semantic = 0;
    friend auto operator<=>(const TextureRequestKey&, const TextureRequestKey&) = default;
};

// What the draw path reads besides the entries; written only by the frame's
// residency steps on the render thread, never by host entries.
// The content hash known for (asset, semantic) once the texture's metadata arrived.
[[nodiscard]] std::map<TextureRequestKey, std::uint64_t>& known_texture_content_hashes();
// The content whose average colour and resident entry stand in for a request.
[[nodiscard]] std::map<TextureRequestKey, TextureGpuKey>& texture_average_keys_by_request();
// Average RGBA of a content, shown while it is not resident.
[[nodiscard]] std::map<TextureGpuKey, std::array<float, 4>>& texture_average_fallbacks();
// Destroys every resident texture entry, with its cached tiers and retired entries.
void destroy_texture_gpu_cache();

// The view to bind for a material slot: asset 0 gives `fallback`; a hash of 0
// is replaced by the known content hash of (asset, semantic); a resident
// entry, else the resident entry of the request's average key, is marked
// used at `frame_index` and bound; anything else gives `fallback`.
[[nodiscard]] sg_view material_texture_view(StableAssetId asset, std::uint64_t content_hash, std::uint32_t semantic,
                                            sg_view fallback, std::uint64_t frame_index);
// The average colour to tint the white fallback with while neither the
// texture nor its average key's content is resident.
[[nodiscard]] std::optional<std::array<float, 4>> texture_average_while_loading(StableAssetId asset,
                                                                              std::uint64_t content_hash,
                                                                              std::uint32_t semantic);

// What a UI image draws: while its texture (semantic "ui") is resident, the
// active view at the texture's size; otherwise the white fallback tinted with
// the texture's average colour when one is known; else nothing (view 0).
struct UiImageBinding {
    sg_view view{};
    std::array<float, 2> size{0.0f, 0.0f};
    std::array<float, 4> tint{1.0f, 1.0f, 1.0f, 1.0f};
};
[[nodiscard]] UiImageBinding ui_image_texture_binding(StableAssetId asset, std::uint64_t content_hash,
                                                      std::uint64_t frame_index);

} // namespace tovel::runtime
