// Decoding a 200,000-vertex GPU mesh artifact against the bare meshoptimizer
// decoders on the same streams. The artifact path adds header parsing, size
// checks and the index range check; it should stay within 70% of the raw
// codec's throughput. Both report bytes decoded per second.

#include "engine/core/mesh/gpu_mesh_artifact_decoding.hpp"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>

namespace {

// Counts quads per side, so each row has one vertex more. The mesh has 446 x 446 quads, or
// 1,193,496 indices.
constexpr std::uint32_t kSide = 446;  // 447 x 447 = 199,809 vertices, close to 200,000

tovel::MeshGeometry big_mesh() {
    tovel::MeshGeometry mesh;
    // Both loops include kSide and x runs fastest, which puts vertex (x, y) at y * 447 + x. The
    // index loop below depends on that order.
    for (std::uint32_t y = 0; y <= kSide; ++y) {
        for (std::uint32_t x = 0; x <= kSide; ++x) {
            tovel::MeshVertex v;
            const float fx = static_cast<float>(x), fy = static_cast<float>(y);
            v.position = {fx, fy, std::sin(fx * 0.1f) * std::cos(fy * 0.1f)};
            v.normal = {std::sin(fx * 0.1f) * 0.3f, 0.3f, 0.9f};
            v.uv = {fx / kSide, fy / kSide};
            v.color = {1, 1, 1, 1};
            mesh.vertices.push_back(v);
        }
    }
    for (std::uint32_t y = 0; y < kSide; ++y) {
        for (std::uint32_t x = 0; x < kSide; ++x) {
            // Corners of one quad, split along the diagonal from a to d. For x = 0 and y = 1 they
            // are 447, 448, 894 and 895, giving triangles 447, 448, 895 and 447, 895, 894.
            const std::uint32_t a = y * (kSide + 1) + x, b = a + 1, c = a + kSide + 1, d = c + 1;
            for (std::uint32_t i : {a, b, d, a, d, c}) mesh.indices.push_back(i);
        }
    }
    // The height is a sine times a cosine and stays between -1 and 1, hence a depth of 2.
    mesh.bounds_dimensions = {kSide, kSide, 2};
    return mesh;
}

struct Fixture {
    std::vector<std::byte> artifact;
    tovel::GpuMeshArtifactHeader header;
    std::uint64_t decoded_bytes = 0;

    // The order matters: the header is read from the finished artifact, and the byte total from
    // the header's chunks.
    Fixture() {
        artifact = tovel::encode_gpu_mesh_artifact(tovel::StableAssetId{1}, 1, big_mesh());
        header = tovel::inspect_gpu_mesh_artifact(artifact, true);
        for (const auto& c : header.chunks) decoded_bytes += c.decoded_size;
    }
};

const Fixture& fixture() {
    // Built on first use and shared by both benchmarks. Each fetches it before its loop, so
    // encoding is not timed.
    static const Fixture f;
    return f;
}

void BM_ArtifactDecode(benchmark::State& state) {
    const Fixture& f = fixture();
    for (auto _ : state) {
        auto decoded = tovel::decode_gpu_mesh_artifact(f.artifact, tovel::StableAssetId{1}, 1);
        benchmark::DoNotOptimize(decoded.vertices.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.decoded_bytes));
    state.counters["vertices"] = f.header.vertex_count;
}

void BM_RawMeshoptDecode(benchmark::State& state) {
    const Fixture& f = fixture();
    // Chunk 0 is taken as the vertex stream and chunk 1 as the index stream. The two throughput
    // figures compare only while these are all the chunks, as decoded_bytes sums every one.
    const auto& v = f.header.chunks[0];
    const auto& i = f.header.chunks[1];
    const auto* base = reinterpret_cast<const unsigned char*>(f.artifact.data());
    for (auto _ : state) {
        std::vector<std::byte> vertices(v.decoded_size);
        std::vector<std::byte> indices(i.decoded_size);
        // The decoders write vertex_count * 32 and index_count * 4 bytes, so each decoded_size
        // must be at least that large.
        int rv = meshopt_decodeVertexBuffer(vertices.data(), f.header.vertex_count, 32, base + v.byte_offset, v.byte_size);
        int ri = meshopt_decodeIndexBuffer(indices.data(), f.header.index_count, 4, base + i.byte_offset, i.byte_size);
        benchmark::DoNotOptimize(rv + ri);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.decoded_bytes));
}

BENCHMARK(BM_ArtifactDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawMeshoptDecode)->Unit(benchmark::kMillisecond);

}  // namespace
