#pragma once

// Records the seeds of more than one cooked-format target are made from.

#include "engine/core/artifacts/derived_artifact.hpp"

namespace tovel::fuzz_samples {

// A ready GPU mesh representation with one dependency.
inline DerivedArtifactDescriptor gpu_mesh_descriptor(StableAssetId asset) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = asset;
    d.asset_kind = AssetKind::mesh;
    d.source_generation = 3;
    d.usage_semantic = "render";
    d.artifact_id = "gpu-1";
    d.representation = "gpu-mesh-packed-world-lit-v2";
    d.recipe_key = "sha256:00";
    d.runtime_requirements = {"opengl"};
    d.content_url = "https://cdn.example/gpu-1";
    d.state = DerivedArtifactState::ready;
    d.dependencies = {{StableAssetId{5}, "tex", "sha256:11"}};
    return d;
}

}  // namespace tovel::fuzz_samples
