#pragma once

// The decode worker pool: threads that decode meshes and prepare textures
// away from the frame, taking work from two queues and posting results to
// two completion queues the frame drains.
//
// Workers never take the renderer state mutex; callers that hold it take the
// pool's mutex second. Finished textures are bounded (32 items, 64 MiB of
// prepared bytes): a worker that would exceed that waits, which also stops it
// from taking more work.

#include "engine/assets/mesh_decode.hpp"
#include "engine/core/scene/cooked_scene.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime {

// A texture ready for the GPU upload. What the bytes hold (levels, format) is
// the preparing step's; the pool only counts them.
struct PreparedTextureUpload {
    std::vector<std::byte> bytes;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t pixel_format = 0;
    std::uint32_t mip_count = 0;
};

struct TextureDecodeWorkItem {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
    std::uint32_t semantic = 0;
    std::string recipe_key;
    bool final = false;
    bool derived = false; // a downloaded artifact (else a legacy blob)
    std::vector<std::byte> staging;
    // Runs on the worker, outside every lock; throwing means "no artifact".
    std::function<PreparedTextureUpload(TextureDecodeWorkItem&)> prepare;
};

struct CompletedTextureDecodeWorkItem {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
    std::uint32_t semantic = 0;
    std::string recipe_key;
    bool final = false;
    std::optional<PreparedTextureUpload> prepared;
};

struct CompletedMeshDecodeWorkItem {
    CookedAssetBlob blob;
    MeshDecodeResult result;
};

// 1 worker up to 3 hardware threads, then n - 2, at most 8.
[[nodiscard]] unsigned decode_worker_count_for(unsigned hardware_threads);

inline constexpr std::uint64_t kCompletedTextureByteLimit = 64ull << 20;
inline constexpr std::size_t kCompletedTextureItemLimit = 32;

class DecodeWorkerPool {
public:
    using MeshDecoder = std::function<MeshDecodeResult(const CookedAssetBlob&)>;

    explicit DecodeWorkerPool(MeshDecoder decoder = decode_mesh_asset_payload);
    ~DecodeWorkerPool();
    DecodeWorkerPool(const DecodeWorkerPool&) = delete;
    DecodeWorkerPool& operator=(const DecodeWorkerPool&) = delete;

    // Starts `workers` threads (the hardware-derived count when 0); nothing
    // when already started.
    void start(unsigned workers = 0);
    // Closes the pool, destroys every queued and finished item, joins every
    // worker. Queueing after this drops the work until the next start.
    void stop();

    // Any thread. A mesh already waiting with the same asset and content hash
    // is not queued twice.
    void enqueue_mesh(CookedAssetBlob blob);
    void enqueue_texture(TextureDecodeWorkItem item);
    // Drops queued and finished mesh work of one asset, whatever its hash.
    void clear_mesh_requests(StableAssetId asset);

    // At most `limit` finished items, in the order they were posted.
    [[nodiscard]] std::vector<CompletedMeshDecodeWorkItem> take_completed_meshes(std::size_t limit);
    // Wakes the workers waiting for room after taking.
    [[nodiscard]] std::vector<CompletedTextureDecodeWorkItem> take_completed_textures(std::size_t limit);

    struct Counts {
        std::size_t pending_meshes = 0;
        std::size_t pending_textures = 0;
        std::size_t completed_meshes = 0;
        std::size_t completed_textures = 0;
        std::size_t posters_waiting = 0;
        std::size_t workers = 0;
    };
    [[nodiscard]] Counts counts();
    // Blocks until `done` holds for the counts; for tests and shutdown checks.
    void wait_until(const std::function<bool(const Counts&)>& done);

private:
    void run_worker();
    void post_texture(CompletedTextureDecodeWorkItem item);
    Counts counts_locked() const;
    [[nodiscard]] std::uint64_t completed_texture_bytes_locked() const;

    MeshDecoder decoder_;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::condition_variable room_;     // finished textures were taken
    std::condition_variable observer_; // any count changed
    std::vector<std::thread> workers_;
    bool started_ = false;
    bool closed_ = false;
    bool prefer_texture_work_ = false;
    std::size_t posters_waiting_ = 0;
    std::deque<CookedAssetBlob> pending_meshes_;
    std::deque<CompletedMeshDecodeWorkItem> completed_meshes_;
    std::deque<TextureDecodeWorkItem> pending_textures_;
    std::deque<CompletedTextureDecodeWorkItem> completed_textures_;
};

// The renderer's pool.
[[nodiscard]] DecodeWorkerPool& decode_worker_pool();

} // namespace tovel::runtime
