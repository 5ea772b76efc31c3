/*
 * Keeps a least-recently-used order over files in one folder. Each use takes the next tick:
 * recency_ maps a name to its tick, byTick_ maps back so that the smallest tick is the oldest
 * file, and sizes_ backs the running total. The first store, read or total scans the folder and
 * rebuilds this order from modification times, which touch() refreshes so that it outlasts the
 * run. The private methods take no lock: they rely on the caller holding lock_ and having checked
 * directory_.
 */
#include "apps/usd_editor/model/previews/asset_preview_disk_cache.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "apps/usd_editor/model/settings/editor_configuration.hpp"
#include "libs/base/atomic_file.hpp"
#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"

namespace tovel::editor {
namespace {

namespace fs = std::filesystem;

// Decides which existing files the scan may enter into the maps, and so which of them trimToBudget
// can delete.
bool isCacheFileName(const std::string& name) {
    return name.size() == 64 &&
           std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

std::optional<fs::path> AssetPreviewDiskCache::defaultDirectory() {
    const std::optional<std::string> cache = environmentValue("XDG_CACHE_HOME");
    fs::path base;
    // A relative value is passed over in favour of HOME, since it would place the cache wherever
    // the process was started.
    if (cache && cache->starts_with('/')) {
        base = *cache;
    } else {
        const std::optional<std::string> home = environmentValue("HOME");
        if (!home || !home->starts_with('/')) return std::nullopt;
        base = fs::path(*home) / ".cache";
    }
    return base / "VornEditor" / "asset-previews";
}

// A budget of 0 becomes 1, under which a 500-byte picture is written and then trimmed away by the
// same store().
AssetPreviewDiskCache::AssetPreviewDiskCache(std::optional<fs::path> directory, std::int64_t budgetBytes)
    : directory_(directory ? std::move(directory) : defaultDirectory()), budgetBytes_(std::max<std::int64_t>(budgetBytes, 1)) {}

// Hashing turns a key of any length, with "/" or "|" in it, into a valid file name of fixed
// length. The key cannot be read back from the name.
std::string AssetPreviewDiskCache::fileName(std::string_view key) {
    return sha256_hex(std::as_bytes(std::span(key.data(), key.size())));
}

// Leaves totalBytes_ alone; store() adjusts it around this call. The old tick must go first, or
// byTick_ would list the name twice and trimming could remove a file just used.
void AssetPreviewDiskCache::touch(const std::string& name, std::int64_t size) {
    if (const auto old = recency_.find(name); old != recency_.end()) byTick_.erase(old->second);
    ++tick_;
    recency_[name] = tick_;
    byTick_[tick_] = name;
    sizes_[name] = size;
    std::error_code ignored;
    fs::last_write_time(*directory_ / name, fs::file_time_type::clock::now(), ignored);
}

void AssetPreviewDiskCache::scanIfNeeded() {
    if (scanned_) return;
    // Set before the work, so a folder that cannot be read is tried once and not at every call.
    scanned_ = true;
    std::error_code error;
    // store() writes with create_parent_folders off and relies on the folder being made here, open
    // to its owner alone.
    fs::create_directories(*directory_, error);
    ::chmod(directory_->c_str(), 0700);
    struct Entry {
        std::string name;
        std::int64_t size;
        fs::file_time_type modified;
    };
    std::vector<Entry> entries;
    fs::directory_iterator it(*directory_, error);
    if (error) return;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        // Only our own files: regular files named by a key digest.
        // (symlink_status: a link is not a regular file, wherever it points.)
        if (!isCacheFileName(name) || !fs::is_regular_file(it->symlink_status(error))) continue;
        const auto size = it->file_size(error);
        if (error) continue;
        const auto modified = it->last_write_time(error);
        // A file whose time cannot be read is taken as the oldest, so it is among the first to be
        // trimmed.
        entries.push_back({name, static_cast<std::int64_t>(size), error ? fs::file_time_type::min() : modified});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.modified < b.modified; });
    // Ticks are handed out oldest first. touch() is not used here because it would overwrite the
    // modification times just read.
    for (const auto& entry : entries) {
        ++tick_;
        recency_[entry.name] = tick_;
        byTick_[tick_] = entry.name;
        sizes_[entry.name] = entry.size;
        totalBytes_ += entry.size;
    }
    trimToBudget();
}

// With a budget of 100 and files of 60, 30 and 40 bytes, oldest first, the total of 130 drops to
// 70 after one removal and the loop stops.
void AssetPreviewDiskCache::trimToBudget() {
    while (totalBytes_ > budgetBytes_ && !byTick_.empty()) {
        const auto oldest = byTick_.begin();
        // Copied, because erasing the map entry destroys the string it came from.
        const std::string name = oldest->second;
        byTick_.erase(oldest);
        recency_.erase(name);
        std::error_code ignored;
        fs::remove(*directory_ / name, ignored);
        if (const auto size = sizes_.find(name); size != sizes_.end()) {
            totalBytes_ -= size->second;
            sizes_.erase(size);
        }
    }
}

void AssetPreviewDiskCache::store(std::string_view bytes, std::string_view key) {
    const std::lock_guard guard(lock_);
    if (!directory_) return;
    scanIfNeeded();
    const std::string name = fileName(key);
    AtomicWriteOptions options;
    options.create_parent_folders = false;
    // A failed write returns before any bookkeeping, so an earlier file under this key keeps its
    // entry and size.
    if (!write_file_atomically(*directory_ / name, std::as_bytes(std::span(bytes.data(), bytes.size())), options).ok()) {
        return;
    }
    // The replaced file's size must be taken off before touch() overwrites it: 50 bytes replaced
    // by 80 raise the total by 30.
    if (const auto size = sizes_.find(name); size != sizes_.end()) totalBytes_ -= size->second;
    touch(name, static_cast<std::int64_t>(bytes.size()));
    totalBytes_ += static_cast<std::int64_t>(bytes.size());
    // The new file holds the highest tick and is evicted last, but a picture larger than the whole
    // budget still goes.
    trimToBudget();
}

std::optional<std::string> AssetPreviewDiskCache::data(std::string_view key) {
    const std::lock_guard guard(lock_);
    if (!directory_) return std::nullopt;
    scanIfNeeded();
    const std::string name = fileName(key);
    std::error_code error;
    // Tests the entry itself, as the scan does, so a link under a key's name is a miss.
    if (!fs::is_regular_file(fs::symlink_status(*directory_ / name, error))) return std::nullopt;
    const auto bytes = read_file_bytes(*directory_ / name);
    if (!bytes) return std::nullopt;
    touch(name, static_cast<std::int64_t>(bytes->size()));
    return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// May run the first scan, and with it a trim, before answering. A disabled cache reports 0.
std::int64_t AssetPreviewDiskCache::totalBytes() {
    const std::lock_guard guard(lock_);
    if (directory_) scanIfNeeded();
    return totalBytes_;
}

}  // namespace tovel::editor
