/*
 * Tests the material payload, a sequence of field groups in which later groups may be absent and
 * keep their defaults. The helpers write the early groups by hand, in payload order, so a test can
 * stop at a chosen point and see what the decoder fills in. The other tests start from the
 * encoder's own output, either to check it byte for byte or to damage it at an offset counted from
 * the end. The format is positional, so a helper must be called after the ones for all earlier
 * groups.
 */
#include "engine/core/scene/material_payload.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "libs/base/sha256.hpp"
#include "engine/core/tests/expect_error.hpp"
#include "engine/core/tests/test_support.hpp"

#include <cmath>

namespace tovel {
namespace {

// The required first group: name and base colour.
BinaryWriter first_group(const std::string& name = "m") {
    BinaryWriter out;
    out.write_string(name);
    for (float c : {0.1f, 0.2f, 0.3f, 0.4f}) out.write_f32(c);
    return out;
}

// Continues what first_group started. A texture_count below five ends the payload inside the
// texture group; above five would read past the paths array.
void write_through_textures(BinaryWriter& out, int texture_count) {
    out.write_f32(0.25f);       // roughness
    out.write_string("lit");    // shader model
    out.write_f32(0.75f);       // metallic
    const char* paths[] = {"base.png", "normal.png", "rough.png", "metal.png", "emit.png"};
    for (int i = 0; i < texture_count; ++i) out.write_string(paths[i]);
}

// Can only follow all five texture strings, because the decoder finds fields by position. The ids
// run from 100 to 104, so a test can tell from the value which slot an id landed in.
void write_group6_and_7(BinaryWriter& out, unsigned alpha_mode) {
    for (int i = 0; i < 4; ++i) out.write_f32(0.0f);  // emissive, normal scale
    for (int i = 0; i < 5; ++i) out.write_u64(100 + i);
    out.write_u32(alpha_mode);
    out.write_f32(0.3f);
}

// Gives many fields values of their own, so that a field lost or swapped in the payload breaks the
// round trip.
Material sample_material() {
    Material m;
    m.name = "Brick";
    m.shader_model = "layeredLit";
    m.base_color = {0.5f, -0.0f, 1.0f, 0.25f};
    m.roughness = 0.9f;
    m.metallic = 0.1f;
    m.emissive_color = {1, 2, 3};
    m.normal_scale = 0.5f;
    m.base_color_texture = "tex/brick.png";
    m.emissive_texture = "tex/glow.png";
    m.occlusion_texture = "tex/ao.png";
    m.base_color_texture_id = make_stable_asset_id(m.base_color_texture);
    m.occlusion_texture_id = make_stable_asset_id(m.occlusion_texture);
    m.roughness_mapping = {Material::TextureChannel::green, true, 2.0f, -0.5f, {3, 4}, {0.5f, 0.25f}, 1.5f};
    m.occlusion_strength = 0.7f;
    m.layer_mask_texture = "mask.png";
    m.layer_mask_texture_id = StableAssetId{77};
    Material::Layer base;
    base.base_color_texture = "a.png";
    base.mask_texture_id = StableAssetId{9};
    base.opacity = 0.5f;
    base.reserved = 42.0f;
    Material::Layer top;
    top.detail_texture = "detail.png";
    top.smoothness_mapping.invert = false;
    m.layers = {base, top};
    // 2 is the highest mode the decoder returns unchanged; a larger value would be capped and fail
    // the comparison.
    m.vertex_color_mode = 2;
    m.alpha_mode = 2;
    m.alpha_cutoff = 0.4f;
    // Alpha mode 2 alone would lead to surface mode 4, so getting 3 back proves that a stored
    // surface mode wins over the derived one.
    m.surface_mode = 3;
    m.decal_layer = -5;
    return m;
}

TEST(MaterialPayload, RoundTripsEveryField) {
    const Material m = sample_material();
    const auto bytes = encode_material_payload(m);
    const Material back = decode_material_payload(bytes);
    // Float comparison treats -0.0f and 0.0f as equal, so a lost sign needs the separate check
    // below.
    EXPECT_EQ(back, m);
    // Bit for bit: negative zero survives, and re-encoding is stable.
    EXPECT_TRUE(std::signbit(back.base_color[1]));
    EXPECT_EQ(encode_material_payload(back), bytes);
}

TEST(MaterialPayload, GoldenBytesOfTheDefaultMaterial) {
    const auto bytes = encode_material_payload(Material{});
    // name "", base colour, roughness 0.55, shader model "pbr".
    const auto head = test::bytes_of({0, 0, 0, 0, 0x9a, 0x99, 0x19, 0x3e, 0xcd, 0xcc, 0x0c, 0x3f, 0, 0, 0x80, 0x3f,
                                      0, 0, 0x80, 0x3f, 0xcd, 0xcc, 0x0c, 0x3f, 3, 0, 0, 0, 'p', 'b', 'r'});
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // 20 + 4 + 7 + 4 + 5*4 + 56 + 8 + 8 + (4+8+4+6*30+4+8+4) + 1
    EXPECT_EQ(bytes.size(), 340u);
    // The head covers the first 31 bytes; the digest pins the other 309 too, so a changed default
    // or a reordered field is caught here. In the sum above, each 30-byte mapping is two single
    // bytes and seven floats.
    EXPECT_EQ(sha256_hex(bytes), "b7775476c880fcef1139ea359e79cc7b251cf759ba09d21afb815ff59337f26e");
}

// Ends right after the base colour. The decoder must treat the end of input at a group boundary as
// success and leave every later field as constructed.
TEST(MaterialPayload, ShortestPayloadKeepsDefaults) {
    const auto bytes = first_group("Plain").bytes();
    const Material m = decode_material_payload(bytes);
    EXPECT_EQ(m.name, "Plain");
    EXPECT_EQ(m.base_color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(m.shader_model, "pbr");
    EXPECT_FLOAT_EQ(m.roughness, 0.55f);
    EXPECT_TRUE(m.base_color_texture.empty());
    EXPECT_FLOAT_EQ(m.alpha_cutoff, 0.5f);
    EXPECT_FLOAT_EQ(m.occlusion_strength, 1.0f);
    EXPECT_TRUE(m.layers.empty());
    EXPECT_EQ(m.roughness_mapping.channel, Material::TextureChannel::red);
    EXPECT_EQ(m.emissive_mapping.channel, Material::TextureChannel::rgb);
}

TEST(MaterialPayload, StopsAfterAnyTextureString) {
    auto out = first_group();
    // Stops after rough.png, the third of five strings, so the end falls within the texture group
    // and the last two paths stay empty.
    write_through_textures(out, 3);
    const Material m = decode_material_payload(out.bytes());
    EXPECT_EQ(m.shader_model, "lit");
    EXPECT_EQ(m.roughness_texture, "rough.png");
    EXPECT_TRUE(m.metallic_texture.empty());
    EXPECT_TRUE(m.emissive_texture.empty());
}

TEST(MaterialPayload, SurfaceModeFollowsAlphaModeWhenMissing) {
    // Pairs of alpha mode and expected surface mode. The payload ends after the alpha cutoff, so
    // the surface mode has to be derived: 1 gives 1, 2 gives 4, and the unlisted mode 3 falls back
    // to 0.
    const std::pair<unsigned, unsigned> cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 0}};
    for (auto [alpha, surface] : cases) {
        auto out = first_group();
        write_through_textures(out, 5);
        write_group6_and_7(out, alpha);
        const Material m = decode_material_payload(out.bytes());
        EXPECT_EQ(m.alpha_mode, alpha);
        EXPECT_EQ(m.surface_mode, surface) << "alpha mode " << alpha;
        // The fifth id written is 100 + 4.
        EXPECT_EQ(m.emissive_texture_id.value, 104u);
    }
}

TEST(MaterialPayload, VertexColorModeIsCappedAtLayerMask) {
    auto bytes = encode_material_payload(Material{});
    // The vertex colour mode is the last byte of the payload, so back() reaches it without
    // counting offsets.
    bytes.back() = std::byte{7};
    EXPECT_EQ(decode_material_payload(bytes).vertex_color_mode, 2);
    bytes.push_back(std::byte{0xee});  // trailing bytes are ignored
    EXPECT_EQ(decode_material_payload(bytes).vertex_color_mode, 2);
}

TEST(MaterialPayload, LayerCountBeyondTheLayersFails) {
    Material m;
    m.layers.resize(1);
    auto bytes = encode_material_payload(m);
    bytes.pop_back();  // drop the vertex colour mode so the layer is last
    // The layer count sits right before the one layer.
    const std::size_t layer_bytes = 4 * 4 + 4 * 8 + 5 * 30 + 3 * 4;
    // A default layer has empty strings, so its size is fixed: 16 + 32 + 150 + 12 = 210 bytes. The
    // 32-bit count therefore starts 214 bytes from the end, and changing its low byte to 2 asks
    // for a second layer that has no bytes.
    const std::size_t count_at = bytes.size() - layer_bytes - 4;
    ASSERT_EQ(bytes[count_at], std::byte{1});
    bytes[count_at] = std::byte{2};
    EXPECT_RUNTIME_ERROR((void)decode_material_payload(bytes), kBinaryReadOverrun);
    // The largest count fails the same way without allocating for it.
    bytes[count_at] = bytes[count_at + 1] = bytes[count_at + 2] = bytes[count_at + 3] = std::byte{0xff};
    EXPECT_RUNTIME_ERROR((void)decode_material_payload(bytes), kBinaryReadOverrun);
}

TEST(MaterialPayload, SurvivesTruncationAndFlips) {
    // A cut can land on a group end and still decode, as the tests above show; otherwise the read
    // overrun is the one error text passed to the sweep.
    test::sweep_truncations_and_flips(encode_material_payload(sample_material()),
                                      [](std::span<const std::byte> b) { (void)decode_material_payload(b); },
                                      {kBinaryReadOverrun});
}

}  // namespace
}  // namespace tovel
