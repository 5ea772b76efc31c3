#pragma once

#include "client/content_store.hpp"

#include <filesystem>
#include <memory>
#include <string>

namespace tovel {

// A content store kept by the version-control store library, with a plain
// file mirror under <project>/Content/skerry_mirror that serves every read.
// When the project has a remote, each put is flushed to it.
//
// On a mirror miss, get may fetch through the library (when
// TOVEL_SKERRY_BLOCKING_GET_FALLBACK is on); fetched bytes are checked
// against the key's SHA-256 before they are returned.
//
// Made by the factories of content_store_factory.hpp.
class SkerryContentStore final : public ContentStore {
public:
    // Creates the repository folder and the repository when needed, and opens
    // its storage. Throws std::runtime_error when any of that fails.
    SkerryContentStore(const std::filesystem::path& repository, const std::filesystem::path& project,
                       std::string remote_url, std::string base_url);
    ~SkerryContentStore() override;
    SkerryContentStore(const SkerryContentStore&) = delete;
    SkerryContentStore& operator=(const SkerryContentStore&) = delete;

    StoredContent put(std::span<const std::byte> bytes) override;
    StoredContent put(std::span<const std::byte> bytes, std::string_view context) override;
    [[nodiscard]] std::optional<std::vector<std::byte>> get(const std::string& key) const override;
    [[nodiscard]] std::optional<std::uint64_t> size(const std::string& key) const override;
    [[nodiscard]] std::optional<std::vector<std::byte>> get_range(const std::string& key, std::uint64_t offset,
                                                                  std::uint64_t length) const override;
    [[nodiscard]] bool contains(const std::string& key) const override;
    [[nodiscard]] std::string url_for(const std::string& key) const override;

    // The mirror file of a key (digits lower-cased); empty when it does not parse.
    [[nodiscard]] std::filesystem::path skerry_mirror_path_for_key(const std::string& key) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The rule of TOVEL_SKERRY_BLOCKING_GET_FALLBACK: on when set to a non-empty
// value other than "0", "false" and "FALSE".
[[nodiscard]] bool skerry_blocking_get_fallback_enabled(const char* value);

}  // namespace tovel
