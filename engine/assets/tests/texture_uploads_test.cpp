/*
 * Drives texture uploads end to end on a headless GPU: a request hands bytes to the decode pool, a
 * worker prepares an artifact, and a residency step takes the result in and uploads it to the
 * shared GPU cache. Tests of the upload rules skip the first half and place a prepared artifact
 * straight into the pending list. Decoding runs on worker threads, so a test waits for the pool's
 * completed count before it runs the step. Failures, retries, demand and learnt sizes live in the
 * residency object and are read back from there.
 */
#include "engine/assets/runtime_representations.hpp"
#include "engine/assets/tests/headless_gpu_test.hpp"
#include "engine/assets/texture_uploads.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/texture/texture_image_payload.hpp"

#include "engine/assets/tests/asset_record_test_support.hpp"

#include "libs/ktx/tests/ktx2_test_files.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>

namespace tovel::runtime {
namespace {

// An RGBA8 artifact of the full chain (or `levels` levels), every level's
// bytes filled with its level number.
PreparedTextureArtifact rgba8_artifact(std::uint32_t width, std::uint32_t height, std::uint32_t levels = 0) {
    PreparedTextureArtifact a;
    a.width = width;
    a.height = height;
    a.format = TextureGpuFormat::rgba8_unorm;
    std::uint32_t w = width;
    std::uint32_t h = height;
    // With levels at 0 the loop has no limit of its own and ends at the break below, after the 1x1
    // level is stored; 4x4 then gives three levels of 64, 16 and 4 bytes.
    for (std::uint32_t level = 0; levels == 0 ? true : level < levels; ++level) {
        const std::uint64_t size = std::uint64_t{w} * h * 4;
        // The offset is taken before the resize, so each level starts where the previous one
        // ended.
        a.levels.push_back({w, h, a.pixels.size(), size});
        a.pixels.resize(a.pixels.size() + size, static_cast<std::byte>(level));
        if (levels == 0 && w == 1 && h == 1) break;
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    return a;
}

// World state and residency belong to the fixture, but the GPU cache is shared by the process, so
// leftovers would be seen by the next test. The clock returns a field that stays at 5000, which
// lets retry times be compared exactly.
class TextureUploadsTest : public test::HeadlessGpuTest {
protected:
    void SetUp() override {
        HeadlessGpuTest::SetUp();
        textures_.capabilities = runtime_representation_capabilities("", {});
        textures_.clock = [this] { return now_ms_; };
        textures_.pool = &pool_;
        // The white texture used as the binding fallback comes from here; if this fails, the test
        // body does not run.
        ASSERT_TRUE(ensure_material_texture_resources());
    }
    void TearDown() override {
        // The pool stops first so no worker is still decoding while the residency is cleared, and
        // the base fixture, which was set up first, goes last.
        pool_.stop();
        clear_texture_residency(textures_);
        destroy_material_texture_resources();
        HeadlessGpuTest::TearDown();
    }
    CookedAssetBlob& add_texture(std::uint64_t id, std::uint64_t hash) {
        return test::add_asset_record(state_, id, AssetKind::texture, hash);
    }
    // A decoded texture waiting for its upload, as the intake leaves it.
    void pending_upload(std::uint64_t id, std::uint64_t hash, PreparedTextureArtifact artifact, bool final = true) {
        // Calling this again for the same asset reuses its record, so a test can upload the same
        // content several times.
        if (state_.world.asset(StableAssetId{id}) == nullptr) add_texture(id, hash);
        const TextureRequestKey key{StableAssetId{id}, 0};
        textures_.pending_fetches[key] = hash;
        textures_.pending_uploads[key] = {hash, 0, "", final, std::move(artifact)};
    }
    bool resident(std::uint64_t hash) const { return texture_gpu_cache().contains({hash, 0}); }
    const TextureFetchFailure* failure(std::uint64_t id) const {
        const auto found = textures_.failures.find({StableAssetId{id}, 0});
        return found == textures_.failures.end() ? nullptr : &found->second;
    }

    std::int64_t now_ms_ = 5000;
    DecodeWorkerPool pool_;
    RuntimeAppState state_;
    TextureResidency textures_;
};

TEST_F(TextureUploadsTest, AnInlineLegacyTextureIsDecodedUploadedAndBound) {
    TextureImage image;
    image.width = 8;
    image.height = 4;
    image.mip_count = 4;
    // Texels of the 8x4, 4x2, 2x1 and 1x1 levels, at four bytes each: 172 bytes.
    image.pixels.resize((32 + 8 + 2 + 1) * 4, std::byte{200});
    const std::vector<std::byte> payload = encode_texture_image_payload(image);
    CookedAssetBlob& record = add_texture(3, 33);
    record.uncompressed_size = payload.size();
    record.compressed_payload = compress_cooked_asset_payload(payload);
    record.compressed_size = record.compressed_payload.size();
    // This callback never answers, so the pixels can only come from the inline payload; it is set
    // because having a way to fetch lets the CPU bytes be dropped later.
    state_.callbacks.fetch_cooked_texture = [](std::uint64_t, std::uint64_t, const std::string&) {};

    pool_.start(1);
    request_texture_asset_locked(state_, textures_, StableAssetId{3}, 0, 64, 0);
    pool_.wait_until([](const auto& c) { return c.completed_textures == 1; });
    run_texture_residency_step_locked(state_, textures_, 10);

    ASSERT_TRUE(resident(33));
    const TextureGpuEntry& entry = texture_gpu_cache()[TextureGpuKey(33, 0)];
    EXPECT_EQ(entry.width, 8u);
    EXPECT_EQ(entry.height, 4u);
    EXPECT_EQ(entry.gpu_bytes, image.pixels.size());
    EXPECT_TRUE(textures_.pending_fetches.empty());
    EXPECT_FALSE(pool_.has_texture_identity({33, 0, ""}));
    // The host can fetch it again, so the world lets go of the CPU bytes.
    EXPECT_TRUE(state_.world.asset(StableAssetId{3})->compressed_payload.empty());
    EXPECT_EQ(material_texture_view(StableAssetId{3}, 33, 0, material_textures().white, 10).id, entry.view.id);
    // No entry has hash 34, so the fallback passed in is returned instead of the view for 33.
    EXPECT_EQ(material_texture_view(StableAssetId{3}, 34, 0, material_textures().white, 10).id,
              material_textures().white.id);
    // Resident below the demand of 64, not final: the upgrade waits for its retry time.
    EXPECT_EQ(textures_.upgrade_retry_ms.at({StableAssetId{3}, 0}), now_ms_ + 75);
    // The clock still reads 5000 and the retry is due at 5075, so asking again starts no fetch.
    request_texture_asset_locked(state_, textures_, StableAssetId{3}, 0, 64, 0);
    EXPECT_TRUE(textures_.pending_fetches.empty());
}

TEST_F(TextureUploadsTest, AKtx2ArtifactAnsweredOnAnotherThreadIsPreparedAndUploaded) {
    // Works on the shared state and residency instead of the fixture's, so it takes the state's
    // mutex and has to undo its changes at the end.
    RuntimeAppState& state = renderer_state();
    TextureResidency& textures = texture_residency();
    textures.pool = &pool_;
    textures.capabilities = runtime_representation_capabilities("", {});
    textures.clock = [this] { return now_ms_; };
    const std::vector<std::byte> file = ktx::testing::build_ktx2(ktx::testing::rgba_chain_spec(0));
    std::thread host;
    {
        std::lock_guard lock(state.mutex);
        CookedAssetBlob& record = test::add_asset_record(state, 501, AssetKind::texture, 5010);
        record.representations.push_back(
            test::ready_texture_representation(record, "ktx", "/content/501", file.size(), 8, 4));
        // The host answers later, on its own thread, through the public entry.
        state.callbacks.fetch_content_range = [&](const std::string&, std::uint64_t, std::uint64_t,
                                                  ContentRangeCompletion done) {
            // The thread reads the file by reference, which holds because it is joined before the
            // file goes out of scope.
            host = std::thread([&file, done = std::move(done)] {
                const auto* first = reinterpret_cast<const std::uint8_t*>(file.data());
                done(std::vector<std::uint8_t>(first, first + file.size()));
            });
        };
        pool_.start(1);
        request_texture_asset_locked(state, textures, StableAssetId{501}, 0, 8, 0);
    }
    // Joined outside the lock: the completion runs on that thread, and if it needs the mutex,
    // joining with the lock held would leave both waiting.
    host.join();
    pool_.wait_until([](const auto& c) { return c.completed_textures == 1; });
    {
        std::lock_guard lock(state.mutex);
        run_texture_residency_step_locked(state, textures, 1);
        const auto entry = texture_gpu_cache().find({5010, 0});
        ASSERT_NE(entry, texture_gpu_cache().end());
        EXPECT_EQ(entry->second.width, 8u);
        EXPECT_EQ(entry->second.height, 4u);
        EXPECT_EQ(entry->second.gpu_format, static_cast<std::uint32_t>(TextureGpuFormat::rgba8_srgb));
        EXPECT_EQ(entry->second.gpu_bytes, 128u + 32u + 8u + 4u);
        EXPECT_TRUE(textures.pending_fetches.empty());
        EXPECT_TRUE(textures.failures.empty());
        // The artifact was the preferred one: nothing better will come.
        EXPECT_FALSE(textures.upgrade_retry_ms.contains({StableAssetId{501}, 0}));
        state.world.assets.erase(StableAssetId{501});
        // The callback captures locals of this test by reference, so it must not outlive them.
        state.callbacks.fetch_content_range = nullptr;
        clear_texture_residency(textures);
        // The shared residency outlives the fixture that owns this pool.
        textures.pool = nullptr;
    }
}

TEST_F(TextureUploadsTest, CorruptPayloadsBackOffAndLeaveOtherTexturesAlone) {
    TextureImage image;
    image.width = image.height = 2;
    image.mip_count = 2;
    image.pixels.resize((4 + 1) * 4, std::byte{9});
    const std::vector<std::byte> payload = encode_texture_image_payload(image);
    // All four records get the same valid payload; three are then damaged in different ways and
    // the fourth stays intact as the control.
    for (std::uint64_t id = 1; id <= 4; ++id) {
        CookedAssetBlob& record = add_texture(id, id * 10);
        record.uncompressed_size = payload.size();
        record.compressed_payload = compress_cooked_asset_payload(payload);
    }
    state_.world.assets[StableAssetId{1}].compressed_payload.resize(5);             // cut zlib stream
    state_.world.assets[StableAssetId{2}].compressed_payload[3] ^= std::byte{0x40};  // flipped
    state_.world.assets[StableAssetId{3}].uncompressed_size += 1;                    // wrong length
    pool_.start(2);
    for (std::uint64_t id = 1; id <= 4; ++id) request_texture_asset_locked(state_, textures_, StableAssetId{id}, 0, 64, 0);
    // Decodes that fail are counted as completed too, otherwise this wait for four would not end.
    pool_.wait_until([](const auto& c) { return c.completed_textures == 4; });
    run_texture_residency_step_locked(state_, textures_, 1);
    for (std::uint64_t id = 1; id <= 3; ++id) {
        EXPECT_FALSE(resident(id * 10)) << id;
        ASSERT_NE(failure(id), nullptr) << id;
        EXPECT_EQ(failure(id)->retry_not_before_ms, now_ms_ + 100) << id;
    }
    EXPECT_TRUE(resident(40));
    EXPECT_EQ(failure(4), nullptr);
}

TEST_F(TextureUploadsTest, UploadsWhoseLevelsDoNotMatchTheDeviceAreRejected) {
    struct Case {
        const char* name;
        PreparedTextureArtifact artifact;
        std::uint64_t hash;
    };
    std::vector<Case> cases;
    {
        PreparedTextureArtifact short_level = rgba8_artifact(16, 16);
        // Level 1 is 8x8 and needs 256 bytes; it now claims 252.
        short_level.levels[1].byte_size -= 4;
        cases.push_back({"short level", short_level, 1});
    }
    {
        PreparedTextureArtifact too_many = rgba8_artifact(4, 4);
        too_many.levels.push_back({1, 1, too_many.pixels.size(), 4});
        // The extra level has real bytes behind it, so the level count is the only thing wrong.
        too_many.pixels.resize(too_many.pixels.size() + 4);
        cases.push_back({"more levels than the chain", too_many, 1});
    }
    {
        PreparedTextureArtifact outside = rgba8_artifact(4, 4);
        outside.levels[2].byte_offset = outside.pixels.size();
        cases.push_back({"level outside the bytes", outside, 1});
    }
    {
        PreparedTextureArtifact astc6 = rgba8_artifact(4, 4);
        astc6.format = TextureGpuFormat::astc_6x6_unorm;
        cases.push_back({"format without a pixel format", astc6, 1});
    }
    {
        PreparedTextureArtifact empty = rgba8_artifact(4, 4);
        empty.pixels.clear();
        cases.push_back({"no bytes", empty, 1});
    }
    {
        PreparedTextureArtifact no_levels = rgba8_artifact(4, 4);
        no_levels.levels.clear();
        cases.push_back({"no levels", no_levels, 1});
    }
    // A content hash of 0 means the content is unknown, so it cannot serve as a cache key.
    cases.push_back({"hash 0", rgba8_artifact(4, 4), 0});
    {
        PreparedTextureArtifact bc7 = rgba8_artifact(4, 4, 1);
        bc7.format = TextureGpuFormat::bc7_unorm; // 16 bytes a block: 64 bytes is not one 4x4 block
        cases.push_back({"block size mismatch", bc7, 1});
    }
    std::ostringstream log;
    textures_.log_stream = &log;
    std::uint64_t id = 1;
    for (Case& c : cases) {
        // Each case gets its own asset, so an attempt count of 1 belongs to this case alone.
        pending_upload(id, c.hash, std::move(c.artifact));
        EXPECT_EQ(process_pending_texture_uploads_locked(state_, textures_, 1), 0u) << c.name;
        EXPECT_TRUE(texture_gpu_cache().empty()) << c.name;
        ASSERT_NE(failure(id), nullptr) << c.name;
        EXPECT_EQ(failure(id)->attempts, 1u) << c.name;
        ++id;
    }

    // Asset 4 is the fourth case, the 6x6 format; its 84 bytes are 64, 16 and 4.
    EXPECT_NE(log.str().find("[gpu-texture] upload rejected asset=4 hash=1 size=4x4 mips=3 bytes=84 format=13 "
                             "sample=0\n"),
              std::string::npos)
        << log.str();

    // A mip chain that stops early is fine, and so is a non-square one.
    log.str("");
    // Three levels of 16x4 take 256, 64 and 16 bytes, the 336 in the log line.
    pending_upload(50, 500, rgba8_artifact(16, 4, 3));
    EXPECT_EQ(process_pending_texture_uploads_locked(state_, textures_, 1), 1u);
    EXPECT_TRUE(resident(500));
    EXPECT_EQ(log.str(), "[gpu-texture] uploaded asset=50 hash=500 size=16x4 mips=3 bytes=336 final=1 desired-ready=0\n"); // 16 is below the default demand of 64
}

TEST_F(TextureUploadsTest, AtMostEightUploadsOrEightMebibytesAFrame) {
    // Each is 16 KiB, 160 KiB in all, so it is the count of eight that stops the first frame, not
    // the bytes.
    for (std::uint64_t id = 1; id <= 10; ++id) pending_upload(id, id * 10, rgba8_artifact(64, 64, 1));
    EXPECT_EQ(process_pending_texture_uploads_locked(state_, textures_, 1), 8u);
    EXPECT_EQ(textures_.pending_uploads.size(), 2u);
    EXPECT_EQ(process_pending_texture_uploads_locked(state_, textures_, 2), 2u);

    // 4 MiB each: two reach exactly 8 MiB, the third waits. A failed upload
    // does not count.
    pending_upload(20, 200, rgba8_artifact(16, 16, 1), true);
    textures_.pending_uploads[{StableAssetId{20}, 0}].artifact.levels[0].byte_size = 1; // rejected
    for (std::uint64_t id = 21; id <= 23; ++id) pending_upload(id, id * 10, rgba8_artifact(1024, 1024, 1));
    EXPECT_EQ(process_pending_texture_uploads_locked(state_, textures_, 3), 2u);
    // The rejected upload has left the queue as well, so only one large texture remains.
    EXPECT_EQ(textures_.pending_uploads.size(), 1u);
    // A single upload may pass the budget on its own.
    EXPECT_EQ(process_pending_texture_uploads_locked(state_, textures_, 4), 1u);
}

TEST_F(TextureUploadsTest, AnUploadBelowDemandSchedulesUpgradeRetries) {
    add_texture(1, 10);
    textures_.demand[{StableAssetId{1}, 0}].effective_dimension = 1024;
    // The wait doubles from 75 ms with each upload that falls short, and stays at 4800 after six
    // doublings.
    const std::int64_t delays[] = {75, 150, 300, 600, 1200, 2400, 4800, 4800};
    for (std::size_t i = 0; i < std::size(delays); ++i) {
        pending_upload(1, 10, rgba8_artifact(64, 64, 1), true);
        ASSERT_EQ(process_pending_texture_uploads_locked(state_, textures_, 10 + i), 1u);
        EXPECT_EQ(textures_.upgrade_retry_ms.at({StableAssetId{1}, 0}) - now_ms_, delays[i]) << i;
    }
    // A final upload that satisfies the demand ends the retries.
    pending_upload(1, 10, rgba8_artifact(1024, 1024, 1), true);
    ASSERT_EQ(process_pending_texture_uploads_locked(state_, textures_, 30), 1u);
    EXPECT_FALSE(textures_.upgrade_retry_ms.contains({StableAssetId{1}, 0}));
    // The count starts over, so a later shortfall would wait 75 ms again.
    EXPECT_EQ(textures_.demand.at({StableAssetId{1}, 0}).upgrade_attempts, 0u);
    // A non-final one never counts as ready.
    textures_.demand[{StableAssetId{1}, 0}].effective_dimension = 64;
    // At 128 it exceeds the demand of 64, so being non-final is the only reason for a retry.
    pending_upload(1, 10, rgba8_artifact(128, 128, 1), false);
    ASSERT_EQ(process_pending_texture_uploads_locked(state_, textures_, 31), 1u);
    EXPECT_TRUE(textures_.upgrade_retry_ms.contains({StableAssetId{1}, 0}));
}

TEST_F(TextureUploadsTest, AFinalUploadSmallerThanAskedTeachesTheNativeSize) {
    add_texture(1, 10);
    // 1024 is the size asked for. A final answer of 256 shows that the source has nothing larger
    // to give, so 256 is recorded as the native size.
    textures_.inflight_dimensions[{StableAssetId{1}, 0}] = 1024;
    pending_upload(1, 10, rgba8_artifact(256, 256, 1), true);
    ASSERT_EQ(process_pending_texture_uploads_locked(state_, textures_, 1), 1u);
    EXPECT_EQ(textures_.native_maximums.at({StableAssetId{1}, 0}).dimension, 256u);
}

TEST_F(TextureUploadsTest, IntakeRefusesWorkForAssetsThatChanged) {
    // The fake texture decoder ignores the compressed bytes and uses the uncompressed size as a
    // switch: 0 gives an empty artifact, anything else a 4x4 one.
    DecodeWorkerPool pool(decode_mesh_asset_payload, [](TextureDecodeWorkItem& item, const TextureRuntimeCapabilities&) {
        return item.blob.uncompressed_size == 0 ? PreparedTextureArtifact{} : rgba8_artifact(4, 4);
    });
    textures_.pool = &pool;
    pool.start(1);
    for (std::uint64_t id = 1; id <= 3; ++id) {
        CookedAssetBlob& record = add_texture(id, id * 10);
        record.uncompressed_size = id == 3 ? 0 : 1; // asset 3 prepares to an empty artifact
        record.compressed_payload.resize(8);
        request_texture_asset_locked(state_, textures_, StableAssetId{id}, 0, 64, 0);
    }
    pool.wait_until([](const auto& c) { return c.completed_textures == 3; });
    // The queued work still carries hash 20, so its result no longer matches the record and is
    // recorded as a failure instead of being uploaded.
    state_.world.assets[StableAssetId{2}].content_hash = 21; // changed while decoding
    run_texture_residency_step_locked(state_, textures_, 1);
    EXPECT_TRUE(resident(10));
    EXPECT_FALSE(resident(20));
    ASSERT_NE(failure(2), nullptr);
    EXPECT_FALSE(resident(30)); // prepared to nothing: the upload is rejected
    ASSERT_NE(failure(3), nullptr);
    pool.stop();
}

TEST_F(TextureUploadsTest, AveragesTakeEffectTheNextFrameAndStandInWhileLoading) {
    add_texture(1, 10);
    textures_.pending_fetches[{StableAssetId{1}, 0}] = 0;
    ASSERT_EQ(note_texture_artifact_metadata_locked(state_, textures_,
                                                    {StableAssetId{1}, 10, 0, {0.2f, 0.4f, 0.6f, 1.0f}, 64, true}),
              1);
    // The average is noted but not visible until the next step publishes it, so bindings do not
    // change within a frame.
    EXPECT_FALSE(texture_average_while_loading(StableAssetId{1}, 10, 0));
    run_texture_residency_step_locked(state_, textures_, 1);
    const auto average = texture_average_while_loading(StableAssetId{1}, 10, 0);
    ASSERT_TRUE(average);
    EXPECT_EQ((*average)[1], 0.4f);
    EXPECT_EQ(known_texture_content_hashes().at({StableAssetId{1}, 0}), 10u);

    // Another asset mapped onto resident content binds that content's view.
    pending_upload(1, 10, rgba8_artifact(8, 8));
    run_texture_residency_step_locked(state_, textures_, 2);
    EXPECT_FALSE(texture_average_while_loading(StableAssetId{1}, 10, 0));
    texture_average_keys_by_request()[{StableAssetId{2}, 0}] = {10, 0};
    // Asset 2 has nothing resident under hash 99; the view is found through the content key mapped
    // on the line above.
    EXPECT_EQ(material_texture_view(StableAssetId{2}, 99, 0, material_textures().white, 2).id,
              texture_gpu_cache()[TextureGpuKey(10, 0)].view.id);
}

} // namespace
} // namespace tovel::runtime
