#pragma once

// The derived artifacts a project's cook cache records for one asset, read
// from its manifests without loading any scene.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tovel {

// The listing record (without its line feed), or nothing when the project
// has no manifest directory. Unreadable or invalid manifests are skipped; a
// directory error ends the listing with what was read so far.
[[nodiscard]] std::optional<std::string> derived_artifact_listing(const std::filesystem::path& project,
                                                                  std::uint64_t asset_id);

}  // namespace tovel
