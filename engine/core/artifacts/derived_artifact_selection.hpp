#pragma once

// Picks the derived representation of an asset that a runtime should load:
// the best compatible one in any state (`preferred`) and the best one that is
// ready now (`selected`). A runtime loads `selected`; when `preferred` is also
// ready with the same recipe key, nothing better is on its way.
//
//   DerivedArtifactSelectionRequest request;
//   request.logical_asset_id = id;
//   request.asset_kind = AssetKind::texture;
//   request.usage = "normal";
//   request.capabilities = my_capabilities;
//   auto choice = select_derived_artifact(request, blob.representations);

#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovel {

// How to break ties between representations that fit equally well.
enum class DerivedArtifactPreference : std::uint32_t {
    quality = 0,
    neutral = 1,
    small_resident_size = 2,
    small_download = 3,
};

struct DerivedArtifactSelectionRequest {
    StableAssetId logical_asset_id;
    AssetKind asset_kind = AssetKind::unknown;
    // Empty means any; for textures a semantic name such as "normal".
    std::string usage;
    RuntimeCapabilities capabilities;
    // One of DerivedArtifactPreference; other numbers rank like neutral.
    std::uint32_t preference = static_cast<std::uint32_t>(DerivedArtifactPreference::neutral);
    // 0: as large as the runtime allows.
    std::uint32_t texture_max_dimension = 0;
    std::optional<TextureArtifactAlphaMode> alpha_mode;
};

struct DerivedArtifactSelection {
    std::optional<DerivedArtifactDescriptor> selected;   // best compatible and ready
    std::optional<DerivedArtifactDescriptor> preferred;  // best compatible in any state
    std::string reason;
};

// Pure; does not fail. Ties on score go to the smaller download, then to the
// earlier descriptor.
[[nodiscard]] DerivedArtifactSelection select_derived_artifact(const DerivedArtifactSelectionRequest& request,
                                                              std::span<const DerivedArtifactDescriptor> descriptors);

// The score `descriptor` ranks with for `request`, or no value when it is not
// a candidate (another asset, kind or usage, or unusable by the runtime).
// Its state is not considered. Higher is better.
[[nodiscard]] std::optional<std::int64_t> derived_artifact_candidate_score(
    const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& descriptor);

// Whether `capabilities` satisfies every name in `requirements` (an empty list
// always does; an unrecognised name never does).
[[nodiscard]] bool runtime_requirements_satisfied(const std::vector<std::string>& requirements,
                                                  const RuntimeCapabilities& capabilities);

}  // namespace tovel
