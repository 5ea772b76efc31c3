/*
 * Keeps the render side's texture objects in function-local statics and picks the view a draw
 * binds. A lookup tries the exact {content hash, semantic} entry, then, for material slots, the
 * entry mapped to the request, and ends at the caller's fallback. Each hit stamps the entry's
 * last-used frame. The average colours cover the time when neither entry is present. The fallback
 * views hold id 0 until ensure_material_texture_resources has run, and the destroy functions zero
 * them again.
 */
#include "engine/assets/material_textures.hpp"
#include "engine/assets/texture_tiers.hpp"

#include "engine/render/state/renderer_switches.hpp"

#include <array>
#include <iostream>
#include <set>

namespace tovel::runtime {

namespace {

// An id of 0 means that no object exists. Zeroing it makes a second destroy do nothing and lets
// the creation code, which only fills handles that are 0, build the object again.
template <class Handle, class Destroy>
void destroy_handle(Handle& handle, Destroy destroy) {
    if (handle.id != 0) destroy(handle);
    handle.id = 0;
}

} // namespace

bool make_one_pixel_texture(sg_pixel_format format, const void* pixel, std::size_t size, const char* image_label,
                            const char* view_label, sg_image& image, sg_view& view) {
    // Image and view are tested apart, so if an earlier call made the image but not the view, this
    // one keeps the image and retries only the view.
    if (image.id == 0) {
        sg_image_desc desc{};
        desc.width = 1;
        desc.height = 1;
        desc.pixel_format = format;
        desc.data.mip_levels[0] = {pixel, size};
        desc.label = image_label;
        image = sg_make_image(&desc);
        if (image.id == 0) return false;
    }
    if (view.id == 0) {
        sg_view_desc desc{};
        desc.texture.image = image;
        desc.label = view_label;
        view = sg_make_view(&desc);
    }
    return view.id != 0;
}

MaterialTextures& material_textures() {
    static MaterialTextures textures;
    return textures;
}

namespace {

bool make_fallback(sg_image& image, sg_view& view, std::array<std::uint8_t, 4> rgba, const char* image_label,
                   const char* view_label) {
    return make_one_pixel_texture(SG_PIXELFORMAT_RGBA8, rgba.data(), rgba.size(), image_label, view_label, image, view);
}

} // namespace

bool ensure_material_texture_resources() {
    auto& t = material_textures();
    bool ok = make_fallback(t.white_image, t.white, {255, 255, 255, 255}, "vorn-material-white", "vorn-material-white-view");
    // The call stands to the left of `&& ok` so that it runs even when an earlier fallback was
    // refused; the other way round, one failure would skip all the rest.
    ok = make_fallback(t.loading_gray_image, t.loading_gray, {128, 128, 128, 255}, "vorn-material-loading-gray",
                       "vorn-material-loading-gray-view") && ok;
    ok = make_fallback(t.transparent_image, t.transparent, {0, 0, 0, 0}, "vorn-material-transparent",
                       "vorn-material-transparent-view") && ok;
    // Under the usual n * 2 - 1 unpacking, 128/255 becomes about 0.004 and 255/255 becomes 1, a
    // normal that points almost exactly straight out of the surface.
    ok = make_fallback(t.flat_normal_image, t.flat_normal, {128, 128, 255, 255}, "vorn-material-flat-normal",
                       "vorn-material-flat-normal-view") && ok;
    ok = make_fallback(t.black_image, t.black, {0, 0, 0, 255}, "vorn-material-black", "vorn-material-black-view") && ok;
    if (t.sampler.id == 0) {
        sg_sampler_desc desc{};
        desc.min_filter = SG_FILTER_LINEAR;
        desc.mag_filter = SG_FILTER_LINEAR;
        desc.mipmap_filter = SG_FILTER_LINEAR;
        desc.wrap_u = SG_WRAP_REPEAT;
        desc.wrap_v = SG_WRAP_REPEAT;
        desc.max_anisotropy = 4;
        desc.label = "vorn-material-sampler";
        t.sampler = sg_make_sampler(&desc);
    }
    return ok && t.sampler.id != 0;
}

void destroy_material_texture_resources() {
    auto& t = material_textures();
    // Views go before images because each view was made from one of the images destroyed below.
    for (sg_view* view : {&t.white, &t.loading_gray, &t.transparent, &t.flat_normal, &t.black}) {
        destroy_handle(*view, sg_destroy_view);
    }
    for (sg_image* image :
         {&t.white_image, &t.loading_gray_image, &t.transparent_image, &t.flat_normal_image, &t.black_image}) {
        destroy_handle(*image, sg_destroy_image);
    }
    destroy_handle(t.sampler, sg_destroy_sampler);
}

std::map<TextureGpuKey, TextureGpuEntry>& texture_gpu_cache() {
    static std::map<TextureGpuKey, TextureGpuEntry> cache;
    return cache;
}

std::map<TextureRequestKey, std::uint64_t>& known_texture_content_hashes() {
    static std::map<TextureRequestKey, std::uint64_t> hashes;
    return hashes;
}

std::map<TextureRequestKey, TextureGpuKey>& texture_average_keys_by_request() {
    static std::map<TextureRequestKey, TextureGpuKey> keys;
    return keys;
}

std::map<TextureGpuKey, std::array<float, 4>>& texture_average_fallbacks() {
    static std::map<TextureGpuKey, std::array<float, 4>> colours;
    return colours;
}

void destroy_texture_gpu_cache() {
    // The entries are plain handles without a destructor, so clearing the map first would lose the
    // ids while the GPU objects lived on.
    for (auto& [key, entry] : texture_gpu_cache()) {
        destroy_handle(entry.view, sg_destroy_view);
        destroy_handle(entry.image, sg_destroy_image);
    }
    texture_gpu_cache().clear();
    destroy_texture_tiers();
}

namespace {

// Each (asset, semantic) logs its first bind once per process.
bool first_bind(StableAssetId asset, std::uint32_t semantic) {
    static std::set<TextureRequestKey> logged;
    // insert reports true only for a new pair. Both log lines below share this set, so a pair
    // first logged through its mapped key is not logged again when its exact content is bound.
    return logged.insert({asset, semantic}).second;
}

} // namespace

sg_view material_texture_view(StableAssetId asset, std::uint64_t content_hash, std::uint32_t semantic,
                              sg_view fallback, std::uint64_t frame_index) {
    if (asset.value == 0) return fallback;
    // A non-zero hash from the caller wins over the known one. If none is known either, the hash
    // stays 0 and the search still goes on to the mapped key.
    if (content_hash == 0) {
        const auto known = known_texture_content_hashes().find({asset, semantic});
        if (known != known_texture_content_hashes().end()) content_hash = known->second;
    }
    if (const auto found = texture_gpu_cache().find({content_hash, semantic});
        found != texture_gpu_cache().end() && found->second.view.id != 0) {
        found->second.last_used_frame = frame_index;
        // The log switch is tested first because first_bind records the pair as it answers; a bind
        // made while logs are off must not use up the pair's one line.
        if (runtime_logs_enabled() && first_bind(asset, semantic)) {
            std::cerr << "[gpu-texture] first-bind asset=" << asset.value << " hash=" << content_hash
                      << " semantic=" << semantic << " view=" << found->second.view.id << '\n';
        }
        return found->second.view;
    }
    // The mapped key carries its own hash, so other content may be bound than was asked for. With
    // a request for hash 20 and a mapped key of {10, 0}, the entry of hash 10 is drawn until {20,
    // 0} is resident.
    const auto mapped = texture_average_keys_by_request().find({asset, semantic});
    if (mapped == texture_average_keys_by_request().end()) return fallback;
    const auto found = texture_gpu_cache().find(mapped->second);
    if (found == texture_gpu_cache().end() || found->second.view.id == 0) return fallback;
    found->second.last_used_frame = frame_index;
    if (runtime_logs_enabled() && first_bind(asset, semantic)) {
        std::cerr << "[gpu-texture] first-bind-mapped asset=" << asset.value << " expectedHash=" << content_hash
                  << " residentHash=" << found->second.content_hash << " semantic=" << semantic
                  << " view=" << found->second.view.id << '\n';
    }
    return found->second.view;
}

std::optional<std::array<float, 4>> texture_average_while_loading(StableAssetId asset, std::uint64_t content_hash,
                                                                 std::uint32_t semantic) {
    if (asset.value == 0) return std::nullopt;
    const auto mapped = texture_average_keys_by_request().find({asset, semantic});
    if (mapped == texture_average_keys_by_request().end()) return std::nullopt;
    // A hash of 0 is not resolved through the known hashes here; it skips this test and leaves the
    // decision to the mapped key. ui_image_texture_binding resolves its hash before it calls.
    if (content_hash != 0 && texture_gpu_cache().contains({content_hash, semantic})) return std::nullopt;
    if (texture_gpu_cache().contains(mapped->second)) return std::nullopt;
    const auto colour = texture_average_fallbacks().find(mapped->second);
    if (colour == texture_average_fallbacks().end()) return std::nullopt;
    return colour->second;
}

UiImageBinding ui_image_texture_binding(StableAssetId asset, std::uint64_t content_hash, std::uint64_t frame_index) {
    constexpr std::uint32_t kUi = 6;
    UiImageBinding binding;
    if (asset.value == 0) return binding;
    if (content_hash == 0) {
        const auto known = known_texture_content_hashes().find({asset, kUi});
        if (known != known_texture_content_hashes().end()) content_hash = known->second;
    }
    if (const auto found = texture_gpu_cache().find({content_hash, kUi});
        found != texture_gpu_cache().end() && found->second.view.id != 0) {
        found->second.last_used_frame = frame_index;
        binding.view = found->second.view;
        binding.size = {static_cast<float>(found->second.width), static_cast<float>(found->second.height)};
        return binding;
    }
    // The size stays {0, 0} on this path because width and height come from the resident entry.
    // The white view itself has id 0 until the fallbacks have been made.
    if (const auto average = texture_average_while_loading(asset, content_hash, kUi)) {
        binding.view = material_textures().white;
        binding.tint = *average;
    }
    return binding;
}

} // namespace tovel::runtime
