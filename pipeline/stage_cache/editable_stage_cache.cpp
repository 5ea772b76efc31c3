/*
 * Serves one shared stage per scene, found by a normalised path key. On a hit the lookup returns
 * the held stage and marks it as just used; on a miss it lets go of the cache mutex, opens the
 * stage, then takes the mutex again to store it and evict the oldest. Opening applies the scene's
 * muting, composes, replays logged edits and prepares for editing, in that order. The scene locks
 * live in a separate table, and the lookups here don't take them: holding one is the caller's
 * part.
 */
#include "pipeline/stage_cache/editable_stage_cache.hpp"

#include "pipeline/stage_cache/layer_edit_logs.hpp"
#include "pipeline/stage_cache/layer_muting.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_map>

namespace tovel {

namespace {

// The mutex guards both containers. They hold the same keys, each once in `recency`, so whatever
// adds or removes a key must do it in both under one lock.
struct EditableStageCache {
    std::mutex mutex;
    std::unordered_map<std::string, usd::UsdStageRefPtr> stages;
    std::deque<std::string> recency;  // least recently used at the front
};

EditableStageCache& cache() {
    static EditableStageCache instance;
    return instance;
}

// Called with the cache mutex held.
void touch(EditableStageCache& state, const std::string& key) {
    // A linear search is enough: the list never holds more than the capacity plus the one key just
    // added.
    const auto found = std::find(state.recency.begin(), state.recency.end(), key);
    if (found != state.recency.end()) state.recency.erase(found);
    state.recency.push_back(key);
}

usd::UsdStageRefPtr open_editable_stage(const std::string& scene_path) {
    if (scene_path.empty()) return {};
    // Must come before the open: composition leaves out what is muted at that moment, and
    // replay_layer_edits skips muted layers.
    apply_muted_layers_from_root(scene_path);
    usd::UsdStageRefPtr stage = open_stage_with_logged_edits(scene_path);
    // Ready for edits while it opens: the first edit that adds, moves or
    // removes a prim would otherwise wait for the whole stage's share.
    if (stage) stage->PrepareForEdits();
    return stage;
}

// An absolute path with no empty, "." or ".." part and no trailing "/" is
// its own normal form. Every edit of a served scene asks for its key a few
// times with such a path, and the general form costs a decomposition each.
bool already_normal(std::string_view path) {
    if (path.empty() || path.front() != '/' || path.size() == 1 || path.back() == '/') return false;
    for (std::size_t start = 1; start <= path.size();) {
        // The last part has no "/" after it, so npos is cut to the path's size; `start` then
        // passes the size and the loop ends. In "/a//b" the second part is empty, so the path
        // takes the general form.
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::recursive_mutex& scene_mutex(const std::string& scene_path) {
    // Entries are never removed: a mutex must outlive every holder, and the
    // number of scenes one process touches is small.
    static std::mutex table_mutex;
    static std::unordered_map<std::string, std::unique_ptr<std::recursive_mutex>> table;
    std::lock_guard lock(table_mutex);
    // Keyed by the normal form, so two spellings of one scene share a mutex. The map holds
    // pointers, so the returned reference stays good when a later insertion rehashes the table.
    std::unique_ptr<std::recursive_mutex>& slot = table[editable_stage_cache_key(scene_path)];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    return *slot;
}

}  // namespace

std::string editable_stage_cache_key(const std::string& scene_path) {
    if (scene_path.empty()) return {};
    if (already_normal(scene_path)) return scene_path;
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(scene_path, error);
    // Without an absolute form the path is still normalised as given, so a key comes back rather
    // than an error.
    if (error) path = scene_path;
    return path.lexically_normal().string();
}

usd::UsdStageRefPtr editable_stage_for_scene(const std::string& scene_path) {
    const std::string key = editable_stage_cache_key(scene_path);
    EditableStageCache& state = cache();
    {
        std::lock_guard lock(state.mutex);
        const auto found = state.stages.find(key);
        if (found != state.stages.end()) {
            touch(state, key);
            return found->second;
        }
    }
    usd::UsdStageRefPtr opened = open_editable_stage(scene_path);
    if (!opened) return {};
    std::lock_guard lock(state.mutex);
    // If another caller stored this key during the open, try_emplace keeps that stage and the one
    // opened here is dropped.
    const auto [slot, inserted] = state.stages.try_emplace(key, std::move(opened));
    touch(state, key);
    // Copied before the eviction so that the caller's stage doesn't depend on its slot. The key
    // was just moved to the back, so eviction takes others first: a 17th scene pushes out the one
    // at the front.
    usd::UsdStageRefPtr result = slot->second;
    while (state.recency.size() > kEditableStageCacheCapacity) {
        state.stages.erase(state.recency.front());
        state.recency.pop_front();
    }
    return result;
}

usd::UsdStageRefPtr open_stage_with_logged_edits(const std::string& scene_path) {
    usd::UsdStageRefPtr stage = usd::UsdStage::Open(scene_path, usd::UsdStage::LoadNone);
    if (!stage) return stage;
    // Strong references: they keep the replayed layers in memory when the first stage goes, so the
    // second open finds them with their records instead of reading the files again.
    std::vector<usd::SdfLayerRefPtr> replayed;
    for (const usd::SdfLayerHandle& handle : stage->GetLayerStack(false)) {
        usd::SdfLayerRefPtr layer = handle.lock();
        if (layer && replay_layer_edits(layer) > 0) replayed.push_back(std::move(layer));
    }
    if (replayed.empty()) return stage;
    // Composed from the files as they were: composed again, on the layers
    // held meanwhile, which now carry the records.
    stage = nullptr;
    return usd::UsdStage::Open(scene_path, usd::UsdStage::LoadNone);
}

// Doesn't count as a use: the recency order stays as it was, so a scene only looked up here can
// still be the next evicted.
usd::UsdStageRefPtr cached_editable_stage(const std::string& scene_path) {
    const std::string key = editable_stage_cache_key(scene_path);
    EditableStageCache& state = cache();
    std::lock_guard lock(state.mutex);
    const auto found = state.stages.find(key);
    return found == state.stages.end() ? usd::UsdStageRefPtr() : found->second;
}

// The scene's mutex stays in its table, so a lock held across this call still excludes others when
// the scene is opened anew. An unknown key changes nothing.
void invalidate_editable_stage_cache(const std::string& scene_path) {
    const std::string key = editable_stage_cache_key(scene_path);
    EditableStageCache& state = cache();
    std::lock_guard lock(state.mutex);
    state.stages.erase(key);
    const auto found = std::find(state.recency.begin(), state.recency.end(), key);
    if (found != state.recency.end()) state.recency.erase(found);
}

std::vector<std::string> editable_stage_cache_keys() {
    EditableStageCache& state = cache();
    std::lock_guard lock(state.mutex);
    return {state.recency.begin(), state.recency.end()};
}

// The table's mutex is already released when this waits for the scene's, so waiting on one scene
// doesn't hold up the locks of others.
std::unique_lock<std::recursive_mutex> scene_lock(const std::string& scene_path) {
    return std::unique_lock<std::recursive_mutex>(scene_mutex(scene_path));
}

std::unique_lock<std::recursive_mutex> try_scene_lock(const std::string& scene_path) {
    return std::unique_lock<std::recursive_mutex>(scene_mutex(scene_path), std::try_to_lock);
}

std::string scene_directory(const std::string& scene_path) {
    return std::filesystem::absolute(scene_path).lexically_normal().parent_path().string();
}

std::size_t reload_layers_under(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error) return 0;
    const std::string root = absolute.lexically_normal().string();
    if (root.empty()) return 0;
    std::set<usd::SdfLayerHandle> kept;
    for (const usd::SdfLayerHandle& layer : usd::SdfLayer::GetLoadedLayers()) {
        if (!layer || layer->IsDirty()) continue;
        // Layers without a file, such as anonymous ones, have nothing to be read again from.
        if (layer->GetRealPath().empty()) continue;
        const std::string path = std::filesystem::path(layer->GetRealPath()).lexically_normal().string();
        // The character after the prefix must be a separator: for root "/p/a", "/p/a/x.usda"
        // matches but "/p/ab/x.usda" has 'b' there and doesn't. A root given with a trailing "/"
        // keeps it when normalised, so there the prefix alone decides.
        if (path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                             (root.back() == '/' || path[root.size()] == '/'))) {
            kept.insert(layer);
        }
    }
    if (kept.empty()) return 0;
    usd::SdfLayer::ReloadLayers(kept, true);
    return kept.size();
}

}  // namespace tovel
