/*
 * Turns cooked asset payloads into newline-terminated JSON records appended to the caller's
 * string: the whole geometry of a mesh, a summary of a mesh, or a hash and delivery record for a
 * payload of another kind. The three record writers share one pattern: check the payload, do the
 * work that can be refused, build the record in a local string and append it in one step at the
 * end. A refusal therefore adds its own line and never follows half a record. The returned bool
 * tells the caller which of the two was written. The mesh writers decode the payload, while the
 * streamed writer treats it as opaque bytes.
 */
#include "tools/usd_inspector/inspector/blob_writers.hpp"

#include "client/mirror_content_store.hpp"
#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/mesh/mesh_geometry_payload.hpp"
#include "libs/base/atomic_file.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"
#include "pipeline/scene/source_scene.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

namespace tovel {
namespace {

// Returns false so that a writer can refuse and leave in one statement. It appends, so whatever
// the caller already had in the string stays.
bool refuse(std::string& out, std::string_view message) {
    out += refusal_record(message);
    out += '\n';
    return false;
}

// Takes a range of any length whose values convert to float; an empty one gives [].
template <class Container>
void append_floats(std::string& out, const Container& values) {
    out += '[';
    bool first = true;
    for (const float value : values) {
        if (!first) out += ',';
        first = false;
        append_record_float(out, value);
    }
    out += ']';
}

// Both mesh writers call this, so clips have the same shape in the full record and in the summary.
// A mesh without clips gives [].
void append_clips(std::string& out, const MeshGeometry& geometry) {
    out += '[';
    for (std::size_t i = 0; i < geometry.animation_clips.size(); ++i) {
        const MeshAnimationClip& clip = geometry.animation_clips[i];
        if (i > 0) out += ',';
        out += '{';
        append_record_member(out, "name", clip.name);
        out += ",\"firstFrame\":";
        append_record_unsigned(out, clip.first_frame);
        out += ",\"frameCount\":";
        append_record_unsigned(out, clip.frame_count);
        out += ",\"durationSeconds\":";
        append_record_float(out, clip.duration_seconds);
        out += ",\"sampleRate\":";
        append_record_float(out, clip.frames_per_second);
        out += '}';
    }
    out += ']';
}

// Where the payload file could not be written, or nothing when it was.
std::optional<std::string> write_payload_file(const std::string& path, std::span<const std::byte> payload,
                                              std::string_view kind) {
    const AtomicWriteResult result = write_file_atomically(path, payload);
    // Only a folder failure carries the system's error text. The default covers whatever stages
    // are left once the temporary file is open. The kind is used for the wording alone.
    switch (result.failed_stage) {
        case AtomicWriteStage::none: return std::nullopt;
        case AtomicWriteStage::create_folder:
            return "could not create " + std::string(kind) + " blob output directory: " + result.error.message();
        case AtomicWriteStage::open_temporary: return "could not create " + std::string(kind) + " blob output file";
        default: return "could not write " + std::string(kind) + " blob output file";
    }
}

// Blends the vertex through up to four joint matrices, then divides by the weight really used.
// Take x = 1 with weight 0.5 on an identity joint, 0.25 on a joint that moves x by 2, and 0.25 on
// a joint the frame lacks: the sum is 0.5 + 0.75 = 1.25, the total 0.75, and the result about
// 1.67. Without the division, the skipped weight would pull the point towards the origin.
std::array<float, 3> skinned(const MeshVertex& vertex, const MeshSkinningFrame& frame) {
    const auto& p = vertex.position;
    std::array<float, 3> sum{0.0f, 0.0f, 0.0f};
    float total = 0.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        const float weight = vertex.weights[k];
        // Written as a negation so that a NaN weight is skipped along with zero and negative ones.
        // The index test keeps the lookup below inside this frame's matrices.
        if (!(weight > 0.0f) || vertex.joints[k] >= frame.joint_matrices.size()) continue;
        const auto& m = frame.joint_matrices[vertex.joints[k]];
        // Stored column by column (the renderer's layout): the translation
        // is the last column, floats 12 to 14.
        for (std::size_t axis = 0; axis < 3; ++axis)
            sum[axis] += weight * (m[axis] * p[0] + m[4 + axis] * p[1] + m[8 + axis] * p[2] + m[12 + axis]);
        total += weight;
    }
    // A vertex with practically no usable weight stays at its stored position, which also avoids
    // dividing by a total near zero.
    if (!(total > 0.00001f)) return p;
    return {sum[0] / total, sum[1] / total, sum[2] / total};
}

// Needs at least one skinning frame and one vertex; the caller checks both. With no frames, the
// last sample index would wrap around to a huge number.
void append_animation_bounds(std::string& out, const MeshGeometry& geometry) {
    const std::size_t frames = geometry.skinning_frames.size();
    // First, middle and last frame: ten frames give 0, 5 and 9. Short animations repeat a sample,
    // so two frames give 0, 1, 1 and a single frame is reported three times.
    const std::size_t samples[3] = {0, frames / 2, frames - 1};
    out += ",\"animationBounds\":[";
    for (std::size_t n = 0; n < 3; ++n) {
        const MeshSkinningFrame& frame = geometry.skinning_frames[samples[n]];
        constexpr float largest = std::numeric_limits<float>::max();
        // The box starts inside out, so the first vertex sets both corners.
        std::array<float, 3> low{largest, largest, largest};
        std::array<float, 3> high{-largest, -largest, -largest};
        for (const MeshVertex& vertex : geometry.vertices) {
            const std::array<float, 3> position = skinned(vertex, frame);
            for (std::size_t axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], position[axis]);
                high[axis] = std::max(high[axis], position[axis]);
            }
        }
        if (n > 0) out += ',';
        out += "{\"frame\":";
        append_record_unsigned(out, samples[n]);
        out += ",\"center\":";
        // With x running from -1 to 3, the center is 1 and the dimension 4, the full width and not
        // half of it.
        append_floats(out, std::array<float, 3>{(low[0] + high[0]) * 0.5f, (low[1] + high[1]) * 0.5f,
                                                (low[2] + high[2]) * 0.5f});
        out += ",\"dimensions\":";
        append_floats(out, std::array<float, 3>{high[0] - low[0], high[1] - low[1], high[2] - low[2]});
        out += '}';
    }
    out += ']';
}

}  // namespace

// Packs three bytes into 24 bits and cuts them into four 6-bit symbols, so the bytes of "Man"
// become "TWFu". Empty input gives an empty string.
std::string base64_encode(std::span<const std::byte> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups: four bytes need two groups, so eight characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto n = (std::to_integer<unsigned>(bytes[i]) << 16) | (std::to_integer<unsigned>(bytes[i + 1]) << 8) |
                       std::to_integer<unsigned>(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes can be left over. The missing low bits stay zero and padding fills the
    // group to four characters: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (rest > 0) {
        unsigned n = std::to_integer<unsigned>(bytes[i]) << 16;
        if (rest == 2) n |= std::to_integer<unsigned>(bytes[i + 1]) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += rest == 2 ? alphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Writes the complete geometry as text, for a reader that does not decode the binary payload. Only
// the decoding step turns an exception into a refusal here; one thrown later, while the record is
// built, reaches the caller.
bool write_mesh_payload_json(std::string& out, std::span<const std::byte> payload) {
    if (payload.empty()) return refuse(out, "mesh asset has no cooked geometry");
    MeshGeometry geometry;
    try {
        geometry = decode_mesh_geometry_payload(payload);
    } catch (const std::exception& error) {
        return refuse(out, error.what());
    }
    if (geometry.vertices.empty()) return refuse(out, "mesh geometry is empty");
    std::string record = "{\"accepted\":true,\"vertexCount\":";
    append_record_unsigned(record, geometry.vertices.size());
    // Writes one field of every vertex as a single flat array with no nesting, in vertex order.
    // Two vertices with three-part positions give six numbers, so a reader has to step by the
    // width of the field.
    const auto per_vertex = [&](const char* key, auto field) {
        record += ",\"";
        record += key;
        record += "\":[";
        bool first = true;
        for (const MeshVertex& vertex : geometry.vertices) {
            for (const auto value : field(vertex)) {
                if (!first) record += ',';
                first = false;
                // The element type picks the writer at compile time: std::uint32_t values are
                // written as integers, anything else as a float.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::uint32_t>) {
                    append_record_unsigned(record, value);
                } else {
                    append_record_float(record, value);
                }
            }
        }
        record += ']';
    };
    per_vertex("positions", [](const MeshVertex& v) { return v.position; });
    per_vertex("normals", [](const MeshVertex& v) { return v.normal; });
    per_vertex("colors", [](const MeshVertex& v) { return v.color; });
    per_vertex("texcoords", [](const MeshVertex& v) { return v.uv; });
    per_vertex("jointIndices", [](const MeshVertex& v) { return v.joints; });
    per_vertex("jointWeights", [](const MeshVertex& v) { return v.weights; });
    record += ",\"indices\":[";
    for (std::size_t i = 0; i < geometry.indices.size(); ++i) {
        if (i > 0) record += ',';
        append_record_unsigned(record, geometry.indices[i]);
    }
    record += "],\"boundsCenter\":";
    append_floats(record, geometry.bounds_center);
    record += ",\"boundsDimensions\":";
    append_floats(record, geometry.bounds_dimensions);
    record += ",\"skeletonJoints\":[";
    for (std::size_t i = 0; i < geometry.joints.size(); ++i) {
        if (i > 0) record += ',';
        record += '{';
        append_record_member(record, "name", geometry.joints[i].name);
        record += ",\"parentIndex\":";
        append_record_signed(record, geometry.joints[i].parent);
        record += '}';
    }
    record += "],\"animationDuration\":";
    append_record_float(record, geometry.animation_duration_seconds);
    record += ",\"animationSampleRate\":";
    append_record_float(record, geometry.animation_frames_per_second);
    record += ",\"animationFrames\":[";
    for (std::size_t f = 0; f < geometry.skinning_frames.size(); ++f) {
        if (f > 0) record += ',';
        record += "{\"matrices\":[";
        // Reset for each frame. The matrices of a frame run together in joint order, without a
        // bracket around each one.
        bool first = true;
        for (const auto& matrix : geometry.skinning_frames[f].joint_matrices) {
            for (const float value : matrix) {
                if (!first) record += ',';
                first = false;
                append_record_float(record, value);
            }
        }
        record += "]}";
    }
    record += "],\"animationClips\":";
    append_clips(record, geometry);
    record += "}\n";
    out += record;
    return true;
}

// Summarises a mesh and, if asked, hands over its bytes. The payload is decoded even when only the
// file is wanted, because the bounds, slots and clips come from the geometry and a payload that
// does not decode must be refused.
bool write_mesh_blob_json(std::string& out, std::span<const std::byte> payload, const std::string& payload_path,
                          bool include_payload) {
    if (payload.empty()) return refuse(out, "mesh asset has no cooked geometry");
    try {
        const MeshGeometry geometry = decode_mesh_geometry_payload(payload);
        if (geometry.vertices.empty()) return refuse(out, "mesh geometry is empty");
        // Comes after the geometry checks, so a mesh refused by them leaves no file behind.
        if (!payload_path.empty()) {
            if (const auto failure = write_payload_file(payload_path, payload, "mesh")) return refuse(out, *failure);
        }
        std::string record = "{\"accepted\":true,\"contentHash\":";
        append_record_unsigned(record, cooked_asset_content_hash(payload));
        record += ",\"uncompressedSize\":";
        append_record_unsigned(record, payload.size());
        // A payload path wins over include_payload, so the bytes are not sent twice. With neither,
        // the record holds the summary alone.
        if (!payload_path.empty()) {
            append_record_member(record, "payloadPath", payload_path);
        } else if (include_payload) {
            append_record_member(record, "payload", base64_encode(payload));
        }
        record += ",\"boundsCenter\":";
        append_floats(record, geometry.bounds_center);
        record += ",\"boundsDimensions\":";
        append_floats(record, geometry.bounds_dimensions);
        // A slot counts as bound only when it has both an id and a path. Three slots, one of them
        // with an id but an empty path, give a slot count of 3 and a bound count of 2.
        const auto bound = std::count_if(geometry.material_slots.begin(), geometry.material_slots.end(),
                                         [](const MeshMaterialSlot& slot) {
                                             return slot.material_id.is_set() && !slot.material_path.empty();
                                         });
        record += ",\"materialSlotCount\":";
        append_record_unsigned(record, geometry.material_slots.size());
        record += ",\"boundMaterialSlotCount\":";
        append_record_unsigned(record, static_cast<std::uint64_t>(bound));
        record += ",\"materialSlots\":[";
        for (std::size_t i = 0; i < geometry.material_slots.size(); ++i) {
            const MeshMaterialSlot& slot = geometry.material_slots[i];
            if (i > 0) record += ',';
            record += '{';
            append_record_member(record, "name", slot.name);
            // Sent as text, so a JSON reader that keeps numbers as doubles cannot round a large
            // id.
            append_record_member(record, "materialId", std::to_string(slot.material_id.value));
            append_record_member(record, "materialPath", slot.material_path);
            record += '}';
        }
        record += "],\"animationFrameCount\":";
        append_record_unsigned(record, geometry.skinning_frames.size());
        record += ",\"animationClipCount\":";
        append_record_unsigned(record, geometry.animation_clips.size());
        record += ",\"animationClips\":";
        append_clips(record, geometry);
        // This test keeps the frame count above zero for the bounds code. A mesh without skinning
        // frames has no animationBounds member at all.
        if (!geometry.skinning_frames.empty()) append_animation_bounds(record, geometry);
        record += "}\n";
        out += record;
        return true;
    } catch (const std::exception& error) {
        return refuse(out, error.what());
    }
}

// Offers a payload through up to two routes, a content store and a file, and falls back to putting
// the bytes in the record when neither is asked for. An empty store root or an empty path switches
// that route off.
bool write_streamed_blob_json(std::string& out, std::span<const std::byte> payload, std::string_view kind,
                              const std::string& payload_path, const std::string& store_project_root,
                              const std::string& asset_id_text, const std::string& content_url_prefix) {
    if (payload.empty()) return refuse(out, std::string(kind) + " asset has no payload");
    // Taken over the uncompressed bytes, so the hash does not depend on the compression.
    const std::uint64_t hash = cooked_asset_content_hash(payload);
    std::optional<StoredContent> stored;
    std::uint64_t compressed_size = 0;
    if (!store_project_root.empty()) {
        try {
            const std::vector<std::byte> compressed = compress_cooked_asset_payload(payload);
            compressed_size = compressed.size();
            // Kind, asset id and hash all take part, so changed bytes with a different hash get a
            // new identity under the same asset id. Kind "audio", id "42" and hash 7 give
            // "tovel:cooked:audio:42:7:runtime-format:v1".
            const std::string identity = "tovel:cooked:" + std::string(kind) + ":" + asset_id_text + ":" +
                                         std::to_string(hash) + ":runtime-format:v1";
            stored = put_skerry_mirror_content(store_project_root, compressed, identity, content_url_prefix);
        } catch (const std::exception& error) {
            return refuse(out, error.what());
        }
    }
    // Runs after the store, so a store failure is refused before a file is written. The file gets
    // the uncompressed payload; only the store receives compressed bytes.
    if (!payload_path.empty()) {
        if (const auto failure = write_payload_file(payload_path, payload, kind)) return refuse(out, *failure);
    }
    std::string record = "{\"accepted\":true,\"contentHash\":";
    append_record_unsigned(record, hash);
    // The same hash again as text, because a 64-bit number above 2^53 can lose digits in readers
    // that use doubles.
    append_record_member(record, "contentHashText", std::to_string(hash));
    record += ",\"uncompressedSize\":";
    append_record_unsigned(record, payload.size());
    if (stored) {
        record += ",\"compressedSize\":";
        append_record_unsigned(record, compressed_size);
        append_record_member(record, "contentKey", stored->key);
        append_record_member(record, "contentUrl", stored->url);
    }
    // An accepted record names at least one source for the bytes. Store and file may both appear,
    // but the inline copy is added only when there is neither.
    if (!payload_path.empty()) {
        append_record_member(record, "payloadPath", payload_path);
    } else if (!stored) {
        append_record_member(record, "payload", base64_encode(payload));
    }
    record += "}\n";
    out += record;
    return true;
}

}  // namespace tovel
