/*
 * Runs texture and font assets through the same steps: refuse by activity, kind and scope, try the
 * cached file that the recipe names, else cook the source, encode it and publish the bytes. Lookup
 * and publish each hold the mutex of the payload's kind only for their own duration, so the cook
 * between them runs unlocked and two threads may cook the same asset at once. Decoding a cached
 * file is only a test; what callers get is the encoded bytes.
 */
#include "pipeline/cook/cooked_asset_payloads.hpp"

#include "pipeline/cook/cook_cache.hpp"
#include "pipeline/cook/cook_recipes.hpp"
#include "pipeline/cook/font_cook.hpp"
#include "pipeline/cook/model_source.hpp"
#include "pipeline/cook/texture_cook.hpp"

#include "engine/core/font/cooked_font_payload.hpp"
#include "engine/core/texture/texture_image_payload.hpp"

#include <exception>
#include <functional>
#include <mutex>

namespace tovel {
namespace fs = std::filesystem;

namespace {

using Validate = std::function<void(std::span<const std::byte>)>;

// The cached file when it decodes, with a missing manifest written again.
std::optional<std::vector<std::byte>> cached_payload(const fs::path& cooked, CookedKind kind, const Validate& validate) {
    // Held across the read, the check and the manifest repair, so no publish_payload of this kind
    // can replace the file between reading its bytes and describing them.
    std::lock_guard lock(cooked_cache_mutex(kind));
    auto bytes = cook::read_binary_file(cooked);
    if (!bytes) return std::nullopt;
    // A decoder that throws turns the damaged file into a miss, and the caller then cooks again
    // and publishes over it.
    try {
        validate(*bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!read_cached_asset_manifest(cooked)) write_cached_asset_manifest(cooked, *bytes, nullptr);
    return bytes;
}

void publish_payload(const fs::path& cooked, CookedKind kind, const std::vector<std::byte>& payload) {
    std::lock_guard lock(cooked_cache_mutex(kind));
    // The manifest follows only a successful write, so it never describes bytes that did not reach
    // the file. A failed write is not reported: the caller still returns its payload.
    if (cook::write_binary_file_atomically(cooked, payload)) write_cached_asset_manifest(cooked, payload, nullptr);
}

}  // namespace

std::optional<std::vector<std::byte>> cooked_texture_payload_for_asset(const SourceAsset& asset, const fs::path& scope) {
    if (!asset.active || asset.kind != AssetKind::texture) return std::nullopt;
    if (!cook_source_in_scope(asset_source_text(asset), scope)) return std::nullopt;
    const fs::path cooked = cooked_texture_cache_path(asset);
    if (auto hit = cached_payload(cooked, CookedKind::texture,
                                  [](auto bytes) { (void)decode_texture_image_payload(bytes); }))
        return hit;
    const std::string& source = asset_source_text(asset);
    if (source.empty()) return std::nullopt;
    auto bytes = read_resolved_asset(source);
    if (!bytes) return std::nullopt;
    const TextureColorSpace color_space =
        asset.store_uri == "vorn-texture:linear" ? TextureColorSpace::linear : TextureColorSpace::srgb;
    std::string error;
    auto image = cook_texture_image(*bytes, color_space, &error);
    if (!image) return std::nullopt;
    std::vector<std::byte> payload = encode_texture_image_payload(*image);
    publish_payload(cooked_texture_cache_path(asset), CookedKind::texture, payload);
    return payload;
}

std::optional<std::vector<std::byte>> cooked_font_payload_for_asset(const SourceAsset& asset, const fs::path& scope) {
    if (!asset.active || asset.kind != AssetKind::font) return std::nullopt;
    if (!cook_source_in_scope(asset_source_text(asset), scope)) return std::nullopt;
    const fs::path cooked = cooked_font_cache_path(asset);
    if (auto hit =
            cached_payload(cooked, CookedKind::font, [](auto bytes) { (void)decode_cooked_font_payload(bytes); }))
        return hit;
    const std::string& source = asset_source_text(asset);
    if (source.empty()) return std::nullopt;
    std::string error;
    // The empty list requests no further code points, so the payload covers just the default set
    // of cook_font.
    auto font = cook_font(fs::path(source), {}, &error);
    if (!font) return std::nullopt;
    std::vector<std::byte> payload = encode_cooked_font_payload(*font);
    publish_payload(cooked_font_cache_path(asset), CookedKind::font, payload);
    return payload;
}

}  // namespace tovel
