#include "pipeline/stage_cache/layer_edit_logs.hpp"

#include "libs/base/edit_log.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"
#include "pipeline/stage_cache/place_images.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace tovel {

namespace fs = std::filesystem;

namespace {

struct LoggedLayer {
    usd::SdfLayerHandle layer;  // not held: a layer dropped with records comes back through its log
    std::shared_ptr<EditLog> log;
    std::size_t flush_bytes = kLayerEditFlushBytes;
};

class LayerEditLogs {
public:
    LayerEditLogs() {
        // The destructor saves at exit, after every static made later than
        // this one is gone: the tables the text reader and writer make on
        // first use must be made before it, or the last save writes with
        // them destroyed.
        const usd::SdfLayerRefPtr warm = usd::SdfLayer::CreateAnonymous("warm.usda");
        if (warm && warm->ImportFromString("#usda 1.0\n(\n    defaultPrim = \"A\"\n)\n"
                                           "def Xform \"A\" (\n    kind = \"group\"\n)\n"
                                           "{\n    double x = 1\n    def \"B\" {}\n}\n")) {
            (void)warm->ExportToString();
        }
    }
    ~LayerEditLogs() {
        // A normal exit writes every logged edit into its layer: no log is
        // left for the next open to apply.
        for (auto& [file, logged] : layers_) {
            const usd::SdfLayerRefPtr layer = logged.layer.lock();
            if (!layer || logged.log->record_count() == 0) continue;
            if (layer->Save(false)) {
                logged.log.reset();
                std::error_code error;
                fs::remove(layer_edit_log_file(file), error);
            }
        }
    }

    std::mutex mutex;
    std::map<std::string, LoggedLayer> layers_;  // by layer file
};

LayerEditLogs& logs() {
    static LayerEditLogs instance;
    return instance;
}

// Flushing once the records pass the file's own size keeps a session's
// writes in proportion to its edits.
std::size_t flush_bytes_for(const std::string& file) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return std::max<std::size_t>(kLayerEditFlushBytes, error ? 0 : std::size_t(size));
}

}  // namespace

fs::path layer_edit_log_file(const fs::path& layer_file) {
    return layer_file.parent_path() / ("." + layer_file.filename().string() + ".edits");
}

bool log_layer_edit(const usd::SdfLayerHandle& layer, bool clean_before, std::string record) {
    if (!layer || DeferredLayerSaves::active() || layer->GetRealPath().empty() || layer->IsMuted()) return false;
    // A save the test seam refuses must be refused here as well: the log
    // stands for that save.
    if (layer_save_refused(layer)) return false;
    const std::string file = layer->GetRealPath();
    std::shared_ptr<EditLog> log;
    std::size_t flush_bytes = kLayerEditFlushBytes;
    {
        LayerEditLogs& state = logs();
        std::lock_guard lock(state.mutex);
        LoggedLayer& logged = state.layers_[file];
        if (!logged.log) logged.log = std::make_shared<EditLog>(layer_edit_log_file(file));
        const std::vector<fs::path> files{file};
        if (logged.log->record_count() == 0 || !logged.log->on_files(files)) {
            // Records on a file replaced since are the caller's to save; a
            // new log may start only on a file that holds the layer as it
            // was before this edit.
            if (logged.log->record_count() > 0 || !clean_before) return false;
            if (!logged.log->restart(file, files)) return false;
            logged.flush_bytes = flush_bytes_for(file);
        }
        logged.layer = layer;
        log = logged.log;
        flush_bytes = logged.flush_bytes;
    }
    if (!log->wait(log->append(std::move(record)))) return false;
    if (log->record_bytes() >= flush_bytes) (void)save_layer(layer);
    return true;
}

void forget_layer_edits(const usd::SdfLayerHandle& layer) {
    if (!layer || layer->GetRealPath().empty()) return;
    LayerEditLogs& state = logs();
    std::lock_guard lock(state.mutex);
    state.layers_.erase(layer->GetRealPath());
    // Also a log a killed process left, once a replay saved its records.
    std::error_code error;
    fs::remove(layer_edit_log_file(layer->GetRealPath()), error);
}

void restamp_layer_edits(const usd::SdfLayerHandle& layer) {
    if (!layer || layer->GetRealPath().empty() || !layer->IsDirty()) return;
    const std::string file = layer->GetRealPath();
    LayerEditLogs& state = logs();
    std::lock_guard lock(state.mutex);
    const auto found = state.layers_.find(file);
    if (found != state.layers_.end() && found->second.log->record_count() > 0 && found->second.log->on_files({file})) {
        return;
    }
    const std::optional<EditLog::Contents> contents = EditLog::read(layer_edit_log_file(file));
    if (!contents || contents->records.empty()) return;
    auto log = std::make_shared<EditLog>(layer_edit_log_file(file));
    for (const std::string& record : contents->records) (void)log->append(record);
    // On failure the restored file stays as it is: a later start finds its
    // stamp gone and the edits are only in memory until the next save.
    if (!log->restart(file, {file}, true)) return;
    LoggedLayer& logged = state.layers_[file];
    logged.layer = layer;
    logged.log = std::move(log);
    logged.flush_bytes = flush_bytes_for(file);
}

std::size_t logged_layer_edits(const usd::SdfLayerHandle& layer) {
    if (!layer || layer->GetRealPath().empty()) return 0;
    LayerEditLogs& state = logs();
    std::lock_guard lock(state.mutex);
    const auto found = state.layers_.find(layer->GetRealPath());
    return found == state.layers_.end() ? 0 : found->second.log->record_count();
}

bool flush_layer_edits(const usd::SdfLayerHandle& layer) {
    if (logged_layer_edits(layer) == 0) return true;
    return save_layer(layer);
}

bool flush_all_layer_edits() {
    std::vector<usd::SdfLayerRefPtr> layers;
    {
        LayerEditLogs& state = logs();
        std::lock_guard lock(state.mutex);
        for (const auto& [file, logged] : state.layers_) {
            if (logged.log->record_count() == 0) continue;
            if (usd::SdfLayerRefPtr layer = logged.layer.lock()) layers.push_back(std::move(layer));
        }
    }
    bool saved = true;
    for (const usd::SdfLayerRefPtr& layer : layers) saved = save_layer(layer) && saved;
    return saved;
}

std::size_t replay_layer_edits(const usd::SdfLayerHandle& layer) {
    if (!layer || layer->GetRealPath().empty() || layer->IsMuted()) return 0;
    const std::string file = layer->GetRealPath();
    std::vector<std::string> records;
    bool ours = false;
    {
        LayerEditLogs& state = logs();
        std::lock_guard lock(state.mutex);
        const auto found = state.layers_.find(file);
        if (found != state.layers_.end()) {
            // The layer in memory is this one: it has the records already,
            // or was read from the file again after its predecessor went.
            if (found->second.layer == layer || found->second.log->record_count() == 0) return 0;
            if (!found->second.layer.IsExpired()) return 0;
            if (!found->second.log->on_files({file})) {
                // The file was replaced since: its writer had the layer, records and all.
                state.layers_.erase(found);
                return 0;
            }
            records = found->second.log->records();
            found->second.layer = layer;
            ours = true;
        }
    }
    const fs::path log_file = layer_edit_log_file(file);
    if (!ours) {
        std::error_code error;
        if (!fs::exists(log_file, error)) return 0;
        const std::optional<EditLog::Contents> contents = EditLog::read(log_file);
        if (!contents || !EditLog::applies(*contents) || layer->IsDirty()) {
            // Never applied twice: a log whose file moved on is in that file.
            if (!layer->IsDirty()) fs::remove(log_file, error);
            return 0;
        }
        records = contents->records;
    }
    std::size_t applied = 0;
    for (const std::string& record : records) {
        if (apply_place_image_record(layer, record)) ++applied;
    }
    // A killed process's log: the file takes its records now, and the log
    // goes with that save (save_layer). When the save fails the log stays
    // for the next open.
    if (!ours && !records.empty()) (void)save_layer(layer);
    return applied;
}

}  // namespace tovel
