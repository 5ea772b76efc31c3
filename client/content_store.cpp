/*
 * Stores blobs in a local folder tree addressed by their SHA-256 and builds matching URLs below a
 * base address. put hashes the bytes to make the key, and path, URL and later lookups are all
 * derived from that digest, so no index is kept. The free functions for reading and writing files
 * are shared with the client's content cache, which uses its own layout and non-throwing writes.
 */
#include "client/content_store.hpp"

#include "client/content_key.hpp"
#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"
#include "project/project.hpp"

#include <stdexcept>

namespace tovel {
namespace fs = std::filesystem;

// Accepts the sha256 form only; a skerry key gives none, although it contains a digest as well.
std::optional<std::string> digest_from_key(std::string_view key) {
    const auto parsed = parse_content_key(key, ParsedContentKey::Form::sha256);
    if (!parsed) return std::nullopt;
    return std::string(parsed->digest);
}

// A digest "abcd12..." becomes sha256/ab/cd/abcd12....blob, which spreads blobs over two folder
// levels. substr throws for a digest shorter than two characters, so callers pass one from a
// parsed key.
fs::path local_blob_relative_path(std::string_view digest) {
    const std::string d(digest);
    return fs::path("sha256") / d.substr(0, 2) / d.substr(2, 2) / (d + ".blob");
}

void write_binary_file_atomically(const fs::path& target, std::span<const std::byte> bytes) {
    const auto result = write_file_atomically(target, bytes, {.existing_target_counts_as_installed = true});
    // Turns the stage that failed into an exception; returning normally means the blob is in
    // place.
    switch (result.failed_stage) {
        case AtomicWriteStage::none: return;
        case AtomicWriteStage::create_folder:
            throw std::runtime_error("could not create content store directory: " + result.error.message());
        case AtomicWriteStage::read_source:
        case AtomicWriteStage::open_temporary:
            throw std::runtime_error("could not write content blob: " + result.temporary.string());
        case AtomicWriteStage::write_temporary:
            throw std::runtime_error("could not finish content blob: " + result.temporary.string());
        case AtomicWriteStage::install:
            throw std::runtime_error("could not install content blob: " + result.error.message());
    }
}

std::optional<std::vector<std::byte>> read_binary_file(const fs::path& path) {
    return read_file_bytes(path);
}

std::optional<std::vector<std::byte>> read_binary_file_range(const fs::path& path, std::uint64_t offset,
                                                             std::uint64_t length) {
    return read_file_range(path, offset, length);
}

namespace {

// Adds its own slash, so a base of "/c" gives "/c/sha256/" followed by the digest.
std::string sha256_url(std::string_view base_url, std::string_view digest) {
    return std::string(base_url) + "/sha256/" + std::string(digest);
}

}  // namespace

LocalContentStore::LocalContentStore(fs::path root, std::string base_url)
    : root_(absolute_normalized(root)), base_url_(std::move(base_url)) {}

// An empty path marks a key this store cannot hold, and get and contains test for it.
fs::path LocalContentStore::path_for_key(const std::string& key) const {
    const auto digest = digest_from_key(key);
    if (!digest) return {};
    return root_ / local_blob_relative_path(*digest);
}

StoredContent LocalContentStore::put(std::span<const std::byte> bytes) { return put(bytes, {}); }

// The second argument is unnamed and has no effect here, so both overloads store the same way.
StoredContent LocalContentStore::put(std::span<const std::byte> bytes, std::string_view) {
    StoredContent stored;
    stored.key = sha256_content_key(bytes);
    // The digest is a view into stored.key, so the key must not be changed before the path and URL
    // are built. The unchecked dereference relies on the key just made being well formed.
    const auto digest = parse_content_key(stored.key)->digest;
    stored.path = root_ / local_blob_relative_path(digest);
    // Blobs are immutable: whatever stands at the path already holds these bytes.
    if (!fs::exists(fs::symlink_status(stored.path))) write_binary_file_atomically(stored.path, bytes);
    stored.url = sha256_url(base_url_, digest);
    stored.size = bytes.size();
    return stored;
}

// Returns the bytes as they are on disk without hashing them again, unlike
// VornClientContentCache::get.
std::optional<std::vector<std::byte>> LocalContentStore::get(const std::string& key) const {
    const auto path = path_for_key(key);
    if (path.empty()) return std::nullopt;
    return read_binary_file(path);
}

std::optional<std::uint64_t> LocalContentStore::size(const std::string& key) const {
    return file_size_of(path_for_key(key));
}

std::optional<std::vector<std::byte>> LocalContentStore::get_range(const std::string& key, std::uint64_t offset,
                                                                   std::uint64_t length) const {
    return read_binary_file_range(path_for_key(key), offset, length);
}

bool LocalContentStore::contains(const std::string& key) const {
    const auto path = path_for_key(key);
    return !path.empty() && fs::is_regular_file(path);
}

// Built from the key alone, so a URL does not show that the blob is stored; an unusable key gives
// an empty string.
std::string LocalContentStore::url_for(const std::string& key) const {
    const auto digest = digest_from_key(key);
    if (!digest) return {};
    return sha256_url(base_url_, *digest);
}

}  // namespace tovel
