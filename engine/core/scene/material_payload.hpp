#pragma once

#include "engine/core/ids/stable_id.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovel {

// The cooked description of a surface: shader model, constant factors, up to
// six textures with their channel and UV mappings, alpha and surface modes and
// optional blend layers. The payload has no header: it grew by appending
// groups of fields, and the decoder accepts every earlier length, keeping the
// defaults below for groups that are missing.
struct Material {
    enum class TextureChannel : std::uint8_t { red = 0, green = 1, blue = 2, alpha = 3, rgb = 4 };

    struct TextureMapping {
        TextureChannel channel = TextureChannel::rgb;
        bool invert = false;
        float scale = 1.0f;
        float bias = 0.0f;
        std::array<float, 2> uv_scale{1.0f, 1.0f};
        std::array<float, 2> uv_offset{0.0f, 0.0f};
        float uv_rotation = 0.0f;

        friend bool operator==(const TextureMapping&, const TextureMapping&) = default;
    };

    struct Layer {
        std::string base_color_texture;
        std::string normal_texture;
        std::string mask_texture;  // metallic in red, occlusion in green, smoothness in alpha
        std::string detail_texture;
        StableAssetId base_color_texture_id;
        StableAssetId normal_texture_id;
        StableAssetId mask_texture_id;
        StableAssetId detail_texture_id;
        TextureMapping base_color_mapping{TextureChannel::rgb};
        TextureMapping normal_mapping{TextureChannel::rgb};
        TextureMapping metallic_mapping{TextureChannel::red};
        TextureMapping occlusion_mapping{TextureChannel::green};
        TextureMapping smoothness_mapping{TextureChannel::alpha, true};
        float opacity = 1.0f;
        float normal_scale = 1.0f;
        float reserved = 0.0f;

        friend bool operator==(const Layer&, const Layer&) = default;
    };

    std::string name;
    std::string shader_model = "pbr";
    std::array<float, 4> base_color{0.15f, 0.55f, 1.0f, 1.0f};
    float roughness = 0.55f;
    float metallic = 0.0f;
    std::array<float, 3> emissive_color{0.0f, 0.0f, 0.0f};
    float normal_scale = 1.0f;
    std::string base_color_texture;
    std::string normal_texture;
    std::string roughness_texture;
    std::string metallic_texture;
    std::string emissive_texture;
    std::string occlusion_texture;
    StableAssetId base_color_texture_id;
    StableAssetId normal_texture_id;
    StableAssetId roughness_texture_id;
    StableAssetId metallic_texture_id;
    StableAssetId emissive_texture_id;
    StableAssetId occlusion_texture_id;
    TextureMapping base_color_mapping{TextureChannel::rgb};
    TextureMapping normal_mapping{TextureChannel::rgb};
    TextureMapping roughness_mapping{TextureChannel::red};
    TextureMapping metallic_mapping{TextureChannel::red};
    TextureMapping emissive_mapping{TextureChannel::rgb};
    TextureMapping occlusion_mapping{TextureChannel::red};
    float occlusion_strength = 1.0f;
    std::string layer_mask_texture;
    StableAssetId layer_mask_texture_id;
    std::vector<Layer> layers;  // the first is the base
    std::uint8_t vertex_color_mode = 0;  // 0 tint, 1 ignore, 2 layer mask
    std::uint32_t alpha_mode = 0;        // 0 opaque, 1 mask, 2 blend
    float alpha_cutoff = 0.5f;
    std::uint32_t surface_mode = 0;  // 0 opaque, 1 mask, 2 decal cut-out, 3 decal blend, 4 blend
    std::int32_t decal_layer = 0;

    friend bool operator==(const Material&, const Material&) = default;
};

// Writes every group, whatever the values.
[[nodiscard]] std::vector<std::byte> encode_material_payload(const Material& material);
// Throws std::runtime_error("cooked binary read exceeded buffer") when the
// payload ends inside the first group or inside a group that has begun.
[[nodiscard]] Material decode_material_payload(std::span<const std::byte> bytes);

}  // namespace tovel
