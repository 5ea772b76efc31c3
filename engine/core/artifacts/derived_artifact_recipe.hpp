#pragma once

// Keys and the "RECP" byte form of a derived-artifact recipe.
//
// The recipe key covers every member: two artifacts with the same recipe key
// are interchangeable. The production key leaves out the asset id, the source
// generation and the dependencies' asset ids, so it names the production work
// itself: two assets with the same source and settings share one production.
// Both hash a byte stream whose lists are sorted first, so the order a
// producer happened to list parameters or dependencies in never changes a key.

#include "engine/core/artifacts/derived_artifact.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovel {

inline constexpr std::uint32_t kDerivedArtifactRecipeMagic = 0x50434552;  // "RECP"
inline constexpr std::uint32_t kDerivedArtifactRecipeVersion = 2;

// "sha256:" and 64 lowercase hex digits. The keys do not depend on the RECP
// version; they are computed from the record.
[[nodiscard]] std::string make_derived_artifact_recipe_key(const DerivedArtifactRecipe& recipe);
[[nodiscard]] std::string make_derived_artifact_production_key(const DerivedArtifactRecipe& recipe);

// Writes version 2 with the lists in their stored order. Refuses, with the
// decoder's text, lists longer than the decoder reads.
[[nodiscard]] std::vector<std::byte> encode_derived_artifact_recipe(const DerivedArtifactRecipe& recipe);
// Reads versions 1 (no source generation; it reads as 0) and 2. Throws
// std::runtime_error with a fixed text on malformed input.
[[nodiscard]] DerivedArtifactRecipe decode_derived_artifact_recipe(std::span<const std::byte> bytes);

}  // namespace tovel
