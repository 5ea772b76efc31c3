// The mesh payloads: "MGRF" geometry, the GPU mesh artifact (whole, fragment
// and as ranges) and the physics mesh artifact, chosen by the first byte.

#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/mesh/gpu_mesh_artifact_decoding.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/mesh/physics_mesh_artifact.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"
#include "libs/fuzz/fuzz_target.hpp"

namespace tovel {
namespace {

constexpr StableAssetId kAsset{41};
constexpr std::uint64_t kSource = 0x5eed;

// The artifact's header as the leading bytes and each chunk the header names
// as a range of its own, in reverse order; chunks past the input are cut
// short, so the range decoder sees missing and partial chunks too.
void decode_as_ranges(std::span<const std::byte> in) {
    const GpuMeshArtifactHeader header = inspect_gpu_mesh_artifact(in, false);
    const std::size_t header_size = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), header.header_size));
    std::vector<GpuMeshArtifactRange> ranges;
    for (auto chunk = header.chunks.rbegin(); chunk != header.chunks.rend(); ++chunk) {
        const std::uint64_t first = std::min<std::uint64_t>(chunk->byte_offset, in.size());
        const std::uint64_t last = std::min<std::uint64_t>(first + std::min<std::uint64_t>(chunk->byte_size, in.size()), in.size());
        ranges.push_back({first, {in.begin() + static_cast<std::ptrdiff_t>(first), in.begin() + static_cast<std::ptrdiff_t>(last)}});
    }
    (void)decode_gpu_mesh_artifact_ranges(in.first(header_size), ranges, StableAssetId{}, 0);
}

constexpr fuzz::Decoder decoders[] = {
    [](std::span<const std::byte> in) { (void)decode_mesh_geometry_payload(in); },
    [](std::span<const std::byte> in) { (void)decode_gpu_mesh_artifact(in, StableAssetId{}, 0); },
    [](std::span<const std::byte> in) { (void)decode_gpu_mesh_artifact(in, kAsset, kSource); },
    decode_as_ranges,
    [](std::span<const std::byte> in) { (void)decode_physics_mesh_artifact(in, StableAssetId{}, 0); },
};

}  // namespace

fuzz::Seeds fuzz::seeds() {
    MeshGeometry plain = test::grid_mesh(2);
    MeshGeometry skinned = test::grid_mesh(2);
    test::add_skin(skinned, 4);
    const auto gpu = encode_gpu_mesh_artifact(kAsset, kSource, skinned);
    const std::array<float, 3> vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::uint32_t indices[] = {0, 1, 2, 0, 2, 3};
    PhysicsMeshArtifactMetadata metadata;
    metadata.encoding = PhysicsMeshArtifactEncoding::portable_static_mesh_v1;
    metadata.artifact_version = 2;
    metadata.backend_version = "bullet-3.24";
    metadata.vertex_count = 4;
    metadata.triangle_count = 2;
    metadata.bounds_center = {0.5f, 0.5f, 0.5f};
    metadata.bounds_dimensions = {1, 1, 1};
    return {
        tagged(0, encode_mesh_geometry_payload(plain, true)),
        tagged(0, encode_mesh_geometry_payload(skinned, false)),
        tagged(1, encode_gpu_mesh_artifact(kAsset, kSource, plain)),
        tagged(2, gpu),
        tagged(3, gpu),
        tagged(4, encode_physics_mesh_artifact(kAsset, kSource, metadata, vertices, indices)),
    };
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovel::fuzz::run_chosen(tovel::decoders, data, size);
    return 0;
}
