/*
 * Turns a static triangle mesh and its metadata record into one flat byte stream and back. The
 * encoder checks its whole input before writing a byte, and the decoder checks each part as it
 * reads it, so both sides hold to the same metadata and index rules. Neither keeps state between
 * calls. Failures are thrown as std::runtime_error with a fixed text, and the decoder returns its
 * result only after the last check has passed.
 */
#include "engine/core/mesh/physics_mesh_artifact.hpp"

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace tovel {
namespace {

// Stored lowest byte first: 50 4D 53 48.
constexpr std::uint32_t kMagic = 0x48534D50;  // "PMSH"
// Versions the byte layout and is tested before the rest is read. kArtifactVersion is a separate
// number inside the metadata record, and a mismatch there gives a different message.
constexpr std::uint32_t kVersion = 2;
constexpr std::uint32_t kArtifactVersion = 2;

constexpr const char* kMetadataInvalid = "physics mesh artifact metadata is invalid";
constexpr const char* kIndexOutOfRange = "physics mesh artifact contains an out-of-range vertex index";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Shared by both directions, so a record that encodes also passes here on decoding. The counts are
// only tested for zero; matching them to the geometry is left to the callers.
bool metadata_is_valid(const PhysicsMeshArtifactMetadata& m) {
    return m.encoding == PhysicsMeshArtifactEncoding::portable_static_mesh_v1 &&
           m.artifact_version == kArtifactVersion && !m.backend_version.empty() && m.vertex_count != 0 &&
           m.triangle_count != 0;
}

}  // namespace

std::vector<std::byte> encode_physics_mesh_artifact(StableAssetId logical_asset_id, std::uint64_t source_content_hash,
                                                    const PhysicsMeshArtifactMetadata& metadata,
                                                    std::span<const std::array<float, 3>> vertices,
                                                    std::span<const std::uint32_t> indices) {
    // The size limits make the later casts to 32-bit counts lossless.
    if (!logical_asset_id.is_set() || source_content_hash == 0 || vertices.empty() || indices.empty() ||
        indices.size() % 3 != 0 || vertices.size() > 0xffffffffu || indices.size() > 0xffffffffu) {
        fail("physics mesh artifact source identity is incomplete");
    }
    // For example, 8 vertices and 36 indices need a vertex_count of 8 and a triangle_count of 12.
    if (metadata.encoding != PhysicsMeshArtifactEncoding::portable_static_mesh_v1 ||
        metadata.artifact_version != kArtifactVersion || metadata.vertex_count != vertices.size() ||
        metadata.triangle_count != indices.size() / 3) {
        fail("physics mesh artifact metadata does not match its geometry");
    }
    // What the decoder refuses, the encoder refuses with the same words.
    if (!metadata_is_valid(metadata)) fail(kMetadataInvalid);
    for (std::uint32_t index : indices) {
        if (index >= vertices.size()) fail(kIndexOutOfRange);
    }

    // The decoder reads these fields in the same order and widths, so a layout change must be made
    // on both sides, with a new kVersion to turn old bytes away.
    BinaryWriter out;
    out.write_u32(kMagic);
    out.write_u32(kVersion);
    out.write_u64(0);
    out.write_u64(source_content_hash);
    out.write_u32(static_cast<unsigned>(metadata.encoding));
    out.write_u32(metadata.artifact_version);
    out.write_string(metadata.backend_version);
    out.write_u32(metadata.vertex_count);
    out.write_u32(metadata.triangle_count);
    for (float c : metadata.bounds_center) out.write_f32(c);
    for (float d : metadata.bounds_dimensions) out.write_f32(d);
    out.write_u8(metadata.per_triangle_user_data ? 1 : 0);
    out.write_u32(static_cast<unsigned>(vertices.size()));
    for (const auto& v : vertices) {
        for (float c : v) out.write_f32(c);
    }
    out.write_u32(static_cast<unsigned>(indices.size()));
    for (std::uint32_t index : indices) out.write_u32(index);
    return std::move(out).take();
}

DecodedPhysicsMeshArtifact decode_physics_mesh_artifact(std::span<const std::byte> bytes, StableAssetId expected_id,
                                                        std::uint64_t expected_hash) {
    BinaryReader in(bytes);
    if (in.read_u32() != kMagic || in.read_u32() != kVersion) fail("unsupported physics mesh artifact");
    DecodedPhysicsMeshArtifact out;
    out.logical_asset_id = StableAssetId{in.read_u64()};
    out.source_content_hash = in.read_u64();
    PhysicsMeshArtifactMetadata& m = out.metadata;
    m.encoding = static_cast<PhysicsMeshArtifactEncoding>(in.read_u32());
    m.artifact_version = in.read_u32();
    m.backend_version = in.read_string();
    m.vertex_count = in.read_u32();
    m.triangle_count = in.read_u32();
    for (float& c : m.bounds_center) c = in.read_f32();
    for (float& d : m.bounds_dimensions) d = in.read_f32();
    m.per_triangle_user_data = in.read_u8() != 0;
    if (!metadata_is_valid(m)) fail(kMetadataInvalid);

    const std::uint32_t vertex_count = in.read_u32();
    if (vertex_count != m.vertex_count) fail("physics mesh artifact vertex count does not match metadata");
    // The product is taken in 64 bits: 400,000,000 vertices need 4,800,000,000 bytes, which would
    // wrap to 505,032,704 in 32 bits. It comes before the resize, which allocates for the full
    // declared count.
    in.require(std::uint64_t{vertex_count} * 12);
    out.vertices.resize(vertex_count);
    for (auto& v : out.vertices) {
        for (float& c : v) c = in.read_f32();
    }

    const std::uint32_t index_count = in.read_u32();
    // Widened so that 1,431,655,766 triangles give 4,294,967,298 and not a wrapped 2, which a tiny
    // index list could match.
    if (index_count != std::uint64_t{m.triangle_count} * 3) {
        fail("physics mesh artifact index count does not match metadata");
    }
    out.indices.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(index_count, in.max_items(4))));
    for (std::uint32_t i = 0; i < index_count; ++i) {
        const std::uint32_t index = in.read_u32();
        if (index >= vertex_count) fail(kIndexOutOfRange);
        out.indices.push_back(index);
    }
    // Bytes left over after the last index are refused too.
    if (in.remaining() != 0 || out.vertices.empty() || out.indices.empty()) {
        fail("physics mesh artifact payload is incomplete");
    }
    // Compared only when both ids are set, so a stored 0 passes for whichever asset is expected.
    if (expected_id.is_set() && out.logical_asset_id.is_set() && expected_id != out.logical_asset_id) {
        fail("physics mesh artifact belongs to a different logical asset");
    }
    if (expected_hash != 0 && expected_hash != out.source_content_hash) {
        fail("physics mesh artifact source content hash does not match");
    }
    return out;
}

bool is_physics_mesh_artifact(std::span<const std::byte> bytes) {
    // Ensures both 32-bit reads below have their bytes. Only the header is examined, so a true
    // result does not mean that decoding will succeed.
    if (bytes.size() < 8) return false;
    BinaryReader in(bytes);
    return in.read_u32() == kMagic && in.read_u32() == kVersion;
}

}  // namespace tovel
