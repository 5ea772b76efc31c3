/*
 * Keeps skerry blobs as plain files in mirror folders and finds them again by key. Writes go to
 * the mirror of the canonical project root. Reads turn the key into a relative path and try the
 * given folder's own mirror, the project's, and then each workspace's. A blob found in a workspace
 * is linked or copied into the project's mirror, so a lookup can write to disk. The store class is
 * a thin layer over these functions and adds only its root and base URL.
 */
#include "client/mirror_content_store.hpp"

#include "client/content_key.hpp"
#include "client/skerry_keys.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"
#include "project/project.hpp"
#include "project/project_repository.hpp"

namespace tovel {
namespace fs = std::filesystem;

// Both the write and the lookup derive the project's mirror from this path, so they have to keep
// using the same function to meet in one folder.
fs::path canonical_project_content_root(const fs::path& path) {
    return workspace_independent_project_path(absolute_normalized(path));
}

std::optional<fs::path> find_skerry_mirror_blob(const fs::path& store_folder, const fs::path& relative) {
    const fs::path own = skerry_mirror_root(absolute_normalized(store_folder)) / relative;
    if (fs::is_regular_file(own)) return own;
    const fs::path project = canonical_project_content_root(store_folder);
    const fs::path in_project = skerry_mirror_root(project) / relative;
    if (fs::is_regular_file(in_project)) return in_project;

    std::error_code ec;
    // The last resort, as it visits every workspace folder. A missing folder sets `ec` and simply
    // means the blob was not found.
    fs::directory_iterator workspaces(project / ".derived" / "skerry-workspaces",
                                      fs::directory_options::skip_permission_denied, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : workspaces) {
        std::error_code entry_ec;
        // Errors are kept per entry, so one unreadable workspace is skipped and does not end the
        // search.
        if (!entry.is_directory(entry_ec) || entry_ec) continue;
        const fs::path found = skerry_mirror_root(entry.path()) / relative;
        if (!fs::is_regular_file(found, entry_ec)) continue;
        // Promote the blob into the project's mirror so the next lookup is
        // direct; two racing promotions are fine, the loser finds the winner's.
        fs::create_directories(in_project.parent_path(), entry_ec);
        if (!entry_ec) {
            // A hard link needs no second copy of the data, but it fails across file systems and
            // when the target already exists. The copy below is tried only if the target is still
            // absent.
            fs::create_hard_link(found, in_project, entry_ec);
            if (entry_ec && !fs::is_regular_file(in_project, entry_ec)) {
                fs::copy_file(found, in_project, fs::copy_options::skip_existing, entry_ec);
            }
        }
        // Promotion is only a shortcut for later lookups: if it failed, the blob is served from
        // the workspace where it was found.
        return fs::is_regular_file(in_project, entry_ec) ? in_project : found;
    }
    return std::nullopt;
}

StoredContent put_skerry_mirror_content(const fs::path& project, std::span<const std::byte> bytes,
                                        std::string_view context, const std::string& base_url) {
    const fs::path root = canonical_project_content_root(project);
    StoredContent stored;
    // The key carries the partition and context ids beside the digest, so the same bytes put under
    // contexts with different ids get different keys and separate files.
    stored.key = skerry_content_key(bytes_to_hex(skerry_partition_id(root)), sha256_hex(bytes),
                                    bytes_to_hex(skerry_context_id(context)));
    // Relies on skerry_content_key producing a key that skerry_mirror_relative_path_for_key
    // accepts, so the two must change together.
    stored.path = skerry_mirror_root(root) / *skerry_mirror_relative_path_for_key(stored.key);
    // Written before the result is returned: a caller that holds the key has a whole file behind
    // it, and a failed write throws and hands out no key.
    write_binary_file_atomically(stored.path, bytes);
    stored.url = skerry_url_for(base_url, stored.key);
    stored.size = bytes.size();
    return stored;
}

std::optional<std::vector<std::byte>> get_skerry_mirror_content(const fs::path& project, const std::string& key) {
    const auto relative = skerry_mirror_relative_path_for_key(key);
    // A malformed key ends here, before the disk is touched.
    if (!relative) return std::nullopt;
    std::optional<fs::path> blob;
    // The lookup's first two file checks and the steps of its directory iteration use the throwing
    // forms, hence the catch.
    try {
        blob = find_skerry_mirror_blob(project, *relative);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;  // reads never throw
    }
    if (!blob) return std::nullopt;
    return read_binary_file(*blob);
}

bool project_content_exists(const fs::path& project, const std::string& key) {
    const fs::path root = absolute_normalized(project);
    // The prefix settles which layout applies: a skerry key that does not parse answers false and
    // is not tried as a digest key.
    if (key.starts_with(kSkerryKeyPrefix)) {
        const auto relative = skerry_mirror_relative_path_for_key(key);
        return relative && find_skerry_mirror_blob(root, *relative).has_value();
    }
    if (const auto digest = digest_from_key(key)) {
        // Local blobs are looked for only under the given folder; there is no search through
        // workspaces as for mirror blobs.
        return fs::is_regular_file(root / "Content" / local_blob_relative_path(*digest));
    }
    return false;
}

SkerryMirrorContentStore::SkerryMirrorContentStore(fs::path project, std::string base_url)
    : root_(absolute_normalized(project)), base_url_(std::move(base_url)) {}

// An empty context is hashed into the key like any other, so these blobs have the same key form as
// those with a context.
StoredContent SkerryMirrorContentStore::put(std::span<const std::byte> bytes) { return put(bytes, {}); }

StoredContent SkerryMirrorContentStore::put(std::span<const std::byte> bytes, std::string_view context) {
    return put_skerry_mirror_content(root_, bytes, context, base_url_);
}

std::optional<std::vector<std::byte>> SkerryMirrorContentStore::get(const std::string& key) const {
    return get_skerry_mirror_content(root_, key);
}

std::optional<std::uint64_t> SkerryMirrorContentStore::size(const std::string& key) const {
    const auto relative = skerry_mirror_relative_path_for_key(key);
    if (!relative) return std::nullopt;
    // The same guard as in get_skerry_mirror_content: file system errors during the lookup count
    // as a missing blob.
    try {
        const auto blob = find_skerry_mirror_blob(root_, *relative);
        if (!blob) return std::nullopt;
        return file_size_of(*blob);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::byte>> SkerryMirrorContentStore::get_range(const std::string& key, std::uint64_t offset,
                                                                          std::uint64_t length) const {
    const auto relative = skerry_mirror_relative_path_for_key(key);
    if (!relative) return std::nullopt;
    try {
        const auto blob = find_skerry_mirror_blob(root_, *relative);
        if (!blob) return std::nullopt;
        // `blob` may lie in the folder's own mirror, the project's or a workspace's; the range is
        // checked against whichever file was found.
        return read_binary_file_range(*blob, offset, length);
    } catch (const fs::filesystem_error&) {
        return std::nullopt;
    }
}

bool SkerryMirrorContentStore::contains(const std::string& key) const { return project_content_exists(root_, key); }

std::string SkerryMirrorContentStore::url_for(const std::string& key) const { return skerry_url_for(base_url_, key); }

}  // namespace tovel
