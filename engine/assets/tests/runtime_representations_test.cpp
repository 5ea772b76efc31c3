/*
 * Checks which cooked representation of an asset gets picked, the identity strings and query URLs
 * built for it, the parsing of audio seek index text and the start of a whole download. Two
 * helpers build descriptors and mesh records that share asset id 7, and the selection, identity
 * and query tests feed these to the functions as plain values. The download test goes further: it
 * installs a host callback in the state, keeps the completion it receives and runs it by hand.
 */
#include "engine/assets/audio_seek_index.hpp"
#include "engine/assets/runtime_representations.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

DerivedArtifactDescriptor render_representation(std::uint64_t generation, std::string key, std::string url,
                                                std::uint64_t size, DerivedArtifactState state) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = StableAssetId{7};
    d.asset_kind = AssetKind::mesh;
    d.usage_semantic = "render";
    d.source_generation = generation;
    // Has to come before the next line, which moves key away.
    d.recipe_key = "recipe-" + key;
    d.content_key = std::move(key);
    d.content_url = std::move(url);
    d.download_size = size;
    d.state = state;
    return d;
}

// The hash given here is the record's current content. A descriptor counts as current when its
// source generation equals it, as with 5 and 5 in the table below; 4 against 5 is stale.
CookedAssetBlob mesh_record(std::uint64_t hash, std::vector<DerivedArtifactDescriptor> representations) {
    CookedAssetBlob blob;
    blob.asset_id = StableAssetId{7};
    blob.kind = AssetKind::mesh;
    blob.content_hash = hash;
    blob.representations = std::move(representations);
    return blob;
}

TEST(RuntimeRepresentations, ReadyRepresentationTable) {
    using S = DerivedArtifactState;
    struct Case {
        const char* name;
        CookedAssetBlob record;
        bool found;
        // Expected value of the out flag, which is separate from the result. A ready descriptor
        // sets it even when it is stale, has no URL or has size 0 and so is not returned; one that
        // is still cooking does not.
        bool preferred_is_selected;
    };
    const Case cases[] = {
        {"ready and current", mesh_record(5, {render_representation(5, "k", "/a", 10, S::ready)}), true, true},
        {"record without hash", mesh_record(0, {render_representation(0, "k", "/a", 10, S::ready)}), false, false},
        {"cooked from older content", mesh_record(5, {render_representation(4, "k", "/a", 10, S::ready)}), false,
         true},
        {"no URL", mesh_record(5, {render_representation(5, "k", "", 10, S::ready)}), false, true},
        {"zero download size", mesh_record(5, {render_representation(5, "k", "/a", 0, S::ready)}), false, true},
        {"only cooking", mesh_record(5, {render_representation(5, "k", "/a", 10, S::cooking)}), false, false},
    };
    const RuntimeCapabilities capabilities = runtime_representation_capabilities("session", {});
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the check.
        bool preferred = !c.preferred_is_selected;
        const auto chosen = ready_runtime_representation(c.record, "render", 0, std::nullopt, &preferred, capabilities);
        EXPECT_EQ(chosen.has_value(), c.found) << c.name;
        // For a record with hash 0 only the missing result is checked, not the flag.
        if (c.record.content_hash != 0) {
            EXPECT_EQ(preferred, c.preferred_is_selected) << c.name;
        }
    }
}

TEST(RuntimeRepresentations, MeshIdentitySharesContentKeysAcrossUrls) {
    // The content key wins over the URL, and the prefix keeps a key and a URL with the same text
    // apart. With neither, the identity is empty.
    EXPECT_EQ(mesh_representation_identity("abc", "/x"), "content:abc");
    EXPECT_EQ(mesh_representation_identity("", "/x"), "url:/x");
    EXPECT_EQ(mesh_representation_identity("", ""), "");
    const RuntimeCapabilities capabilities = runtime_representation_capabilities("", {});
    // The two records differ only in URL, /one against /two, so equal keys show that the URL plays
    // no part once a content key exists.
    const auto a = mesh_record(5, {render_representation(5, "same", "/one", 10, DerivedArtifactState::ready)});
    const auto b = mesh_record(5, {render_representation(5, "same", "/two", 10, DerivedArtifactState::ready)});
    EXPECT_EQ(immutable_mesh_representation_key(a, capabilities), "content:same");
    EXPECT_EQ(immutable_mesh_representation_key(a, capabilities), immutable_mesh_representation_key(b, capabilities));
    // A record with no representations gives an empty key instead of a made-up one.
    EXPECT_EQ(immutable_mesh_representation_key(mesh_record(5, {}), capabilities), "");
}

TEST(RuntimeRepresentations, TextureFormatList) {
    TextureRuntimeCapabilities none;
    EXPECT_EQ(supported_texture_format_query(none), "rgba8");
    TextureRuntimeCapabilities llvmpipe;
    llvmpipe.astc_4x4 = llvmpipe.bc7 = llvmpipe.bc5 = llvmpipe.bc4 = llvmpipe.etc2 = llvmpipe.eac = true;
    EXPECT_EQ(supported_texture_format_query(llvmpipe), "rgba8,astc-4x4,bc7,bc5,bc4,etc2,eac");
    TextureRuntimeCapabilities all = llvmpipe;
    // The new formats do not land at the end in the order they were set: astc-6x6 appears between
    // astc-4x4 and bc7. The list has a fixed order, and the comparison is on the exact text.
    all.astc_6x6 = all.basis_uastc_transcode = true;
    all.rgba8 = false; // rgba8 always leads
    EXPECT_EQ(supported_texture_format_query(all), "rgba8,astc-4x4,astc-6x6,bc7,bc5,bc4,etc2,eac,uastc-transcode");
    EXPECT_EQ(graphics_api_name(), "opengl");
}

TEST(RuntimeRepresentations, QueriesInOrderWithEncodedTexts) {
    CookedAssetBlob record = mesh_record(9, {});
    record.source_recipe_hash = 11;
    record.dependency_generation = 12;
    // The workspace holds the characters that separate URL parts. Left as they are, & would start
    // another parameter and # would cut the query off, so they must arrive as %26, %3D and %23.
    EXPECT_EQ(mesh_representation_query(record, 9, "a&b=c#d"),
              "/api/asset-representations?assetKind=mesh&meshFeatureProfile=portable-world-lit-v2-named-animation"
              "&assetId=7&meshIndexU32=1&meshNormalizedVertexFormats=1&meshHalfFloatVertexFormats=1&meshShaders=0"
              "&maximumVertexAttributes=6&maximumVertexStride=80&graphicsApi=opengl&contentHash=9"
              "&sourceRecipeHash=11&dependencyGeneration=12&workspace=a%26b%3Dc%23d");
    // The record's hash is 9 but 0 is passed, and no contentHash appears: the argument decides,
    // not the record. An empty workspace leaves its parameter out too.
    EXPECT_EQ(collision_representation_query(mesh_record(9, {}), 0, ""),
              "/api/asset-representations?assetKind=mesh&usage=collision&assetId=7");
    // A space becomes %20, not a plus sign, and ~ stays as it is.
    EXPECT_EQ(sound_representation_query(StableAssetId{3}, 4, "w s~"),
              "/api/asset-representations?assetKind=sound&usage=sound&audioCodecs=ogg-opus&maximumAudioChannels=2"
              "&maximumAudioSampleRate=48000&preferredAudioSampleRate=48000&assetId=3&contentHash=4&workspace=w%20s~");
    TextureRuntimeCapabilities texture;
    texture.bc7 = true;
    texture.max_dimension_2d = 8192;
    // The slash in the session id is escaped to %2F, while the comma between texture formats stays
    // plain. The zero second field and the empty last field add no parameter.
    EXPECT_EQ(texture_representation_query({StableAssetId{5}, 0, "normal", 3, 256, "id/1", ""}, texture),
              "/api/asset-representations?assetKind=texture&assetId=5&usage=normal&alphaMode=coverage"
              "&graphicsApi=opengl&textureFormats=rgba8,bc7&maximumTextureDimension=8192&maximumDimension=256"
              "&maximumMipCount=16&sessionId=id%2F1");
}

TEST(AudioSeekIndex, ParseTable) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> points;
    };
    // One bad entry empties the whole result: 0:0,4a96:48000, does not keep its first point. A
    // single comma at the end is accepted, but an empty entry in the middle or a lone comma is
    // not. Numbers are digits only, without a sign, and the largest 64-bit value passes while one
    // more is refused instead of wrapping to 0.
    const Case cases[] = {
        {"", {}},
        {"0:0,4096:48000", {{0, 0}, {4096, 48000}}},
        {"0:0,4096:48000,", {{0, 0}, {4096, 48000}}},
        {"007:08", {{7, 8}}},
        {"18446744073709551615:1", {{18446744073709551615ull, 1}}},
        {"18446744073709551616:1", {}},
        {"0:0,4a96:48000,", {}},
        {"0:0,4096", {}},
        {"0:0,,1:1", {}},
        {":1", {}},
        {"1:", {}},
        {"-1:1", {}},
        {"+1:1", {}},
        {",", {}},
    };
    for (const Case& c : cases) {
        const auto index = parse_audio_seek_index(c.text);
        // Stops the test on a size mismatch, since the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(index.size(), c.points.size()) << c.text;
        for (std::size_t i = 0; i < index.size(); ++i) {
            EXPECT_EQ(index[i].byte_offset, c.points[i].first) << c.text;
            EXPECT_EQ(index[i].granule_position, c.points[i].second) << c.text;
        }
    }
}

} // namespace
} // namespace tovel::runtime

#include "engine/assets/representation_fetch.hpp"

#include <memory>

namespace tovel::runtime {
namespace {

TEST(RepresentationFetch, WholeDownloadsStartOnlyWithAUrlASizeAndAFetcher) {
    RuntimeAppState state;
    DerivedArtifactDescriptor d;
    d.content_url = "/content/a";
    d.download_size = 12;
    // Its use count shows how many copies of the completion are alive: one for token itself and
    // one for each copy of the lambda.
    const auto token = std::make_shared<int>(0);
    const auto done = [token](std::span<const std::byte>) {};

    // No fetcher: refused, and the completion is not kept anywhere.
    EXPECT_FALSE(fetch_runtime_representation_bytes_locked(state, d, done));
    EXPECT_EQ(token.use_count(), 2); // the test's and the lambda above

    std::vector<std::pair<std::string, std::uint64_t>> asked;
    // Keeps the host's completion, so the test chooses when the answer arrives.
    ContentRangeCompletion pending;
    state.callbacks.fetch_content_range = [&](const std::string& url, std::uint64_t offset, std::uint64_t length,
                                              ContentRangeCompletion completion) {
        asked.push_back({url, length});
        EXPECT_EQ(offset, 0u);
        pending = std::move(completion);
    };
    // Each copy lacks just one requirement while the fetcher is installed, so a refusal can only
    // come from that field.
    DerivedArtifactDescriptor no_url = d;
    no_url.content_url.clear();
    DerivedArtifactDescriptor no_size = d;
    no_size.download_size = 0;
    EXPECT_FALSE(fetch_runtime_representation_bytes_locked(state, no_url, done));
    EXPECT_FALSE(fetch_runtime_representation_bytes_locked(state, no_size, done));
    EXPECT_TRUE(asked.empty());

    std::vector<std::byte> received;
    // The span does not own its bytes, so the callback copies them into received for the check
    // after it has returned.
    ASSERT_TRUE(fetch_runtime_representation_bytes_locked(
        state, d, [&](std::span<const std::byte> bytes) { received.assign(bytes.begin(), bytes.end()); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, "/content/a");
    EXPECT_EQ(asked[0].second, 12u);
    // The host side delivers uint8_t values and the caller's callback sees the same values as
    // std::byte.
    pending(std::vector<std::uint8_t>{1, 2, 3});
    EXPECT_EQ(received, (std::vector<std::byte>{std::byte{1}, std::byte{2}, std::byte{3}}));
}

} // namespace
} // namespace tovel::runtime
