/*
 * Moves history between a checkout and its remote folder and brings the working files in line with
 * a tree. Both directions walk back from branch heads, copy objects, sync them, and then record
 * rows in one transaction on the receiving side, so rows are committed after the objects they
 * name. Fetching brings revision records and trees but not file contents; laying out a tree copies
 * those when it needs them. The worktree table remembers the hash, size and mtime of laid-out
 * files, which lets later checks avoid reading files whose stamp still matches.
 */
#include "libs/skerry/skerry_sync.hpp"

#include "libs/skerry/skerry_objects.hpp"
#include "libs/skerry/skerry_paths.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <set>

namespace fs = std::filesystem;

namespace skerry {
namespace {

// What working_hash compares to decide whether a file may have changed. The mtime is in
// nanoseconds since the epoch.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
};

// Follows links, so a link to a regular file is stamped by its target. A missing path, a folder or
// another special file gives nullopt. Seconds and nanoseconds are joined into one number: 3 s and
// 5 ns become 3000000005.
std::optional<FileStamp> stamp_of(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

}  // namespace

// A file changed again right after it was recorded could keep its size and mtime and look
// unchanged. An mtime less than two seconds old is therefore stored as -1, which a present-day
// stamp does not match, so working_hash reads the file again. One that is five seconds old is
// kept; one in the future also becomes -1.
std::int64_t trusted_mtime(std::int64_t mtime_ns) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return now - mtime_ns < 2'000'000'000 ? -1 : mtime_ns;
}

// Having no remote to use is not a failure: with no URL, when offline, or when fetching is
// switched off, the result is nullopt and `remote` stays empty. Callers must therefore look at
// both. The fetch switch does not hold back a push.
std::optional<Failure> open_remote(const Repository& local, const skerry_globals_t* globals, bool fetching,
                                   std::optional<Repository>& remote) {
    remote.reset();
    if (local.remote_url.empty() || globals->offline != 0) return std::nullopt;
    if (fetching && globals->no_remote_fetch != 0) return std::nullopt;
    fs::path folder;
    if (auto failure = folder_of_url(local.remote_url, folder)) return failure;
    Repository opened;
    if (auto failure = open_repository(folder, timeout_of(globals), opened)) {
        // Reworded so that the message names the configured URL instead of the folder derived from
        // it.
        if (failure->status == SKERRY_ERROR_NOT_FOUND) {
            return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: remote repository " + local.remote_url};
        }
        return failure;
    }
    remote = std::move(opened);
    return std::nullopt;
}

// Copies on demand, and is what fills in file contents that fetch_from left behind. Without a
// remote, an object missing locally is an error.
std::optional<Failure> ensure_local_object(const Repository& local, const std::optional<Repository>& remote,
                                           const std::string& hash) {
    if (has_object(local.objects, hash)) return std::nullopt;
    if (remote && has_object(remote->objects, hash)) return copy_object(remote->objects, local.objects, hash);
    return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: object " + hash};
}

// Takes in every remote branch, not just the current one, and leaves the working files alone. A
// branch whose local head has moved apart from the remote's keeps its local row, and the fetch
// still succeeds.
std::optional<Failure> fetch_from(Repository& local, Repository& remote) {
    const auto remote_branches = all_branches(*remote.db);
    // Revisions the checkout lacks, with their trees and records, newest first.
    std::vector<RevisionRow> missing;
    std::set<std::string> seen;
    for (const auto& branch : remote_branches) {
        std::vector<std::string> stack;
        if (!branch.head.empty()) stack.push_back(branch.head);
        while (!stack.empty()) {
            const auto key = stack.back();
            stack.pop_back();
            // The walk stops at a revision the checkout already has a row for, trusting that its
            // ancestors are there too. That holds because the rows of one fetch are committed
            // together.
            if (!seen.insert(key).second || find_revision(*local.db, key)) continue;
            const auto row = find_revision(*remote.db, key);
            if (!row) return Failure{SKERRY_ERROR_REMOTE, "remote revision record missing: " + key};
            for (const auto* object : {&row->key, &row->tree}) {
                // load_tree knows the empty tree by its key, so its object may be absent from the
                // remote.
                if (*object == empty_tree_key() && !has_object(remote.objects, *object)) continue;
                if (auto failure = copy_object(remote.objects, local.objects, *object)) return failure;
            }
            missing.push_back(*row);
            if (!row->parent.empty()) stack.push_back(row->parent);
            if (!row->second_parent.empty()) stack.push_back(row->second_parent);
        }
    }
    struct MetadataRow {
        std::string branch, key;
        std::int64_t type;
        std::string value;
    };
    std::vector<MetadataRow> metadata;
    {
        // Read completely into memory first, because which branches may take their metadata is
        // known only after the heads have been compared.
        Statement statement(*remote.db, "SELECT branch, key, type, value FROM metadata");
        while (statement.step() == SQLITE_ROW) {
            metadata.push_back({statement.text(0), statement.text(1), statement.integer(2), statement.text(3)});
        }
    }
    // Done before the transaction, so that a committed row does not name an object that was still
    // waiting to reach the disk.
    if (!sync_folder(local.objects.parent_path())) {
        return Failure{SKERRY_ERROR_IO, "could not sync " + local.objects.string()};
    }
    Transaction transaction(*local.db);
    if (!transaction.ok()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    std::string error;
    // Must come before the branches are compared: is_ancestor reads the local rows and could not
    // follow the remote's new revisions without them.
    for (const auto& row : missing) {
        if (!insert_revision(*local.db, row, error)) return Failure{SKERRY_ERROR_DATABASE, error};
    }
    std::set<std::string> following;  // branches whose head now equals the remote's
    for (const auto& branch : remote_branches) {
        auto local_branch = find_branch(*local.db, branch.name);
        // If the local head is in the remote head's past, the branch moves forward. If the remote
        // branch is still empty but the local one has a head, the test fails and the local head
        // stays.
        if (local_branch && local_branch->head != branch.head &&
            !is_ancestor(*local.db, local_branch->head, branch.head)) {
            continue;  // the checkout has revisions the remote lacks: keep them for the push
        }
        if (!upsert_branch(*local.db, branch, error)) return Failure{SKERRY_ERROR_DATABASE, error};
        following.insert(branch.name);
    }
    for (const auto& row : metadata) {
        // Metadata goes with the head: a branch that kept its local head keeps its local values as
        // well.
        if (!following.contains(row.branch)) continue;
        Statement statement(*local.db,
                            "INSERT INTO metadata(branch, key, type, value) VALUES(?1, ?2, ?3, ?4) "
                            "ON CONFLICT(branch, key) DO UPDATE SET type = ?3, value = ?4");
        statement.bind(1, row.branch).bind(2, row.key).bind(3, row.type).bind(4, row.value);
        if (!statement.run()) return Failure{SKERRY_ERROR_DATABASE, statement.error()};
    }
    if (!transaction.commit()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    return std::nullopt;
}

// Publishes one branch. Unlike a fetch it also sends the contents of the files, so the remote can
// serve each pushed revision by itself. A rejected push returns before the commit, but objects
// already copied stay in the remote's store.
std::optional<Failure> push_to(Repository& local, Repository& remote, const std::string& branch_name) {
    const auto branch = find_branch(*local.db, branch_name);
    if (!branch) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: branch " + branch_name};
    // Revisions the remote lacks, with every object they name.
    std::vector<RevisionRow> missing;
    std::set<std::string> seen;
    std::vector<std::string> stack;
    if (!branch->head.empty()) stack.push_back(branch->head);
    while (!stack.empty()) {
        const auto key = stack.back();
        stack.pop_back();
        if (!seen.insert(key).second || find_revision(*remote.db, key)) continue;
        const auto row = find_revision(*local.db, key);
        if (!row) return Failure{SKERRY_ERROR_NOT_FOUND, "Not found: revision " + key};
        Tree tree;
        if (auto failure = load_tree(local, row->tree, tree)) return failure;
        for (const auto& [path, entry] : tree) {
            // Neighbouring revisions share most files, so this test avoids copying the same object
            // again for each of them.
            if (has_object(remote.objects, entry.hash)) continue;
            if (auto failure = copy_object(local.objects, remote.objects, entry.hash)) return failure;
        }
        for (const auto* object : {&row->tree, &row->key}) {
            if (*object == empty_tree_key() && !has_object(local.objects, *object)) continue;
            if (auto failure = copy_object(local.objects, remote.objects, *object)) return failure;
        }
        missing.push_back(*row);
        if (!row->parent.empty()) stack.push_back(row->parent);
        if (!row->second_parent.empty()) stack.push_back(row->second_parent);
    }
    if (!sync_folder(remote.objects.parent_path())) {
        return Failure{SKERRY_ERROR_IO, "could not sync " + remote.objects.string()};
    }
    Transaction transaction(*remote.db);
    if (!transaction.ok()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    std::string error;
    for (const auto& row : missing) {
        if (!insert_revision(*remote.db, row, error)) return Failure{SKERRY_ERROR_DATABASE, error};
    }
    // Read inside the transaction, so the head that is compared is the one the upsert replaces. If
    // the branch is not on the remote yet, it is created.
    const auto remote_branch = find_branch(*remote.db, branch_name);
    BranchRow published = *branch;
    if (remote_branch && remote_branch->head != branch->head) {
        // Only a fast-forward publishes; the rows just inserted make the
        // remote's own history answer the question.
        if (!is_ancestor(*remote.db, remote_branch->head, branch->head)) {
            return Failure{SKERRY_ERROR_REJECTED, "push rejected: remote branch moved"};
        }
    }
    if (remote_branch && branch->head.empty()) published.head = remote_branch->head;
    if (!upsert_branch(*remote.db, published, error)) return Failure{SKERRY_ERROR_DATABASE, error};
    Statement metadata(*local.db, "SELECT key, type, value FROM metadata WHERE branch = ?1");
    metadata.bind(1, branch_name);
    while (metadata.step() == SQLITE_ROW) {
        Statement write(*remote.db,
                        "INSERT INTO metadata(branch, key, type, value) VALUES(?1, ?2, ?3, ?4) "
                        "ON CONFLICT(branch, key) DO UPDATE SET type = ?3, value = ?4");
        write.bind(1, branch_name).bind(2, metadata.text(0)).bind(3, metadata.integer(1)).bind(4, metadata.text(2));
        if (!write.run()) return Failure{SKERRY_ERROR_DATABASE, write.error()};
    }
    if (!transaction.commit()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    return std::nullopt;
}

// Gives sorted relative paths with "/" separators, the form that relative_path_is_hidden and the
// tree keys use. A root that cannot be opened gives an empty list.
std::vector<std::string> visible_files(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return files;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto relative = it->path().lexically_relative(root).generic_string();
        if (relative_path_is_hidden(relative)) {
            // Keeps the walk out of hidden folders such as ".skerry". A folder named "Build" does
            // not match "Build/" by itself, so it is entered, but what lies in it is hidden and
            // its subfolders are not walked.
            if (it->is_directory(ec) && !it->is_symlink(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) files.push_back(relative);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Returns the hash recorded at layout time while the file's stamp still matches, and reads the
// file otherwise. Nullopt means there is no regular file at the path. `size` may be null.
std::optional<std::string> working_hash(Database& db, const fs::path& root, const std::string& path,
                                        std::uint64_t* size) {
    const auto stamp = stamp_of(root / path);
    if (!stamp) return std::nullopt;
    if (size != nullptr) *size = stamp->size;
    Statement statement(db, "SELECT hash, size, mtime FROM worktree WHERE path = ?1");
    statement.bind(1, path);
    // Both size and mtime must agree. A row stored with -1 by trusted_mtime fails here and leads
    // to a full read.
    if (statement.step() == SQLITE_ROW && static_cast<std::uint64_t>(statement.integer(1)) == stamp->size &&
        statement.integer(2) == stamp->mtime) {
        return statement.text(0);
    }
    return hash_file(root / path, size);
}

// Changes the files first and the database last. If it stops midway, some files may already be new
// while the table still describes the old layout; their stamps then no longer match, so they are
// hashed again. Files that are neither in the tree nor recorded in the worktree table are not
// removed.
std::optional<Failure> lay_out_tree(Repository& local, const std::optional<Repository>& remote, const Tree& tree,
                                    const std::string& tree_key, const std::string& revision_key) {
    std::vector<std::string> tracked;
    {
        Statement statement(*local.db, "SELECT path FROM worktree");
        while (statement.step() == SQLITE_ROW) tracked.push_back(statement.text(0));
    }
    struct Laid {
        std::string path;
        std::string hash;
        FileStamp stamp;
    };
    std::vector<Laid> laid;
    std::error_code ec;
    for (const auto& [path, entry] : tree) {
        // The hidden test also catches ".." further down, since "a/../../x" contains "/.". A tree
        // may come from a remote, so its paths are checked before they are joined to the root.
        if (relative_path_is_hidden(path) || path.starts_with("..") || fs::path(path).is_absolute()) {
            return Failure{SKERRY_ERROR_CORRUPT, "revision names a path outside the checkout: " + path};
        }
        if (writing_leaves_root(local.root, path)) {
            return Failure{SKERRY_ERROR_IO, "refusing to write through a link that leaves the checkout: " + path};
        }
        const fs::path target = local.root / path;
        const auto current = working_hash(*local.db, local.root, path);
        // A file that already has the right content is not rewritten and keeps its mtime.
        if (!current || *current != entry.hash) {
            // The object is fetched before a folder standing in the way is removed, so a missing
            // object does not cost that folder.
            if (auto failure = ensure_local_object(local, remote, entry.hash)) return failure;
            if (fs::is_directory(fs::symlink_status(target, ec))) fs::remove_all(target, ec);
            if (auto failure = materialize_object(local.objects, entry.hash, target)) return failure;
        }
        // Taken after the write, so that the recorded stamp belongs to the content just laid out.
        const auto stamp = stamp_of(target);
        if (!stamp) return Failure{SKERRY_ERROR_IO, "could not write " + target.string()};
        laid.push_back({path, entry.hash, *stamp});
    }
    for (const auto& path : tracked) {
        // The link check applies to removal too: if a parent folder has since become a link out of
        // the checkout, the file behind it is not deleted. Folders left empty remain.
        if (tree.contains(path) || writing_leaves_root(local.root, path)) continue;
        fs::remove(local.root / path, ec);
    }
    Transaction transaction(*local.db);
    if (!transaction.ok()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    std::string error;
    // The table is rebuilt from `laid` instead of being patched, and staged changes are dropped
    // with the old layout.
    if (!local.db->exec("DELETE FROM worktree; DELETE FROM staging;", error)) return Failure{SKERRY_ERROR_DATABASE, error};
    for (const auto& file : laid) {
        Statement statement(*local.db, "INSERT INTO worktree(path, hash, size, mtime) VALUES(?1, ?2, ?3, ?4)");
        statement.bind(1, file.path)
            .bind(2, file.hash)
            .bind(3, static_cast<std::int64_t>(file.stamp.size))
            .bind(4, trusted_mtime(file.stamp.mtime));
        if (!statement.run()) return Failure{SKERRY_ERROR_DATABASE, statement.error()};
    }
    // Written in the same transaction as the worktree rows, so the recorded revision and the
    // recorded files cannot disagree after a commit.
    if (!set_state(*local.db, "synced_tree", tree_key, error) ||
        !set_state(*local.db, "synced_revision", revision_key, error)) {
        return Failure{SKERRY_ERROR_DATABASE, error};
    }
    if (!transaction.commit()) return Failure{SKERRY_ERROR_DATABASE, transaction.error()};
    return std::nullopt;
}

}  // namespace skerry
