// The derived-artifact paths a runtime walks per asset: decoding the manifest
// embedded in a cooked asset (a handful of texture tiers and formats), and
// choosing the representation to load. Manifests report megabytes (10^6
// bytes) per second in the "MB/s" column.

#include "engine/core/artifacts/derived_artifact_manifest.hpp"
#include "engine/core/artifacts/derived_artifact_selection.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace tovel;

// Used by every descriptor and by the selection request, so that both refer to the same asset.
constexpr StableAssetId kAsset{0x1234};

// Four formats at three sizes: what a cooked colour texture usually carries.
std::vector<DerivedArtifactDescriptor> texture_tiers() {
    // Builds twelve descriptors, grouped by encoding with the sizes rising inside each group. The
    // keys are equal in all of them; the artifact id, URL, dimensions, download size and encoding
    // tell them apart.
    std::vector<DerivedArtifactDescriptor> list;
    const TextureArtifactEncoding encodings[] = {TextureArtifactEncoding::ktx2_bc7, TextureArtifactEncoding::ktx2_astc_4x4,
                                                 TextureArtifactEncoding::ktx2_uastc, TextureArtifactEncoding::ktx2_rgba8};
    for (auto encoding : encodings) {
        for (std::uint32_t size : {512u, 1024u, 2048u}) {
            DerivedArtifactDescriptor d;
            d.logical_asset_id = kAsset;
            d.asset_kind = AssetKind::texture;
            d.usage_semantic = "color";
            d.artifact_id = std::string(to_string(encoding)) + "-" + std::to_string(size);
            d.representation = "texture";
            d.recipe_key = "sha256:" + std::string(64, 'a');
            d.production_key = "sha256:" + std::string(64, 'b');
            d.content_key = "sha256:" + std::string(64, 'c');
            d.content_url = "/api/blobs/" + d.artifact_id;
            // Widened before multiplying, and only a declared figure: 1024 gives 1,048,576, with
            // no texture data behind it.
            d.download_size = std::uint64_t{size} * size;
            d.state = DerivedArtifactState::ready;
            TextureArtifactMetadata m;
            m.width = m.height = size;
            m.mip_count = 10;
            m.encoding = encoding;
            m.block_width = m.block_height = 4;
            m.bytes_per_block = 16;
            // Ten levels take 512 down to 1 and 2048 down to 4. One more level would shift the 512
            // tier to a size of zero.
            for (std::uint32_t level = 0; level < m.mip_count; ++level) {
                m.levels.push_back({level, size >> level, size >> level, 0, 0, 0});
            }
            m.average_rgba = std::array<float, 4>{0.5f, 0.4f, 0.3f, 1.0f};
            d.metadata = m;
            list.push_back(std::move(d));
        }
    }
    return list;
}

void BM_ManifestDecode(benchmark::State& state) {
    // Encoded once before the loop, so only decoding is timed.
    const auto bytes = encode_derived_artifact_manifest(texture_tiers());
    for (auto _ : state) benchmark::DoNotOptimize(decode_derived_artifact_manifest(bytes));
    // kIsRate divides the total by the measured time: 1,000 iterations over 20,000 bytes are 20
    // MB, which in 0.1 s reads as 200 MB/s.
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes.size()) / 1e6,
                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ManifestDecode);

void BM_ManifestEncode(benchmark::State& state) {
    const auto list = texture_tiers();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = encode_derived_artifact_manifest(list);
        // The size is known only after encoding. The input never changes, so the value from the
        // last iteration holds for all of them.
        size = bytes.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * size) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ManifestEncode);

void BM_SelectTexture(benchmark::State& state) {
    const auto list = texture_tiers();
    DerivedArtifactSelectionRequest request;
    request.logical_asset_id = kAsset;
    request.asset_kind = AssetKind::texture;
    request.usage = "color";
    request.capabilities.texture.bc7 = true;
    request.capabilities.texture.basis_uastc_transcode = true;
    // The list offers 512, 1024 and 2048, so it has sizes on both sides of this limit. Only BC7
    // and UASTC transcoding are switched on here; the other capabilities keep their defaults.
    request.texture_max_dimension = 1024;
    for (auto _ : state) benchmark::DoNotOptimize(select_derived_artifact(request, list));
}
BENCHMARK(BM_SelectTexture);

}  // namespace

// Defines main, so it has to stay outside the anonymous namespace.
BENCHMARK_MAIN();
