// The decode workers' mesh decoder: a fetched mesh payload becomes the
// streams the GPU upload copies. First byte 0: the bytes are the blob's
// payload as stored (a GPU mesh artifact, or anything else); 1: the bytes are
// an uncompressed geometry payload, compressed here so that mutations reach
// the geometry decoder and the packing behind it rather than zlib.
//
// The decoder never throws; a result it calls valid must have streams of the
// sizes its counts promise, since the upload copies by those counts.

#include "engine/assets/mesh_decode.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/core/tests/mesh_geometry_test_support.hpp"
#include "libs/fuzz/fuzz_target.hpp"


namespace tovel {
namespace {

constexpr StableAssetId kAsset{42};
constexpr std::uint64_t kHash = 0x1234;

std::size_t size_of(const std::shared_ptr<std::vector<std::byte>>& stream) { return stream ? stream->size() : 0; }

void check(const runtime::MeshDecodeResult& result) {
    if (!result.valid) {
        fuzz::require(!fuzz::seeds_must_decode, "a seed was refused");
        return;
    }
    fuzz::require(result.vertex_count >= 1, "valid without vertices");
    fuzz::require(result.vertex_stream && result.index_stream && result.draw_metadata, "valid without its streams");
    fuzz::require(size_of(result.vertex_stream) == std::uint64_t{32} * result.vertex_count, "vertex stream size");
    fuzz::require(size_of(result.index_stream) == std::uint64_t{4} * result.index_count, "index stream size");
    if (result.skin_stream) {
        fuzz::require(result.skin_stream->size() == std::uint64_t{16} * result.vertex_count, "skin stream size");
    }
    if (result.joint_matrix_stream) {
        fuzz::require(result.joint_matrix_stream->size() ==
                    std::uint64_t{64} * result.joint_count * result.frame_count,
                "joint matrix stream size");
    }
}

CookedAssetBlob blob_with(std::vector<std::byte> payload, std::uint64_t uncompressed_size) {
    CookedAssetBlob blob;
    blob.asset_id = kAsset;
    blob.kind = AssetKind::mesh;
    blob.content_hash = kHash;
    blob.uncompressed_size = uncompressed_size;
    blob.compressed_payload = std::move(payload);
    blob.compressed_size = blob.compressed_payload.size();
    return blob;
}

void decode_stored(std::span<const std::byte> bytes) {
    check(runtime::decode_mesh_asset_payload(blob_with({bytes.begin(), bytes.end()}, 0)));
}

void decode_geometry(std::span<const std::byte> bytes) {
    if (bytes.empty()) return;
    check(runtime::decode_mesh_asset_payload(blob_with(compress_cooked_asset_payload(bytes), bytes.size())));
}

}  // namespace

fuzz::Seeds fuzz::seeds() {
    MeshGeometry plain = test::grid_mesh(2);
    MeshGeometry skinned = test::grid_mesh(2);
    test::add_skin(skinned, 3);
    fuzz::Seeds out;
    for (const MeshGeometry* mesh : {&plain, &skinned}) {
        out.push_back(fuzz::tagged(0, encode_gpu_mesh_artifact(kAsset, kHash, *mesh)));
        out.push_back(fuzz::tagged(1, encode_mesh_geometry_payload(*mesh, true)));
    }
    return out;
}

}  // namespace tovel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr tovel::fuzz::Decoder decoders[] = {tovel::decode_stored, tovel::decode_geometry};
    tovel::fuzz::run_chosen(decoders, data, size);
    return 0;
}
