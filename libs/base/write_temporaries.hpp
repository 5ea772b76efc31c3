#pragma once

// The temporary files the crash-safe writers make beside their targets, and
// the sweep that removes those a killed run left. A writer renames its
// temporary over the target once it is whole and synced, so a temporary
// that outlived its writer is never anyone's data.
//
// The names, one form per writer:
//   - whole-file atomic writes: "<target>.tmp.<thread>.<sequence>";
//   - new files under a free name: ".new.tmp.<thread>.<sequence>";
//   - layer saves: ".<target>.tmp-" and six letters or digits.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace tovel {

// What a layer save's temporary has between ".<target>" and its six
// letters or digits (the writer makes the name, the sweep matches it).
inline constexpr std::string_view kLayerSaveTemporaryMarker = ".tmp-";

// Whether `name` (a file name, without folders) has one of the forms above.
[[nodiscard]] bool is_write_temporary_name(std::string_view name);

// Removes every regular file under `root` (not following links) whose name
// is a write temporary and that was last written before `older_than`, such
// as the start of the program sweeping: a writer of its own run is newer.
// Returns how many went; never throws for file-system errors.
std::size_t remove_stale_write_temporaries(const std::filesystem::path& root,
                                           std::filesystem::file_time_type older_than);

}  // namespace tovel
