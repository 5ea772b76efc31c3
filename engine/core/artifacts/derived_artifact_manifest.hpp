#pragma once

// The "DAFT" manifest: the byte form of a list of derived-artifact
// descriptors, embedded in every cooked asset and kept in the cook cache.
// The encoder always writes the newest version; the decoder reads every
// version back to 1, filling what an older version lacks with fixed values.
//
//   auto bytes = encode_derived_artifact_manifest(descriptors);
//   auto again = decode_derived_artifact_manifest(bytes);  // equal to descriptors

#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/artifacts/derived_artifact.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovel {

inline constexpr std::uint32_t kDerivedArtifactManifestMagic = 0x54464144;  // "DAFT"
inline constexpr std::uint32_t kDerivedArtifactManifestVersion = 9;

// Writes a version 9 manifest. Refuses (std::runtime_error with the text the
// decoder would give) a list or descriptor that the decoder would refuse, so
// a cook never reports success for bytes a runtime cannot read.
[[nodiscard]] std::vector<std::byte> encode_derived_artifact_manifest(
    std::span<const DerivedArtifactDescriptor> descriptors);

// Reads versions 1 to 9. Throws std::runtime_error with a fixed text on any
// malformed input and never returns a partial list.
[[nodiscard]] std::vector<DerivedArtifactDescriptor> decode_derived_artifact_manifest(
    std::span<const std::byte> bytes);

// The count check shared by the manifest and recipe codecs: a count above
// `limit` fails with "derived artifact manifest contains too many " + words.
// The read form takes the u32 from `in` and checks it before the caller
// allocates anything for the elements.
void check_derived_artifact_count(std::uint64_t count, std::uint32_t limit, std::string_view words);
[[nodiscard]] std::uint32_t read_derived_artifact_count(BinaryReader& in, std::uint32_t limit,
                                                        std::string_view words);

// A dependency list as both codecs store it: a u32 count (at most 65,536,
// checked with `words` before anything is reserved) and per dependency the
// u64 asset id, the artifact id and the content key.
[[nodiscard]] std::vector<DerivedArtifactDependency> read_derived_artifact_dependencies(BinaryReader& in,
                                                                                        std::string_view words);
// Writes the list in its stored order; refuses a list the reader would refuse.
void write_derived_artifact_dependencies(BinaryWriter& out, const std::vector<DerivedArtifactDependency>& dependencies,
                                         std::string_view words);

}  // namespace tovel
