#pragma once

// Choosing the derived representation of an asset that this runtime can
// consume, and the texts the runtime sends when it asks the project server
// for one: the capability record, the format list, the representation
// queries of meshes, collision meshes, textures and sounds, and the identity
// under which assets sharing cooked bytes share one download.
//
// Pure functions: the renderer passes in its capabilities, session id and
// workspace, so nothing here reads the renderer state.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "engine/core/scene/cooked_scene.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovel::runtime {

// The backend's name in queries: "opengl" for the GL core backend.
[[nodiscard]] std::string graphics_api_name();
// The backend's number in the capability record (4 for GL core).
[[nodiscard]] std::uint32_t graphics_api_capability_code();

// "rgba8" and then each supported compressed format, comma-separated.
[[nodiscard]] std::string supported_texture_format_query(const TextureRuntimeCapabilities& texture);

// What the runtime states it can consume, in every selection request.
[[nodiscard]] RuntimeCapabilities runtime_representation_capabilities(std::string session_id,
                                                                      const TextureRuntimeCapabilities& texture);

// The best ready representation of `asset` for `usage`, when it was cooked
// from the asset's current content and can be downloaded. `preferred_is_selected`,
// when given, says whether nothing better is still being cooked.
[[nodiscard]] std::optional<DerivedArtifactDescriptor> ready_runtime_representation(
    const CookedAssetBlob& asset, std::string_view usage, std::uint32_t maximum_dimension,
    std::optional<TextureArtifactAlphaMode> alpha_mode, bool* preferred_is_selected,
    const RuntimeCapabilities& capabilities);

// "content:" + key, else "url:" + URL, else empty.
[[nodiscard]] std::string mesh_representation_identity(std::string_view content_key, std::string_view content_url);
// The identity of the asset's ready "render" representation, empty without one.
[[nodiscard]] std::string immutable_mesh_representation_key(const CookedAssetBlob& asset,
                                                            const RuntimeCapabilities& capabilities);

// Appends "&name=" and `value` percent-encoded (unreserved characters kept),
// so a workspace or session id holding "&", "=" or "#" cannot change the query.
void append_query_text(std::string& query, std::string_view name, std::string_view value);

[[nodiscard]] std::string mesh_representation_query(const CookedAssetBlob& asset, std::uint64_t content_hash,
                                                    std::string_view workspace);
[[nodiscard]] std::string collision_representation_query(const CookedAssetBlob& asset, std::uint64_t content_hash,
                                                         std::string_view workspace);
[[nodiscard]] std::string sound_representation_query(StableAssetId asset, std::uint64_t content_hash,
                                                     std::string_view workspace);

struct TextureRepresentationQuery {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
    std::string_view semantic;
    std::uint32_t alpha_mode = 0; // 1 straight, 3 coverage, anything else opaque
    std::uint32_t maximum_dimension = 0;
    std::string_view session_id;
    std::string_view workspace;
};
[[nodiscard]] std::string texture_representation_query(const TextureRepresentationQuery& request,
                                                       const TextureRuntimeCapabilities& texture);

} // namespace tovel::runtime
