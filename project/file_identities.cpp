/*
 * Keeps a process-wide map from normalized path text to content identity, guarded by one mutex.
 * Committing code fills it through the remember function, and an entry changes only when that is
 * called again. The hash function asks the map first and reads the file when there is no entry; it
 * does not store what it computes, so such a file is hashed anew on each call.
 */
#include "project/file_identities.hpp"

#include "libs/base/file_bytes.hpp"
#include "libs/base/sha256.hpp"
#include "project/project.hpp"
#include "project/project_repository.hpp"

#include <map>
#include <mutex>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Never destroyed: identity workers and other detached threads may use them at exit.
std::mutex& identity_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::map<std::string, std::string>& identity_cache() {
    static auto* cache = new std::map<std::string, std::string>;
    return *cache;
}

}  // namespace

std::optional<std::string> cached_project_file_content_hash(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    // Normalized as when remembering, so "/p/a/../x" and "/p/x" reach the same entry.
    const auto key = absolute_normalized(file).generic_string();
    std::lock_guard lock(identity_mutex());
    const auto it = identity_cache().find(key);
    if (it == identity_cache().end() || it->second.empty()) return std::nullopt;
    return it->second;
}

void remember_committed_project_file_identity(const fs::path& file, std::string_view identity) {
    if (file.empty() || identity.empty()) return;
    const auto normal = absolute_normalized(file);
    const auto independent = workspace_independent_project_path(normal).lexically_normal();
    std::lock_guard lock(identity_mutex());
    identity_cache()[normal.generic_string()] = std::string(identity);
    identity_cache()[independent.generic_string()] = std::string(identity);
}

std::optional<std::string> project_file_content_hash(const fs::path& file) {
    if (file.empty()) return std::nullopt;
    const auto normal = absolute_normalized(file);
    std::error_code ec;
    // Tested ahead of the cache, so a file that has been removed gives no hash even while its
    // identity is still remembered.
    if (!fs::is_regular_file(normal, ec)) return std::nullopt;
    if (auto cached = cached_project_file_content_hash(normal)) return cached;
    const auto bytes = read_file_bytes(normal);
    if (!bytes) return std::nullopt;
    return sha256_content_key(*bytes);
}

}  // namespace tovel
