#include "project/file_identities.hpp"

#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"
#include "project/project.hpp"
#include "project/project_repository.hpp"
#include "project/skerry_adapter.hpp"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace tovel {
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

struct ByteIdentityMemo {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;
    std::string key;
};

struct RepositoryMemo {
    std::optional<fs::path> root;
    std::int64_t looked_up_at = 0;
};

struct RepositoryIdentityBatch {
    std::string root;
    std::vector<std::pair<fs::path, std::string>> files;
    std::shared_ptr<std::promise<void>> done;
};

struct RepositoryIdentityWorker {
    std::mutex mutex;
    std::deque<RepositoryIdentityBatch> queue;
    bool running = false;
    std::atomic<bool> slow{false};
};

// Process-wide state. Worker threads are detached and may still run at exit,
// so none of it is ever destroyed.
struct Identities {
    std::atomic<bool> disabled{false};
    std::mutex cache_mutex;
    std::map<std::string, std::string> cache;
    std::mutex byte_mutex;
    std::map<std::string, ByteIdentityMemo> bytes;
    std::mutex memo_mutex;
    std::map<std::string, RepositoryMemo> repositories;
    std::mutex workers_mutex;
    std::map<std::string, std::shared_ptr<RepositoryIdentityWorker>> workers;
    std::mutex repository_mutexes_mutex;
    std::map<std::string, std::shared_ptr<std::mutex>> repository_mutexes;
};

Identities& state() {
    static auto* identities = new Identities;
    return *identities;
}

std::string key_of(const fs::path& path) { return absolute_normalized(path).generic_string(); }

std::string independent_key(const fs::path& path) {
    return workspace_independent_project_path(absolute_normalized(path)).lexically_normal().generic_string();
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void run_batch(const RepositoryIdentityBatch& batch) {
    auto& s = state();
    std::shared_ptr<std::mutex> repository_mutex;
    {
        std::lock_guard lock(s.repository_mutexes_mutex);
        auto& entry = s.repository_mutexes[absolute_normalized(batch.root).string()];
        if (!entry) entry = std::make_shared<std::mutex>();
        repository_mutex = entry;
    }
    std::lock_guard repository_lock(*repository_mutex);
    std::vector<std::string> paths;
    for (const auto& [path, key] : batch.files) paths.push_back(path.string());
    auto globals = skerry_globals_for(batch.root, "");
    globals.offline = 1;
    globals.no_remote_fetch = 0;
    globals.remote_required = 0;
    globals.identity_lookup = 1;
    std::vector<skerry_string_t> views;
    const auto [list, count] = skerry_string_array_view(paths, views);
    skerry_file_info_request_t request{};
    request.paths = list;
    request.count = count;
    SkerryWorkspaceState call;
    require_skerry_success("skerry_file_info", skerry_file_info(&globals, &request, call.user_data(), skerry_workspace_callback),
                           call);
    std::map<std::string, std::string> reported;
    std::vector<std::pair<std::string, std::string>> updates;
    for (const auto& identity : call.file_identities) {
        fs::path path(identity.path);
        if (!path.has_root_directory()) path = fs::path(batch.root) / path;
        reported[independent_key(path)] = identity.hash;
        updates.emplace_back(key_of(path), identity.hash);
    }
    std::vector<std::string> misses;
    for (const auto& [path, key] : batch.files) {
        const auto found = reported.find(independent_key(path));
        if (found != reported.end() && !found->second.empty()) {
            updates.emplace_back(key, found->second);
        } else {
            misses.push_back(key);
        }
    }
    std::lock_guard lock(s.cache_mutex);
    for (const auto& key : misses) s.cache.erase(key);
    for (const auto& [key, identity] : updates) s.cache[key] = identity;
}

void worker_loop(std::shared_ptr<RepositoryIdentityWorker> worker) {
    while (true) {
        RepositoryIdentityBatch batch;
        {
            std::lock_guard lock(worker->mutex);
            if (worker->queue.empty()) {
                worker->running = false;
                return;
            }
            batch = std::move(worker->queue.front());
            worker->queue.pop_front();
        }
        try {
            run_batch(batch);
        } catch (...) {
            // The cache stays as it was; the waiter falls back to the bytes.
        }
        worker->slow = false;
        batch.done->set_value();
    }
}

void enqueue_repository_identity_batch(RepositoryIdentityBatch batch, const std::shared_ptr<RepositoryIdentityWorker>& worker) {
    std::unique_lock lock(worker->mutex);
    worker->queue.push_back(std::move(batch));
    if (worker->running) return;
    worker->running = true;
    lock.unlock();
    try {
        std::thread(worker_loop, worker).detach();
    } catch (...) {
        std::lock_guard again(worker->mutex);
        worker->running = false;
        throw;
    }
}

}  // namespace

void disable_skerry_file_identity_lookups() { state().disabled = true; }

bool skerry_file_identity_lookups_disabled() { return state().disabled; }

std::optional<fs::path> skerry_repository_containing(const fs::path& folder) {
    auto& s = state();
    const auto now = now_ns();
    const auto key = key_of(folder);
    {
        std::lock_guard lock(s.memo_mutex);
        const auto it = s.repositories.find(key);
        if (it != s.repositories.end()) {
            if (it->second.root) return it->second.root;
            if (now - it->second.looked_up_at <= 4'999'999'999) return std::nullopt;
        }
    }
    std::optional<fs::path> root;
    fs::path current = absolute_normalized(folder);
    while (!current.empty()) {
        std::error_code ec;
        if (fs::is_regular_file(current / ".skerry" / "config.toml", ec)) {
            root = current;
            break;
        }
        const auto parent = current.parent_path();
        if (parent == current) break;
        current = parent;
    }
    std::lock_guard lock(s.memo_mutex);
    s.repositories[key] = {root, now};
    return root;
}

void prewarm_project_file_content_hashes(const std::vector<fs::path>& files) {
    auto& s = state();
    if (s.disabled) return;
    std::map<std::string, RepositoryIdentityBatch> batches;
    std::set<std::string> seen;
    for (const auto& file : files) {
        if (file.empty()) continue;
        const auto normal = absolute_normalized(file);
        const auto text = normal.generic_string();
        if (!seen.insert(text).second) continue;
        std::error_code ec;
        if (!fs::is_regular_file(normal, ec)) continue;
        const auto root = skerry_repository_containing(normal.parent_path());
        if (!root) continue;
        auto& batch = batches[root->string()];
        batch.root = root->string();
        batch.files.emplace_back(normal, text);
    }
    struct PendingWait {
        std::future<void> future;
        std::shared_ptr<RepositoryIdentityWorker> worker;
    };
    std::vector<PendingWait> waits;
    for (auto& [root, batch] : batches) {
        batch.done = std::make_shared<std::promise<void>>();
        auto future = batch.done->get_future();
        std::shared_ptr<RepositoryIdentityWorker> worker;
        {
            std::lock_guard lock(s.workers_mutex);
            auto& entry = s.workers[root];
            if (!entry) entry = std::make_shared<RepositoryIdentityWorker>();
            worker = entry;
        }
        enqueue_repository_identity_batch(std::move(batch), worker);
        waits.push_back({std::move(future), worker});
    }
    for (auto& wait : waits) {
        const auto limit = wait.worker->slow ? std::chrono::milliseconds(250) : std::chrono::milliseconds(20'000);
        if (wait.future.wait_until(Clock::now() + limit) == std::future_status::timeout) wait.worker->slow = true;
    }
}

std::optional<std::string> cached_project_file_content_hash(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    auto& s = state();
    const auto key = key_of(file);
    std::lock_guard lock(s.cache_mutex);
    const auto it = s.cache.find(key);
    if (it == s.cache.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

void remember_committed_project_file_identity(const fs::path& file, std::string_view identity) {
    if (file.empty() || identity.empty()) return;
    auto& s = state();
    const auto normal = key_of(file);
    const auto independent = independent_key(file);
    std::lock_guard lock(s.cache_mutex);
    s.cache[normal] = std::string(identity);
    s.cache[independent] = std::string(identity);
}

std::optional<std::string> project_file_content_hash(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    const auto normal = absolute_normalized(file);
    std::error_code ec;
    if (!fs::is_regular_file(normal, ec)) return std::nullopt;
    prewarm_project_file_content_hashes({normal});
    if (auto cached = cached_project_file_content_hash(normal)) return cached;
    auto& s = state();
    const auto key = normal.generic_string();
    struct stat info {};
    const bool stamped = ::stat(normal.c_str(), &info) == 0;
    const std::int64_t mtime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    if (stamped) {
        std::lock_guard lock(s.byte_mutex);
        const auto it = s.bytes.find(key);
        if (it != s.bytes.end() && it->second.size == static_cast<std::uint64_t>(info.st_size) && it->second.mtime == mtime) {
            return it->second.key;
        }
    }
    const auto bytes = read_file_bytes(normal);
    if (!bytes) return std::nullopt;
    auto content_key = sha256_content_key(*bytes);
    if (stamped) {
        std::lock_guard lock(s.byte_mutex);
        if (s.bytes.size() > 65'536) s.bytes.clear();
        s.bytes[key] = {static_cast<std::uint64_t>(info.st_size), mtime, content_key};
    }
    return content_key;
}

}  // namespace tovel
