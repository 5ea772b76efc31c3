#include "engine/render/frame/resource_residency_step.hpp"

#include "engine/assets/resource_pins.hpp"
#include "engine/interaction/drop_preview.hpp"
#include "engine/render/ui/runtime_ui_drawing.hpp"
#include "engine/core/audio/ogg_opus_encoder.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>

namespace tovel::runtime {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;

RuntimeResourceKey texture_key(std::uint64_t hash) { return {1, hash, 1}; }

class ResourceResidencyStepTest : public ::testing::Test {
public:
    // Uploaded mesh buffers are process-wide; tests here hold none outside.
    ~ResourceResidencyStepTest() override { retained_mesh_buffers().clear(); }
    ResourceResidencyStepTest() {
        retained_mesh_buffers().clear();
        RenderItem item;
        item.entity_id = StableEntityId{1};
        item.material.texture_content_hashes[0] = 0x100; // drawn
        item.material_asset_id = StableAssetId{7};
        item.mesh_asset_id = StableAssetId{9};
        state_.render_items.push_back(item);
        CookedAssetBlob& material = state_.world.assets[StableAssetId{7}];
        material.asset_id = StableAssetId{7};
        material.kind = AssetKind::material;
        material.content_hash = 0x700;
        state_.frame_resource_references[{6, 0x700, 0}] = 1; // as the view rebuild counted it
    }
    std::vector<RuntimeResourceKey> step(std::uint64_t frame, const RuntimeResourceBudget& budget = kRendererResourceBudget) {
        ResourceResidencyInputs inputs{textures_bytes_, &meshes_, &sounds_, &retained_mesh_buffers(), &pool_, {}};
        inputs.pins = frame_resource_pins_locked(state_, {&materials_, &meshes_, &textures_, &sounds_, &pool_});
        return run_resource_residency_step_locked(state_, materials_, textures_, inputs, frame, budget);
    }
    CookedAssetBlob& add_world_asset(std::uint64_t id, AssetKind kind, std::uint64_t hash, std::size_t payload = 0) {
        CookedAssetBlob& record = state_.world.assets[StableAssetId{id}];
        record.asset_id = StableAssetId{id};
        record.kind = kind;
        record.content_hash = hash;
        record.compressed_payload.resize(payload);
        return record;
    }
    void add_mesh(std::uint64_t asset, std::uint64_t hash, std::size_t bytes) {
        MeshCacheEntry& entry = meshes_.mesh_cache[StableAssetId{asset}];
        entry.content_hash = hash;
        entry.vertex_stream = std::make_shared<std::vector<std::byte>>(bytes);
    }

    RuntimeAppState state_;
    MaterialResidency materials_;
    TextureResidency textures_;
    MeshResidency meshes_;
    SoundResidency sounds_;
    std::vector<ResidentTextureBytes> textures_bytes_;
    // Texture work fails when its blob's first payload byte is 1.
    DecodeWorkerPool pool_{decode_mesh_asset_payload, [](TextureDecodeWorkItem& item, const TextureRuntimeCapabilities&) {
                               if (!item.blob.compressed_payload.empty() &&
                                   item.blob.compressed_payload[0] == std::byte{1}) {
                                   throw std::runtime_error("bad texture");
                               }
                               PreparedTextureArtifact prepared;
                               prepared.pixels.resize(kPreparedBytes);
                               return prepared;
                           }};
    static constexpr std::size_t kPreparedBytes = 4096;
};

TEST_F(ResourceResidencyStepTest, UnusedTexturesOverBudgetGoAfterTheMinimumAgeDrawnOnesStay) {
    textures_bytes_ = {{texture_key(0x100), 700 * kMiB}, {texture_key(0x200), 300 * kMiB}, {texture_key(0x300), 200 * kMiB}};
    add_mesh(9, 0x900, 4096);
    EXPECT_TRUE(step(1).empty());

    const RuntimeResourceTotals totals = state_.resource_residency.totals();
    EXPECT_EQ(totals.gpu_bytes, 1200 * kMiB);
    EXPECT_EQ(totals.cpu_bytes, mesh_cpu_bytes(meshes_.mesh_cache.at(StableAssetId{9})));
    EXPECT_EQ(totals.resident_count, 4u);
    // The drawn texture and mesh are pinned, the material referenced.
    EXPECT_EQ(totals.referenced_count, 3u);
    EXPECT_EQ(state_.resource_residency.record({6, 0x700, 0})->references, 1u);
    EXPECT_TRUE(state_.resource_broker.is_resident({1, 0x200, 0}));

    EXPECT_TRUE(step(60).empty()); // 1.2 x the budget: age 59 is too young
    // Equal last use: the larger one goes first and brings the total under budget.
    EXPECT_EQ(step(61), std::vector<RuntimeResourceKey>{texture_key(0x200)});
    EXPECT_FALSE(state_.resource_residency.record(texture_key(0x200)));
    EXPECT_FALSE(state_.resource_broker.is_resident(texture_key(0x200)));
    EXPECT_TRUE(state_.resource_residency.record(texture_key(0x100)));
}

TEST_F(ResourceResidencyStepTest, AtMostEightEvictionsAFrame) {
    for (std::uint64_t hash = 0x1000; hash < 0x100C; ++hash) textures_bytes_.push_back({texture_key(hash), kMiB});
    const RuntimeResourceBudget tight{1, 1, 0};
    const auto first = step(1, tight);
    ASSERT_EQ(first.size(), kMaxEvictionsPerFrame);
    // The rest leave next frame (the caches still report all of them here).
    textures_bytes_.erase(std::remove_if(textures_bytes_.begin(), textures_bytes_.end(),
                                         [&](const ResidentTextureBytes& t) {
                                             return std::find(first.begin(), first.end(), t.key) != first.end();
                                         }),
                          textures_bytes_.end());
    EXPECT_EQ(step(2, tight).size(), 4u);
}

// Content on its way in is pinned: its resident texture (0x200, unused, far
// over a budget of one byte) stays while the work runs and goes the frame
// after the work completes or fails. Another asset holds the content's
// payload, whose whole-content key would take every image of it along: it
// stays as long as any of them is pinned.
class InFlightPinTest;
struct InFlightCase {
    std::string name;
    std::function<void(InFlightPinTest&)> start;
    std::function<void(InFlightPinTest&)> end;
};

void PrintTo(const InFlightCase& c, std::ostream* os) { *os << c.name; }

class InFlightPinTest : public ResourceResidencyStepTest, public ::testing::WithParamInterface<InFlightCase> {
public:
    static constexpr std::uint64_t kHash = 0x200;
    static constexpr StableAssetId kAsset{20};

    bool prepared_ = false;
    void queue_decode(std::byte first_byte) {
        prepared_ = first_byte != std::byte{1};
        CookedAssetBlob blob = add_world_asset(20, AssetKind::texture, kHash);
        blob.compressed_payload = {first_byte};
        ASSERT_EQ(pool_.enqueue_texture_decode_work(blob, 0, true), TextureEnqueueResult::queued);
        // Queued, its payload counts.
        EXPECT_TRUE(step(0, {1, 1, 0}).empty());
        EXPECT_EQ(state_.resource_residency.record(texture_key(kHash))->cpu_bytes, 1u);
    }
    void finish_decode() {
        pool_.start(1);
        pool_.wait_until([](const DecodeWorkerPool::Counts& c) { return c.completed_textures == 1; });
        // Still pinned while the finished item waits for the frame.
        EXPECT_TRUE(step(3, {1, 1, 0}).empty());
        EXPECT_EQ(state_.resource_residency.record(texture_key(kHash))->cpu_bytes, kPreparedBytes * prepared_);
        const auto done = pool_.take_completed_textures(1);
        ASSERT_EQ(done.size(), 1u);
        finish_texture_artifact_requests_locked(textures_, kHash, 0, "", done[0].prepared.has_value());
    }
};

TEST_P(InFlightPinTest, PinnedUntilTheWorkEnds) {
    textures_.pool = &pool_;
    textures_bytes_ = {{texture_key(kHash), 300 * kMiB}};
    const RuntimeResourceBudget tight{1, 1, 0};
    state_.callbacks.fetch_cooked_texture = [](std::uint64_t, std::uint64_t, const std::string&) {};
    add_world_asset(22, AssetKind::texture, kHash, kMiB);
    GetParam().start(*this);
    EXPECT_TRUE(step(1, tight).empty());
    EXPECT_TRUE(step(2, tight).empty());
    const auto record = state_.resource_residency.record(texture_key(kHash));
    ASSERT_TRUE(record);
    EXPECT_GE(record->pins, 1u);

    GetParam().end(*this);
    // (A preloaded material leaves with its texture.)
    const auto evicted = step(4, tight);
    EXPECT_NE(std::find(evicted.begin(), evicted.end(), texture_key(kHash)), evicted.end());
}

INSTANTIATE_TEST_SUITE_P(
    Sources, InFlightPinTest,
    ::testing::Values(
        InFlightCase{"FetchCompletes",
                     [](InFlightPinTest& t) { t.textures_.pending_fetches[{InFlightPinTest::kAsset, 0}] = InFlightPinTest::kHash; },
                     [](InFlightPinTest& t) { finish_texture_artifact_requests_locked(t.textures_, InFlightPinTest::kHash, 0, "", true); }},
        InFlightCase{"FetchFails",
                     [](InFlightPinTest& t) { t.textures_.pending_fetches[{InFlightPinTest::kAsset, 0}] = InFlightPinTest::kHash; },
                     [](InFlightPinTest& t) {
                         finish_texture_artifact_requests_locked(t.textures_, InFlightPinTest::kHash, 0, "", false);
                     }},
        InFlightCase{"DecodeCompletes", [](InFlightPinTest& t) { t.queue_decode(std::byte{0}); },
                     [](InFlightPinTest& t) { t.finish_decode(); }},
        InFlightCase{"DecodeFails", [](InFlightPinTest& t) { t.queue_decode(std::byte{1}); },
                     [](InFlightPinTest& t) { t.finish_decode(); }},
        InFlightCase{"QueuedUpload",
                     [](InFlightPinTest& t) {
                         t.textures_.pending_uploads[{InFlightPinTest::kAsset, 0}].content_hash = InFlightPinTest::kHash;
                     },
                     [](InFlightPinTest& t) { t.textures_.pending_uploads.clear(); }},
        InFlightCase{"ScriptPreload",
                     [](InFlightPinTest& t) {
                         t.add_world_asset(20, AssetKind::texture, InFlightPinTest::kHash);
                         t.state_.script_asset_retains.insert(InFlightPinTest::kAsset);
                     },
                     [](InFlightPinTest& t) { t.state_.script_asset_retains.clear(); }},
        InFlightCase{"ScriptPreloadOfItsMaterial",
                     [](InFlightPinTest& t) {
                         t.add_world_asset(20, AssetKind::texture, InFlightPinTest::kHash);
                         CookedAssetBlob& material = t.add_world_asset(21, AssetKind::material, 0x2100);
                         Material m;
                         m.base_color_texture_id = InFlightPinTest::kAsset;
                         const std::vector<std::byte> payload = encode_material_payload(m);
                         material.uncompressed_size = payload.size();
                         material.compressed_payload = compress_cooked_asset_payload(payload);
                         material.compressed_size = material.compressed_payload.size();
                         t.state_.script_asset_retains.insert(StableAssetId{21});
                     },
                     [](InFlightPinTest& t) { t.state_.script_asset_retains.clear(); }}),
    [](const ::testing::TestParamInfo<InFlightCase>& info) { return info.param.name; });

// Decode work counts under its semantic's key, which nothing can drop until
// the work ends: it is never proposed, or it would take an eviction slot
// every frame and the budget would never be worked off.
TEST_F(ResourceResidencyStepTest, QueuedDecodeWorkIsNeverEvicted) {
    CookedAssetBlob blob = add_world_asset(20, AssetKind::texture, 0x200);
    blob.compressed_payload.resize(kMiB);
    ASSERT_EQ(pool_.enqueue_texture_decode_work(blob, 2, true), TextureEnqueueResult::queued);
    textures_bytes_ = {{texture_key(0x600), kMiB}};
    const RuntimeResourceBudget tight{1, 1, 0};
    EXPECT_EQ(step(1, tight), std::vector<RuntimeResourceKey>{texture_key(0x600)});
    const auto record = state_.resource_residency.record({1, 0x200, 3});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cpu_bytes, kMiB);
    textures_bytes_.clear(); // 0x600 went
    EXPECT_TRUE(step(2, tight).empty());
}

// Decoded materials count once per content; an unused one over budget leaves
// the cache for every asset that shared it, a drawn one stays.
TEST_F(ResourceResidencyStepTest, DecodedMaterialsCountOncePerContent) {
    Material decoded;
    decoded.name = "brick";
    decoded.layers.resize(2);
    materials_.cache[StableAssetId{7}] = {0x700, decoded}; // the fixture's item draws it
    materials_.cache[StableAssetId{8}] = {0x800, decoded};
    materials_.cache[StableAssetId{9}] = {0x800, decoded};
    EXPECT_TRUE(step(1).empty());
    const auto record = state_.resource_residency.record({6, 0x800, 0});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cpu_bytes, material_cpu_bytes(decoded));
    EXPECT_GT(material_cpu_bytes(decoded), sizeof(Material) + 2 * sizeof(Material::Layer));

    EXPECT_EQ(step(2, {1, 1, 0}), (std::vector<RuntimeResourceKey>{{6, 0x800, 0}}));
    EXPECT_EQ(materials_.cache.size(), 1u);
    EXPECT_TRUE(materials_.cache.contains(StableAssetId{7}));
}

// The payload of a drawn texture shares the whole-content key whose eviction
// would destroy the drawn images: it stays while the texture is drawn.
TEST_F(ResourceResidencyStepTest, ADrawnTexturesPayloadIsNotEvicted) {
    state_.callbacks.fetch_cooked_texture = [](std::uint64_t, std::uint64_t, const std::string&) {};
    textures_bytes_ = {{texture_key(0x100), kMiB}};
    add_world_asset(60, AssetKind::texture, 0x100, kMiB); // the fixture's item draws content 0x100
    add_world_asset(61, AssetKind::texture, 0x600, kMiB);
    EXPECT_EQ(step(1, {1, 1, 0}), (std::vector<RuntimeResourceKey>{{1, 0x600, 0}}));
    EXPECT_EQ(state_.world.asset(StableAssetId{60})->compressed_payload.size(), kMiB);
}

// The textures of a drawn item's material layers are drawn too, on the
// item's own material as on a slot's.
TEST_F(ResourceResidencyStepTest, DrawnMaterialLayersKeepTheirTextures) {
    const RuntimeResourceKey mask{1, 0x880, 6};
    const RuntimeResourceKey normal{1, 0x890, 2};
    textures_bytes_ = {{mask, kMiB}, {normal, kMiB}};
    RenderItem& item = state_.render_items[0];
    item.material.material_layers[0].mask_hash = 0x880;
    item.material_slots.resize(1);
    item.material_slots[0].material.material_layers[1].normal_hash = 0x890;
    const RuntimeResourceBudget tight{1, 1, 0};
    EXPECT_TRUE(step(1, tight).empty());

    item.material.material_layers[0].mask_hash = 0;
    item.material_slots.clear();
    const auto evicted = step(2, tight);
    EXPECT_EQ(evicted.size(), 2u);
}

// A UI image binds its texture's view before this step runs and is drawn
// after it: while shown, its texture stays.
TEST_F(ResourceResidencyStepTest, AShownUiImageKeepsItsTexture) {
    add_world_asset(70, AssetKind::texture, 0x7700);
    const RuntimeResourceKey ui_texture{1, 0x7700, 5};
    textures_bytes_ = {{ui_texture, kMiB}};
    UiScreenRenderItem image;
    image.kind = 1;
    image.visible = true;
    image.asset_id = 70;
    ui_screen_item_cache() = {image};
    const RuntimeResourceBudget tight{1, 1, 0};
    EXPECT_TRUE(step(1, tight).empty());

    ui_screen_item_cache()[0].visible = false;
    EXPECT_EQ(step(2, tight), std::vector<RuntimeResourceKey>{ui_texture});
    ui_screen_item_cache().clear();
}

// A mesh's decoded streams, its uploaded buffer and its payload are one
// resource: all three count, and all three go when it is evicted.
TEST_F(ResourceResidencyStepTest, AnEvictedMeshTakesItsBufferAndPayloadAlong) {
    state_.callbacks.fetch_cooked_mesh = [](std::uint64_t, std::uint64_t, const std::string&) {};
    add_mesh(30, 0x300, kMiB);
    add_world_asset(30, AssetKind::mesh, 0x300, 2 * kMiB);
    RetainedMeshBuffer& buffer = retained_mesh_buffers()[make_retained_mesh_key(30, 0x300, "")];
    buffer.content_hash = 0x300;
    buffer.gpu_bytes = 3 * kMiB;
    EXPECT_TRUE(step(1).empty());
    const auto record = state_.resource_residency.record({2, 0x300, 0});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->gpu_bytes, 3 * kMiB);
    EXPECT_EQ(record->cpu_bytes, mesh_cpu_bytes(meshes_.mesh_cache.at(StableAssetId{30})) + 2 * kMiB);

    EXPECT_EQ(step(2, {1, 1, 0}), (std::vector<RuntimeResourceKey>{{2, 0x300, 0}}));
    EXPECT_TRUE(retained_mesh_buffers().empty());
    EXPECT_TRUE(meshes_.mesh_cache.empty());
    EXPECT_TRUE(state_.world.asset(StableAssetId{30})->compressed_payload.empty());
    EXPECT_TRUE(state_.view_state_dirty);
}

// Assets of one content share its decoded streams: counted once. A
// replacement waiting to take an asset's place counts too.
TEST_F(ResourceResidencyStepTest, DecodedMeshesCountOncePerContent) {
    add_mesh(30, 0x300, kMiB);
    meshes_.mesh_cache[StableAssetId{31}] = meshes_.mesh_cache.at(StableAssetId{30});
    meshes_.mesh_cache[StableAssetId{32}] = meshes_.mesh_cache.at(StableAssetId{30});
    MeshCacheEntry& replacement = meshes_.pending_mesh_cache_replacements[StableAssetId{31}];
    replacement.content_hash = 0x310;
    replacement.vertex_stream = std::make_shared<std::vector<std::byte>>(2 * kMiB);
    EXPECT_TRUE(step(1).empty());
    const auto record = state_.resource_residency.record({2, 0x300, 0});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->cpu_bytes, mesh_cpu_bytes(meshes_.mesh_cache.at(StableAssetId{30})));
    const auto waiting = state_.resource_residency.record({2, 0x310, 0});
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->cpu_bytes, mesh_cpu_bytes(replacement));
    EXPECT_EQ(waiting->pins, 1u);
}

// Contents of one representation share its uploaded buffer, which records
// the content that uploaded it. A drawn sharer keeps that buffer; when an
// unused content goes, no cached sharer is left marked uploaded without it.
TEST_F(ResourceResidencyStepTest, ASharedRepresentationBufferGoesOnlyWithAllItsUsers) {
    const RetainedMeshKey shared = make_retained_mesh_key(0, 0, "artifact");
    RetainedMeshBuffer& buffer = retained_mesh_buffers()[shared];
    buffer.content_hash = 0x300;
    buffer.gpu_bytes = 3 * kMiB;
    add_mesh(30, 0x300, kMiB); // uploaded it, not drawn
    add_mesh(9, 0x310, 0);     // the fixture's item draws it from the same buffer
    for (auto& [asset, entry] : meshes_.mesh_cache) {
        entry.representation_identity = "artifact";
        entry.uploaded = true;
    }
    meshes_.mesh_cache.at(StableAssetId{9}).vertex_stream.reset(); // uploaded: its streams went
    const RuntimeResourceBudget tight{1, 1, 0};
    for (const RuntimeResourceKey& key : step(1, tight)) EXPECT_NE(key.kind, 2u);
    EXPECT_TRUE(retained_mesh_buffers().contains(shared));

    state_.render_items.clear();
    EXPECT_EQ(step(2, tight), (std::vector<RuntimeResourceKey>{{2, 0x300, 0}}));
    EXPECT_FALSE(retained_mesh_buffers().contains(shared));
    for (const auto& [asset, entry] : meshes_.mesh_cache) {
        EXPECT_FALSE(entry.uploaded && entry.representation_identity == "artifact") << asset.value;
    }
}

TEST_F(ResourceResidencyStepTest, MeshPinsHoldMeshesUntilReleased) {
    add_mesh(30, 0x300, 4 * kMiB); // not drawn
    add_mesh(31, 0x310, 4 * kMiB);
    add_mesh(32, 0x320, 4 * kMiB);
    add_mesh(33, 0x330, 4 * kMiB);
    pin_drop_preview_mesh_locked(meshes_, 0x300);
    meshes_.mesh_representation_fetches[StableAssetId{99}] = 0x310;
    meshes_.pending_retained_mesh_uploads.push_back({StableAssetId{32}, 0x320});
    // A shown preview item whose mesh the cache still holds in an older content.
    DropPreview preview;
    preview.item.is_mesh = true;
    preview.item.mesh_asset_id = StableAssetId{33};
    preview.item.mesh_content_hash = 0x330;
    state_.interaction.drop.preview = preview;
    const RuntimeResourceBudget tight{1, 1, 0};
    EXPECT_TRUE(step(1, tight).empty());

    unpin_drop_preview_mesh_locked(meshes_);
    meshes_.mesh_representation_fetches.clear();
    meshes_.pending_retained_mesh_uploads.clear();
    state_.interaction.drop.preview.reset();
    const auto evicted = step(2, tight);
    EXPECT_EQ(evicted.size(), 4u);
    EXPECT_TRUE(meshes_.mesh_cache.empty());
    EXPECT_TRUE(state_.view_state_dirty);
}

// Through the drop entries, with the renderer's own mesh tables: the dropped
// mesh stays through a squeeze while the preview is shown, committed
// included, and goes the step after the preview is cleared.
TEST_F(ResourceResidencyStepTest, AShownDropPreviewKeepsItsMeshThroughASqueeze) {
    MeshResidency& meshes = mesh_residency();
    meshes = MeshResidency{};
    struct Reset {
        ~Reset() { mesh_residency() = MeshResidency{}; }
    } reset;
    add_world_asset(95, AssetKind::mesh, 0x950);
    MeshCacheEntry& entry = meshes.mesh_cache[StableAssetId{95}];
    entry.content_hash = 0x950;
    entry.vertex_stream = std::make_shared<std::vector<std::byte>>(4 * kMiB);
    const auto squeeze = [&](std::uint64_t frame) {
        ResourceResidencyInputs inputs{textures_bytes_, &meshes, &sounds_, &retained_mesh_buffers(), &pool_, {}};
        inputs.pins = frame_resource_pins_locked(state_, {&materials_, &meshes, &textures_, &sounds_, &pool_});
        return run_resource_residency_step_locked(state_, materials_, textures_, inputs, frame, {1, 1, 0});
    };
    const RuntimeResourceKey key{2, 0x950, 0};
    VarevDropPlacement placement;
    placement.valid = true;
    update_drop_preview_locked(state_, {{0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}}, placement, std::nullopt,
                               {95, 0x950, ""});
    ASSERT_TRUE(state_.interaction.drop.preview);
    EXPECT_TRUE(squeeze(1).empty());
    commit_drop_hover_locked(state_);
    EXPECT_TRUE(squeeze(2).empty());
    EXPECT_TRUE(meshes.mesh_cache.contains(StableAssetId{95}));

    clear_drop_hover_locked(state_);
    EXPECT_EQ(squeeze(3), std::vector<RuntimeResourceKey>{key});
    EXPECT_FALSE(meshes.mesh_cache.contains(StableAssetId{95}));
}

// Queued and playing sounds keep their payload: the world holds the sound's
// only bytes until the host fetches it again.
TEST_F(ResourceResidencyStepTest, QueuedAndPlayingSoundsArePinned) {
    const auto fetch = [](std::uint64_t, std::uint64_t, const std::string&) {};
    state_.callbacks.fetch_sound_artifact = fetch;
    add_world_asset(50, AssetKind::sound, 0x500, kMiB);
    add_world_asset(51, AssetKind::sound, 0x510, kMiB);
    add_world_asset(52, AssetKind::sound, 0x520, kMiB);
    add_world_asset(53, AssetKind::sound, 0x530, kMiB);
    state_.one_shot_sounds.push_back({StableAssetId{50}, 1.0f});
    state_.script_sound_channels["wind"].asset_id = StableAssetId{51};
    sounds_.pending[StableAssetId{52}] = 0x520;
    AudioOutputState audio;
    audio.loop_voices["music"] = make_output_audio_voice(53, nullptr, 1.0f, true, false, 1.0f, 1.0f);
    const RuntimeResourceBudget tight{1, 1, 0};
    const auto pinned_step = [&](std::uint64_t frame) {
        ResourceResidencyInputs inputs{textures_bytes_, &meshes_, &sounds_, &retained_mesh_buffers(), &pool_, {}};
        inputs.pins = frame_resource_pins_locked(state_, {&materials_, &meshes_, &textures_, &sounds_, &pool_, &audio});
        return run_resource_residency_step_locked(state_, materials_, textures_, inputs, frame, tight);
    };
    EXPECT_TRUE(pinned_step(1).empty());

    state_.one_shot_sounds.clear();
    state_.script_sound_channels.clear();
    sounds_.pending.clear();
    audio.loop_voices.clear();
    EXPECT_EQ(pinned_step(2).size(), 4u);
    EXPECT_TRUE(state_.world.asset(StableAssetId{53})->compressed_payload.empty());
}

// An evicted whole-content key releases the world's payload bytes only when
// the host can fetch that kind again; otherwise the payload is pinned.
struct PayloadCase {
    AssetKind kind;
    bool fetchable;
};

void PrintTo(const PayloadCase& c, std::ostream* os) {
    *os << "kind " << static_cast<int>(c.kind) << (c.fetchable ? " fetchable" : " not fetchable");
}

class WorldPayloadTest : public ResourceResidencyStepTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(WorldPayloadTest, GoesWithItsContentOnlyWhenFetchable) {
    const PayloadCase c = GetParam();
    const auto fetch = [](std::uint64_t, std::uint64_t, const std::string&) {};
    if (c.fetchable) {
        state_.callbacks.fetch_cooked_texture = fetch;
        state_.callbacks.fetch_cooked_mesh = fetch;
        state_.callbacks.fetch_sound_artifact = fetch;
    }
    // Two assets share the content; both payloads count and both go.
    add_world_asset(40, c.kind, 0x400, 2 * kMiB);
    add_world_asset(41, c.kind, 0x400, kMiB);
    if (c.kind == AssetKind::mesh) add_mesh(40, 0x400, kMiB);
    if (c.kind == AssetKind::sound) sounds_.cache[StableAssetId{40}].content_hash = 0x400;
    const RuntimeResourceKey key{static_cast<std::uint32_t>(c.kind), 0x400, 0};

    const auto evicted = step(1, {1, 1, 0});
    if (!c.fetchable) {
        EXPECT_TRUE(evicted.empty());
        EXPECT_EQ(state_.world.asset(StableAssetId{40})->compressed_payload.size(), 2 * kMiB);
        ASSERT_TRUE(state_.resource_residency.record(key));
        EXPECT_GE(state_.resource_residency.record(key)->pins, 1u);
        return;
    }
    EXPECT_EQ(evicted, std::vector<RuntimeResourceKey>{key});
    EXPECT_TRUE(state_.world.asset(StableAssetId{40})->compressed_payload.empty());
    EXPECT_TRUE(state_.world.asset(StableAssetId{41})->compressed_payload.empty());
    EXPECT_TRUE(meshes_.mesh_cache.empty());
    EXPECT_TRUE(sounds_.cache.empty());
}

// A short mono sound, streamed from memory: ranges are answered at once.
struct InMemorySound {
    std::vector<std::byte> bytes;
    OggOpusInfo info;
};

const InMemorySound& in_memory_sound() {
    static const InMemorySound sound = [] {
        DecodedAudioClip clip;
        clip.channels = 1;
        for (int i = 0; i < 40000; ++i) clip.samples.push_back(0.3f * std::sin(static_cast<float>(i) * 0.02f));
        InMemorySound out;
        std::string error;
        out.bytes = encode_ogg_opus(clip, {}, &out.info, &error);
        return out;
    }();
    return sound;
}

StreamingOggOpusArtifact in_memory_artifact() {
    const InMemorySound& sound = in_memory_sound();
    StreamingOggOpusArtifact artifact;
    artifact.info = sound.info;
    artifact.content_url = "/content/sound";
    artifact.download_size = sound.bytes.size();
    artifact.fetch_range = [&sound](std::uint64_t offset, std::uint64_t length, AudioRangeCompletion done) {
        const auto first = sound.bytes.begin() + static_cast<std::ptrdiff_t>(offset);
        done(std::vector<std::byte>(first, first + static_cast<std::ptrdiff_t>(length)));
    };
    return artifact;
}

bool every_frame_playable(const AudioSampleSource& source) {
    bool all = true;
    for (std::uint64_t frame = 0; frame < in_memory_sound().info.frame_count; frame += kAudioPageFrames) {
        float value = 0;
        all = source.audio_sample_at(frame, 0, value) && all;
    }
    return all;
}

// A cached sound holds its decoded pages: they count once per source however
// many assets share it, and when the sound is evicted the pages of a source
// nothing plays go back while a playing voice keeps its source whole.
TEST_F(ResourceResidencyStepTest, SoundPagesCountOnceAndGoWithTheirContent) {
    sounds_.pages = std::make_shared<SharedAudioPageCache>(32ull << 20, [] { return std::int64_t{0}; }, false);
    const auto played = sounds_.make_source("audio:played", in_memory_artifact());
    auto idle = sounds_.make_source("audio:idle", in_memory_artifact());
    ASSERT_NE(played, nullptr);
    ASSERT_NE(idle, nullptr);
    for (int pass = 0; pass < 1000 && !(every_frame_playable(*played) && every_frame_playable(*idle)); ++pass) {
        sounds_.pages->run_worker_pass();
    }
    ASSERT_TRUE(every_frame_playable(*played) && every_frame_playable(*idle));
    sounds_.cache[StableAssetId{60}] = {0x600, played, 1000};
    sounds_.cache[StableAssetId{61}] = {0x600, played, 1000}; // shares the content and its source
    sounds_.cache[StableAssetId{62}] = {0x620, idle, 1000};
    const std::weak_ptr<const AudioSampleSource> idle_weak = idle;
    idle.reset(); // only the cache holds it now

    step(1);
    const std::uint64_t decoded = in_memory_sound().info.frame_count * sizeof(float);
    for (const std::uint64_t hash : {0x600ull, 0x620ull}) {
        const auto record = state_.resource_residency.record({3, hash, 0});
        ASSERT_TRUE(record) << std::hex << hash;
        EXPECT_EQ(record->cpu_bytes, decoded) << std::hex << hash;
    }
    const std::uint64_t pages_each = sounds_.pages->metrics().resident_pages / 2;
    ASSERT_GT(pages_each, 1u);

    const auto evicted = step(2, {1, 1, 0});
    EXPECT_NE(std::find(evicted.begin(), evicted.end(), RuntimeResourceKey{3, 0x600, 0}), evicted.end());
    EXPECT_NE(std::find(evicted.begin(), evicted.end(), RuntimeResourceKey{3, 0x620, 0}), evicted.end());
    EXPECT_TRUE(sounds_.cache.empty());
    EXPECT_TRUE(idle_weak.expired());
    EXPECT_EQ(sounds_.pages->metrics().resident_pages, pages_each) << "the idle sound's pages went";
    EXPECT_TRUE(every_frame_playable(*played)) << "the played source kept every page";
    EXPECT_EQ(streaming_audio_resident_bytes(*played), decoded);
}

INSTANTIATE_TEST_SUITE_P(Kinds, WorldPayloadTest,
                         ::testing::Values(PayloadCase{AssetKind::texture, true}, PayloadCase{AssetKind::texture, false},
                                           PayloadCase{AssetKind::mesh, true}, PayloadCase{AssetKind::mesh, false},
                                           PayloadCase{AssetKind::sound, true}, PayloadCase{AssetKind::sound, false}));

} // namespace
} // namespace tovel::runtime
