/*
 * Converts a material to a headerless byte payload and back, field by field in one order that
 * encoder and decoder must share. The mapping and layer helpers are matched pairs, so a field
 * changed in one has to change in the other. With no version or group tags, the decoder tells an
 * older payload only by where its bytes end: it stops at a group boundary and leaves the rest at
 * the struct's defaults. New fields can therefore only go after the last group.
 */
#include "engine/core/scene/material_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace tovel {
namespace {

// A mapping is 30 bytes: channel, invert, then seven floats.
constexpr std::uint64_t kMappingSize = 30;
// Four strings (4 bytes each at least), four ids, five mappings, three floats.
constexpr std::uint64_t kMinimumLayerSize = 4 * 4 + 4 * 8 + 5 * kMappingSize + 3 * 4;

// Writes the 30 bytes counted by kMappingSize: 2 single bytes and 7 floats of 4. A change here
// also affects that constant and read_mapping.
void write_mapping(BinaryWriter& out, const Material::TextureMapping& mapping) {
    out.write_u8(static_cast<unsigned char>(mapping.channel));
    out.write_u8(mapping.invert ? 1 : 0);
    out.write_f32(mapping.scale);
    out.write_f32(mapping.bias);
    out.write_f32(mapping.uv_scale[0]);
    out.write_f32(mapping.uv_scale[1]);
    out.write_f32(mapping.uv_offset[0]);
    out.write_f32(mapping.uv_offset[1]);
    out.write_f32(mapping.uv_rotation);
}

Material::TextureMapping read_mapping(BinaryReader& in) {
    Material::TextureMapping mapping;
    mapping.channel = static_cast<Material::TextureChannel>(in.read_u8());
    mapping.invert = in.read_u8() != 0;
    mapping.scale = in.read_f32();
    mapping.bias = in.read_f32();
    // A braced list is evaluated left to right, so the two reads happen in the order write_mapping
    // stored them.
    mapping.uv_scale = {in.read_f32(), in.read_f32()};
    mapping.uv_offset = {in.read_f32(), in.read_f32()};
    mapping.uv_rotation = in.read_f32();
    return mapping;
}

// Nothing marks where a layer ends, so a field added on one side only would shift all that
// follows. With four empty strings a layer takes 16 + 32 + 150 + 12 = 210 bytes, the value of
// kMinimumLayerSize.
void write_layer(BinaryWriter& out, const Material::Layer& layer) {
    out.write_string(layer.base_color_texture);
    out.write_string(layer.normal_texture);
    out.write_string(layer.mask_texture);
    out.write_string(layer.detail_texture);
    out.write_u64(layer.base_color_texture_id.value);
    out.write_u64(layer.normal_texture_id.value);
    out.write_u64(layer.mask_texture_id.value);
    out.write_u64(layer.detail_texture_id.value);
    write_mapping(out, layer.base_color_mapping);
    write_mapping(out, layer.normal_mapping);
    write_mapping(out, layer.metallic_mapping);
    write_mapping(out, layer.occlusion_mapping);
    write_mapping(out, layer.smoothness_mapping);
    out.write_f32(layer.opacity);
    out.write_f32(layer.normal_scale);
    out.write_f32(layer.reserved);
}

Material::Layer read_layer(BinaryReader& in) {
    Material::Layer layer;
    layer.base_color_texture = in.read_string();
    layer.normal_texture = in.read_string();
    layer.mask_texture = in.read_string();
    layer.detail_texture = in.read_string();
    layer.base_color_texture_id = StableAssetId{in.read_u64()};
    layer.normal_texture_id = StableAssetId{in.read_u64()};
    layer.mask_texture_id = StableAssetId{in.read_u64()};
    layer.detail_texture_id = StableAssetId{in.read_u64()};
    layer.base_color_mapping = read_mapping(in);
    layer.normal_mapping = read_mapping(in);
    layer.metallic_mapping = read_mapping(in);
    layer.occlusion_mapping = read_mapping(in);
    layer.smoothness_mapping = read_mapping(in);
    layer.opacity = in.read_f32();
    layer.normal_scale = in.read_f32();
    layer.reserved = in.read_f32();
    return layer;
}

}  // namespace

// Fields go out in payload order, not struct order: base colour and roughness come before the
// shader model, for instance. The decoder's tests for remaining bytes rely on this sequence.
std::vector<std::byte> encode_material_payload(const Material& material) {
    BinaryWriter out;
    out.write_string(material.name);
    for (float c : material.base_color) out.write_f32(c);
    out.write_f32(material.roughness);
    out.write_string(material.shader_model);
    out.write_f32(material.metallic);
    out.write_string(material.base_color_texture);
    out.write_string(material.normal_texture);
    out.write_string(material.roughness_texture);
    out.write_string(material.metallic_texture);
    out.write_string(material.emissive_texture);

    for (float c : material.emissive_color) out.write_f32(c);
    out.write_f32(material.normal_scale);
    out.write_u64(material.base_color_texture_id.value);
    out.write_u64(material.normal_texture_id.value);
    out.write_u64(material.roughness_texture_id.value);
    out.write_u64(material.metallic_texture_id.value);
    out.write_u64(material.emissive_texture_id.value);

    out.write_u32(material.alpha_mode);
    out.write_f32(material.alpha_cutoff);
    out.write_u32(material.surface_mode);
    out.write_i32(material.decal_layer);

    out.write_string(material.occlusion_texture);
    out.write_u64(material.occlusion_texture_id.value);
    out.write_f32(material.occlusion_strength);
    write_mapping(out, material.base_color_mapping);
    write_mapping(out, material.normal_mapping);
    write_mapping(out, material.roughness_mapping);
    write_mapping(out, material.metallic_mapping);
    write_mapping(out, material.emissive_mapping);
    write_mapping(out, material.occlusion_mapping);
    out.write_string(material.layer_mask_texture);
    out.write_u64(material.layer_mask_texture_id.value);
    // The count is stored in 32 bits, so a larger size is refused before the cast could cut it
    // short.
    if (material.layers.size() > 0xffffffffu) throw std::length_error("material has too many layers");
    out.write_u32(static_cast<unsigned>(material.layers.size()));
    for (const auto& layer : material.layers) write_layer(out, layer);

    out.write_u8(material.vertex_color_mode);
    return std::move(out).take();
}

Material decode_material_payload(std::span<const std::byte> bytes) {
    BinaryReader in(bytes);
    Material m;
    m.name = in.read_string();
    for (float& c : m.base_color) c = in.read_f32();

    // Each later group is present only while bytes remain; a group that has
    // begun must be complete.
    auto more = [&] { return in.remaining() > 0; };
    // The shortest accepted payload ends here: an empty name and four floats, 4 + 16 = 20 bytes.
    if (!more()) return m;
    m.roughness = in.read_f32();
    if (!more()) return m;
    m.shader_model = in.read_string();
    if (!more()) return m;
    m.metallic = in.read_f32();
    // Each path is a group of its own, so a payload may end after two of them and leave the other
    // three empty.
    for (std::string* path : {&m.base_color_texture, &m.normal_texture, &m.roughness_texture, &m.metallic_texture,
                              &m.emissive_texture}) {
        if (!more()) return m;
        *path = in.read_string();
    }

    // A single byte left over starts this group, and then all 56 bytes (four floats and five ids)
    // must be there or the reader throws.
    if (!more()) return m;
    for (float& c : m.emissive_color) c = in.read_f32();
    m.normal_scale = in.read_f32();
    m.base_color_texture_id = StableAssetId{in.read_u64()};
    m.normal_texture_id = StableAssetId{in.read_u64()};
    m.roughness_texture_id = StableAssetId{in.read_u64()};
    m.metallic_texture_id = StableAssetId{in.read_u64()};
    m.emissive_texture_id = StableAssetId{in.read_u64()};

    if (!more()) return m;
    m.alpha_mode = in.read_u32();
    m.alpha_cutoff = in.read_f32();

    // Alpha mode 2 becomes surface mode 4, because 2 and 3 are the decal modes; 1 stays 1 and
    // anything else gives 0.
    if (!more()) {
        // Payloads older than the surface mode derive it from the alpha mode.
        m.surface_mode = m.alpha_mode == 1 ? 1 : m.alpha_mode == 2 ? 4 : 0;
        return m;
    }
    m.surface_mode = in.read_u32();
    m.decal_layer = in.read_i32();

    // Everything from the occlusion texture to the last layer is one group, so a payload that
    // stops before the layer count fails.
    if (!more()) return m;
    m.occlusion_texture = in.read_string();
    m.occlusion_texture_id = StableAssetId{in.read_u64()};
    m.occlusion_strength = in.read_f32();
    m.base_color_mapping = read_mapping(in);
    m.normal_mapping = read_mapping(in);
    m.roughness_mapping = read_mapping(in);
    m.metallic_mapping = read_mapping(in);
    m.emissive_mapping = read_mapping(in);
    m.occlusion_mapping = read_mapping(in);
    m.layer_mask_texture = in.read_string();
    m.layer_mask_texture_id = StableAssetId{in.read_u64()};
    const std::uint32_t layer_count = in.read_u32();
    // The declared count may be far larger than the data, so the reservation is capped by how many
    // minimum-size layers the remaining bytes can hold: 420 bytes allow two, even if the count
    // says a million. The loop still follows the declared count and ends in the reader's overrun
    // error.
    m.layers.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(layer_count, in.max_items(kMinimumLayerSize))));
    for (std::uint32_t i = 0; i < layer_count; ++i) m.layers.push_back(read_layer(in));

    if (!more()) return m;
    // A stored mode above 2 reads as 2, so 7 becomes the layer-mask mode.
    m.vertex_color_mode = std::min<std::uint8_t>(in.read_u8(), 2);
    return m;
}

}  // namespace tovel
