/*
 * Keeps hash-named blobs on disk, verifies them when they are stored and loaded, and trims them to
 * a byte budget. A key is parsed and turned into a path, and put and get go on only once the root
 * carries the format stamp, which put may write by claiming the root. A refused root sets a
 * one-way flag that turns later calls into misses or no-ops. put only counts new blobs; the caller
 * has to ask should_run_janitor_after_put and then call run_janitor, or nothing is evicted.
 * Janitor runs exclude each other through a mutex, while get, put and remove take no lock.
 */
#include "client/content_cache.hpp"

#include "client/content_key.hpp"
#include "client/content_store.hpp"
#include "libs/base/atomic_file.hpp"
#include "libs/base/sha256.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tovel::runtime {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDefaultBudget = 4294967296ull;
constexpr std::uint64_t kDefaultPutsPerJanitor = 64;
constexpr std::string_view kStampName = ".format";
// Changing this text makes the janitor treat existing roots as another format and delete their
// blobs.
constexpr std::string_view kStamp = "vorn-content-cache-1\n";
constexpr std::string_view kBlobSuffix = ".blob";

// Treats a variable that is set but empty like an unset one, so the search for a root moves on to
// the next candidate.
const char* nonempty_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

bool is_blob_folder_name(const std::string& name) {
    // Folders are named by lower-case digest digits.
    return name.size() == 2 && std::all_of(name.begin(), name.end(), [](char c) {
               // Upper-case digits are left out on purpose: blob_path_in writes lower case only,
               // so a folder "AB" counts as foreign and makes claim_root refuse the root.
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool is_temporary_name(const std::string& name) { return name.find(kAtomicTemporaryMarker) != std::string::npos; }

// The marker test keeps an unfinished write from being counted or evicted as a blob, even if its
// name ends in the suffix.
bool is_blob_name(const std::string& name) { return name.ends_with(kBlobSuffix) && !is_temporary_name(name); }

bool is_stamp_temporary_name(const std::string& name) {
    return name.starts_with(std::string(kStampName) + kAtomicTemporaryMarker);
}

// The root-level names the cache may have written.
bool is_owned_root_entry(const fs::directory_entry& entry) {
    const auto name = entry.path().filename().string();
    std::error_code ec;
    if (name == kStampName || is_stamp_temporary_name(name)) return true;
    // A plain file named "ab" is not the cache's, since that name is used for folders only.
    return is_blob_folder_name(name) && entry.is_directory(ec);
}

std::span<const std::byte> stamp_bytes() { return {reinterpret_cast<const std::byte*>(kStamp.data()), kStamp.size()}; }

// Removes what the cache owns inside one blob folder, then the folder when it
// is left empty; anything else in it stays.
void clear_blob_folder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const auto& entry : it) {
        const auto name = entry.path().filename().string();
        std::error_code file_ec;
        if ((is_blob_name(name) || is_temporary_name(name)) && entry.is_regular_file(file_ec)) {
            fs::remove(entry.path(), file_ec);
        }
    }
    fs::remove(folder, ec);  // fails, harmlessly, when something else is left
}

// <root>/<first two digest digits>/<key, lower-cased, ':' as '-'>.blob
fs::path blob_path_in(const fs::path& root, const ParsedContentKey& key) {
    // The key "sha256:AB12..." becomes ab/sha256-ab12....blob under the root. Lower-casing first
    // means that keys differing only in the case of their digits share one file.
    std::string name = ascii_lower(key.text);
    std::replace(name.begin(), name.end(), ':', '-');
    // The folder comes from the SHA-256 part, so a skerry key is filed by its middle field and not
    // by its partition.
    return root / ascii_lower(key.digest.substr(0, 2)) / (name + std::string(kBlobSuffix));
}

}  // namespace

// Only records the settings; the disk is not touched until the first operation that needs it.
VornClientContentCache::VornClientContentCache(Config config)
    : root_(std::move(config.root)),
      budget_bytes_(config.budget_bytes == 0 ? kDefaultBudget : config.budget_bytes),
      puts_per_janitor_(config.puts_per_janitor == 0 ? kDefaultPutsPerJanitor : config.puts_per_janitor) {}

VornClientContentCache* VornClientContentCache::shared_instance() {
    // The language runs this initializer once even when threads race for it, and a null result is
    // kept as well. The object is never deleted, so it stays usable while other statics are being
    // destroyed.
    static VornClientContentCache* const instance = []() -> VornClientContentCache* {
        if (!enabled_in_environment()) return nullptr;
        return new VornClientContentCache(Config{root_from_environment(), budget_from_environment(), 64});
    }();
    return instance;
}

bool VornClientContentCache::enabled_for_value(const char* value) {
    // Unset and empty both mean on. The comparison is exact, so "False" or "no" leaves the cache
    // on.
    if (value == nullptr || *value == '\0') return true;
    const std::string_view text(value);
    return text != "0" && text != "false" && text != "FALSE";
}

bool VornClientContentCache::enabled_in_environment() { return enabled_for_value(std::getenv("VORN_CONTENT_CACHE")); }

fs::path VornClientContentCache::root_from_environment() {
    // Taken as it stands, even when relative, unlike XDG_CACHE_HOME below.
    if (const char* dir = nonempty_env("VORN_CONTENT_CACHE_DIR")) return dir;
    // A relative XDG_CACHE_HOME is invalid and is ignored.
    if (const char* xdg = nonempty_env("XDG_CACHE_HOME"); xdg != nullptr && *xdg == '/') {
        return fs::path(xdg) / "vorn" / "content";
    }
    if (const char* home = nonempty_env("HOME")) return fs::path(home) / ".cache" / "vorn" / "content";
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    return temp / "VornContentCache" / "content";
}

std::uint64_t VornClientContentCache::budget_for_value(const char* value) {
    if (value == nullptr || *value == '\0') return kDefaultBudget;
    // A minus sign would wrap to an unlimited budget.
    if (std::string_view(value).find('-') != std::string_view::npos) return kDefaultBudget;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // otherwise reject a good value.
    errno = 0;
    const unsigned long long parsed = std::strtoull(value, &end, 10);
    // "4096" gives 4096. "10G" stops at the G, text without digits leaves end at the start, and
    // overflow reports ERANGE; these and a plain 0 give the default.
    if (end == value || *end != '\0' || errno == ERANGE || parsed == 0) return kDefaultBudget;
    return parsed;
}

std::uint64_t VornClientContentCache::budget_from_environment() {
    return budget_for_value(std::getenv("VORN_CONTENT_CACHE_BUDGET"));
}

std::optional<std::string> VornClientContentCache::content_key_for_url(std::string_view url) {
    // Drops scheme and host so that the host cannot be taken for a path segment. A URL with no
    // slash after its host has no path and therefore no key.
    if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
        const auto slash = url.find('/', scheme + 3);
        if (slash == std::string_view::npos) return std::nullopt;
        url = url.substr(slash);
    }
    // Without a query or fragment the search yields npos, and substr then keeps the whole text.
    url = url.substr(0, url.find_first_of("?#"));
    std::vector<std::string_view> segments;
    while (!url.empty()) {
        const auto slash = url.find('/');
        const auto segment = url.substr(0, slash);
        // Empty segments are skipped, so doubled or trailing slashes do not change the result.
        if (!segment.empty()) segments.push_back(segment);
        url = slash == std::string_view::npos ? std::string_view{} : url.substr(slash + 1);
    }
    const std::size_t n = segments.size();
    // Only the last segments are examined, so any path prefix may precede them. The two forms
    // cannot both match: here the last but one is "sha256", while in a skerry path it is 64 hex
    // digits.
    if (n >= 2 && segments[n - 2] == "sha256" && is_hex_text(segments[n - 1], 64)) {
        return std::string(kSha256KeyPrefix) + ascii_lower(segments[n - 1]);
    }
    if (n >= 5 && segments[n - 5] == "skerry" && segments[n - 4] == "v1" && is_hex_text(segments[n - 3], 32) &&
        is_hex_text(segments[n - 2], 64) && is_hex_text(segments[n - 1], 32)) {
        return std::string(kSkerryKeyPrefix) + ascii_lower(segments[n - 3]) + ":" + ascii_lower(segments[n - 2]) + ":" +
               ascii_lower(segments[n - 1]);
    }
    return std::nullopt;
}

std::optional<std::string> VornClientContentCache::digest_for_key(const std::string& key) {
    const auto parsed = parse_content_key(key);
    if (!parsed) return std::nullopt;
    return ascii_lower(parsed->digest);
}

// Gives an empty path for anything that is not a key; callers must test for that before touching
// the disk.
fs::path VornClientContentCache::path_for_key(const std::string& key) const {
    const auto parsed = parse_content_key(key);
    if (!parsed) return {};
    return blob_path_in(root_, *parsed);
}

// Looks only for the file and does not hash it, so get can still miss on a damaged blob after this
// answered true.
bool VornClientContentCache::contains(const std::string& key) const {
    if (!usable()) return false;
    const auto path = path_for_key(key);
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::optional<std::vector<std::byte>> VornClientContentCache::get(const std::string& key) {
    const auto parsed = parse_content_key(key);
    if (!parsed || !usable()) return std::nullopt;
    std::error_code ec;
    // A read never creates the root; it only needs to know the root is ours
    // before it may delete a damaged blob there.
    if (!fs::exists(root_, ec) || !root_is_ours()) return std::nullopt;
    const auto path = blob_path_in(root_, *parsed);
    auto bytes = read_binary_file(path);
    if (!bytes) return std::nullopt;
    // The stored name already encodes the expected hash, so a mismatch means damaged bytes.
    // Removing the file lets a later put store the content again, since put leaves an existing
    // file alone.
    if (sha256_hex(*bytes) != ascii_lower(parsed->digest)) {
        fs::remove(path, ec);
        return std::nullopt;
    }
    // This refresh is what makes eviction follow use rather than age. A failure is ignored and
    // merely leaves the blob earlier in the eviction order.
    fs::last_write_time(path, fs::file_time_type::clock::now(), ec);
    return bytes;
}

bool VornClientContentCache::put(const std::string& key, std::span<const std::byte> content) {
    const auto parsed = parse_content_key(key);
    if (!parsed || content.empty()) return false;
    // Runs before the root is looked at, so content that does not match its key causes no change
    // on disk.
    if (sha256_hex(content) != ascii_lower(parsed->digest)) return false;
    if (!root_is_ours()) return false;
    const auto path = blob_path_in(root_, *parsed);
    std::error_code ec;
    // A blob already present is a success but is not counted, so repeated stores do not bring the
    // next janitor run closer.
    if (fs::is_regular_file(path, ec)) return true;
    if (!write_binary_file_atomically_noexcept(path, content)) return false;
    put_count_.fetch_add(1);
    return true;
}

void VornClientContentCache::remove(const std::string& key) {
    if (!usable()) return;
    const auto path = path_for_key(key);
    if (path.empty()) return;
    std::error_code ec;
    fs::remove(path, ec);
}

// Takes one batch off the counter per true answer. With 130 pending and a batch of 64, the first
// call leaves 66, the second leaves 2 and the third answers false.
bool VornClientContentCache::should_run_janitor_after_put() {
    std::uint64_t count = put_count_.load();
    while (count >= puts_per_janitor_) {
        // A failed exchange reloads count, and the loop then tests the threshold again, so two
        // threads cannot claim the same batch.
        if (put_count_.compare_exchange_weak(count, count - puts_per_janitor_)) return true;
    }
    return false;
}

// Reports failure as false instead of throwing, unlike write_binary_file_atomically in the content
// store.
bool VornClientContentCache::write_binary_file_atomically_noexcept(const fs::path& path,
                                                                  std::span<const std::byte> bytes) {
    return write_file_atomically(path, bytes, {.existing_target_counts_as_installed = true}).ok();
}

void VornClientContentCache::refuse_root() {
    // exchange returns the previous value, so only the first refusal prints. Nothing clears the
    // flag again for this object.
    if (refused_.exchange(true)) return;
    std::fprintf(stderr,
                 "vorn content cache disabled: %s holds files the cache did not write and has no format stamp\n",
                 root_.c_str());
}

bool VornClientContentCache::claim_root() {
    std::error_code ec;
    const auto status = fs::status(root_, ec);
    if (!fs::exists(status)) {
        fs::create_directories(root_, ec);
        // A folder that cannot be created is a plain failure, not a refusal, so a later call may
        // try again.
        if (ec) return false;
        return write_binary_file_atomically_noexcept(root_ / kStampName, stamp_bytes());
    }
    if (!fs::is_directory(status)) {
        refuse_root();
        return false;
    }
    fs::directory_iterator it(root_, fs::directory_options::skip_permission_denied, ec);
    if (ec) return false;
    for (const auto& entry : it) {
        // One foreign name is enough: a root with only "ab/" can be claimed, but adding
        // "notes.txt" gets it refused. The scan has to finish before the stamp is written, because
        // root_is_ours accepts a stamped root without looking further.
        if (!is_owned_root_entry(entry)) {
            refuse_root();
            return false;
        }
    }
    return write_binary_file_atomically_noexcept(root_ / kStampName, stamp_bytes());
}

bool VornClientContentCache::root_is_ours() {
    if (!usable()) return false;
    std::error_code ec;
    // Checks only that the stamp exists, which keeps put and get cheap; its content is compared by
    // the janitor.
    if (fs::is_regular_file(root_ / kStampName, ec)) return true;
    return claim_root();
}

// The caller must hold janitor_mutex_, as this may empty blob folders.
void VornClientContentCache::ensure_format_stamp_locked() {
    if (!usable()) return;
    const fs::path stamp = root_ / kStampName;
    std::error_code ec;
    if (fs::is_regular_file(stamp, ec)) {
        const auto content = read_binary_file(stamp);
        const std::string_view text = content ? std::string_view(reinterpret_cast<const char*>(content->data()),
                                                                 content->size())
                                              : std::string_view{};
        // A stamp lacking its final newline is accepted too.
        if (content && (text == kStamp || text == kStamp.substr(0, kStamp.size() - 1))) return;
        // Another format of this cache: its blobs cannot be trusted to follow
        // this layout, so they go; nothing the cache does not own is touched.
        fs::directory_iterator it(root_, fs::directory_options::skip_permission_denied, ec);
        if (!ec) {
            for (const auto& entry : it) {
                const auto name = entry.path().filename().string();
                std::error_code entry_ec;
                if (is_blob_folder_name(name) && entry.is_directory(entry_ec)) clear_blob_folder(entry.path());
                else if (is_stamp_temporary_name(name)) fs::remove(entry.path(), entry_ec);
            }
        }
        write_binary_file_atomically_noexcept(stamp, stamp_bytes());
        return;
    }
    // The result can be dropped because run_janitor checks usable() right after this call.
    claim_root();
}

void VornClientContentCache::run_janitor() {
    std::lock_guard lock(janitor_mutex_);
    std::error_code ec;
    const bool exists = fs::exists(root_, ec);
    if (!ec && !exists) {
        ensure_format_stamp_locked();
        return;
    }
    ensure_format_stamp_locked();
    if (!usable()) return;
    // Younger temporaries may belong to a write still in progress, perhaps in another process, and
    // are left alone.
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::hours(1);

    struct Entry {
        fs::path path;
        std::uint64_t size;
        fs::file_time_type write_time;
    };
    std::vector<Entry> entries;
    std::uint64_t total = 0;

    auto sweep_temporary = [&](const fs::path& path) {
        std::error_code time_ec;
        const auto time = fs::last_write_time(path, time_ec);
        // If the time cannot be read, the file stays.
        if (!time_ec && time < cutoff) fs::remove(path, time_ec);
    };

    fs::directory_iterator top(root_, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const auto& folder : top) {
        const auto folder_name = folder.path().filename().string();
        std::error_code folder_ec;
        if (is_stamp_temporary_name(folder_name) && folder.is_regular_file(folder_ec)) {
            sweep_temporary(folder.path());
            continue;
        }
        // Even in a stamped root, entries with other names are neither counted nor removed.
        if (!is_blob_folder_name(folder_name) || !folder.is_directory(folder_ec)) continue;
        fs::directory_iterator files(folder.path(), fs::directory_options::skip_permission_denied, folder_ec);
        if (folder_ec) continue;
        for (const auto& file : files) {
            std::error_code file_ec;
            if (!file.is_regular_file(file_ec) || file_ec) continue;
            const auto name = file.path().filename().string();
            if (is_temporary_name(name)) {
                sweep_temporary(file.path());
                continue;
            }
            if (!is_blob_name(name)) continue;
            const auto time = fs::last_write_time(file.path(), file_ec);
            // A file may vanish between listing and inspection, for instance through remove(); it
            // is then just left out of the total.
            if (file_ec) continue;
            const auto size = file.file_size(file_ec);
            if (file_ec) continue;
            entries.push_back({file.path(), size, time});
            total += size;
        }
    }
    if (total <= budget_bytes_) return;
    // Oldest write time first, which get's refresh turns into least recently read.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.write_time < b.write_time; });
    for (const auto& entry : entries) {
        if (total <= budget_bytes_) break;
        std::error_code remove_ec;
        // Only a confirmed removal lowers the total, and min keeps the unsigned value from
        // wrapping. With a budget of 100 and blobs of 50, 40 and 30 from oldest to newest,
        // dropping the 50 leaves 70 and the loop stops.
        if (fs::remove(entry.path, remove_ec) && !remove_ec) total -= std::min(total, entry.size);
    }
}

}  // namespace tovel::runtime
