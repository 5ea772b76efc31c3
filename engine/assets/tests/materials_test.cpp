/*
 * Follows a material from its cooked record to the values used for rendering. The fixture puts
 * compressed payloads into the world's assets; rendering decodes them through a cache, applies
 * previews, clamps values and resolves the texture slots. Textures that are needed come out as
 * fetch callbacks, which the fixture records as asset id and query so that tests can check what
 * was asked for. Reference counting works on the same records and caches. The preload test uses
 * the global state instead, and has to restore it.
 */
#include "engine/assets/materials.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"

#include "engine/assets/tests/asset_record_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel::runtime {
namespace {

class MaterialsTest : public ::testing::Test {
protected:
    MaterialsTest() {
        textures_.capabilities = runtime_representation_capabilities("", {});
        // The clock stands still, so nothing in these tests depends on time passing between calls.
        textures_.clock = [] { return std::int64_t{0}; };
        textures_.pool = &pool_;
        state_.callbacks.fetch_cooked_texture = [this](std::uint64_t id, std::uint64_t, const std::string& query) {
            requested_.push_back({id, query});
        };
    }
    // The uncompressed size is taken from the payload before compression. Adding the same id again
    // with another hash acts as a content change.
    void add_material(std::uint64_t id, std::uint64_t hash, const Material& material) {
        CookedAssetBlob& blob = test::add_asset_record(state_, id, AssetKind::material, hash);
        const std::vector<std::byte> payload = encode_material_payload(material);
        blob.uncompressed_size = payload.size();
        blob.compressed_payload = compress_cooked_asset_payload(payload);
        blob.compressed_size = blob.compressed_payload.size();
    }
    void add_texture(std::uint64_t id, std::uint64_t hash) { test::add_asset_record(state_, id, AssetKind::texture, hash); }
    std::optional<RenderMaterial> render(std::uint64_t id, const std::string& preview = {}) {
        return render_material_for_asset_locked(state_, materials_, textures_, StableAssetId{id}, preview);
    }
    // The usage must be enclosed by ampersands on both sides, so a longer value that merely starts
    // with the same word does not match.
    bool requested(std::uint64_t id, const std::string& usage) const {
        for (const auto& [asset, query] : requested_) {
            if (asset == id && query.find("&usage=" + usage + "&") != std::string::npos) return true;
        }
        return false;
    }

    // Declared before the texture state that points to it, so it is destroyed after it. It is
    // never started, so no worker thread takes part in these tests.
    DecodeWorkerPool pool_;
    RuntimeAppState state_;
    MaterialResidency materials_;
    TextureResidency textures_;
    std::vector<std::pair<std::uint64_t, std::string>> requested_;
};

TEST_F(MaterialsTest, SharedContentDecodesOnceAndANewHashDecodesAgain) {
    Material red;
    red.name = "red";
    red.base_color = {1.0f, 0.0f, 0.0f, 1.0f};
    add_material(1, 50, red);
    add_material(2, 50, red);
    // With this payload broken, asset 2 can only render if the result decoded for asset 1 is found
    // by the shared content hash 50.
    state_.world.assets[StableAssetId{2}].compressed_payload = {std::byte{1}}; // never decoded
    ASSERT_TRUE(render(1));
    const auto shared = render(2);
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->material.base_color[0], 1.0f);
    EXPECT_EQ(shared->material_content_hash, 50u);

    Material blue = red;
    blue.base_color = {0.0f, 0.0f, 1.0f, 1.0f};
    // The cache entry belongs to the asset but remembers its hash, so going from 50 to 51 forces a
    // new decode and replaces the entry.
    add_material(1, 51, blue);
    EXPECT_EQ(render(1)->material.base_color[2], 1.0f);
    EXPECT_EQ(materials_.cache.at(StableAssetId{1}).content_hash, 51u);

    // Undecodable: no record and no cache entry; not a material: the entry goes.
    add_material(3, 60, red);
    state_.world.assets[StableAssetId{3}].compressed_payload.resize(3);
    EXPECT_FALSE(render(3));
    EXPECT_FALSE(materials_.cache.contains(StableAssetId{3}));
    // The payload and hash are still those of a cached material, so the kind must be checked
    // before the cache is used.
    state_.world.assets[StableAssetId{1}].kind = AssetKind::texture;
    EXPECT_FALSE(render(1));
    EXPECT_FALSE(materials_.cache.contains(StableAssetId{1}));
    EXPECT_FALSE(render(0));
}

TEST_F(MaterialsTest, ValuesAreClampedAndShaderModelsCoded) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float roughness, metallic;
        std::optional<float> preview_roughness;
        float expected_roughness, expected_metallic;
    };
    // Roughness is held to 0.04 to 1 and metallic to 0 to 1. The preview replaces the authored
    // value before clamping: 0.3 becomes 5, then 1. NaN ends at the lower bound, which a plain min
    // and max does not ensure for every argument order.
    const Case cases[] = {
        {0.0f, 0.5f, std::nullopt, 0.04f, 0.5f}, {0.3f, -1.0f, 5.0f, 1.0f, 0.0f},
        {2.0f, 3.0f, std::nullopt, 1.0f, 1.0f},  {nan, nan, std::nullopt, 0.04f, 0.0f},
    };
    std::uint64_t id = 10;
    for (const Case& c : cases) {
        Material m;
        // Previews are found by material name, so each case needs its own or the preview of one
        // would reach the next.
        m.name = "m" + std::to_string(id);
        m.roughness = c.roughness;
        m.metallic = c.metallic;
        add_material(id, id, m);
        if (c.preview_roughness) state_.interaction.property_previews.materials[m.name].roughness = c.preview_roughness;
        const auto out = render(id);
        ASSERT_TRUE(out);
        EXPECT_EQ(out->material.roughness, c.expected_roughness) << id;
        EXPECT_EQ(out->material.metallic, c.expected_metallic) << id;
        ++id;
    }
    // Matching is case-sensitive: "Lit" is not "lit" and gets code 1, the same as an empty name.
    const std::pair<const char*, std::uint32_t> models[] = {
        {"lit", 0}, {"toon", 0}, {"pbr", 1}, {"", 1}, {"Lit", 1}, {"unlit", 2}, {"layeredLit", 3}};
    for (const auto& [model, code] : models) EXPECT_EQ(material_surface_model(model), code) << model;
}

TEST_F(MaterialsTest, LayersOneAndTwoBecomeLayerRecords) {
    Material one;
    one.layers.resize(1);
    add_material(1, 1, one);
    const auto single = render(1);
    ASSERT_TRUE(single);
    // Layer 0 gives no record of its own, so a material with one layer leaves every record
    // neutral: UV scale 1, offset 0 and opacity 0.
    for (const MaterialLayer& layer : single->material.material_layers) {
        EXPECT_EQ(layer.base_color_texture.value, 0u);
        EXPECT_EQ(layer.uv, (std::array<float, 4>{1, 1, 0, 0}));
        EXPECT_EQ(layer.params, (std::array<float, 4>{1, 0, 1, 0}));
    }

    Material three;
    // Authored layers 1 and 2 fill records 0 and 1. The fourth layer, index 3, has no record, so
    // its texture must not be requested either.
    three.layers.resize(4);
    three.layers[1].base_color_texture_id = StableAssetId{100};
    three.layers[1].mask_texture_id = StableAssetId{101};
    three.layers[1].opacity = 1.7f;
    three.layers[1].normal_scale = -2.0f;
    three.layers[1].smoothness_mapping.invert = false;
    three.layers[1].base_color_mapping.uv_scale = {2.0f, 3.0f};
    three.layers[1].base_color_mapping.uv_offset = {0.5f, 0.25f};
    three.layers[2].opacity = 0.25f;
    three.layers[3].base_color_texture_id = StableAssetId{102}; // ignored
    add_texture(100, 1000);
    add_texture(101, 1010);
    add_texture(102, 1020);
    add_material(2, 2, three);
    const auto layered = render(2);
    ASSERT_TRUE(layered);
    const MaterialLayer& first = layered->material.material_layers[0];
    EXPECT_EQ(first.base_color_texture.value, 100u);
    EXPECT_EQ(first.base_color_hash, 1000u);
    EXPECT_EQ(first.mask_hash, 1010u);
    EXPECT_EQ(first.uv, (std::array<float, 4>{2.0f, 3.0f, 0.5f, 0.25f}));
    // The parameters are normal scale, opacity, inverted smoothness and an unused zero. Here -2 is
    // raised to 0, 1.7 is cut to 1 and the inversion is switched off. The next record shows the
    // defaults around its opacity of 0.25: normal scale 1 and inversion on.
    EXPECT_EQ(first.params, (std::array<float, 4>{0.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(layered->material.material_layers[1].params, (std::array<float, 4>{1.0f, 0.25f, 1.0f, 0.0f}));
    EXPECT_TRUE(requested(100, "color"));
    EXPECT_TRUE(requested(101, "mask"));
    EXPECT_FALSE(requested(102, "color"));
}

TEST_F(MaterialsTest, SlotsAreResolvedRequestedAndPreviewed) {
    Material m;
    m.name = "Floor";
    m.alpha_mode = 1;
    m.base_color_texture_id = StableAssetId{20};
    m.normal_texture_id = StableAssetId{21};
    m.roughness_texture_id = StableAssetId{22};
    m.roughness_mapping.channel = Material::TextureChannel::green; // packed: read as a mask
    m.metallic_texture_id = StableAssetId{23};
    m.emissive_texture_id = StableAssetId{24};
    m.occlusion_texture_id = StableAssetId{25};
    // Each texture's hash is its id times 100, so a hash in the result shows which asset filled
    // the slot. Id 26 is not used by the material; it is there for the preview below.
    for (std::uint64_t id = 20; id <= 26; ++id) add_texture(id, id * 100);
    add_material(1, 7, m);

    const auto out = render(1);
    ASSERT_TRUE(out);
    // The slot order is base colour, normal, roughness, metallic, emissive, occlusion, and both
    // the ids and the hashes follow it.
    EXPECT_EQ(out->material.texture_content_hashes, (std::array<std::uint64_t, 6>{2000, 2100, 2200, 2300, 2400, 2500}));
    EXPECT_EQ(out->material.texture_bindings[2].channel, 1u);
    // The usage follows the channel choice as well as the slot: roughness reads the green channel
    // and is fetched as a mask, while metallic, with no channel chosen, keeps its own usage.
    const std::pair<std::uint64_t, const char*> slots[] = {{20, "color"},   {21, "normal"},   {22, "mask"},
                                                           {23, "metallic"}, {24, "emissive"}, {25, "scalar"}};
    for (const auto& [id, usage] : slots) EXPECT_TRUE(requested(id, usage)) << id;
    // The cut-out base colour is requested with coverage alpha.
    EXPECT_NE(requested_[0].second.find("alphaMode=coverage"), std::string::npos);

    // A preview keyed by the material's name replaces the normal slot.
    state_.interaction.property_previews.materials["Floor"].textures["normalTexture"] = StableAssetId{26};
    state_.interaction.property_previews.materials["Floor"].base_color = std::array<float, 3>{0.1f, 0.2f, 0.3f};
    requested_.clear();
    // Requests still pending could keep a texture from being asked for again. Clearing them makes
    // the missing request for texture 21 prove that the preview replaced it.
    textures_.pending_fetches.clear();
    const auto previewed = render(1);
    ASSERT_TRUE(previewed);
    EXPECT_EQ(previewed->material.texture_asset_ids[1].value, 26u);
    EXPECT_EQ(previewed->material.texture_content_hashes[1], 2600u);
    EXPECT_TRUE(requested(26, "normal"));
    EXPECT_FALSE(requested(21, "normal"));
    // The preview colour has three components, so alpha keeps the material's own 1.
    EXPECT_EQ(previewed->material.base_color, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 1.0f}));
    // Another preview key leaves the material as authored.
    EXPECT_EQ(render(1, "Other")->material.texture_asset_ids[1].value, 21u);
}

TEST_F(MaterialsTest, ReferencesCountTheMaterialAndItsTextures) {
    Material m;
    m.base_color_texture_id = StableAssetId{20};
    m.metallic_texture_id = StableAssetId{21};
    m.metallic_mapping.channel = Material::TextureChannel::blue;
    m.normal_texture_id = StableAssetId{22}; // not in the world: skipped
    add_texture(20, 200);
    add_texture(21, 0);
    // Texture 21 has hash 0 in the world, so the hash known from elsewhere, 210, is the one
    // counted.
    textures_.known_content_hashes[{StableAssetId{21}, 3}] = 210;
    add_material(1, 9, m);
    RuntimeResourceReferenceCounts counts;
    record_material_resource_references_locked(state_, materials_, textures_, StableAssetId{1}, counts);
    // Each call counts again, so two calls give 2 for every resource. Asset 0 adds nothing, which
    // leaves three keys: the material and its two textures that exist.
    record_material_resource_references_locked(state_, materials_, textures_, StableAssetId{1}, counts);
    record_material_resource_references_locked(state_, materials_, textures_, StableAssetId{0}, counts);
    EXPECT_EQ(counts.size(), 3u);
    EXPECT_EQ((counts[{6, 9, 0}]), 2u);
    EXPECT_EQ((counts[{1, 200, 1}]), 2u);
    EXPECT_EQ((counts[{1, 210, 6}]), 2u); // packed metallic: mask + 1

    // A full counter stays at its maximum. Wrapping round to 0 would make a heavily used resource
    // look unused.
    RuntimeResourceReferenceCounts full{{{6, 9, 0}, UINT32_MAX}};
    record_material_resource_references_locked(state_, materials_, textures_, StableAssetId{1}, full);
    EXPECT_EQ((full[{6, 9, 0}]), UINT32_MAX);
}

TEST(ScriptPreload, TexturesAndMaterialSlotsAreAskedForAt1024) {
    // These are references to global objects, so what is set here stays visible to later tests
    // until the end of this one undoes it.
    RuntimeAppState& state = renderer_state();
    TextureResidency& textures = texture_residency();
    DecodeWorkerPool pool;
    textures.pool = &pool;
    textures.capabilities = runtime_representation_capabilities("", {});
    std::vector<std::pair<std::uint64_t, std::string>> fetched;
    // The callback writes to a local vector, so it has to be removed before the test returns.
    state.callbacks.fetch_cooked_texture = [&](std::uint64_t id, std::uint64_t, const std::string& query) {
        fetched.push_back({id, query});
    };
    const auto add = [&](std::uint64_t id, AssetKind kind) -> CookedAssetBlob& {
        return test::add_asset_record(state, id, kind, id);
    };
    Material m;
    m.base_color_texture_id = StableAssetId{31};
    m.metallic_texture_id = StableAssetId{32};
    m.metallic_mapping.channel = Material::TextureChannel::alpha;
    m.normal_texture_id = StableAssetId{33}; // a mesh: ignored
    const std::vector<std::byte> payload = encode_material_payload(m);
    CookedAssetBlob& material = add(30, AssetKind::material);
    material.uncompressed_size = payload.size();
    material.compressed_payload = compress_cooked_asset_payload(payload);
    add(31, AssetKind::texture);
    add(32, AssetKind::texture);
    add(33, AssetKind::mesh);
    add(34, AssetKind::texture);

    preload_script_asset_locked(state, StableAssetId{34});
    preload_script_asset_locked(state, StableAssetId{30});
    preload_script_asset_locked(state, StableAssetId{99}); // unknown: nothing
    // Texture 34 is fetched directly, then 31 and 32 through material 30. Slot 33 names a mesh and
    // is passed over, as is the unknown asset 99.
    ASSERT_EQ(fetched.size(), 3u);
    EXPECT_EQ(fetched[0].first, 34u);
    EXPECT_EQ(fetched[1].first, 31u);
    EXPECT_EQ(fetched[2].first, 32u);
    for (const auto& [id, query] : fetched) EXPECT_NE(query.find("&maximumDimension=1024&"), std::string::npos) << id;
    // Metallic read from the alpha channel counts as packed, so texture 32 is asked for as a mask.
    EXPECT_NE(fetched[2].second.find("&usage=mask&"), std::string::npos);

    for (std::uint64_t id : {30, 31, 32, 33, 34}) state.world.assets.erase(StableAssetId{id});
    state.callbacks.fetch_cooked_texture = nullptr;
    material_residency() = MaterialResidency{};
    // Resetting the texture state also drops its pointer to the local pool, which is destroyed on
    // return.
    textures = TextureResidency{};
}

} // namespace
} // namespace tovel::runtime
