/*
 * Takes decoded meshes from the worker pool to vertex, index and skinning data on the GPU, and
 * answers what geometry can be drawn for an asset right now. A finished decode becomes a cache
 * entry holding byte streams and goes into an upload queue; the upload pass packs entries from the
 * front of that queue into one shared buffer, registers a record per key and drops the streams. An
 * uploaded mesh keeps its cache slot while its next version waits in a separate replacement map,
 * so lookups still have the old one to give. All state sits in MeshResidency, and changes raise
 * its view refresh flag, which the per-frame step turns into a dirty view state.
 */
#include "engine/assets/mesh_cache.hpp"

#include "engine/assets/decode_workers.hpp"
#include "engine/assets/host_completion.hpp"
#include "engine/assets/mesh_requests.hpp"
#include "engine/render/state/renderer_switches.hpp"

#include <algorithm>
#include <cstring>
#include <iostream>

namespace tovel::runtime {
namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
// 2 << 30 is 2147483648, one more than the largest 32-bit int. An arena must stay below it,
// because the joint offset and size are cast to int when the animation view is made.
constexpr std::uint64_t kArenaLimit = 2ull << 30;

// FNV-1a over the length and then the bytes. The length goes in as eight bytes, lowest first (258
// feeds 2, 1, then six zeros), so streams fed one after another cannot trade bytes across their
// border: "ab" then "c" feeds different input from "a" then "bc".
std::uint64_t fnv_feed(std::uint64_t hash, std::span<const std::byte> bytes) {
    std::uint64_t length = bytes.size();
    for (int i = 0; i < 8; ++i) {
        hash = (hash ^ (length & 0xFF)) * kFnvPrime;
        length >>= 8;
    }
    for (const std::byte b : bytes) hash = (hash ^ static_cast<std::uint8_t>(b)) * kFnvPrime;
    return hash;
}

// Turns 0 into 1 and leaves every other value alone, so a computed hash never equals the 0 that a
// BatchItem holds before hashing or when it has no joints.
std::uint64_t at_least_two(std::uint64_t hash) { return hash <= 1 ? 1 : hash; }

std::span<const std::byte> bytes_of(const std::shared_ptr<std::vector<std::byte>>& stream) {
    return stream ? std::span<const std::byte>(*stream) : std::span<const std::byte>{};
}

RetainedMeshKey entry_key(const MeshCacheEntry& entry, StableAssetId asset, std::uint64_t hash) {
    return make_retained_mesh_key(asset.value, hash, entry.representation_identity);
}

// Drops only this entry's references. Entries stored from one decode share the same streams, so
// the bytes live on until the last of them lets go.
void release_cpu_streams(MeshCacheEntry& entry) {
    entry.vertex_stream.reset();
    entry.skin_stream.reset();
    entry.index_stream.reset();
    entry.joint_matrix_stream.reset();
}

// Accepts a null entry. Skin and joint streams are not asked for here; the batch loop checks those
// for meshes marked as skinned.
bool has_upload_streams(const MeshCacheEntry* entry) {
    return entry != nullptr && entry->vertex_stream && entry->index_stream;
}

// Being marked uploaded is not enough for ready: the buffer is looked up again under the entry's
// key, so a mesh whose record has left the table is answered as pending. Callers that show an old
// version while a new one loads set pending again afterwards, which makes ready and pending both
// true.
void answer_from(MeshGeometryLookup& answer, const MeshCacheEntry& entry, StableAssetId asset) {
    answer.content_hash = entry.content_hash;
    answer.geometry = entry.geometry;
    answer.draw_metadata = entry.draw_metadata;
    bool ready = false;
    if (entry.uploaded) {
        const auto found = retained_mesh_buffers().find(entry_key(entry, asset, entry.content_hash));
        ready = found != retained_mesh_buffers().end() && found->second.vertex_buffer.id != 0 &&
                found->second.vertex_count > 0;
    }
    answer.ready = ready;
    answer.pending = !ready;
    answer.unavailable = false;
}

// The id set mirrors the queue and keeps an asset from being queued twice. Both must change
// together; an id left behind would block every later upload of that asset.
void leave_queue_front(MeshResidency& meshes) {
    meshes.pending_retained_mesh_upload_ids.erase(meshes.pending_retained_mesh_uploads.front().asset);
    meshes.pending_retained_mesh_uploads.pop_front();
}

// The entry's buffer exists: it is uploaded, its streams go, and a pending
// replacement of that version takes its place.
void mark_uploaded(MeshResidency& meshes, StableAssetId asset, std::uint64_t hash, MeshCacheEntry& entry) {
    // `entry` may be the replacement itself. Its flag and streams are therefore settled before the
    // move below, and the reference must not be used once this returns, since the map node is
    // erased.
    entry.uploaded = true;
    release_cpu_streams(entry);
    const auto replacement = meshes.pending_mesh_cache_replacements.find(asset);
    if (replacement != meshes.pending_mesh_cache_replacements.end() && replacement->second.content_hash == hash) {
        meshes.mesh_cache[asset] = std::move(replacement->second);
        meshes.pending_mesh_cache_replacements.erase(replacement);
    }
}

// `entry` must belong to the front of the queue. The failure is stored with the content hash, so a
// later version of the asset is not held back by it.
void mark_unavailable_front(MeshResidency& meshes, MeshCacheEntry& entry) {
    const PendingRetainedMeshUpload front = meshes.pending_retained_mesh_uploads.front();
    meshes.unavailable_mesh_assets[front.asset] = front.content_hash;
    release_cpu_streams(entry);
    leave_queue_front(meshes);
}

// Rounds up to a multiple, leaving exact multiples as they are: 100 at 16 gives 115 / 16 = 7, so
// 112.
std::uint64_t align(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

// A clock set on the residency takes precedence, which lets the caller drive the upload gate's
// timing.
std::int64_t MeshResidency::now_ms() const { return clock ? clock() : steady_clock_milliseconds(); }

MeshResidency& mesh_residency() {
    static MeshResidency residency;
    return residency;
}

// Joint matrices are left out on purpose of this value: the batch loop hashes them apart, so two
// meshes with equal geometry but different animation can still share their vertex, skin and index
// bytes.
std::uint64_t mesh_upload_geometry_hash(const MeshUploadGeometryStreams& streams) {
    std::uint64_t hash = kFnvOffset;
    hash = fnv_feed(hash, streams.vertices);
    hash = fnv_feed(hash, streams.skin);
    hash = fnv_feed(hash, streams.indices);
    return at_least_two(hash);
}

// An estimate made of fixed amounts plus the arrays. Streams count by capacity, not size, so spare
// room is included, and the figure falls once an upload releases them.
std::uint64_t mesh_cpu_bytes(const MeshCacheEntry& entry) {
    std::uint64_t bytes = entry.draw_metadata ? 104 : 0;
    if (entry.geometry) {
        bytes += 304 + entry.geometry->vertices.size() * sizeof(MeshVertex) +
                 entry.geometry->indices.size() * sizeof(std::uint32_t);
        for (const auto& frame : entry.geometry->skinning_frames) {
            // The element is only named inside sizeof and never read, so a frame with no matrices
            // is fine and adds 0.
            bytes += frame.joint_matrices.size() * sizeof(frame.joint_matrices[0]);
        }
    }
    for (const auto* stream : {&entry.vertex_stream, &entry.skin_stream, &entry.index_stream,
                               &entry.joint_matrix_stream}) {
        if (*stream) bytes += (*stream)->capacity() + 24;
    }
    return bytes;
}

// Looks at the waiting replacement before the cached entry and returns null when neither has this
// exact hash. The pointer leads into the map and lasts only until that entry is erased.
MeshCacheEntry* mesh_upload_entry_locked(MeshResidency& meshes, StableAssetId asset, std::uint64_t content_hash) {
    if (auto r = meshes.pending_mesh_cache_replacements.find(asset);
        r != meshes.pending_mesh_cache_replacements.end() && r->second.content_hash == content_hash) {
        return &r->second;
    }
    if (auto e = meshes.mesh_cache.find(asset); e != meshes.mesh_cache.end() && e->second.content_hash == content_hash) {
        return &e->second;
    }
    return nullptr;
}

// An entry with a representation identity is keyed by that identity alone, so assets with the same
// representation get the same key. Without an entry, the binding recorded for this hash can still
// supply the identity. Everything else falls back to asset and hash.
RetainedMeshKey retained_mesh_key_for_generation_locked(const MeshResidency& meshes, StableAssetId asset,
                                                        std::uint64_t content_hash) {
    const MeshCacheEntry* entry = nullptr;
    if (auto e = meshes.mesh_cache.find(asset); e != meshes.mesh_cache.end() && e->second.content_hash == content_hash) {
        entry = &e->second;
    } else if (auto r = meshes.pending_mesh_cache_replacements.find(asset);
               r != meshes.pending_mesh_cache_replacements.end() && r->second.content_hash == content_hash) {
        entry = &r->second;
    }
    if (entry != nullptr && !entry->representation_identity.empty()) {
        return make_retained_mesh_key(0, 0, entry->representation_identity);
    }
    // The binding is consulted only when no entry was found; an entry with an empty identity means
    // the mesh is keyed by asset and hash, whatever the binding says.
    if (entry == nullptr) {
        if (auto b = meshes.mesh_representation_bindings.find(asset);
            b != meshes.mesh_representation_bindings.end() && b->second.content_hash == content_hash &&
            !b->second.identity.empty()) {
            return make_retained_mesh_key(0, 0, b->second.identity);
        }
    }
    return make_retained_mesh_key(asset.value, content_hash, {});
}

// Ends one decode for the asset that asked and for those waiting on the same representation. Each
// target ends up either stored and queued for upload, or marked unavailable, or passed over
// because its asset has moved on.
void complete_mesh_decode_locked(RuntimeAppState& state, MeshResidency& meshes, const CookedAssetBlob& blob,
                                 const MeshDecodeResult& result, std::uint64_t frame) {
    const StableAssetId id = blob.asset_id;
    const std::uint64_t h = blob.content_hash;
    const auto requested = meshes.requested_mesh_assets.find(id);
    // A result counts only while its exact hash is still the requested one. If the asset was asked
    // for again with another hash in the meantime, the late result leaves all state untouched.
    if (requested == meshes.requested_mesh_assets.end() || requested->second != h) return;

    std::string identity;
    if (auto b = meshes.mesh_representation_bindings.find(id);
        b != meshes.mesh_representation_bindings.end() && b->second.content_hash == h) {
        identity = b->second.identity;
    }
    std::vector<MeshGenerationIdentity> targets{{id, h}};
    if (!identity.empty()) {
        // Waiters are collected only if this very generation owns the fetch. Otherwise the owner's
        // own completion has to serve them, and taking them here would answer them from the wrong
        // decode.
        if (auto owner = meshes.mesh_fetch_owners.find(identity);
            owner != meshes.mesh_fetch_owners.end() && owner->second == MeshGenerationIdentity{id, h}) {
            meshes.mesh_fetch_owners.erase(owner);
            if (auto waiters = meshes.mesh_fetch_waiters.find(identity); waiters != meshes.mesh_fetch_waiters.end()) {
                targets.insert(targets.end(), waiters->second.begin(), waiters->second.end());
                meshes.mesh_fetch_waiters.erase(waiters);
            }
        }
    }

    const bool usable = result.valid && result.draw_metadata && result.vertex_stream && result.index_stream;
    // Failure reaches every target, so no waiter is left requested for good. Only entries of the
    // failed hash are erased: with hash 5 cached and 7 failing, 5 stays and can still be drawn.
    if (!usable) {
        for (const auto& [t, g] : targets) {
            meshes.requested_mesh_assets.erase(t);
            meshes.mesh_representation_fetches.erase(t);
            if (auto e = meshes.mesh_cache.find(t); e != meshes.mesh_cache.end() && e->second.content_hash == g) {
                meshes.mesh_cache.erase(e);
            }
            if (auto r = meshes.pending_mesh_cache_replacements.find(t);
                r != meshes.pending_mesh_cache_replacements.end() && (g == 0 || r->second.content_hash == g)) {
                meshes.pending_mesh_cache_replacements.erase(r);
            }
            meshes.unavailable_mesh_assets[t] = g;
        }
        meshes.view_refresh_needed = true;
        return;
    }

    MeshCacheEntry templ;
    templ.representation_identity = identity;
    templ.geometry = result.geometry;
    templ.draw_metadata = result.draw_metadata;
    templ.vertex_stream = result.vertex_stream;
    templ.skin_stream = result.skin_stream;
    templ.index_stream = result.index_stream;
    templ.joint_matrix_stream = result.joint_matrix_stream;
    templ.vertex_count = result.vertex_count;
    templ.index_count = result.index_count;
    templ.joint_count = result.joint_count;
    templ.frame_count = result.frame_count;
    templ.last_used_frame = frame;
    // Each target gets a copy of the template with its own hash and source. The copies share the
    // streams, so a decode serving several assets holds its bytes once.
    bool stored = false;
    for (const auto& [t, g] : targets) {
        meshes.requested_mesh_assets.erase(t);
        meshes.mesh_representation_fetches.erase(t);
        const CookedAssetBlob* record = mesh_asset_metadata_locked(state, meshes, t);
        // The asset may be gone or have changed while the decode ran, so its record is read again.
        // A record hash of 0 says nothing about the version and is accepted.
        if (record == nullptr || (record->content_hash != 0 && record->content_hash != g)) continue;
        MeshCacheEntry entry = templ;
        entry.content_hash = g;
        entry.project_id = state.project_id;
        entry.source_uri = record->source_uri;
        if (!identity.empty()) meshes.mesh_representation_bindings[t] = {g, identity};
        // An uploaded entry of another version is not overwritten, as it is what can be drawn
        // until the new one has a buffer; mark_uploaded makes the swap. An entry that never
        // reached the GPU has nothing to preserve and is replaced at once, along with any
        // replacement still waiting.
        if (auto e = meshes.mesh_cache.find(t);
            e != meshes.mesh_cache.end() && e->second.content_hash != g && e->second.uploaded) {
            meshes.pending_mesh_cache_replacements[t] = std::move(entry);
        } else {
            meshes.mesh_cache[t] = std::move(entry);
            meshes.pending_mesh_cache_replacements.erase(t);
        }
        if (state.callbacks.fetch_cooked_mesh) state.world.clear_asset_payload(t, g);
        if (meshes.pending_retained_mesh_upload_ids.insert(t).second) {
            // The first mesh into an empty queue starts the waiting time that the upload gate
            // measures. Scene size is sampled here too: 64 meshes are not yet large, 65 are.
            if (meshes.pending_retained_mesh_uploads.empty()) {
                meshes.pending_retained_mesh_upload_oldest_ms = meshes.now_ms();
                meshes.pending_retained_mesh_large_scene = state.world.asset_ids(AssetKind::mesh).size() > 64;
            }
            // Until the first visible geometry is up, meshes of the start-up view go to the front,
            // where they also let the queue pass the upload gate.
            const bool early = !meshes.first_visible_geometry_at && meshes.startup_visible_mesh_assets.count(t) > 0;
            if (early) {
                meshes.pending_retained_mesh_uploads.push_front({t, g});
            } else {
                meshes.pending_retained_mesh_uploads.push_back({t, g});
            }
        }
        stored = true;
    }
    if (stored) meshes.view_refresh_needed = true;
}

// Tries the exact version first, then an uploaded entry of another asset with the same hash, then
// an outdated entry, and only then answers without geometry. With `request` false nothing is
// loaded, but entries found are still marked as used in this frame.
MeshGeometryLookup mesh_geometry_for_asset_locked(RuntimeAppState& state, MeshResidency& meshes, StableAssetId id,
                                                  bool request, std::uint64_t frame) {
    MeshGeometryLookup answer;
    const CookedAssetBlob* record = mesh_asset_metadata_locked(state, meshes, id);
    // Without a record there is no version to compare with, so the cached entry goes. The answer
    // is pending, not unavailable, because the record may still arrive.
    if (record == nullptr) {
        meshes.mesh_cache.erase(id);
        answer.pending = true;
        return answer;
    }
    const std::uint64_t h = record->content_hash;
    const auto start = [&] {
        if (!request) return;
        if (meshes.start_load) {
            meshes.start_load(*record);
        } else {
            start_mesh_decode_locked(state, meshes, *record, frame);
        }
    };
    auto e = meshes.mesh_cache.find(id);
    if (e != meshes.mesh_cache.end() && h != 0 && h == e->second.content_hash) {
        e->second.last_used_frame = frame;
        answer_from(answer, e->second, id);
        return answer;
    }
    // With an unknown hash the cached entry cannot be confirmed as current. It is handed out
    // anyway while a load is started, and pending stays set even if the buffer is ready.
    if (e != meshes.mesh_cache.end() && h == 0) {
        start();
        e->second.last_used_frame = frame;
        answer_from(answer, e->second, id);
        answer.pending = true;
        return answer;
    }
    if (h != 0) {
        // The map is changed inside the loop, so the entry is copied first and the function
        // returns right after the insertion.
        for (const auto& [other, entry] : meshes.mesh_cache) {
            if (entry.content_hash == h && entry.draw_metadata && entry.uploaded) {
                MeshCacheEntry copy = entry;
                copy.last_used_frame = frame;
                meshes.mesh_cache[id] = copy;
                answer_from(answer, copy, id);
                return answer;
            }
        }
    }
    e = meshes.mesh_cache.find(id);
    // The entry is of an older version here. With 5 cached and 7 in the record, the answer carries
    // geometry and hash 5, is ready if 5 has its buffer, and is pending because 7 is on its way.
    if (e != meshes.mesh_cache.end()) {
        start();
        e->second.last_used_frame = frame;
        answer_from(answer, e->second, id);
        answer.pending = true;
        return answer;
    }
    // A failure blocks only the hash it was recorded for. Once the record names another hash, the
    // lookup falls through and starts a load again.
    if (auto u = meshes.unavailable_mesh_assets.find(id); u != meshes.unavailable_mesh_assets.end() && u->second == h) {
        answer.unavailable = true;
        return answer;
    }
    start();
    answer.pending = true;
    return answer;
}

namespace {

// One queue entry on its way into the arena. The three index fields hold the position of an
// earlier batch item whose record or bytes this one reuses, or -1 if it brings its own; offsets
// count from the start of the arena.
struct BatchItem {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
    MeshCacheEntry* entry = nullptr;
    RetainedMeshKey key;
    bool skinned = false;
    int shares_key_with = -1;
    int lends_geometry_from = -1;
    int lends_joints_from = -1;
    std::uint64_t geometry_hash = 0;
    std::uint64_t joint_hash = 0;
    std::uint64_t vertex_offset = 0;
    std::uint64_t skin_offset = 0;
    std::uint64_t index_offset = 0;
    std::uint64_t joint_offset = 0;
    std::uint64_t added_bytes = 0;

    std::span<const std::byte> vertices() const { return bytes_of(entry->vertex_stream); }
    // Empty unless the item passed the skin checks, so leftover skin streams of a rigid mesh take
    // no part in hashing, sizes or copying.
    std::span<const std::byte> skin() const {
        return skinned ? bytes_of(entry->skin_stream) : std::span<const std::byte>{};
    }
    std::span<const std::byte> indices() const { return bytes_of(entry->index_stream); }
    std::span<const std::byte> joints() const {
        return skinned ? bytes_of(entry->joint_matrix_stream) : std::span<const std::byte>{};
    }
};

bool same_bytes(std::span<const std::byte> a, std::span<const std::byte> b) {
    // Empty spans may have a null data pointer, which memcmp must not be given, so they are
    // settled by size alone.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// Requires 16 bytes of skin data per vertex and 64 per joint and frame: 10 vertices, 4 joints and
// 3 frames need exactly 160 and 768 bytes. The 64-bit factor comes first so the products do not
// overflow in 32 bits. Zero joints or frames fail, as there would be nothing to make a view of.
bool skin_data_fits(const MeshCacheEntry& entry) {
    return entry.skin_stream && entry.skin_stream->size() == std::uint64_t{16} * entry.vertex_count &&
           entry.joint_matrix_stream &&
           entry.joint_matrix_stream->size() == std::uint64_t{64} * entry.joint_count * entry.frame_count &&
           entry.joint_count != 0 && entry.frame_count != 0;
}

// Takes effect once. Setting the time also ends the start-up favour: later meshes join the queue
// at the back and wait at the gate like any other.
void note_first_visible_geometry(MeshResidency& meshes, const std::vector<BatchItem>& batch) {
    if (meshes.first_visible_geometry_at) return;
    const bool visible = std::any_of(batch.begin(), batch.end(), [&](const BatchItem& item) {
        return meshes.startup_visible_mesh_assets.count(item.asset) > 0;
    });
    if (!visible) return;
    const auto now = std::chrono::steady_clock::now();
    meshes.first_visible_geometry_at = now;
    if (runtime_logs_enabled() && meshes.connect_started_at) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - *meshes.connect_started_at).count() / 1000000;
        std::cerr << "[startup-budget] first-visible-geometry=" << ms << "ms\n";
    }
}

} // namespace

// Uploads at most one batch and returns true only if it did. Work that merely tidied the queue
// raises the refresh flag but still returns false.
bool process_pending_retained_mesh_uploads_locked(RuntimeAppState& state, MeshResidency& meshes, std::uint64_t frame) {
    (void)state;
    auto& queue = meshes.pending_retained_mesh_uploads;

    // Gather uploads into batches while meshes are still arriving, except
    // what the start-up view needs before anything is visible.
    if (!queue.empty() && queue.size() < kRetainedUploadBatchLimit) {
        const bool decoding = meshes.decode_work_in_flight ? meshes.decode_work_in_flight() : [] {
            const auto counts = decode_worker_pool().counts();
            return counts.pending_meshes + counts.completed_meshes > 0;
        }();
        const bool loading =
            !meshes.requested_mesh_assets.empty() || !meshes.mesh_representation_fetches.empty() || decoding;
        if (loading || meshes.pending_retained_mesh_large_scene) {
            const std::int64_t now = meshes.now_ms();
            if (!meshes.pending_retained_mesh_upload_oldest_ms) meshes.pending_retained_mesh_upload_oldest_ms = now;
            const bool startup_front = !meshes.first_visible_geometry_at &&
                                       meshes.startup_visible_mesh_assets.count(queue.front().asset) > 0;
            // Time runs from the first mesh that entered the empty queue, not the latest, so a
            // steady trickle of arrivals cannot postpone the upload without end.
            if (!startup_front && now - *meshes.pending_retained_mesh_upload_oldest_ms < kRetainedUploadGateMs) {
                return false;
            }
        }
    }

    bool changed = false;
    while (!queue.empty()) {
        // Copied, not referenced, because leaving the queue destroys the front element while its
        // asset and hash are still needed.
        const PendingRetainedMeshUpload front = queue.front();
        MeshCacheEntry* entry = mesh_upload_entry_locked(meshes, front.asset, front.content_hash);
        if (!has_upload_streams(entry)) {
            leave_queue_front(meshes);
            continue;
        }
        // The buffer may already exist under the same key, for example from another asset with the
        // same representation. Then the entry only has to be marked, and no bytes are sent again.
        if (retained_mesh_buffers().count(entry_key(*entry, front.asset, front.content_hash)) > 0) {
            mark_uploaded(meshes, front.asset, front.content_hash, *entry);
            leave_queue_front(meshes);
            changed = true;
            continue;
        }
        break;
    }
    const auto finish_unchanged = [&] {
        if (changed) meshes.view_refresh_needed = true;
        return false;
    };
    if (queue.empty()) return finish_unchanged();

    std::vector<BatchItem> batch;
    std::uint64_t total = 0;
    std::uint64_t cursor = 0;
    // The batch must be an unbroken run from the front of the queue. That is why an unsuitable
    // item ends the loop instead of being skipped: after the upload, one front element is popped
    // per batch item, and a gap would pop the wrong ones.
    for (std::size_t i = 0; i < queue.size() && batch.size() < kRetainedUploadBatchLimit; ++i) {
        BatchItem item;
        item.asset = queue[i].asset;
        item.content_hash = queue[i].content_hash;
        item.entry = mesh_upload_entry_locked(meshes, item.asset, item.content_hash);
        if (!has_upload_streams(item.entry)) break;
        const bool marked_skinned = item.entry->draw_metadata && item.entry->draw_metadata->skinned;
        item.skinned = marked_skinned && skin_data_fits(*item.entry);
        if ((marked_skinned && !item.skinned) || item.entry->vertex_stream->empty()) {
            // A mesh that cannot be uploaded is given up only when it is at the front. Further
            // back it just closes the batch, and it is dealt with in a later pass once it has
            // moved up.
            if (batch.empty()) {
                mark_unavailable_front(meshes, *item.entry);
                meshes.view_refresh_needed = true;
                return false;
            }
            break;
        }
        item.key = entry_key(*item.entry, item.asset, item.content_hash);
        // The search stops at the first match, which is the item that owns the key, so the stored
        // position never leads to another sharer.
        for (std::size_t j = 0; j < batch.size(); ++j) {
            if (batch[j].key == item.key) {
                item.shares_key_with = static_cast<int>(j);
                break;
            }
        }
        if (item.shares_key_with >= 0) {
            batch.push_back(item);
            continue;
        }
        item.geometry_hash = mesh_upload_geometry_hash({item.vertices(), item.skin(), item.indices()});
        for (std::size_t j = 0; j < batch.size(); ++j) {
            const BatchItem& other = batch[j];
            // Only an item that brought its own bytes can be reused, so one step always leads to
            // the real offsets. Equal hashes merely pick candidates; the byte comparison decides,
            // so a collision cannot mix up two meshes.
            if (other.shares_key_with < 0 && other.lends_geometry_from < 0 && other.geometry_hash == item.geometry_hash &&
                same_bytes(other.vertices(), item.vertices()) && same_bytes(other.skin(), item.skin()) &&
                same_bytes(other.indices(), item.indices())) {
                item.lends_geometry_from = static_cast<int>(j);
                break;
            }
        }
        if (!item.joints().empty()) {
            item.joint_hash = at_least_two(fnv_feed(kFnvOffset, item.joints()));
            for (std::size_t j = 0; j < batch.size(); ++j) {
                const BatchItem& other = batch[j];
                if (other.shares_key_with < 0 && other.lends_joints_from < 0 && other.joint_hash == item.joint_hash &&
                    same_bytes(other.joints(), item.joints())) {
                    item.lends_joints_from = static_cast<int>(j);
                    break;
                }
            }
        }
        const std::uint64_t geometry_bytes =
            item.lends_geometry_from >= 0 ? 0 : item.vertices().size() + item.skin().size() + item.indices().size();
        const std::uint64_t joint_bytes = item.lends_joints_from >= 0 ? 0 : item.joints().size();
        item.added_bytes = geometry_bytes + joint_bytes;
        // The limit does not apply to the first item, or a single mesh larger than the limit would
        // stay at the front forever and block the queue. Reused bytes count as 0, and alignment
        // gaps are not counted.
        if (!batch.empty() && total + item.added_bytes > kRetainedUploadBatchBytes) break;
        total += item.added_bytes;
        if (item.lends_geometry_from >= 0) {
            const BatchItem& lender = batch[static_cast<std::size_t>(item.lends_geometry_from)];
            item.vertex_offset = lender.vertex_offset;
            item.skin_offset = lender.skin_offset;
            item.index_offset = lender.index_offset;
        } else {
            // The cursor moves on past each stream placed, and each offset is rounded up from it:
            // with the cursor at 100, vertices start at 112.
            item.vertex_offset = align(cursor, 16);
            cursor = item.vertex_offset + item.vertices().size();
            if (!item.skin().empty()) {
                item.skin_offset = align(cursor, 16);
                cursor = item.skin_offset + item.skin().size();
            }
            if (!item.indices().empty()) {
                item.index_offset = align(cursor, 4);
                cursor = item.index_offset + item.indices().size();
            }
        }
        if (item.lends_joints_from >= 0) {
            item.joint_offset = batch[static_cast<std::size_t>(item.lends_joints_from)].joint_offset;
        } else if (!item.joints().empty()) {
            // Joint data is read through a storage buffer view, whose offset sokol requires to be
            // a multiple of 256. A cursor at 300 therefore gives 512.
            item.joint_offset = align(cursor, 256);
            cursor = item.joint_offset + item.joints().size();
        }
        batch.push_back(item);
    }
    if (batch.empty()) return finish_unchanged();

    // Only the front mesh is given up; the others keep their place, and the next pass forms a
    // batch without it.
    if (cursor >= kArenaLimit) {
        mark_unavailable_front(meshes, *batch.front().entry);
        meshes.view_refresh_needed = true;
        return false;
    }
    // The vector starts out zeroed, so the gaps between aligned streams hold zeros.
    std::vector<std::byte> arena(cursor);
    bool any_index = false;
    bool any_joints = false;
    for (const BatchItem& item : batch) {
        if (item.shares_key_with >= 0) continue;
        const auto copy = [&](std::span<const std::byte> bytes, std::uint64_t offset) {
            if (!bytes.empty()) std::memcpy(arena.data() + offset, bytes.data(), bytes.size());
        };
        if (item.lends_geometry_from < 0) {
            copy(item.vertices(), item.vertex_offset);
            copy(item.skin(), item.skin_offset);
            copy(item.indices(), item.index_offset);
        }
        if (item.lends_joints_from < 0) copy(item.joints(), item.joint_offset);
        any_index = any_index || !item.indices().empty();
        any_joints = any_joints || !item.joints().empty();
    }
    sg_buffer_desc desc{};
    // One buffer serves every role, so its usage must name each of them; index and storage use are
    // added only if some item has such data.
    desc.usage.vertex_buffer = true;
    desc.usage.index_buffer = any_index;
    desc.usage.storage_buffer = any_joints;
    desc.data = {arena.data(), arena.size()};
    desc.label = "vorn-retained-mesh-upload-arena";
    const sg_buffer buffer = sg_make_buffer(&desc);
    if (buffer.id == 0 || sg_query_buffer_state(buffer) != SG_RESOURCESTATE_VALID) {
        if (buffer.id != 0) sg_destroy_buffer(buffer);
        return finish_unchanged(); // the same batch forms again later
    }
    auto shared_arena = std::make_shared<RetainedMeshBuffer::Arena>(buffer, arena.size());
    if (runtime_logs_enabled()) {
        std::cerr << "[gpu-mesh] submitted arena meshes=" << batch.size() << " bytes=" << arena.size() << '\n';
    }

    // Records are built for the whole batch before the first one is published, with the same
    // positions as the batch. If a view cannot be made, no table entry and no queue position has
    // changed yet, and the batch can be tried again.
    std::vector<RetainedMeshBuffer> records;
    records.reserve(batch.size());
    for (const BatchItem& item : batch) {
        if (item.shares_key_with >= 0) {
            // The owner of the key stands earlier in the batch, so its record already exists at
            // that position.
            records.push_back(records[static_cast<std::size_t>(item.shares_key_with)]);
            continue;
        }
        RetainedMeshBuffer record;
        record.arena = shared_arena;
        record.content_hash = item.content_hash;
        record.vertex_buffer = buffer;
        record.vertex_offset = static_cast<std::uint32_t>(item.vertex_offset);
        record.vertex_count = item.entry->vertex_count;
        if (!item.indices().empty()) {
            record.index_buffer = buffer;
            record.index_offset = static_cast<std::uint32_t>(item.index_offset);
            record.index_count = item.entry->index_count;
        }
        if (item.skinned) {
            record.skin_buffer = buffer;
            record.skin_offset = static_cast<std::uint32_t>(item.skin_offset);
            record.palette_buffer = buffer;
            record.joint_count = item.entry->joint_count;
            record.frame_count = item.entry->frame_count;
            sg_view_desc view{};
            view.storage_buffer.buffer = buffer;
            view.storage_buffer.offset = static_cast<int>(item.joint_offset);
            view.storage_buffer.size = static_cast<int>(item.joints().size());
            view.label = "vorn-retained-mesh-animation-view";
            record.animation_view = sg_make_view(&view);
            if (record.animation_view.id == 0 ||
                sg_query_view_state(record.animation_view) != SG_RESOURCESTATE_VALID) {
                // This record is not in the list yet, so its view is destroyed here, and the loop
                // below takes care of those made before it.
                if (record.animation_view.id != 0) sg_destroy_view(record.animation_view);
                for (const auto& made : records) {
                    if (made.animation_view.id != 0 && made.arena == shared_arena) sg_destroy_view(made.animation_view);
                }
                return finish_unchanged();
            }
        }
        // Holds only the bytes this mesh added. Of two meshes with the same 1000 bytes, the first
        // counts 1000 and the second 0, so a sum over records does not count shared data twice.
        record.gpu_bytes = item.added_bytes;
        record.last_used_frame = frame;
        records.push_back(record);
    }

    for (std::size_t i = 0; i < batch.size(); ++i) {
        const BatchItem& item = batch[i];
        if (item.shares_key_with < 0) {
            const auto [it, inserted] = retained_mesh_buffers().emplace(item.key, records[i]);
            // If the key was already taken, the existing record stays and the view just made has
            // no owner left, so it is destroyed.
            if (!inserted && records[i].animation_view.id != 0) sg_destroy_view(records[i].animation_view);
            if (inserted && item.skinned && runtime_logs_enabled()) {
                std::cerr << "[gpu-skinning] uploaded asset=" << item.asset.value
                          << " vertices=" << it->second.vertex_count << " joints=" << it->second.joint_count
                          << " frames=" << it->second.frame_count << " gpu-bytes=" << item.added_bytes << '\n';
            }
        }
        // The batch still holds pointers to later entries while this moves and erases
        // replacements, so both maps must keep their other elements at fixed addresses. The pops
        // follow batch order, which is queue order.
        mark_uploaded(meshes, item.asset, item.content_hash, *item.entry);
        leave_queue_front(meshes);
    }
    note_first_visible_geometry(meshes, batch);
    // Resets the gate for the next burst. If meshes remain, the old start time is kept, so they do
    // not wait the full period again.
    if (queue.empty()) {
        meshes.pending_retained_mesh_upload_oldest_ms.reset();
        meshes.pending_retained_mesh_large_scene = false;
    }
    meshes.view_refresh_needed = true;
    return true;
}

void complete_finished_mesh_decodes_locked(RuntimeAppState& state, MeshResidency& meshes, std::uint64_t frame) {
    // Takes 64 results at most per call, which bounds the work of one frame; the rest stay with
    // the pool for later frames.
    for (const CompletedMeshDecodeWorkItem& item : decode_worker_pool().take_completed_meshes(64)) {
        complete_mesh_decode_locked(state, meshes, item.blob, item.result, frame);
    }
}

// Decodes are completed before uploads, so a mesh finished now can reach the GPU in the same
// frame. The refresh flag is read last because both steps can raise it, and it is cleared once
// passed on.
void run_mesh_residency_step_locked(RuntimeAppState& state, MeshResidency& meshes, std::uint64_t frame) {
    meshes.current_frame = frame;
    complete_finished_mesh_decodes_locked(state, meshes, frame);
    process_pending_retained_mesh_uploads_locked(state, meshes, frame);
    if (meshes.view_refresh_needed) {
        state.view_state_dirty = true;
        meshes.view_refresh_needed = false;
    }
}

} // namespace tovel::runtime
