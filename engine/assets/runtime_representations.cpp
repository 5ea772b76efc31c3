/*
 * Serves two ways of getting a representation of a cooked asset: picking one already listed in its
 * record, or writing the query that asks the project server for one. Picking leaves the ranking to
 * select_derived_artifact and then checks the winner again for age and availability. Queries are
 * built by appending: literals and decimals go in as they are, text from the caller goes through
 * append_query_text, and hashes, workspace and session id are left out when zero or empty. The
 * limits in the capability record are repeated as literals in the queries, so the two have to
 * change together.
 */
#include "engine/assets/runtime_representations.hpp"

#include "engine/core/artifacts/derived_artifact_selection.hpp"
#include "libs/base/url_text.hpp"
#include "libs/varev/gfx.h"

#include <charconv>

namespace tovel::runtime {
namespace {

void append_decimal(std::string& out, std::uint64_t value) {
    // The largest 64-bit value has 20 digits, so to_chars cannot run out of room here. It writes
    // no terminator, which is why the end pointer bounds the append.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void append_query_number(std::string& query, std::string_view name, std::uint64_t value) {
    // The leading '&' means the query must already hold its '?' and a first parameter.
    query += '&';
    query += name;
    query += '=';
    append_decimal(query, value);
}

// The record-derived tail shared by the mesh and collision queries.
void append_mesh_record_fields(std::string& query, const CookedAssetBlob& asset, std::uint64_t content_hash,
                               std::string_view workspace) {
    // Zero means not known and leaves the field out. Hash 42, recipe 0, generation 3 and workspace
    // "a&b" append "&contentHash=42&dependencyGeneration=3&workspace=a%26b".
    if (content_hash != 0) append_query_number(query, "contentHash", content_hash);
    if (asset.source_recipe_hash != 0) append_query_number(query, "sourceRecipeHash", asset.source_recipe_hash);
    if (asset.dependency_generation != 0) {
        append_query_number(query, "dependencyGeneration", asset.dependency_generation);
    }
    if (!workspace.empty()) append_query_text(query, "workspace", workspace);
}

} // namespace

std::string graphics_api_name() {
    // The capability record carries the same backend as a number, so a backend added here needs
    // its case in graphics_api_capability_code as well.
    switch (sg_query_backend()) {
    case SG_BACKEND_GLCORE: return "opengl";
    default: return "unknown";
    }
}

std::uint32_t graphics_api_capability_code() {
    switch (sg_query_backend()) {
    case SG_BACKEND_GLCORE: return 4;
    default: return 0;
    }
}

std::string supported_texture_format_query(const TextureRuntimeCapabilities& texture) {
    // Starting with rgba8 keeps the list from ever being empty and lets each further name bring
    // its own comma. With ASTC 4x4 and BC7 supported the result is "rgba8,astc-4x4,bc7", in table
    // order.
    std::string list = "rgba8";
    const std::pair<bool, const char*> formats[] = {
        {texture.astc_4x4, "astc-4x4"}, {texture.astc_6x6, "astc-6x6"}, {texture.bc7, "bc7"},
        {texture.bc5, "bc5"},           {texture.bc4, "bc4"},           {texture.etc2, "etc2"},
        {texture.eac, "eac"},           {texture.basis_uastc_transcode, "uastc-transcode"},
    };
    for (const auto& [supported, name] : formats) {
        if (!supported) continue;
        list += ',';
        list += name;
    }
    return list;
}

RuntimeCapabilities runtime_representation_capabilities(std::string session_id,
                                                         const TextureRuntimeCapabilities& texture) {
    RuntimeCapabilities capabilities;
    capabilities.session_id = std::move(session_id);
    capabilities.graphics_api = graphics_api_capability_code();
    capabilities.texture = texture;
    capabilities.mesh.uint32_indices = true;
    capabilities.mesh.normalized_vertex_formats = true;
    capabilities.mesh.half_float_vertices = true;
    capabilities.mesh.mesh_shaders = false;
    // This limit and the stride below are written out again in mesh_representation_query; if they
    // differed, the server could be asked for meshes that the local selection turns down, or the
    // reverse.
    capabilities.mesh.max_vertex_attributes = 6;
    capabilities.mesh.max_vertex_stride = 80;
    // The codec, channel and rate values reappear in sound_representation_query, and
    // audio_source_for_asset_locked accepts nothing but Ogg Opus at 48000 Hz with one or two
    // channels.
    capabilities.audio.codecs = {"ogg-opus"};
    capabilities.audio.max_channels = 2;
    capabilities.audio.max_sample_rate = 48000;
    capabilities.audio.preferred_sample_rate = 48000;
    return capabilities;
}

std::optional<DerivedArtifactDescriptor> ready_runtime_representation(
    const CookedAssetBlob& asset, std::string_view usage, std::uint32_t maximum_dimension,
    std::optional<TextureArtifactAlphaMode> alpha_mode, bool* preferred_is_selected,
    const RuntimeCapabilities& capabilities) {
    // Without a content hash there is nothing to compare a representation's source generation
    // with, so none can be shown to be current.
    if (asset.content_hash == 0 || asset.representations.empty()) return std::nullopt;
    DerivedArtifactSelectionRequest request;
    request.logical_asset_id = asset.asset_id;
    request.asset_kind = asset.kind;
    request.usage = std::string(usage);
    request.capabilities = capabilities;
    request.preference = 1;
    // Lookups for render meshes and sounds pass 0 here and no alpha mode.
    request.texture_max_dimension = maximum_dimension;
    request.alpha_mode = alpha_mode;
    const DerivedArtifactSelection selection = select_derived_artifact(request, asset.representations);
    // Set before the checks below, so it can be true although the function then returns nothing.
    // The early return above leaves it untouched, so the caller has to initialise it.
    if (preferred_is_selected != nullptr) {
        *preferred_is_selected = selection.selected && selection.preferred &&
                                 selection.preferred->state == DerivedArtifactState::ready &&
                                 selection.preferred->recipe_key == selection.selected->recipe_key;
    }
    if (!selection.selected) return std::nullopt;
    const DerivedArtifactDescriptor& chosen = *selection.selected;
    // A representation cooked from an older version of the source, or one
    // that cannot be downloaded, is never used.
    if (chosen.state != DerivedArtifactState::ready || chosen.source_generation != asset.content_hash ||
        chosen.content_url.empty() || chosen.download_size == 0) {
        return std::nullopt;
    }
    // Returned by value, so the descriptor stays valid after the selection is gone or the record's
    // list changes.
    return chosen;
}

std::string mesh_representation_identity(std::string_view content_key, std::string_view content_url) {
    // The content key comes first, so the same cooked bytes behind two URLs get one identity. The
    // prefixes keep a key and a URL with equal text apart.
    if (!content_key.empty()) return "content:" + std::string(content_key);
    if (!content_url.empty()) return "url:" + std::string(content_url);
    return {};
}

std::string immutable_mesh_representation_key(const CookedAssetBlob& asset, const RuntimeCapabilities& capabilities) {
    const auto chosen = ready_runtime_representation(asset, "render", 0, std::nullopt, nullptr, capabilities);
    return chosen ? mesh_representation_identity(chosen->content_key, chosen->content_url) : std::string{};
}

void append_query_text(std::string& query, std::string_view name, std::string_view value) {
    // Only the value is encoded; the name goes in as it is and must already be fit for a URL.
    query += '&';
    query += name;
    query += '=';
    append_url_encoded(query, value);
}

std::string mesh_representation_query(const CookedAssetBlob& asset, std::uint64_t content_hash,
                                      std::string_view workspace) {
    std::string query =
        "/api/asset-representations?assetKind=mesh&meshFeatureProfile=portable-world-lit-v2-named-animation&assetId=";
    // The literal ends in "assetId=", so the id has to be the very next thing appended. The other
    // queries are built the same way.
    append_decimal(query, asset.asset_id.value);
    query += "&meshIndexU32=1&meshNormalizedVertexFormats=1&meshHalfFloatVertexFormats=1&meshShaders=0";
    append_query_number(query, "maximumVertexAttributes", 6);
    append_query_number(query, "maximumVertexStride", 80);
    query += "&graphicsApi=" + graphics_api_name();
    append_mesh_record_fields(query, asset, content_hash, workspace);
    return query;
}

// Unlike the render query this one sends no vertex limits and no graphics API, so its text depends
// only on the record, the hash and the workspace.
std::string collision_representation_query(const CookedAssetBlob& asset, std::uint64_t content_hash,
                                           std::string_view workspace) {
    std::string query = "/api/asset-representations?assetKind=mesh&usage=collision&assetId=";
    append_decimal(query, asset.asset_id.value);
    append_mesh_record_fields(query, asset, content_hash, workspace);
    return query;
}

std::string sound_representation_query(StableAssetId asset, std::uint64_t content_hash, std::string_view workspace) {
    std::string query = "/api/asset-representations?assetKind=sound&usage=sound&audioCodecs=ogg-opus"
                        "&maximumAudioChannels=2&maximumAudioSampleRate=48000&preferredAudioSampleRate=48000&assetId=";
    append_decimal(query, asset.value);
    // Sounds send only the hash and the workspace from here on, without the recipe hash and
    // dependency generation that the mesh queries add.
    if (content_hash != 0) append_query_number(query, "contentHash", content_hash);
    if (!workspace.empty()) append_query_text(query, "workspace", workspace);
    return query;
}

std::string texture_representation_query(const TextureRepresentationQuery& request,
                                         const TextureRuntimeCapabilities& texture) {
    std::string query = "/api/asset-representations?assetKind=texture&assetId=";
    append_decimal(query, request.asset.value);
    if (request.content_hash != 0) append_query_number(query, "contentHash", request.content_hash);
    append_query_text(query, "usage", request.semantic);
    query += request.alpha_mode == 3 ? "&alphaMode=coverage"
             : request.alpha_mode == 1 ? "&alphaMode=straight"
                                       : "&alphaMode=opaque";
    query += "&graphicsApi=" + graphics_api_name();
    query += "&textureFormats=" + supported_texture_format_query(texture);
    // This is the device's limit, while maximumDimension below is the size wanted by this one
    // request. Both are sent even when they are 0, unlike the content hash.
    append_query_number(query, "maximumTextureDimension", texture.max_dimension_2d);
    append_query_number(query, "maximumDimension", request.maximum_dimension);
    append_query_number(query, "maximumMipCount", texture.max_mip_count);
    if (!request.session_id.empty()) append_query_text(query, "sessionId", request.session_id);
    if (!request.workspace.empty()) append_query_text(query, "workspace", request.workspace);
    return query;
}

} // namespace tovel::runtime
