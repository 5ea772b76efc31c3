#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <system_error>

namespace tovel {

// Where an atomic write stopped. Callers turn the stage into their own fixed
// error text; the temporary file is always gone when a write fails.
enum class AtomicWriteStage {
    none,            // the file is in place
    read_source,     // the file to copy could not be opened, or is no regular file
    create_folder,   // the parent folder could not be created
    open_temporary,  // the temporary file could not be created
    write_temporary, // writing or syncing the temporary file failed
    install,         // the rename over the target failed
};

struct AtomicWriteResult {
    AtomicWriteStage failed_stage = AtomicWriteStage::none;
    std::error_code error;
    std::filesystem::path temporary;  // the temporary name that was used

    [[nodiscard]] bool ok() const { return failed_stage == AtomicWriteStage::none; }
};

struct AtomicWriteOptions {
    bool create_parent_folders = true;
    // For content-addressed files: when the rename fails but a regular file
    // now stands at the target, another writer installed the same bytes and
    // the write counts as done.
    bool existing_target_counts_as_installed = false;
    // Permission bits of the new file (before the umask); secrets ask 0600 so
    // the file is never readable by others, not even for a moment.
    unsigned file_mode = 0644;
};

// Writes `bytes` to `target` so that a reader sees either the old file or the
// whole new one, never a part: the bytes go to a temporary file in the same
// folder (named target + ".tmp." + thread number + "." + sequence, where the
// thread number is the kernel's thread id, so names are unique across
// processes as well as threads), which is synced and renamed over the target.
// Never throws for file-system errors.
[[nodiscard]] AtomicWriteResult write_file_atomically(const std::filesystem::path& target,
                                                      std::span<const std::byte> bytes,
                                                      AtomicWriteOptions options = {});

// Copies the regular file `source` to `target` the same way, keeping the
// source's permission bits: a reader that has the old target open or mapped
// keeps reading the old bytes, where copying over the target in place would
// shorten the file under it. The copy is of the source as it is read; a
// concurrent writer of the source is the caller's to rule out.
[[nodiscard]] AtomicWriteResult copy_file_atomically(const std::filesystem::path& source,
                                                     const std::filesystem::path& target,
                                                     AtomicWriteOptions options = {});

// The marker inside every temporary name; a crashed writer leaves files whose
// names contain it, and only those are swept.
inline constexpr const char* kAtomicTemporaryMarker = ".tmp.";

}  // namespace tovel
