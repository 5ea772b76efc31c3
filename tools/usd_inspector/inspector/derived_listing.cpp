/*
 * Builds the JSON listing of one asset's derived artifacts by walking the manifest directory of a
 * project's cook cache. A descriptor whose asset id matches becomes one object through
 * artifact_json, which for a ready mesh also fetches the stored bytes and has append_gpu_mesh
 * describe them. Failures stay local: a bad mesh marks its own object, and a bad manifest is
 * passed over while the walk goes on.
 */
#include "tools/usd_inspector/inspector/derived_listing.hpp"

#include "client/content_store_factory.hpp"
#include "engine/core/artifacts/derived_artifact_manifest.hpp"
#include "engine/core/mesh/gpu_mesh_artifact.hpp"
#include "pipeline/cook/source_file.hpp"
#include "tools/usd_inspector/inspector/json_record.hpp"

#include <exception>
#include <system_error>

namespace tovel {
namespace {

// A manifest lists descriptors of one asset's artifacts: far below this. A
// larger file is skipped before anything is allocated for it.
constexpr std::uint64_t max_manifest_file_bytes = 64u * 1024u * 1024u;

// Starts with a comma, so `out` must already hold a member of the artifact object. Ids go out as
// strings and counts as numbers, because an integer above 2^53 loses digits in readers that hold
// JSON numbers as doubles.
void append_gpu_mesh(std::string& out, const GpuMeshArtifactHeader& mesh) {
    out += ",\"gpuMesh\":{\"materialSlots\":[";
    for (std::size_t i = 0; i < mesh.material_slots.size(); ++i) {
        const MeshMaterialSlot& slot = mesh.material_slots[i];
        if (i > 0) out += ',';
        out += '{';
        append_record_member(out, "name", slot.name);
        append_record_member(out, "materialId", std::to_string(slot.material_id.value));
        append_record_member(out, "materialPath", slot.material_path);
        out += '}';
    }
    out += "],\"animationClips\":[";
    for (std::size_t i = 0; i < mesh.animation_clips.size(); ++i) {
        const MeshAnimationClip& clip = mesh.animation_clips[i];
        if (i > 0) out += ',';
        out += '{';
        append_record_member(out, "name", clip.name);
        append_record_member(out, "id", std::to_string(clip.clip_id));
        out += ",\"firstFrame\":";
        append_record_unsigned(out, clip.first_frame);
        out += ",\"frameCount\":";
        append_record_unsigned(out, clip.frame_count);
        out += ",\"sampleRate\":";
        append_record_float(out, clip.frames_per_second);
        out += '}';
    }
    out += "],\"submeshCount\":";
    append_record_unsigned(out, mesh.submeshes.size());
    out += ",\"vertexCount\":";
    append_record_unsigned(out, mesh.vertex_count);
    out += ",\"indexCount\":";
    append_record_unsigned(out, mesh.index_count);
    out += ",\"animationFrameCount\":";
    append_record_unsigned(out, mesh.animation_frame_count);
    out += '}';
}

// One artifact object, complete: a stored mesh that does not inspect is
// marked rather than cut off half written.
std::string artifact_json(const DerivedArtifactDescriptor& artifact, const ContentStore& store) {
    std::string out = "{";
    append_record_member(out, "representation", artifact.representation);
    append_record_member(out, "producerVersion", artifact.producer_version);
    append_record_member(out, "recipeKey", artifact.recipe_key);
    append_record_member(out, "contentKey", artifact.content_key);
    append_record_member(out, "contentUrl", artifact.content_url);
    out += ",\"state\":";
    append_record_unsigned(out, static_cast<std::uint32_t>(artifact.state));
    // Artifacts of another kind or state end after `state`; the store is not asked for their
    // content.
    if (artifact.asset_kind == AssetKind::mesh && artifact.state == DerivedArtifactState::ready) {
        const std::optional<std::vector<std::byte>> bytes = store.get(artifact.content_key);
        if (!bytes) {
            out += ",\"contentMissing\":true";
        } else {
            try {
                // The inspection is an argument, so it finishes before append_gpu_mesh is entered.
                // When it throws, nothing of `gpuMesh` has been appended and `contentInvalid`
                // follows `state` directly.
                append_gpu_mesh(out, inspect_gpu_mesh_artifact(*bytes, true));
            } catch (const std::exception&) {
                out += ",\"contentInvalid\":true";
            }
        }
    }
    out += '}';
    return out;
}

}  // namespace

std::optional<std::string> derived_artifact_listing(const std::filesystem::path& project, std::uint64_t asset_id) {
    const std::filesystem::path manifests = project / ".derived" / "derived-artifacts" / "manifests";
    std::error_code error;
    if (!std::filesystem::is_directory(manifests, error)) return std::nullopt;
    const std::shared_ptr<ContentStore> store = make_project_worker_content_store(project, "/api/content");
    std::string out = "{\"accepted\":true,";
    // The comma is already in the text. append_record_member would see it as the last character
    // and add a second one, so key and value are written separately.
    append_record_key(out, "assetId");
    append_record_string(out, std::to_string(asset_id));
    out += ",\"artifacts\":[";
    std::uint64_t matched = 0;
    std::filesystem::directory_iterator entries(manifests, error);
    // A failed open or increment sets `error` and ends the walk, after which the record is still
    // closed properly. Entries come in whatever order the file system gives.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::error_code status_error;
        // Its own error code keeps an entry whose status cannot be read from ending the whole
        // walk.
        if (!entries->is_regular_file(status_error)) continue;
        const std::optional<std::vector<std::byte>> bytes =
            read_source_file(entries->path(), 0, max_manifest_file_bytes);
        if (!bytes) continue;
        try {
            for (const DerivedArtifactDescriptor& artifact : decode_derived_artifact_manifest(*bytes)) {
                if (artifact.logical_asset_id.value != asset_id) continue;
                // The object is complete before its comma is written. If artifact_json throws,
                // `out` still ends with the previous object, and objects already taken from this
                // manifest stay listed and counted.
                const std::string object = artifact_json(artifact, *store);
                if (matched > 0) out += ',';
                out += object;
                ++matched;
            }
        } catch (const std::exception&) {
            // A manifest that does not decode is skipped; the others are listed.
        }
    }
    out += "],\"matched\":";
    append_record_unsigned(out, matched);
    out += '}';
    return out;
}

}  // namespace tovel
