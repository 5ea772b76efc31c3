/*
 * Chooses and builds the content store for a project folder, by its manifest or by an environment
 * variable. The three project factories read the manifest inside a callable passed to
 * with_local_fallback, so a failed read and a failed store constructor are handled in one place.
 * Only make_project_content_store caches: it shares stores through a process-wide map of weak
 * pointers behind one mutex.
 */
#include "client/content_store_factory.hpp"

#include "client/mirror_content_store.hpp"
#include "project/project_repository.hpp"
#include "client/skerry_content_store.hpp"
#include "project/project.hpp"

#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace tovel {
namespace fs = std::filesystem;

namespace {

// Guards `stores`. It is held from the lookup until the new store is entered, so two threads
// asking for the same key cannot both build one.
std::mutex stores_mutex;
// Weak pointers, so the map keeps no store alive. An expired entry stays until its key is asked
// for again and is then overwritten.
std::unordered_map<std::string, std::weak_ptr<ContentStore>> stores;

// Runs `make`; a std::runtime_error turns into a local store unless the
// project has a manifest (then the failure is real and propagates).
template <typename Make>
std::shared_ptr<ContentStore> with_local_fallback(const fs::path& project, const std::string& base_url, Make make) {
    // std::filesystem::filesystem_error derives from std::runtime_error, so file system failures
    // inside `make` are caught too. Other exceptions, such as std::bad_alloc, pass through.
    try {
        return make();
    } catch (const std::runtime_error&) {
        std::error_code ec;
        if (fs::exists(project_manifest_path(absolute_normalized(project)), ec)) throw;
        return std::make_shared<LocalContentStore>(project / "Content", base_url);
    }
}

}  // namespace

std::shared_ptr<ContentStore> make_project_content_store(const fs::path& project, const std::string& base_url) {
    return with_local_fallback(project, base_url, [&]() -> std::shared_ptr<ContentStore> {
        const auto read = read_project(absolute_normalized(project));
        if (read.manifest.content_store != "skerry") {
            return std::make_shared<LocalContentStore>(project / "Content", base_url);
        }
        // Taken after the manifest is read, so that reading blocks no other caller; the local
        // branch above never needs it.
        std::lock_guard lock(stores_mutex);
        const fs::path repository = project_skerry_repository_path(read.root);
        // The root is part of the key: the store's partition and mirror belong
        // to the project it was made for, even when projects share a repository.
        const std::string key = repository.string() + "\n" + read.root.string() + "\n" + base_url;
        // For a new key operator[] enters an empty weak pointer, whose lock() gives null just as
        // an expired one does. If the constructor below throws, that empty entry remains and the
        // next call builds again.
        if (auto alive = stores[key].lock()) return alive;
        auto store = std::make_shared<SkerryContentStore>(repository, read.root, project_skerry_remote_url(read.root),
                                                          base_url);
        stores[key] = store;
        return store;
    });
}

std::shared_ptr<ContentStore> make_project_worker_content_store(const fs::path& project, const std::string& base_url) {
    return with_local_fallback(project, base_url, [&]() -> std::shared_ptr<ContentStore> {
        const auto read = read_project(absolute_normalized(project));
        if (read.manifest.content_store == "skerry") {
            return std::make_shared<SkerryMirrorContentStore>(read.root, base_url);
        }
        return std::make_shared<LocalContentStore>(read.root / "Content", base_url);
    });
}

std::shared_ptr<ContentStore> make_project_content_store_for_repository(const fs::path& project,
                                                                        const fs::path& repository,
                                                                        const std::string& base_url) {
    return with_local_fallback(project, base_url, [&]() -> std::shared_ptr<ContentStore> {
        const auto read = read_project(absolute_normalized(project));
        if (read.manifest.content_store == "skerry") {
            // Only the repository comes from the caller; the project root and the remote URL are
            // still those of the project that was read.
            return std::make_shared<SkerryContentStore>(absolute_normalized(repository), read.root,
                                                        project_skerry_remote_url(read.root), base_url);
        }
        return std::make_shared<LocalContentStore>(read.root / "Content", base_url);
    });
}

std::shared_ptr<ContentStore> make_content_store_from_environment(const fs::path& project,
                                                                  const std::string& base_url) {
    const char* backend = std::getenv("TOVEL_CONTENT_STORE_BACKEND");
    const std::string_view kind = backend ? backend : "";
    if (kind == "skerry") {
        const char* workspace = std::getenv("TOVEL_SKERRY_WORKSPACE");
        // An empty TOVEL_SKERRY_WORKSPACE counts as unset.
        const fs::path repository = workspace != nullptr && *workspace != '\0' ? fs::path(workspace) : project;
        // Built outside with_local_fallback and the cache: a std::runtime_error from the
        // constructor reaches the caller, and each call gives a new store.
        return std::make_shared<SkerryContentStore>(repository, project, project_skerry_remote_url(project), base_url);
    }
    if (kind == "local") return std::make_shared<LocalContentStore>(project / "Content", base_url);
    return make_project_content_store(project, base_url);
}

}  // namespace tovel
