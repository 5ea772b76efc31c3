#include "server/group_save.hpp"

#include "pipeline/stage_cache/edit_journal.hpp"
#include "pipeline/stage_cache/editable_stage_cache.hpp"
#include "pipeline/stage_cache/layer_writes.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace tovel::server {

namespace {

std::string save_failure(const usd::SdfLayerRefPtr& layer, const std::string& error) {
    return "the edit could not be saved: " + (error.empty() ? layer->GetIdentifier() : error);
}

// A hook that throws must not leave a save under way: every later change
// would wait forever.
void run_hook(const std::function<void()>& hook) {
    if (!hook) return;
    try {
        hook();
    } catch (const std::exception&) {
    }
}

}  // namespace

void GroupSave::add_pending_locked(const std::vector<usd::SdfLayerRefPtr>& layers) {
    for (const usd::SdfLayerRefPtr& layer : layers) {
        if (layer && std::find(pending_.begin(), pending_.end(), layer) == pending_.end()) pending_.push_back(layer);
    }
}

void GroupSave::add_unwaited(const std::vector<usd::SdfLayerRefPtr>& layers) {
    std::lock_guard lock(mutex_);
    add_pending_locked(layers);
}

bool GroupSave::settled() {
    std::lock_guard lock(mutex_);
    // A gather alone writes nothing: with every change written, a flush has
    // nothing to wait for.
    return !writing_ && pending_.empty() && resolved_ >= asked_;
}

bool GroupSave::writing() {
    std::lock_guard lock(mutex_);
    return writing_;
}

std::uintmax_t GroupSave::pending_file_bytes() {
    std::vector<std::string> files;
    {
        std::lock_guard lock(mutex_);
        for (const usd::SdfLayerRefPtr& layer : pending_) {
            if (!layer->GetRealPath().empty()) files.push_back(layer->GetRealPath());
        }
    }
    std::uintmax_t bytes = 0;
    for (const std::string& file : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        if (!error) bytes += size;
    }
    return bytes;
}

bool GroupSave::saved_through(std::uint64_t ticket) {
    std::lock_guard lock(mutex_);
    return resolved_ >= ticket;
}

std::uint64_t GroupSave::add(const std::vector<usd::SdfLayerRefPtr>& layers) {
    std::lock_guard lock(mutex_);
    add_pending_locked(layers);
    return ++asked_;
}

std::optional<DurableFailure> GroupSave::answer(std::uint64_t ticket, bool background) {
    for (FailedSave& failed : failures_) {
        if (ticket <= failed.after || ticket > failed.through) continue;
        if (background) return DurableFailure{failed.reason, false};
        const bool first = !failed.answered;
        failed.answered = true;
        return DurableFailure{failed.reason, first};
    }
    return std::nullopt;
}

std::optional<DurableFailure> GroupSave::wait(std::uint64_t ticket, const std::function<void()>& gather,
                                              bool background) {
    std::unique_lock lock(mutex_);
    bool gathered = !gather;
    for (;;) {
        if (resolved_ >= ticket) return answer(ticket, background);
        // A gatherer joins the gather that runs (its change is then most
        // likely written by that save). A caller without a gather does not
        // wait for one: the gather may be waiting for the very change this
        // caller runs inside, which would then wait for the gather.
        if (writing_ || (gathering_ && !gathered)) {
            changed_.wait(lock);
            continue;
        }
        if (!gathered) {
            gathering_ = true;
            lock.unlock();
            try {
                gather();
            } catch (...) {
                lock.lock();
                gathering_ = false;
                changed_.notify_all();
                throw;
            }
            lock.lock();
            gathering_ = false;
            gathered = true;
            changed_.notify_all();
            // Someone may have written meanwhile: look again.
            continue;
        }
        // This caller writes for everyone waiting.
        write(lock);
    }
}

void GroupSave::write(std::unique_lock<std::mutex>& lock) {
    writing_ = true;
    lock.unlock();
    std::string failure;
    std::uint64_t covers = 0;
    std::size_t mark = 0;
    std::vector<usd::SdfLayerRefPtr> layers;
    std::vector<usd::SdfLayerSaveImage> images;
    {
        // What is written is what the stage has at this moment: the changes
        // up to `covers`, and none half made.
        const auto scene = scene_lock(scene_);
        lock.lock();
        covers = asked_;
        layers = std::move(pending_);
        pending_.clear();
        lock.unlock();
        images.resize(layers.size());
        for (std::size_t i = 0; i < layers.size() && failure.empty(); ++i) {
            if (!layers[i]->TakeSaveImage(images[i])) failure = save_failure(layers[i], layers[i]->GetLastError());
        }
        if (failure.empty() && hooks_.mark) run_hook([&] { mark = hooks_.mark(); });
    }
    // Each file is replaced whole or not at all, but a change can span
    // layers: when one fails, the files written before it get their old
    // bytes back, so no part of a refused change stays on disk.
    EditJournal written;
    const bool several = layers.size() > 1;
    for (std::size_t i = 0; i < layers.size() && failure.empty(); ++i) {
        const usd::SdfLayerRefPtr& layer = layers[i];
        // A throw must not leave the write under way: every later change would wait forever.
        bool saved = false;
        try {
            if (several && images[i].HasContent()) written.record_file(images[i].GetPath());
            saved = write_layer_image(layer, images[i], [&](const std::string& text) {
                if (!hooks_.before_layer_replaced) return true;
                try {
                    return hooks_.before_layer_replaced(layer, text, mark);
                } catch (const std::exception&) {
                    return false;
                }
            });
        } catch (const std::exception&) {
        }
        if (!saved) {
            failure = save_failure(layer, images[i].GetLastError());
            break;
        }
    }
    {
        const auto scene = scene_lock(scene_);
        if (!failure.empty()) {
            try {
                written.roll_back();
            } catch (const std::exception&) {
            }
            // The changes made while the files were written are refused
            // with the ones the save covered: their layers go back to their
            // files too, and a change logged meanwhile comes back with the
            // log (after_take_back).
            lock.lock();
            covers = asked_;
            for (usd::SdfLayerRefPtr& layer : pending_) {
                if (std::find(layers.begin(), layers.end(), layer) == layers.end()) layers.push_back(std::move(layer));
            }
            pending_.clear();
            lock.unlock();
            take_back(layers, lock);
        } else {
            for (std::size_t i = 0; i < layers.size(); ++i) note_layer_image_written(layers[i], images[i]);
            if (hooks_.after_saved) run_hook([&] { hooks_.after_saved(mark); });
        }
    }
    lock.lock();
    writing_ = false;
    if (!failure.empty()) failures_.push_back({resolved_, covers, failure, false});
    resolved_ = std::max(resolved_, covers);
    changed_.notify_all();
}

void GroupSave::take_back(const std::vector<usd::SdfLayerRefPtr>& layers, std::unique_lock<std::mutex>& lock) {
    for (const usd::SdfLayerRefPtr& layer : layers) {
        bool read_again = false;
        try {
            read_again = !layer->GetRealPath().empty() && layer->Reload(true);
        } catch (const std::exception&) {
        }
        if (read_again) continue;
        lock.lock();
        add_pending_locked({layer});
        lock.unlock();
    }
    run_hook(hooks_.forget_history);
    run_hook(hooks_.after_take_back);
}

}  // namespace tovel::server
