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
#include "engine/assets/texture_preparation.hpp"
#include "engine/core/scene/cooked_scene.hpp"
#include "engine/render/state/runtime_resource_key.hpp"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tovel::runtime {

// Texture work: a downloaded artifact (KTX2 or fragment) in a staging buffer,
// or a legacy blob whose payload is a compressed RGBA8 image.
struct TextureDecodeWorkItem {
    CookedAssetBlob blob; // its content hash is the hash being decoded
    std::uint32_t semantic = 0;
    std::string recipe_key;
    bool artifact = false;
    bool final = false; // the preferred representation: nothing better follows
    std::vector<std::byte> staging;

    // What the item weighs in the queue's 64 MiB bound.
    [[nodiscard]] std::uint64_t queued_bytes() const {
        return artifact ? staging.size() : blob.compressed_payload.size();
    }
};

// Queued or decoding texture work; hash 0 is never entered, so such work is
// never deduplicated.
struct TextureDecodeIdentity {
    std::uint64_t content_hash = 0;
    std::uint32_t semantic = 0;
    std::string recipe_key;
    friend auto operator<=>(const TextureDecodeIdentity&, const TextureDecodeIdentity&) = default;
};

struct CompletedTextureDecodeWorkItem {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
    std::uint32_t semantic = 0;
    std::string recipe_key;
    bool final = false;
    std::optional<PreparedTextureArtifact> prepared; // none when preparing failed
};

enum class TextureEnqueueResult : std::uint8_t { queued = 0, duplicate = 1, closed = 2, overloaded = 3 };

// The real preparation: an artifact item through prepare_texture_artifact, a
// blob item decompressed, decoded and prepared as a legacy image. Throws with
// the preparing step's text.
[[nodiscard]] PreparedTextureArtifact prepare_texture_work_item(TextureDecodeWorkItem& item,
                                                                const TextureRuntimeCapabilities& capabilities);

struct CompletedMeshDecodeWorkItem {
    CookedAssetBlob blob;
    MeshDecodeResult result;
};

// 1 worker up to 3 hardware threads, then n - 2, at most 8.
[[nodiscard]] unsigned decode_worker_count_for(unsigned hardware_threads);

inline constexpr std::uint64_t kCompletedTextureByteLimit = 64ull << 20;
inline constexpr std::size_t kCompletedTextureItemLimit = 32;
inline constexpr std::size_t kPendingTextureItemLimit = 2048;
inline constexpr std::uint64_t kPendingTextureByteLimit = 64ull << 20;
inline constexpr std::size_t kTextureStagingPoolLimit = 4;
inline constexpr std::uint64_t kTextureStagingCapacityLimit = 64ull << 20;

class DecodeWorkerPool {
public:
    using MeshDecoder = std::function<MeshDecodeResult(const CookedAssetBlob&)>;
    using TexturePreparer =
        std::function<PreparedTextureArtifact(TextureDecodeWorkItem&, const TextureRuntimeCapabilities&)>;

    explicit DecodeWorkerPool(MeshDecoder decoder = decode_mesh_asset_payload,
                              TexturePreparer preparer = prepare_texture_work_item);
    ~DecodeWorkerPool();
    DecodeWorkerPool(const DecodeWorkerPool&) = delete;
    DecodeWorkerPool& operator=(const DecodeWorkerPool&) = delete;

    // Starts `workers` threads (the hardware-derived count when 0); nothing
    // when already started.
    void start(unsigned workers = 0);
    // Closes the pool, destroys every queued and finished item, empties the
    // identity set and the staging pool, joins every worker. Queueing after
    // this drops the work until the next start.
    void stop();
    // What the workers prepare textures for; set before requests start.
    void set_texture_capabilities(const TextureRuntimeCapabilities& capabilities);

    // Any thread. A mesh already waiting with the same asset and content hash
    // is not queued twice.
    void enqueue_mesh_decode_work(CookedAssetBlob blob);
    // A legacy blob: duplicate when its identity (hash, semantic, no recipe)
    // is queued or decoding; never refused for size.
    TextureEnqueueResult enqueue_texture_decode_work(CookedAssetBlob blob, std::uint32_t semantic, bool final);
    // A downloaded artifact: duplicate (its staging buffer goes back to the
    // pool), or overloaded when 2048 items wait or the bytes would pass 64 MiB.
    TextureEnqueueResult enqueue_texture_artifact(TextureDecodeWorkItem item);
    void remove_texture_identity(const TextureDecodeIdentity& identity);
    [[nodiscard]] bool has_texture_identity(const TextureDecodeIdentity& identity);

    // The smallest pooled buffer that holds `size` bytes, else a new one;
    // returned empty, its capacity kept, for the caller to fill.
    [[nodiscard]] std::vector<std::byte> take_texture_staging(std::size_t size);
    // Keeps at most four buffers of 1 byte to 64 MiB capacity, smallest first.
    void recycle_texture_staging(std::vector<std::byte> buffer);
    [[nodiscard]] std::vector<std::size_t> texture_staging_capacities();
    // Drops queued and finished mesh work of one asset, whatever its hash.
    void clear_mesh_requests(StableAssetId asset);

    // At most `limit` finished items, in the order they were posted.
    [[nodiscard]] std::vector<CompletedMeshDecodeWorkItem> take_completed_meshes(std::size_t limit);
    // Wakes the workers waiting for room after taking.
    [[nodiscard]] std::vector<CompletedTextureDecodeWorkItem> take_completed_textures(std::size_t limit);

    // {mesh or texture, content hash, 0} of every queued, decoding (textures)
    // and finished item: residency pins them until the frame takes them.
    [[nodiscard]] std::vector<RuntimeResourceKey> work_resource_keys();
    struct WorkBytes {
        RuntimeResourceKey key; // {mesh, hash, 0} or {texture, hash, semantic + 1}
        std::uint64_t cpu_bytes = 0;
    };
    // The CPU bytes the queues hold: payloads waiting, decoded streams and
    // prepared pixels waiting for the frame.
    [[nodiscard]] std::vector<WorkBytes> work_resident_bytes();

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
    void recycle_texture_staging_locked(std::vector<std::byte> buffer);
    [[nodiscard]] std::uint64_t pending_texture_bytes_locked() const;
    Counts counts_locked() const;
    [[nodiscard]] std::uint64_t completed_texture_bytes_locked() const;

    MeshDecoder decoder_;
    TexturePreparer preparer_;
    TextureRuntimeCapabilities texture_capabilities_;
    std::set<TextureDecodeIdentity> texture_decode_identities_;
    std::vector<std::vector<std::byte>> reusable_texture_staging_buffers_; // by capacity, smallest first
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
