#include "engine/assets/decode_workers.hpp"

#include "engine/render/state/renderer_switches.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <iostream>

namespace tovel::runtime {

unsigned decode_worker_count_for(unsigned hardware_threads) {
    if (hardware_threads <= 1) return 1;
    const unsigned count = hardware_threads <= 2 ? hardware_threads - 1 : hardware_threads - 2;
    return std::min(count, 8u);
}

DecodeWorkerPool::DecodeWorkerPool(MeshDecoder decoder) : decoder_(std::move(decoder)) {}

DecodeWorkerPool::~DecodeWorkerPool() { stop(); }

void DecodeWorkerPool::start(unsigned workers) {
    std::lock_guard lock(mutex_);
    if (started_) return;
    closed_ = false;
    started_ = true;
    prefer_texture_work_ = false;
    const unsigned count = workers != 0 ? workers : decode_worker_count_for(std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { run_worker(); });
}

void DecodeWorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!started_) return;
        closed_ = true;
        pending_meshes_.clear();
        completed_meshes_.clear();
        pending_textures_.clear();
        completed_textures_.clear();
    }
    condition_.notify_all();
    room_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    std::lock_guard lock(mutex_);
    started_ = false;
    observer_.notify_all();
}

void DecodeWorkerPool::enqueue_mesh(CookedAssetBlob blob) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        const bool waiting = std::any_of(pending_meshes_.begin(), pending_meshes_.end(), [&](const CookedAssetBlob& b) {
            return b.asset_id == blob.asset_id && b.content_hash == blob.content_hash;
        });
        if (waiting) return;
        pending_meshes_.push_back(std::move(blob));
        observer_.notify_all();
    }
    condition_.notify_one();
}

void DecodeWorkerPool::enqueue_texture(TextureDecodeWorkItem item) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        pending_textures_.push_back(std::move(item));
        observer_.notify_all();
    }
    condition_.notify_one();
}

void DecodeWorkerPool::clear_mesh_requests(StableAssetId asset) {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_meshes_, [&](const CookedAssetBlob& b) { return b.asset_id == asset; });
    std::erase_if(completed_meshes_, [&](const CompletedMeshDecodeWorkItem& item) { return item.blob.asset_id == asset; });
}

std::vector<CompletedMeshDecodeWorkItem> DecodeWorkerPool::take_completed_meshes(std::size_t limit) {
    std::vector<CompletedMeshDecodeWorkItem> taken;
    std::lock_guard lock(mutex_);
    while (!completed_meshes_.empty() && taken.size() < limit) {
        taken.push_back(std::move(completed_meshes_.front()));
        completed_meshes_.pop_front();
    }
    observer_.notify_all();
    return taken;
}

std::vector<CompletedTextureDecodeWorkItem> DecodeWorkerPool::take_completed_textures(std::size_t limit) {
    std::vector<CompletedTextureDecodeWorkItem> taken;
    {
        std::lock_guard lock(mutex_);
        while (!completed_textures_.empty() && taken.size() < limit) {
            taken.push_back(std::move(completed_textures_.front()));
            completed_textures_.pop_front();
        }
        observer_.notify_all();
    }
    room_.notify_all();
    return taken;
}

DecodeWorkerPool::Counts DecodeWorkerPool::counts_locked() const {
    return {pending_meshes_.size(),  pending_textures_.size(), completed_meshes_.size(),
            completed_textures_.size(), posters_waiting_,         workers_.size()};
}

DecodeWorkerPool::Counts DecodeWorkerPool::counts() {
    std::lock_guard lock(mutex_);
    return counts_locked();
}

void DecodeWorkerPool::wait_until(const std::function<bool(const Counts&)>& done) {
    std::unique_lock lock(mutex_);
    observer_.wait(lock, [&] { return done(counts_locked()); });
}

std::uint64_t DecodeWorkerPool::completed_texture_bytes_locked() const {
    std::uint64_t bytes = 0;
    for (const auto& item : completed_textures_) {
        if (item.prepared) bytes += item.prepared->bytes.size();
    }
    return bytes;
}

void DecodeWorkerPool::run_worker() {
    for (;;) {
        std::unique_lock lock(mutex_);
        condition_.wait(lock, [&] { return closed_ || !pending_meshes_.empty() || !pending_textures_.empty(); });
        if (closed_ && pending_meshes_.empty() && pending_textures_.empty()) return;

        // With both queues busy the workers alternate, texture work first.
        bool take_mesh;
        if (pending_textures_.empty()) {
            take_mesh = true;
        } else if (pending_meshes_.empty()) {
            take_mesh = false;
        } else {
            take_mesh = prefer_texture_work_;
            prefer_texture_work_ = !take_mesh;
        }

        if (take_mesh) {
            CookedAssetBlob blob = std::move(pending_meshes_.front());
            pending_meshes_.pop_front();
            lock.unlock();
            MeshDecodeResult result = decoder_(blob);
            lock.lock();
            if (!closed_) completed_meshes_.push_back({std::move(blob), std::move(result)});
            observer_.notify_all();
            continue;
        }

        TextureDecodeWorkItem item = std::move(pending_textures_.front());
        pending_textures_.pop_front();
        lock.unlock();
        CompletedTextureDecodeWorkItem finished{item.asset, item.content_hash, item.semantic, item.recipe_key,
                                                item.final, std::nullopt};
        {
            PerformanceTraceScope scope("assets", item.derived ? "Prepare GPU texture upload" : "Decode legacy texture",
                                        item.asset.value, item.content_hash);
            try {
                if (item.prepare) finished.prepared = item.prepare(item);
            } catch (const std::exception& error) {
                if (runtime_logs_enabled()) {
                    std::cerr << "[gpu-texture] decode failed asset=" << item.asset.value
                              << " hash=" << item.content_hash << " derived=" << (item.derived ? 1 : 0)
                              << " bytes=" << item.staging.size() << " error=" << error.what() << '\n';
                }
            }
        }
        item.staging = {};
        post_texture(std::move(finished));
    }
}

void DecodeWorkerPool::post_texture(CompletedTextureDecodeWorkItem item) {
    std::unique_lock lock(mutex_);
    const std::uint64_t bytes = item.prepared ? item.prepared->bytes.size() : 0;
    if (bytes > kCompletedTextureByteLimit) {
        // Never fits: posted without its artifact rather than waiting forever.
        item.prepared.reset();
    } else {
        ++posters_waiting_;
        observer_.notify_all();
        room_.wait(lock, [&] {
            if (closed_) return true;
            const std::uint64_t queued = completed_texture_bytes_locked();
            return completed_textures_.size() < kCompletedTextureItemLimit && queued <= kCompletedTextureByteLimit &&
                   queued + bytes <= kCompletedTextureByteLimit;
        });
        --posters_waiting_;
    }
    if (!closed_) completed_textures_.push_back(std::move(item));
    observer_.notify_all();
}

DecodeWorkerPool& decode_worker_pool() {
    static DecodeWorkerPool pool;
    return pool;
}

} // namespace tovel::runtime
