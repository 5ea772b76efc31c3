/*
 * Turns a mesh asset's stored payload into byte streams laid out for upload, plus the metadata
 * needed to draw it. The entry point looks at the payload and takes one of two paths: a GPU
 * artifact already holds packed streams, which are checked against its header and moved out, while
 * a geometry payload is decompressed, decoded and packed here. Only the second path also keeps the
 * decoded geometry in the result. Stream buffers pass through the shared recycling pool, and
 * callers must test the result's valid flag before using the rest.
 */
#include "engine/assets/mesh_decode.hpp"

#include "engine/assets/mesh_stream_buffers.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "engine/core/mesh/gpu_mesh_artifact_decoding.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <string>

namespace tovel::runtime {
namespace {

using Bytes = std::vector<std::byte>;

// Measured on the steady clock, so changes to the system time cannot distort a duration.
std::int64_t elapsed_nanoseconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

// Streams go back to the recycled pool once the cache has uploaded them.
std::shared_ptr<Bytes> shared_bytes(Bytes bytes) { return mesh_stream_buffers().share(std::move(bytes)); }

Bytes recycled_bytes(std::size_t size) { return mesh_stream_buffers().take(size); }

// Copies the raw bytes in native order, so T must be trivially copyable; memcpy lets the value
// land at an offset that is not aligned for T.
template <typename T>
void append_pod(Bytes& out, const T& value) {
    const std::size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &value, sizeof(T));
}

// Fills the result even when the size check fails, so the streams and metadata of an invalid
// result may be set but must not be uploaded.
void decode_gpu_artifact(const CookedAssetBlob& blob, MeshDecodeResult& result) {
    const auto start = std::chrono::steady_clock::now();
    // The decoder is given recycled_bytes as its source of buffers, so the vectors it returns can
    // come from the pool and go back to it through shared_bytes.
    DecodedGpuMeshArtifact artifact =
        decode_gpu_mesh_artifact(blob.compressed_payload, blob.asset_id, blob.content_hash, recycled_bytes);
    log_timing_if_slow("gpu-mesh-artifact-decode", "duration", elapsed_nanoseconds(start));
    const GpuMeshArtifactHeader& header = artifact.header;
    auto metadata = std::make_shared<MeshDrawMetadata>();
    metadata->bounds_center = header.bounds_center;
    metadata->bounds_size = header.bounds_dimensions;
    metadata->material_slots = header.material_slots;
    for (const GpuMeshSubmesh& submesh : header.submeshes) {
        metadata->submeshes.push_back({submesh.first_index, submesh.index_count, submesh.material_slot});
    }
    metadata->animation_clips = header.animation_clips;
    metadata->palette_frame_count = header.animation_frame_count;
    metadata->skinned = header.joint_count > 0 && header.animation_frame_count > 0;
    result.draw_metadata = std::move(metadata);
    result.vertex_count = header.vertex_count;
    result.index_count = header.index_count;
    result.joint_count = header.joint_count;
    // For example, 3 vertices and 3 indices need 96 and 12 bytes, and 2 joints over 5 frames need
    // 640 bytes of matrices. The 64-bit factors matter: 32 x 134217728 vertices is 2^32, which
    // would wrap to 0 in 32 bits. An empty skin or animation stream passes whatever the header's
    // joint and frame counts are.
    result.frame_count = header.animation_frame_count;
    // The upload copies by the header's counts, so every stream it carries
    // must hold exactly what they promise; a stored artifact's chunks are
    // checked against each other nowhere else.
    result.valid = result.vertex_count >= 1 &&
                   artifact.vertices.size() == std::uint64_t{32} * result.vertex_count &&
                   artifact.indices.size() == std::uint64_t{4} * result.index_count &&
                   (artifact.skin.empty() || artifact.skin.size() == std::uint64_t{16} * result.vertex_count) &&
                   (artifact.animation_frames.empty() ||
                    artifact.animation_frames.size() ==
                        std::uint64_t{64} * result.joint_count * std::uint64_t{result.frame_count});
    // The moves come after the check, which needs the sizes of the vectors they empty.
    result.vertex_stream = shared_bytes(std::move(artifact.vertices));
    result.index_stream = shared_bytes(std::move(artifact.indices));
    // An absent stream stays a null pointer rather than an empty buffer, so later code can test
    // the pointer.
    if (!artifact.skin.empty()) result.skin_stream = shared_bytes(std::move(artifact.skin));
    if (!artifact.animation_frames.empty()) result.joint_matrix_stream = shared_bytes(std::move(artifact.animation_frames));
    if (runtime_logs_enabled()) {
        std::cerr << "[gpu-mesh-artifact] decoded asset=" << blob.asset_id.value << " vertices=" << result.vertex_count
                  << " indices=" << result.index_count << " joints=" << result.joint_count
                  << " frames=" << result.frame_count << " upload-bytes=" << artifact.upload_bytes
                  << " copied-bytes=" << artifact.copied_bytes << '\n';
    }
}

// Skin records and joint matrices of an animated geometry. Returns the empty
// reason on success.
std::string pack_skinning(const MeshGeometry& geometry, Bytes& skin, Bytes& matrices) {
    // A missing skeleton is only the starting reason; a later failure in the vertex or frame pass
    // replaces it, so the reason returned is the last one found.
    const std::size_t joints = geometry.joints.size();
    std::string reason = joints == 0 ? "missing-skeleton" : "";
    bool vertex_pass_complete = true;
    // One record is 16 bytes: four 16-bit joint indices, four 8-bit weights and four zero bytes.
    // This matches the skin size required of a GPU artifact.
    skin.reserve(geometry.vertices.size() * 16);
    for (const MeshVertex& vertex : geometry.vertices) {
        std::uint16_t joint_indices[4] = {0, 0, 0, 0};
        std::uint8_t weights[4] = {0, 0, 0, 0};
        bool fits = true;
        for (int i = 0; i < 4; ++i) {
            const float weight = vertex.weights[static_cast<std::size_t>(i)];
            if (!(weight > 0.0f)) continue; // negative, zero or NaN: joint 0, weight 0
            const std::uint32_t joint = vertex.joints[static_cast<std::size_t>(i)];
            // The index must fit 16 bits and name an existing joint. Slots without a positive
            // weight never get here, so a stray index in an unused slot does no harm.
            if (joint >= 65536 || joint >= joints) {
                fits = false;
                break;
            }
            joint_indices[i] = static_cast<std::uint16_t>(joint);
            // Each weight is rounded by itself and the four are not normalised again: 0.5 and 0.5
            // both give 127.5, round to 128 and add up to 256. Weights above 1 are cut to 255.
            weights[i] = static_cast<std::uint8_t>(std::clamp(std::lround(std::min(weight, 1.0f) * 255.0f), 0L, 255L));
        }
        if (!fits) {
            reason = "joint-index-out-of-range";
            vertex_pass_complete = false;
            break;
        }
        for (const std::uint16_t j : joint_indices) append_pod(skin, j);
        for (const std::uint8_t w : weights) append_pod(skin, w);
        append_pod(skin, std::uint32_t{0});
        // Without joints the first record already settles the failure, so the remaining vertices
        // are skipped.
        if (joints == 0) {
            vertex_pass_complete = false;
            break;
        }
    }
    bool frame_pass_complete = true;
    // Matrices are laid out frame by frame with the joints in order, so with 3 joints, joint 1 of
    // frame 2 is matrix 2 x 3 + 1 = 7. A frame with a different joint count would shift all that
    // follow, hence the rejection.
    for (const MeshSkinningFrame& frame : geometry.skinning_frames) {
        if (frame.joint_matrices.size() != joints) {
            reason = "frame-joint-count-mismatch";
            frame_pass_complete = false;
            break;
        }
        for (const auto& matrix : frame.joint_matrices) append_pod(matrices, matrix);
    }
    // Both passes must have finished, since a broken-off pass leaves partial streams in the output
    // arguments. The fallback reason covers a geometry that has joints but no frames.
    if (joints > 0 && vertex_pass_complete && frame_pass_complete && !matrices.empty()) return {};
    return reason.empty() ? "invalid-data" : reason;
}

// Packs into local buffers and fills the result only once nothing can be rejected any more, so an
// early return leaves it untouched and not valid.
void decode_geometry(const CookedAssetBlob& blob, MeshDecodeResult& result) {
    auto start = std::chrono::steady_clock::now();
    const Bytes payload = decompress_cooked_asset_payload(blob);
    log_timing_if_slow("mesh-decompress", "duration", elapsed_nanoseconds(start));
    start = std::chrono::steady_clock::now();
    auto geometry = std::make_shared<MeshGeometry>(decode_mesh_geometry_payload(payload));
    log_timing_if_slow("mesh-geometry-decode", "duration", elapsed_nanoseconds(start));
    if (geometry->vertices.empty()) return;

    auto metadata = std::make_shared<MeshDrawMetadata>();
    metadata->bounds_center = geometry->bounds_center;
    metadata->bounds_size = geometry->bounds_dimensions;
    metadata->material_slots = geometry->material_slots;
    metadata->submeshes = geometry->submeshes;
    metadata->animation_clips = geometry->animation_clips;
    metadata->palette_frame_count = static_cast<std::uint32_t>(geometry->skinning_frames.size());

    // Written by offset, so the buffer must have its full size from the start; each packed vertex
    // takes 32 bytes, the stride the artifact path checks too.
    Bytes vertices = recycled_bytes(geometry->vertices.size() * 32);
    for (std::size_t i = 0; i < geometry->vertices.size(); ++i) {
        const auto packed = pack_gpu_mesh_vertex(geometry->vertices[i]);
        std::memcpy(vertices.data() + i * 32, packed.data(), 32);
    }
    Bytes indices = recycled_bytes(geometry->indices.size() * 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!indices.empty()) std::memcpy(indices.data(), geometry->indices.data(), indices.size());
    const auto vertex_count = static_cast<std::uint32_t>(geometry->vertices.size());
    const auto index_count = static_cast<std::uint32_t>(geometry->indices.size());

    // Frames decide whether a mesh is animated: one with joints but no frames is decoded as
    // static, without skin or matrix streams.
    if (!geometry->skinning_frames.empty()) {
        // These two start empty instead of coming from the pool at full size, because
        // pack_skinning appends to them.
        Bytes skin;
        Bytes matrices;
        const std::string reason = pack_skinning(*geometry, skin, matrices);
        if (!reason.empty()) {
            if (runtime_logs_enabled()) {
                std::cerr << "[gpu-skinning] rejected asset=" << blob.asset_id.value << " reason=" << reason
                          << " vertices=" << vertex_count << " joints=" << geometry->joints.size()
                          << " frames=" << geometry->skinning_frames.size() << '\n';
            }
            // Bad skinning data rejects the whole mesh; it is not kept as a static one.
            return;
        }
        result.joint_count = static_cast<std::uint32_t>(geometry->joints.size());
        result.frame_count = static_cast<std::uint32_t>(geometry->skinning_frames.size());
        metadata->skinned = true;
        result.skin_stream = shared_bytes(std::move(skin));
        result.joint_matrix_stream = shared_bytes(std::move(matrices));
    }
    result.vertex_count = vertex_count;
    result.index_count = index_count;
    result.vertex_stream = shared_bytes(std::move(vertices));
    result.index_stream = shared_bytes(std::move(indices));
    // The geometry is given away only after packing has read it; the log below uses the counts
    // saved earlier.
    result.geometry = std::move(geometry);
    result.draw_metadata = std::move(metadata);
    result.valid = true;
    if (runtime_logs_enabled()) {
        const std::uint64_t upload_bytes = result.vertex_stream->size() + result.index_stream->size() +
                                           (result.skin_stream ? result.skin_stream->size() : 0) +
                                           (result.joint_matrix_stream ? result.joint_matrix_stream->size() : 0);
        std::cerr << "[retained-mesh] decoded asset=" << blob.asset_id.value << " vertices=" << vertex_count
                  << " indices=" << index_count << " animated=" << (result.skin_stream ? 1 : 0)
                  << " joints=" << result.joint_count << " frames=" << result.frame_count
                  << " upload-bytes=" << upload_bytes << '\n';
    }
}

} // namespace

MeshDecodeResult decode_mesh_asset_payload(const CookedAssetBlob& blob) {
    PerformanceTraceScope scope("assets", "Decode mesh", blob.asset_id.value, blob.content_hash);
    MeshDecodeResult result;
    try {
        if (is_gpu_mesh_artifact(blob.compressed_payload)) {
            decode_gpu_artifact(blob, result);
        } else {
            decode_geometry(blob, result);
        }
    } catch (const std::exception&) {
        // A throw can come after some fields were set, so the result is replaced as a whole.
        // Failure reaches the caller as a default result, not as an exception.
        result = MeshDecodeResult{};
    }
    return result;
}

} // namespace tovel::runtime
