#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// What a put stored.
struct StoredContent {
    std::string key;             // content key of the bytes
    std::string url;             // url_for(key); empty when the store has none
    std::uint64_t size = 0;      // bytes stored
    std::filesystem::path path;  // the local file holding the blob
};

// An immutable blob store addressed by content keys. Stores are held through
// std::shared_ptr<ContentStore> and made by the factories in
// content_store_factory.hpp.
//
// Writes throw std::runtime_error with fixed texts; reads never throw for a
// missing blob or a malformed key, they answer an empty value or false.
class ContentStore {
public:
    virtual ~ContentStore() = default;
    virtual StoredContent put(std::span<const std::byte> bytes) = 0;
    virtual StoredContent put(std::span<const std::byte> bytes, std::string_view context) = 0;
    [[nodiscard]] virtual std::optional<std::vector<std::byte>> get(const std::string& key) const = 0;
    [[nodiscard]] virtual std::optional<std::uint64_t> size(const std::string& key) const = 0;
    // A range that runs past the end is refused whole, never shortened.
    [[nodiscard]] virtual std::optional<std::vector<std::byte>> get_range(const std::string& key, std::uint64_t offset,
                                                                          std::uint64_t length) const = 0;
    [[nodiscard]] virtual bool contains(const std::string& key) const = 0;
    // The URL at which a client fetches the blob; empty for a key the store
    // cannot hold.
    [[nodiscard]] virtual std::string url_for(const std::string& key) const = 0;
};

// Plain files under one folder, keyed "sha256:<digest>", laid out as
// <root>/sha256/<d1d2>/<d3d4>/<digest>.blob.
class LocalContentStore final : public ContentStore {
public:
    LocalContentStore(std::filesystem::path root, std::string base_url);

    [[nodiscard]] std::filesystem::path path_for_key(const std::string& key) const;

    StoredContent put(std::span<const std::byte> bytes) override;
    StoredContent put(std::span<const std::byte> bytes, std::string_view context) override;
    [[nodiscard]] std::optional<std::vector<std::byte>> get(const std::string& key) const override;
    [[nodiscard]] std::optional<std::uint64_t> size(const std::string& key) const override;
    [[nodiscard]] std::optional<std::vector<std::byte>> get_range(const std::string& key, std::uint64_t offset,
                                                                  std::uint64_t length) const override;
    [[nodiscard]] bool contains(const std::string& key) const override;
    [[nodiscard]] std::string url_for(const std::string& key) const override;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::string base_url_;
};

// The digest of a valid "sha256:" key, as written; none otherwise.
[[nodiscard]] std::optional<std::string> digest_from_key(std::string_view key);

// sha256/<d1d2>/<d3d4>/<digest>.blob, relative to a local store's root.
[[nodiscard]] std::filesystem::path local_blob_relative_path(std::string_view digest);

// Installs a blob through a temporary file and a rename, so readers see only
// whole blobs. Throws std::runtime_error "could not create content store
// directory: ", "could not write content blob: ", "could not finish content
// blob: " or "could not install content blob: ". When the rename fails but a
// regular file stands at the target, another writer installed it: success.
void write_binary_file_atomically(const std::filesystem::path& target, std::span<const std::byte> bytes);

// The whole file; none when it cannot be read. An empty file is an empty vector.
[[nodiscard]] std::optional<std::vector<std::byte>> read_binary_file(const std::filesystem::path& path);

// Exactly `length` bytes from `offset`; none when the range is not wholly inside.
[[nodiscard]] std::optional<std::vector<std::byte>> read_binary_file_range(const std::filesystem::path& path,
                                                                           std::uint64_t offset, std::uint64_t length);

}  // namespace tovel
