// Moving history between a checkout and its remote, and between the store
// and a working folder.
#pragma once

#include "libs/skerry/skerry_repository.hpp"

#include <optional>
#include <string>
#include <vector>

namespace skerry {

// The checkout's remote, opened; none without a remote URL or when the
// globals keep the call offline. A remote URL whose folder holds no
// repository fails with "Not found: remote repository " and the URL.
std::optional<Failure> open_remote(const Repository& local, const skerry_globals_t* globals, bool fetching,
                                   std::optional<Repository>& remote);

// Brings every branch of the remote into the checkout: revisions, trees and
// records are copied (verified); a local branch the remote is ahead of moves
// forward, a branch only the remote has appears, metadata follows.
std::optional<Failure> fetch_from(Repository& local, Repository& remote);

// Publishes a branch: missing objects are copied (verified) and synced, then
// one transaction on the remote moves the branch by compare-and-swap.
std::optional<Failure> push_to(Repository& local, Repository& remote, const std::string& branch);

// Makes the object present in the checkout's store, from the remote if need be.
std::optional<Failure> ensure_local_object(const Repository& local, const std::optional<Repository>& remote,
                                           const std::string& hash);

// Lays out the whole tree in the working folder: files that differ are
// written (verified, through a temporary, never through a link that leaves
// the folder), tracked files the tree lacks are removed, and the record of
// the working files and the synced tree are updated.
std::optional<Failure> lay_out_tree(Repository& local, const std::optional<Repository>& remote, const Tree& tree,
                                    const std::string& tree_key, const std::string& revision_key);

// The files of the working folder that the store tracks, sorted.
std::vector<std::string> visible_files(const std::filesystem::path& root);

// The hash of a working file, from the record of laid-out files when its size
// and modification time still match; none when it cannot be read.
std::optional<std::string> working_hash(Database& db, const std::filesystem::path& root, const std::string& path,
                                        std::uint64_t* size = nullptr);

// The modification time to record for a file just hashed: none (-1, which
// never matches) when the file changed so recently that a later write within
// the same clock tick could keep both its size and its time.
std::int64_t trusted_mtime(std::int64_t mtime_ns);

}  // namespace skerry
