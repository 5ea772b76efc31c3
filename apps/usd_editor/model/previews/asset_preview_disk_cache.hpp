#pragma once

// Preview images kept on disk between runs: one file per preview key (named
// by the key's SHA-256 in 64 lowercase hex digits) in one folder, least
// recently used files removed once the folder passes its byte budget.
//
// The cache owns only files named like that: anything else in the folder is
// neither counted, trimmed nor removed. Operations are serialised by the
// cache itself; every file-system failure is absorbed (a store that cannot
// write stores nothing, an unreadable file is a miss).

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tovel::editor {

class AssetPreviewDiskCache {
public:
    // `directory` none: $XDG_CACHE_HOME/VornEditor/asset-previews ($HOME/.cache
    // when unset); with no usable cache home the cache is disabled (never a
    // shared temporary folder). A budget below 1 is taken as 1.
    AssetPreviewDiskCache(std::optional<std::filesystem::path> directory, std::int64_t budgetBytes);

    static std::optional<std::filesystem::path> defaultDirectory();
    static std::string fileName(std::string_view key);

    bool enabled() const { return directory_.has_value(); }
    void store(std::string_view bytes, std::string_view key);
    std::optional<std::string> data(std::string_view key);
    std::int64_t totalBytes();

private:
    void touch(const std::string& name, std::int64_t size);
    void scanIfNeeded();
    void trimToBudget();

    std::mutex lock_;
    std::optional<std::filesystem::path> directory_;
    std::int64_t budgetBytes_;
    std::int64_t totalBytes_ = 0;
    bool scanned_ = false;
    std::uint64_t tick_ = 0;
    std::unordered_map<std::string, std::uint64_t> recency_;
    std::map<std::uint64_t, std::string> byTick_;
    std::unordered_map<std::string, std::int64_t> sizes_;
};

inline constexpr std::int64_t kAssetPreviewDiskBudget = 268'435'456;

}  // namespace tovel::editor
