#pragma once

// Binary forms of the cooked scene records: "TVSN" (snapshot), "TVPT" (live
// edit patch) and "TVPV" (authoring preview), all version 12. These bytes cross
// the runtime's host entry points and are embedded in runtime capsules.
//
// Decoders throw std::runtime_error with a fixed text and never return a
// partial record: "unexpected cooked binary magic", "unsupported cooked binary
// version", the reader's "cooked binary read exceeded buffer", or the manifest
// decoder's text for a malformed representation list. Declared counts are
// never trusted for allocation: a count the remaining bytes cannot back fails
// with the overrun text when the items run out, having reserved nothing more
// than those bytes could hold.
//
// Ambient-occlusion strength: written clamped to 0..3 (NaN written as it is);
// read clamped to 0..3, and a non-finite value reads as 1.65.

#include "engine/core/scene/cooked_scene.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace tovel {

[[nodiscard]] std::vector<std::byte> encode_snapshot(const CookedSceneSnapshot& snapshot);
[[nodiscard]] CookedSceneSnapshot decode_snapshot(std::span<const std::byte> bytes);

[[nodiscard]] std::vector<std::byte> encode_patch(const LiveEditPatch& patch);
[[nodiscard]] LiveEditPatch decode_patch(std::span<const std::byte> bytes);

[[nodiscard]] std::vector<std::byte> encode_authoring_preview(const AuthoringPreviewPatch& preview);
[[nodiscard]] AuthoringPreviewPatch decode_authoring_preview(std::span<const std::byte> bytes);

}  // namespace tovel
