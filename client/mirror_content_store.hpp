#pragma once

#include "client/content_store.hpp"
#include "project/project_repository.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace tovel {

// Works on the plain-file mirror of the version-control store alone, without
// the library: writes blobs with the same keys the library-backed store would
// give, and finds blobs in the project's own mirror or in the mirror of any of
// its workspace checkouts (<project>/.derived/skerry-workspaces/<id>). A blob
// found only in a checkout is linked (or copied) into the project's mirror.
class SkerryMirrorContentStore final : public ContentStore {
public:
    SkerryMirrorContentStore(std::filesystem::path project, std::string base_url);

    StoredContent put(std::span<const std::byte> bytes) override;
    StoredContent put(std::span<const std::byte> bytes, std::string_view context) override;
    [[nodiscard]] std::optional<std::vector<std::byte>> get(const std::string& key) const override;
    [[nodiscard]] std::optional<std::uint64_t> size(const std::string& key) const override;
    [[nodiscard]] std::optional<std::vector<std::byte>> get_range(const std::string& key, std::uint64_t offset,
                                                                  std::uint64_t length) const override;
    [[nodiscard]] bool contains(const std::string& key) const override;
    [[nodiscard]] std::string url_for(const std::string& key) const override;

private:
    std::filesystem::path root_;
    std::string base_url_;
};

// Writes the bytes into the mirror of the project that `project` belongs to
// (a checkout maps to its project), replacing an existing file.
StoredContent put_skerry_mirror_content(const std::filesystem::path& project, std::span<const std::byte> bytes,
                                        std::string_view context, const std::string& base_url);

[[nodiscard]] std::optional<std::vector<std::byte>> get_skerry_mirror_content(const std::filesystem::path& project,
                                                                              const std::string& key);

// The mirror file for a mirror-relative path, searched in the folder's own
// mirror, its project's mirror, then every workspace checkout's mirror.
[[nodiscard]] std::optional<std::filesystem::path> find_skerry_mirror_blob(const std::filesystem::path& store_folder,
                                                                          const std::filesystem::path& relative);

// Whether a blob for the key exists for the project (either key form).
[[nodiscard]] bool project_content_exists(const std::filesystem::path& project, const std::string& key);

// workspace_independent_project_path of the path made absolute and normal.
[[nodiscard]] std::filesystem::path canonical_project_content_root(const std::filesystem::path& path);

}  // namespace tovel
