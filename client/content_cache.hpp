#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel::runtime {

// A cache of downloaded content blobs on the local disk, shared by the whole
// process. Every blob is named by a content key holding the SHA-256 of its
// bytes, so content is verified on the way in and on the way out; a blob that
// no longer matches its key is dropped. A janitor keeps the total size within
// a byte budget by evicting the blobs read least recently (a verified get
// moves the file's write time to now).
//
// Layout under the root, and the only names the cache ever touches:
//   .format                     the stamp "vorn-content-cache-1\n"
//   <d1d2>/<key with ':' -> '-'>.blob   d1d2: first two digest digits
//   *.tmp.*                     writes in progress (swept after an hour)
// A root that holds anything else and has no stamp is not the cache's: the
// cache then switches itself off (with one line on standard error) rather
// than write into or empty a folder it did not create.
//
// No operation throws for file-system problems and none prints, save that line.
class VornClientContentCache {
public:
    struct Config {
        std::filesystem::path root;
        std::uint64_t budget_bytes = 0;      // 0: 4 GiB
        std::uint64_t puts_per_janitor = 0;  // 0: 64
    };

    explicit VornClientContentCache(Config config);

    // The process-wide cache built from the environment on first call; null
    // for the life of the process when VORN_CONTENT_CACHE was off then.
    static VornClientContentCache* shared_instance();

    // VORN_CONTENT_CACHE: only "0", "false" and "FALSE" switch the cache off.
    static bool enabled_for_value(const char* value);
    static bool enabled_in_environment();
    // VORN_CONTENT_CACHE_DIR, else $XDG_CACHE_HOME/vorn/content, else
    // ~/.cache/vorn/content, else <temp>/VornContentCache/content.
    static std::filesystem::path root_from_environment();
    // VORN_CONTENT_CACHE_BUDGET: plain decimal bytes; anything else is 4 GiB.
    static std::uint64_t budget_for_value(const char* value);
    static std::uint64_t budget_from_environment();

    // The content key a URL or path ends in (".../sha256/<64 hex>" or
    // ".../skerry/v1/<32>/<64>/<32>"), lower-cased; none otherwise.
    static std::optional<std::string> content_key_for_url(std::string_view url);
    // The key's 64-digit SHA-256, lower-cased; none for anything not a key.
    static std::optional<std::string> digest_for_key(const std::string& key);

    [[nodiscard]] std::filesystem::path path_for_key(const std::string& key) const;
    [[nodiscard]] bool contains(const std::string& key) const;
    [[nodiscard]] std::optional<std::vector<std::byte>> get(const std::string& key);
    bool put(const std::string& key, std::span<const std::byte> content);
    void remove(const std::string& key);

    // True once for each `puts_per_janitor` new blobs stored.
    [[nodiscard]] bool should_run_janitor_after_put();
    void run_janitor();

    // False once the root was found to belong to something else.
    [[nodiscard]] bool usable() const { return !refused_.load(std::memory_order_relaxed); }

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::uint64_t budget_bytes() const { return budget_bytes_; }
    [[nodiscard]] std::uint64_t puts_per_janitor() const { return puts_per_janitor_; }
    [[nodiscard]] std::uint64_t pending_puts() const { return put_count_.load(); }

private:
    void ensure_format_stamp_locked();
    // Writes the stamp when the root is missing, empty or holds only the
    // cache's own names; otherwise refuses the root. True when it is ours.
    bool claim_root();
    bool root_is_ours();
    void refuse_root();
    static bool write_binary_file_atomically_noexcept(const std::filesystem::path& path,
                                                      std::span<const std::byte> bytes);

    std::filesystem::path root_;
    std::uint64_t budget_bytes_;
    std::uint64_t puts_per_janitor_;
    std::atomic<std::uint64_t> put_count_{0};
    std::atomic<bool> refused_{false};
    std::mutex janitor_mutex_;
};

}  // namespace tovel::runtime
