#pragma once

// The per-element conversions that the public functions of proto_convert.hpp
// share: a cooked asset carries descriptors, snapshots and patches carry
// assets. They do not check UTF-8; the public function that owns the finished
// message checks it once.

#include "engine/core/artifacts/derived_artifact.hpp"
#include "protocol/tovel_runtime.pb.h"

namespace tovel::transport::detail {

// Kinds 1 to 7 travel unchanged; every other number is "unknown" both ways.
[[nodiscard]] protocol::v1::AssetKind wire_asset_kind(AssetKind kind);
[[nodiscard]] AssetKind record_asset_kind(int kind);

void fill_descriptor(const DerivedArtifactDescriptor& in, protocol::v1::DerivedArtifactDescriptor& out);
[[nodiscard]] DerivedArtifactDescriptor descriptor_from(const protocol::v1::DerivedArtifactDescriptor& in);

}  // namespace tovel::transport::detail
