/*
 * Moves mesh and texture work from the pending queues through worker threads into the completed
 * queues, with one mutex guarding the queues, the identity set and the staging buffers. Decoding
 * itself runs unlocked. Callers enqueue, a worker takes an item, decodes it and posts the result
 * together with a frame request, and the caller takes it later. Three conditions split the
 * waiting: one for work, one for room among finished textures and one for observers of the counts.
 * Methods ending in _locked expect the mutex to be held already.
 */
#include "engine/assets/decode_workers.hpp"

#include "engine/core/binary/cooked_asset_compression.hpp"
#include "engine/core/texture/texture_image_payload.hpp"
#include "engine/render/state/frame_demand.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <iostream>

namespace tovel::runtime {

// hardware_concurrency may return 0 when the number is unknown, which still gives one worker. Two
// threads give 1, four give 2, and sixteen give 14, cut to 8.
unsigned decode_worker_count_for(unsigned hardware_threads) {
    if (hardware_threads <= 1) return 1;
    const unsigned count = hardware_threads <= 2 ? hardware_threads - 1 : hardware_threads - 2;
    return std::min(count, 8u);
}

// The default preparer, called by a worker without the pool's lock. An artifact is read from
// staging and a legacy item from its blob; only the artifact path uses the semantic and the
// capabilities.
PreparedTextureArtifact prepare_texture_work_item(TextureDecodeWorkItem& item,
                                                  const TextureRuntimeCapabilities& capabilities) {
    if (item.artifact) {
        TextureArtifactMetadata metadata;
        metadata.semantic = static_cast<TextureArtifactSemantic>(item.semantic);
        return prepare_texture_artifact(item.staging, metadata, capabilities);
    }
    const std::vector<std::byte> payload = decompress_cooked_asset_payload(item.blob);
    return prepare_legacy_texture_artifact(decode_texture_image_payload(payload));
}

DecodeWorkerPool::DecodeWorkerPool(MeshDecoder decoder, TexturePreparer preparer)
    : decoder_(std::move(decoder)), preparer_(std::move(preparer)) {}

// Destroying a std::thread that is still joinable terminates the process, so the workers must be
// joined first.
DecodeWorkerPool::~DecodeWorkerPool() { stop(); }

void DecodeWorkerPool::start(unsigned workers) {
    std::lock_guard lock(mutex_);
    if (started_) return;
    // stop leaves the pool closed, so a restart has to open it again before the new workers look
    // at the flag.
    closed_ = false;
    started_ = true;
    prefer_texture_work_ = false;
    const unsigned count = workers != 0 ? workers : decode_worker_count_for(std::thread::hardware_concurrency());
    // The lock is still held, so a new worker blocks on its first lock until start has finished.
    for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { run_worker(); });
}

void DecodeWorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!started_) return;
        closed_ = true;
        // Emptied in the same locked step that closes the pool: a worker leaves only when it finds
        // the pool closed and both pending queues empty, so leftover items would be decoded before
        // the join could return.
        pending_meshes_.clear();
        completed_meshes_.clear();
        pending_textures_.clear();
        completed_textures_.clear();
        texture_decode_identities_.clear();
        reusable_texture_staging_buffers_.clear();
    }
    // Idle workers sleep on one condition and workers with a finished texture on the other; both
    // groups must wake, or the joins below would never return.
    condition_.notify_all();
    room_.notify_all();
    // Joined without the lock, because a worker needs the mutex to hand in its last item and to
    // see that it should leave.
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    std::lock_guard lock(mutex_);
    // Cleared only after the joins, so a start that comes in between returns early and adds no
    // threads to a list that is being joined.
    started_ = false;
    observer_.notify_all();
}

void DecodeWorkerPool::enqueue_mesh_decode_work(CookedAssetBlob blob) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        // Looks only at meshes still waiting. One that a worker holds or has finished can be
        // queued again, and so can the same asset with another content hash.
        const bool waiting = std::any_of(pending_meshes_.begin(), pending_meshes_.end(), [&](const CookedAssetBlob& b) {
            return b.asset_id == blob.asset_id && b.content_hash == blob.content_hash;
        });
        if (waiting) return;
        pending_meshes_.push_back(std::move(blob));
        observer_.notify_all();
    }
    condition_.notify_one();
}

void DecodeWorkerPool::set_texture_capabilities(const TextureRuntimeCapabilities& capabilities) {
    std::lock_guard lock(mutex_);
    // Applies to every texture taken from now on, including those already queued, since a worker
    // copies the capabilities when it takes an item.
    texture_capabilities_ = capabilities;
}

TextureEnqueueResult DecodeWorkerPool::enqueue_texture_decode_work(CookedAssetBlob blob, std::uint32_t semantic, bool final) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return TextureEnqueueResult::closed;
        const std::uint64_t hash = blob.content_hash;
        // The insert tests and claims the identity in one step under the lock, so two callers
        // cannot both queue the same texture. The claim outlasts the decode: the workers never
        // release it, only remove_texture_identity or stop does.
        if (hash != 0 && !texture_decode_identities_.insert({hash, semantic, {}}).second) {
            return TextureEnqueueResult::duplicate;
        }
        TextureDecodeWorkItem item;
        item.blob = std::move(blob);
        item.semantic = semantic;
        item.final = final;
        pending_textures_.push_back(std::move(item));
        observer_.notify_all();
    }
    condition_.notify_one();
    return TextureEnqueueResult::queued;
}

TextureEnqueueResult DecodeWorkerPool::enqueue_texture_artifact(TextureDecodeWorkItem item) {
    // Set here whatever the caller passed, since both the preparation path and the queued size
    // depend on it.
    item.artifact = true;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return TextureEnqueueResult::closed;
        const TextureDecodeIdentity identity{item.blob.content_hash, item.semantic, item.recipe_key};
        const bool keyed = identity.content_hash != 0;
        if (keyed && !texture_decode_identities_.insert(identity).second) {
            recycle_texture_staging_locked(std::move(item.staging));
            return TextureEnqueueResult::duplicate;
        }
        const std::uint64_t bytes = item.staging.size();
        const std::uint64_t queued = pending_texture_bytes_locked();
        // Comparing with the limit minus the new bytes avoids a sum that could overflow, and the
        // test before it keeps that subtraction from wrapping. With 40 MiB queued, 24 MiB more is
        // accepted (40 > 40 is false) and 30 MiB is refused (40 > 34). Legacy blobs are never
        // refused here, but their bytes count in the queued sum.
        if (pending_textures_.size() >= kPendingTextureItemLimit || bytes > kPendingTextureByteLimit ||
            queued > kPendingTextureByteLimit - bytes) {
            // The claim made above has to be undone, or a later retry would be answered as a
            // duplicate although nothing was queued.
            if (keyed) texture_decode_identities_.erase(identity);
            recycle_texture_staging_locked(std::move(item.staging));
            return TextureEnqueueResult::overloaded;
        }
        pending_textures_.push_back(std::move(item));
        observer_.notify_all();
    }
    condition_.notify_one();
    return TextureEnqueueResult::queued;
}

void DecodeWorkerPool::remove_texture_identity(const TextureDecodeIdentity& identity) {
    std::lock_guard lock(mutex_);
    texture_decode_identities_.erase(identity);
}

bool DecodeWorkerPool::has_texture_identity(const TextureDecodeIdentity& identity) {
    std::lock_guard lock(mutex_);
    return texture_decode_identities_.contains(identity);
}

std::vector<std::byte> DecodeWorkerPool::take_texture_staging(std::size_t size) {
    std::lock_guard lock(mutex_);
    // Buffers are sorted by capacity, so the first that fits is the smallest that fits: from 1, 4
    // and 16 MiB, a request for 3 MiB gets the 4 MiB one.
    for (auto it = reusable_texture_staging_buffers_.begin(); it != reusable_texture_staging_buffers_.end(); ++it) {
        if (it->capacity() < size) continue;
        std::vector<std::byte> buffer = std::move(*it);
        reusable_texture_staging_buffers_.erase(it);
        return buffer;
    }
    return {};
}

void DecodeWorkerPool::recycle_texture_staging(std::vector<std::byte> buffer) {
    std::lock_guard lock(mutex_);
    recycle_texture_staging_locked(std::move(buffer));
}

// The caller holds the mutex. Clearing keeps the capacity, which is what the pool sorts by and
// what makes the buffer worth keeping.
void DecodeWorkerPool::recycle_texture_staging_locked(std::vector<std::byte> buffer) {
    if (buffer.capacity() == 0 || buffer.capacity() > kTextureStagingCapacityLimit) return;
    buffer.clear();
    const auto at = std::upper_bound(
        reusable_texture_staging_buffers_.begin(), reusable_texture_staging_buffers_.end(), buffer.capacity(),
        [](std::size_t capacity, const std::vector<std::byte>& pooled) { return capacity < pooled.capacity(); });
    // Inserting in order keeps the largest at the back, where the trim removes it: 3 MiB added to
    // 1, 2, 4 and 8 MiB pushes out the 8. A new buffer larger than all four is itself dropped.
    reusable_texture_staging_buffers_.insert(at, std::move(buffer));
    while (reusable_texture_staging_buffers_.size() > kTextureStagingPoolLimit) reusable_texture_staging_buffers_.pop_back();
}

std::vector<std::size_t> DecodeWorkerPool::texture_staging_capacities() {
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> capacities;
    for (const auto& buffer : reusable_texture_staging_buffers_) capacities.push_back(buffer.capacity());
    return capacities;
}

// Summed afresh on each call, so there is no running total to keep in step with the queue.
std::uint64_t DecodeWorkerPool::pending_texture_bytes_locked() const {
    std::uint64_t bytes = 0;
    for (const auto& item : pending_textures_) bytes += item.queued_bytes();
    return bytes;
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
    // Only observers are told: finished meshes have no limit, so no worker waits for room among
    // them.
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
    // All waiting workers are woken, because their textures differ in size: a single wake-up could
    // reach one that still does not fit while a smaller one would.
    room_.notify_all();
    return taken;
}

DecodeWorkerPool::Counts DecodeWorkerPool::counts_locked() const {
    // Filled by position, so the order must follow the members of Counts.
    return {pending_meshes_.size(),  pending_textures_.size(), completed_meshes_.size(),
            completed_textures_.size(), posters_waiting_,         workers_.size()};
}

// Keys may repeat: a queued texture with a nonzero hash appears through its queue and again
// through its identity. Items with hash 0 have no identity and are found only through the queues.
std::vector<RuntimeResourceKey> DecodeWorkerPool::work_resource_keys() {
    constexpr auto kMesh = static_cast<std::uint32_t>(AssetKind::mesh);
    constexpr auto kTexture = static_cast<std::uint32_t>(AssetKind::texture);
    std::vector<RuntimeResourceKey> keys;
    std::lock_guard lock(mutex_);
    for (const CookedAssetBlob& blob : pending_meshes_) keys.push_back({kMesh, blob.content_hash, 0});
    for (const CompletedMeshDecodeWorkItem& item : completed_meshes_) keys.push_back({kMesh, item.blob.content_hash, 0});
    for (const TextureDecodeWorkItem& item : pending_textures_) keys.push_back({kTexture, item.blob.content_hash, 0});
    // The identities also name the work a worker holds right now.
    for (const TextureDecodeIdentity& identity : texture_decode_identities_) {
        keys.push_back({kTexture, identity.content_hash, 0});
    }
    for (const CompletedTextureDecodeWorkItem& item : completed_textures_) {
        keys.push_back({kTexture, item.content_hash, 0});
    }
    return keys;
}

std::vector<DecodeWorkerPool::WorkBytes> DecodeWorkerPool::work_resident_bytes() {
    constexpr auto kMesh = static_cast<std::uint32_t>(AssetKind::mesh);
    constexpr auto kTexture = static_cast<std::uint32_t>(AssetKind::texture);
    const auto stream_bytes = [](const std::shared_ptr<std::vector<std::byte>>& stream) -> std::uint64_t {
        // A stream the mesh does not have is null and counts as nothing.
        return stream ? stream->size() : 0;
    };
    std::vector<WorkBytes> bytes;
    std::lock_guard lock(mutex_);
    for (const CookedAssetBlob& blob : pending_meshes_) {
        bytes.push_back({{kMesh, blob.content_hash, 0}, blob.compressed_payload.size()});
    }
    for (const CompletedMeshDecodeWorkItem& item : completed_meshes_) {
        const MeshDecodeResult& r = item.result;
        // The finished item still owns its compressed payload, so that counts next to the decoded
        // streams.
        bytes.push_back({{kMesh, item.blob.content_hash, 0},
                         item.blob.compressed_payload.size() + stream_bytes(r.vertex_stream) + stream_bytes(r.skin_stream) +
                             stream_bytes(r.index_stream) + stream_bytes(r.joint_matrix_stream)});
    }
    for (const TextureDecodeWorkItem& item : pending_textures_) {
        // Adding one keeps semantic 0 apart from the plain 0 used in mesh keys, and the 64-bit
        // addition cannot wrap even for the largest semantic.
        bytes.push_back({{kTexture, item.blob.content_hash, item.semantic + 1ull}, item.queued_bytes()});
    }
    for (const CompletedTextureDecodeWorkItem& item : completed_textures_) {
        bytes.push_back({{kTexture, item.content_hash, item.semantic + 1ull}, item.prepared ? item.prepared->pixels.size() : 0});
    }
    return bytes;
}

DecodeWorkerPool::Counts DecodeWorkerPool::counts() {
    std::lock_guard lock(mutex_);
    return counts_locked();
}

void DecodeWorkerPool::wait_until(const std::function<bool(const Counts&)>& done) {
    std::unique_lock lock(mutex_);
    // The predicate runs with the mutex held, so it must judge by the counts it is given and not
    // call back into the pool, which would lock the same mutex again.
    observer_.wait(lock, [&] { return done(counts_locked()); });
}

std::uint64_t DecodeWorkerPool::completed_texture_bytes_locked() const {
    std::uint64_t bytes = 0;
    for (const auto& item : completed_textures_) {
        if (item.prepared) bytes += item.prepared->pixels.size();
    }
    return bytes;
}

void DecodeWorkerPool::run_worker() {
    for (;;) {
        std::unique_lock lock(mutex_);
        // Testing the queues inside the wait means that work queued before this worker went to
        // sleep is not missed.
        condition_.wait(lock, [&] { return closed_ || !pending_meshes_.empty() || !pending_textures_.empty(); });
        if (closed_ && pending_meshes_.empty() && pending_textures_.empty()) return;

        // With both queues busy the workers alternate, texture work first.
        bool take_mesh;
        if (pending_textures_.empty()) {
            take_mesh = true;
        } else if (pending_meshes_.empty()) {
            take_mesh = false;
        } else {
            // When both queues hold work, false picks a texture and true a mesh, and the flag then
            // flips. It starts false and is left alone when only one queue has work.
            take_mesh = prefer_texture_work_;
            prefer_texture_work_ = !take_mesh;
        }

        if (take_mesh) {
            CookedAssetBlob blob = std::move(pending_meshes_.front());
            pending_meshes_.pop_front();
            lock.unlock();
            // Several workers may be in here at once, so the decoder has to tolerate concurrent
            // calls; the same goes for the texture preparer.
            MeshDecodeResult result = decoder_(blob);
            lock.lock();
            // If the pool closed during the decode, stop has already emptied the queues and the
            // result is dropped.
            if (!closed_) completed_meshes_.push_back({std::move(blob), std::move(result)});
            // A decode in a worker's hands is in neither queue: a frame that
            // read the counts meanwhile saw nothing loading and asked for no
            // next one. The finished work asks itself, so that a frame
            // uploads and draws it; under the lock, so that whoever sees it
            // queued sees the request too.
            request_frame();
            observer_.notify_all();
            continue;
        }

        TextureDecodeWorkItem item = std::move(pending_textures_.front());
        pending_textures_.pop_front();
        // Copied under the lock, so a change of capabilities cannot disturb a preparation that is
        // under way.
        const TextureRuntimeCapabilities capabilities = texture_capabilities_;
        lock.unlock();
        const StableAssetId asset = item.blob.asset_id;
        const std::uint64_t hash = item.blob.content_hash;
        CompletedTextureDecodeWorkItem finished{asset, hash, item.semantic, item.recipe_key, item.final, std::nullopt};
        {
            PerformanceTraceScope scope("assets", item.artifact ? "Prepare GPU texture upload" : "Decode legacy texture",
                                        asset.value, hash);
            // A failure leaves prepared empty and the item is still posted, so whoever takes it
            // learns that the work ended.
            try {
                finished.prepared = preparer_(item, capabilities);
            } catch (const std::exception& error) {
                if (runtime_logs_enabled()) {
                    std::cerr << "[gpu-texture] decode failed asset=" << asset.value << " hash=" << hash
                              << " derived=" << (item.artifact ? 1 : 0) << " bytes=" << item.staging.size()
                              << " error=" << error.what() << '\n';
                }
            }
        }
        // Returned before posting, which may block for room, so another download can use the
        // buffer meanwhile.
        if (item.artifact) recycle_texture_staging(std::move(item.staging));
        // Frees the compressed payload as well, so a worker waiting for room holds only its
        // finished result.
        item = {};
        post_texture(std::move(finished));
    }
}

void DecodeWorkerPool::post_texture(CompletedTextureDecodeWorkItem item) {
    std::unique_lock lock(mutex_);
    const std::uint64_t bytes = item.prepared ? item.prepared->pixels.size() : 0;
    if (bytes > kCompletedTextureByteLimit) {
        // Never fits: posted without its artifact rather than waiting forever.
        recycle_texture_staging_locked(std::move(item.prepared->pixels));
        item.prepared.reset();
    } else {
        // Counted and announced before the wait, even when there is room at once, so wait_until
        // can observe a blocked worker.
        ++posters_waiting_;
        observer_.notify_all();
        room_.wait(lock, [&] {
            // Closing ends the wait whatever the room, otherwise stop would hang in its join.
            if (closed_) return true;
            const std::uint64_t queued = completed_texture_bytes_locked();
            // With 50 MiB finished, a 20 MiB texture waits until at most 44 MiB remain. A failed
            // one weighs nothing but still needs one of the item slots.
            return completed_textures_.size() < kCompletedTextureItemLimit && queued <= kCompletedTextureByteLimit &&
                   queued + bytes <= kCompletedTextureByteLimit;
        });
        --posters_waiting_;
    }
    if (!closed_) completed_textures_.push_back(std::move(item));
    request_frame(); // as for a finished mesh
    observer_.notify_all();
}

DecodeWorkerPool& decode_worker_pool() {
    // Constructed on first use and without threads until start is called; its destructor stops the
    // workers at program exit.
    static DecodeWorkerPool pool;
    return pool;
}

} // namespace tovel::runtime
