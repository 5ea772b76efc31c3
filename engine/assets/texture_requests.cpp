/*
 * Takes a texture from wanted to queued for decoding. request_texture_asset_locked records demand,
 * looks for an answer already resident or on its way, and otherwise starts a decode or a fetch.
 * The complete functions check arriving bytes against the pending request and hand them to the
 * decode workers; finish_texture_artifact_requests_locked closes requests by content. Tables keyed
 * by asset and semantic tie the steps together, and an entry in pending_fetches is what makes a
 * later answer acceptable. The varev_renderer functions convert host arguments, take the state
 * lock and call the locked versions.
 */
#include "engine/assets/texture_requests.hpp"

#include "engine/assets/host_completion.hpp"
#include "engine/assets/representation_fetch.hpp"
#include "engine/assets/runtime_representations.hpp"
#include "engine/assets/texture_tier_dimensions.hpp"
#include "engine/core/artifacts/derived_artifact.hpp"
#include "engine/render/state/renderer_switches.hpp"
#include "engine/render/state/timed_state_lock.hpp"
#include "engine/state/performance_trace.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <variant>

namespace tovel::runtime {
namespace {

constexpr std::uint32_t kCoverage = static_cast<std::uint32_t>(TextureArtifactAlphaMode::coverage);
constexpr std::uint32_t kColor = 0;

bool is_texture(const CookedAssetBlob* record) { return record != nullptr && record->kind == AssetKind::texture; }

// The asset is a texture whose hash is unset or equal to `hash`.
bool texture_accepts_hash(const RuntimeAppState& state, StableAssetId asset, std::uint64_t hash) {
    const CookedAssetBlob* record = state.world.asset(asset);
    return is_texture(record) && (record->content_hash == 0 || record->content_hash == hash);
}

// A pending fetch for the key whose expected hash is unset or equal.
bool pending_accepts_hash(const TextureResidency& textures, const TextureRequestKey& key, std::uint64_t hash) {
    const auto pending = textures.pending_fetches.find(key);
    return pending != textures.pending_fetches.end() && (pending->second == 0 || pending->second == hash);
}

// A request without recorded demand counts as wanting 64 pixels.
std::uint32_t effective_demand(const TextureResidency& textures, const TextureRequestKey& key) {
    const auto demand = textures.demand.find(key);
    return demand == textures.demand.end() ? 64u : demand->second.effective_dimension;
}

// A maximum learned for other content does not apply, so a differing hash gives 0, which stands
// for unknown.
std::uint32_t native_maximum_for(const TextureResidency& textures, const TextureRequestKey& key, std::uint64_t hash) {
    const auto native = textures.native_maximums.find(key);
    return native != textures.native_maximums.end() && native->second.content_hash == hash ? native->second.dimension
                                                                                           : 0u;
}

// The flag is raised on a real change alone, so repeated answers with the same hash do not mark
// the table as changed.
void learn_content_hash(TextureResidency& textures, const TextureRequestKey& key, std::uint64_t hash) {
    auto& known = textures.known_content_hashes[key];
    if (known != hash) {
        known = hash;
        textures.known_hashes_changed = true;
    }
}

// Compares what was asked for with what arrived. This must run before end_fetch, which erases the
// requested size; without one, the arrived dimension stands in for it. New content restarts the
// maximum at 0.
void note_native_maximum(TextureResidency& textures, const TextureRequestKey& key, std::uint64_t hash,
                         std::uint32_t dimension, bool final) {
    TextureNativeMaximumDimension& native = textures.native_maximums[key];
    if (native.content_hash != hash) native = {hash, 0};
    const auto inflight = textures.inflight_dimensions.find(key);
    const std::uint32_t requested = inflight != textures.inflight_dimensions.end() ? inflight->second : dimension;
    native.dimension = update_texture_native_maximum_dimension(native.dimension, requested, dimension, final);
}

std::string decimal(std::uint64_t value) { return std::to_string(value); }

} // namespace

std::string_view texture_artifact_semantic_name(std::uint32_t semantic) {
    return texture_semantic_name(static_cast<TextureArtifactSemantic>(semantic));
}

// A null or unrecognised name falls back to colour, so callers get a usable semantic without an
// error path.
std::uint32_t texture_artifact_semantic_from_name(const char* name) {
    if (name == nullptr) return kColor;
    const auto semantic = texture_semantic_from_usage(name);
    return semantic ? static_cast<std::uint32_t>(*semantic) : kColor;
}

// An injected clock takes precedence over the steady one. Retry times are stored in this clock's
// milliseconds, so both sides of a comparison must come from here.
std::int64_t TextureResidency::now_ms() const { return clock ? clock() : steady_clock_milliseconds(); }

std::ostream* TextureResidency::log() const {
    if (log_stream != nullptr) return log_stream;
    return runtime_logs_enabled() ? &std::cerr : nullptr;
}

DecodeWorkerPool& TextureResidency::workers() const { return pool != nullptr ? *pool : decode_worker_pool(); }

// The three tables describe one fetch and are cleared together. A recipe key left behind would be
// taken for that of the next fetch under the same key.
void TextureResidency::end_fetch(const TextureRequestKey& key) {
    pending_fetches.erase(key);
    inflight_recipe_keys.erase(key);
    inflight_dimensions.erase(key);
}

TextureResidency& texture_residency() {
    static TextureResidency textures;
    return textures;
}

// The hash in the asset record wins over one learned from an earlier answer. The result is 0 when
// the asset is not a texture or its content is not known yet.
std::uint64_t texture_content_hash_locked(const RuntimeAppState& state, const TextureResidency& textures,
                                          StableAssetId asset, std::uint32_t semantic) {
    const CookedAssetBlob* record = state.world.asset(asset);
    if (!is_texture(record)) return 0;
    if (record->content_hash != 0) return record->content_hash;
    const auto known = textures.known_content_hashes.find({asset, semantic});
    return known == textures.known_content_hashes.end() ? 0 : known->second;
}

// Failures count per content, so a different hash starts again at one attempt. The delay is 100 ms
// shifted by attempts - 1: one attempt gives 100 ms, three give 400 ms, and the shift stops at 5,
// which is 3200 ms.
void mark_texture_fetch_failed_locked(TextureResidency& textures, const TextureRequestKey& key,
                                      std::uint64_t content_hash) {
    TextureFetchFailure& failure = textures.failures[key];
    if (failure.content_hash == content_hash && failure.attempts != 0) {
        failure.attempts = std::min(failure.attempts + 1, 8u);
    } else {
        failure = {content_hash, 1, 0};
    }
    failure.retry_not_before_ms = textures.now_ms() + (std::int64_t{100} << std::min(failure.attempts - 1, 5u));
}

// Closes the pending requests that wait for this content and semantic, which may belong to several
// assets. An empty recipe key matches whatever recipe is in flight; otherwise the recorded one
// must be equal.
void finish_texture_artifact_requests_locked(TextureResidency& textures, std::uint64_t content_hash,
                                             std::uint32_t semantic, const std::string& recipe_key, bool success) {
    // Matches are collected first because end_fetch erases from the table the loop is walking.
    std::vector<TextureRequestKey> finished;
    for (const auto& [key, hash] : textures.pending_fetches) {
        if (key.semantic != semantic || hash != content_hash) continue;
        if (!recipe_key.empty()) {
            const auto inflight = textures.inflight_recipe_keys.find(key);
            if (inflight == textures.inflight_recipe_keys.end() || inflight->second != recipe_key) continue;
        }
        finished.push_back(key);
    }
    for (const TextureRequestKey& key : finished) {
        textures.end_fetch(key);
        if (success) {
            textures.failures.erase(key);
        } else {
            mark_texture_fetch_failed_locked(textures, key, content_hash);
        }
    }
    // The decode identity is released even when no request matched, so that the same artifact is
    // no longer reported as being worked on.
    textures.workers().remove_texture_identity({content_hash, semantic, recipe_key});
}

// Asks for `asset` at a size of at least `d` pixels with alpha mode `m`. The checks run from cheap
// to costly: resident tier, pending upload, own fetch, another asset's fetch, retry delay and
// fetch limit. Past those, the sources are tried in order: the record's own payload, a ready
// representation, then the host. Demand and alpha mode are stored before the first early return,
// so a call that starts nothing still counts.
void request_texture_asset_locked(RuntimeAppState& state, TextureResidency& textures, StableAssetId asset,
                                  std::uint32_t semantic, std::uint32_t d, std::uint32_t m) {
    if (!asset.is_set()) return;
    const CookedAssetBlob* record = state.world.asset(asset);
    if (!is_texture(record)) return;
    const TextureRequestKey key{asset, semantic};

    std::uint64_t h = record->content_hash;
    if (h == 0) {
        const auto known = textures.known_content_hashes.find(key);
        if (known != textures.known_content_hashes.end()) h = known->second;
    }

    std::uint32_t& mode = textures.alpha_modes[key];
    // Computed before `mode` is overwritten. Coverage replaces another mode and is not replaced in
    // turn, so once one user needs it the texture keeps it.
    const bool switched_to_coverage = m == kCoverage && mode != kCoverage;
    if (mode == 0 || switched_to_coverage) mode = m;

    const TextureRuntimeCapabilities& caps = textures.capabilities.texture;
    const std::uint32_t cap = std::max(caps.max_dimension_2d, 1u);
    // A demand of 0 becomes 1, and one above the device limit is cut to it: with a limit of 4096,
    // asking for 8192 records 4096.
    const std::uint32_t r = d == 0 ? 1u : std::min(d, cap);
    TextureDemandState& demand = textures.demand[key];
    // A request can raise the demand but not lower it, so a small user does not shrink what a
    // larger one asked for.
    demand.effective_dimension = std::max(demand.effective_dimension, r);

    std::uint32_t n = 0;
    // A maximum learned for other content is discarded; `n` stays 0 when nothing is known about
    // this one.
    if (const auto native = textures.native_maximums.find(key); native != textures.native_maximums.end()) {
        if (native->second.content_hash == h) {
            n = native->second.dimension;
        } else {
            textures.native_maximums.erase(native);
        }
    }
    const std::uint32_t e = effective_texture_maximum_dimension(demand.effective_dimension, n);

    bool resident = false;
    if (h != 0) {
        // A cached tier may already meet the demand, so it is activated before the active entry is
        // looked up.
        activate_cached_texture_tier_locked({h, semantic}, e, false, textures.current_frame);
        const auto active = texture_gpu_cache().find({h, semantic});
        if (active != texture_gpu_cache().end()) {
            resident = true;
            // A large enough resident texture ends the request, except on a switch to coverage,
            // where the pixels have to be made again for the new mode.
            if (active->second.size() >= e && !switched_to_coverage) return;
            // An upgrade waits out its retry time while the resident texture stays in use. Once
            // the time has passed the entry is erased and the request goes on.
            if (const auto retry = textures.upgrade_retry_ms.find(key); retry != textures.upgrade_retry_ms.end()) {
                if (retry->second > textures.now_ms()) return;
                textures.upgrade_retry_ms.erase(retry);
            }
        }
    }

    // Pixels of the same content are already decoded and waiting for upload, so another fetch
    // would repeat that work. A different hash does not hold the request back.
    if (const auto upload = textures.pending_uploads.find(key);
        upload != textures.pending_uploads.end() && upload->second.content_hash == h) {
        return;
    }
    if (const auto pending = textures.pending_fetches.find(key);
        pending != textures.pending_fetches.end() && pending->second == h) {
        return;
    }

    // Assets can share content. If another one is fetching the same hash with the same alpha mode
    // for a demand of 1024, a request for 512 here can rely on it. An unknown hash cannot be
    // matched, so this is skipped for 0.
    if (h != 0) {
        for (const auto& [other, hash] : textures.pending_fetches) {
            if (other.asset == asset || other.semantic != semantic || hash != h) continue;
            const auto other_mode = textures.alpha_modes.find(other);
            const std::uint32_t other_alpha = other_mode == textures.alpha_modes.end() ? 0u : other_mode->second;
            if (other_alpha == mode && effective_demand(textures, other) >= e) return;
        }
    }

    if (const auto failure = textures.failures.find(key); failure != textures.failures.end()) {
        if (failure->second.content_hash == h && failure->second.retry_not_before_ms > textures.now_ms()) return;
        textures.failures.erase(failure);
    }

    // At the limit nothing is recorded as pending, but the demand stays stored and a later call
    // can try again.
    if (textures.pending_fetches.size() >= kTextureFetchLimit) return;
    // Entered before any work starts, since the complete functions ignore answers for keys without
    // a pending entry. `h` may be 0 here, which accepts whichever hash the answer brings.
    textures.pending_fetches[key] = h;
    textures.inflight_dimensions[key] = e;

    const bool host_fetches = static_cast<bool>(state.callbacks.fetch_cooked_texture);
    // The payload held in the record serves the first appearance. When something is resident this
    // is an upgrade, and the larger size is looked for further down.
    if (!record->compressed_payload.empty() && !resident) {
        const TextureEnqueueResult queued = textures.workers().enqueue_texture_decode_work(*record, semantic, !host_fetches);
        if (queued == TextureEnqueueResult::closed) {
            textures.end_fetch(key);
            mark_texture_fetch_failed_locked(textures, key, h);
        }
        return;
    }

    bool preferred = false;
    const auto alpha = static_cast<TextureArtifactAlphaMode>(mode);
    if (const auto chosen = ready_runtime_representation(*record, texture_artifact_semantic_name(semantic), e, alpha,
                                                         &preferred, textures.capabilities)) {
        const auto* metadata = std::get_if<TextureArtifactMetadata>(&chosen->metadata);
        if (metadata != nullptr && metadata->average_rgba) {
            const auto& rgba = *metadata->average_rgba;
            // Averages that are not finite are skipped. The colour is stored under the content,
            // and the request key points to it, so assets with the same content share one
            // fallback.
            if (std::all_of(rgba.begin(), rgba.end(), [](float c) { return std::isfinite(c); })) {
                texture_average_keys_by_request()[{asset, semantic}] = {h, semantic};
                texture_average_fallbacks()[{h, semantic}] = rgba;
            }
        }
        std::uint32_t size = 0;
        if (metadata != nullptr) size = std::max(metadata->width, metadata->height);
        // A representation below the wanted size is not fetched; the host is asked instead. With
        // `e` at 1024, one of 2048 x 512 qualifies through its longer side.
        if (size >= e) {
            const std::string semantic_name{texture_artifact_semantic_name(semantic)};
            const bool final = preferred;
            // The callback captures copies, so it does not depend on this call's locals. It goes
            // through the same entry point as host downloads, which expects ids as decimal text
            // and takes the state lock itself.
            const bool started = fetch_runtime_representation_bytes_locked(
                state, *chosen,
                [asset, h, semantic_name, recipe = chosen->recipe_key, final](std::span<const std::byte> bytes) {
                    const std::string id_text = decimal(asset.value);
                    const std::string hash_text = decimal(h);
                    varev_renderer_complete_texture_artifact_fetch(
                        id_text.c_str(), hash_text.c_str(), semantic_name.c_str(), recipe.c_str(), final,
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
                });
            // If the fetch did not start, the pending entry stays and the host query below makes
            // use of it.
            if (started) return;
        }
    }

    TextureRepresentationQuery query;
    query.asset = asset;
    query.content_hash = h;
    query.semantic = texture_artifact_semantic_name(semantic);
    query.alpha_mode = mode;
    query.maximum_dimension = e;
    query.session_id = textures.capabilities.session_id;
    query.workspace = state.workspace;
    // The host answers later through one of the complete functions. The trace flow opened here is
    // closed there under the same asset value.
    if (host_fetches) {
        performance_trace_flow_begin("assets", "Texture fetch", asset.value);
        state.callbacks.fetch_cooked_texture(asset.value, h, texture_representation_query(query, caps));
        return;
    }
    // No source could serve the request, so its pending entry is removed to free a place under the
    // limit, and the failure delays the next try.
    textures.end_fetch(key);
    mark_texture_fetch_failed_locked(textures, key, h);
}

// Handles whole asset blobs, which are requested under the colour semantic. An answer without a
// pending fetch, or with a hash other than the expected one, is dropped without counting as a
// failure.
void complete_texture_blob_fetch_locked(RuntimeAppState& state, TextureResidency& textures, StableAssetId asset,
                                        std::uint64_t hash, std::uint64_t content_size, std::vector<std::byte> bytes) {
    const TextureRequestKey key{asset, kColor};
    const auto pending = textures.pending_fetches.find(key);
    if (pending == textures.pending_fetches.end()) return;
    if (pending->second != 0 && pending->second != hash) return;

    // The metadata update comes last in the chain because it changes the world; the earlier tests
    // must have passed before it runs.
    const bool accepted = asset.is_set() && content_size != 0 && hash != 0 && !bytes.empty() &&
                          texture_accepts_hash(state, asset, hash) &&
                          state.world.set_asset_content_metadata(asset, hash, content_size, bytes.size());
    if (!accepted) {
        textures.end_fetch(key);
        mark_texture_fetch_failed_locked(textures, key, hash);
        return;
    }
    learn_content_hash(textures, key, hash);
    // A fetch begun with hash 0 is bound to the real one here, because
    // finish_texture_artifact_requests_locked finds requests by equal hash.
    textures.pending_fetches[key] = hash;
    // The payload goes into a copy of the record for the decode job. Dereferencing is valid
    // because texture_accepts_hash has already found the record.
    CookedAssetBlob blob = *state.world.asset(asset);
    blob.compressed_payload = std::move(bytes);
    blob.compressed_size = blob.compressed_payload.size();
    // A closed pool will not decode, so the colour requests for this content are ended as failed
    // at once.
    if (textures.workers().enqueue_texture_decode_work(std::move(blob), kColor, true) == TextureEnqueueResult::closed) {
        finish_texture_artifact_requests_locked(textures, hash, kColor, {}, false);
    }
    state.view_state_dirty = true;
}

// Takes the average colour and size announced for an artifact. Returns 0 when the note is refused,
// 1 when it is stored and the bytes are still wanted, and 2 when the resident texture already
// meets the demand and the fetch has been ended.
std::uint8_t note_texture_artifact_metadata_locked(RuntimeAppState& state, TextureResidency& textures,
                                                   const TextureArtifactMetadataNote& note) {
    if (!note.asset.is_set() || note.content_hash == 0) return 0;
    // The negated comparison also refuses NaN.
    for (float c : note.average_rgba) {
        if (!(c >= 0.0f && c <= 1.0f)) return 0;
    }
    const TextureRequestKey key{note.asset, note.semantic};
    const std::uint64_t hash = note.content_hash;
    if (!pending_accepts_hash(textures, key, hash) || !texture_accepts_hash(state, note.asset, hash)) return 0;

    textures.pending_fetches[key] = hash;
    learn_content_hash(textures, key, hash);
    textures.pending_texture_average_fallbacks.push_back({key, {hash, note.semantic}, note.average_rgba});
    // Recorded before the demand test, which reads this maximum: a texture at its native size can
    // then satisfy a larger demand.
    note_native_maximum(textures, key, hash, note.dimension, note.final);

    std::uint8_t result = 1;
    const auto active = texture_gpu_cache().find({hash, note.semantic});
    if (active != texture_gpu_cache().end() &&
        texture_artifact_satisfies_demand(effective_demand(textures, key), active->second.size(),
                                          native_maximum_for(textures, key, hash))) {
        // Nothing more is needed for this key, so old failures and upgrade delays go along with
        // the fetch.
        textures.end_fetch(key);
        textures.failures.erase(key);
        textures.upgrade_retry_ms.erase(key);
        result = 2;
    }
    state.view_state_dirty = true;
    return result;
}

// Checks a downloaded artifact against its pending request and queues it for decoding. The staging
// buffer belongs to the worker pool, so both refusal paths give it back before they return.
void complete_texture_artifact_fetch_locked(RuntimeAppState& state, TextureResidency& textures,
                                            TextureArtifactBytes artifact) {
    DecodeWorkerPool& workers = textures.workers();
    const TextureRequestKey key{artifact.asset, artifact.semantic};
    const std::uint64_t hash = artifact.content_hash;
    if (!pending_accepts_hash(textures, key, hash)) {
        workers.recycle_texture_staging(std::move(artifact.staging));
        return;
    }
    // Unlike an unexpected answer, a matching one with missing bytes or a conflicting asset record
    // ends the fetch and starts a retry delay.
    const bool accepted = artifact.asset.is_set() && hash != 0 && !artifact.staging.empty() &&
                          texture_accepts_hash(state, artifact.asset, hash);
    if (!accepted) {
        workers.recycle_texture_staging(std::move(artifact.staging));
        textures.end_fetch(key);
        mark_texture_fetch_failed_locked(textures, key, hash);
        return;
    }
    textures.pending_fetches[key] = hash;
    learn_content_hash(textures, key, hash);
    // Remembered so that the decode result can be matched to this request, and so that another
    // asset asking for the same recipe can be told it is under way.
    textures.inflight_recipe_keys[key] = artifact.recipe_key;

    // An artifact item is prepared from its staging bytes: the blob only names
    // the asset and content, so the record's own payload is not copied along.
    TextureDecodeWorkItem item;
    item.blob.asset_id = artifact.asset;
    item.blob.kind = AssetKind::texture;
    item.blob.content_hash = hash;
    item.semantic = artifact.semantic;
    item.recipe_key = artifact.recipe_key;
    item.final = artifact.final;
    item.staging = std::move(artifact.staging);
    const TextureEnqueueResult queued = workers.enqueue_texture_artifact(std::move(item));
    // In both cases the item was not taken on, so the requests waiting for this recipe are closed
    // as failed and do not hold places under the fetch limit.
    if (queued == TextureEnqueueResult::closed || queued == TextureEnqueueResult::overloaded) {
        finish_texture_artifact_requests_locked(textures, hash, artifact.semantic, artifact.recipe_key, false);
    }
    state.view_state_dirty = true;
}

// Tells the host whether a download is needed: 2 means the resident texture suffices and the fetch
// has ended, 1 means the same recipe is already in flight or with the workers, and 0 means no such
// work was found or the request did not match.
std::uint8_t coalesce_texture_artifact_fetch_locked(RuntimeAppState& state, TextureResidency& textures,
                                                    StableAssetId asset, std::uint64_t hash, std::uint32_t semantic,
                                                    const std::string& recipe_key) {
    if (!asset.is_set() || hash == 0) return 0;
    const TextureRequestKey key{asset, semantic};
    if (!pending_accepts_hash(textures, key, hash) || !texture_accepts_hash(state, asset, hash)) return 0;

    textures.pending_fetches[key] = hash;
    learn_content_hash(textures, key, hash);
    textures.inflight_recipe_keys[key] = recipe_key;

    const auto active = texture_gpu_cache().find({hash, semantic});
    if (active != texture_gpu_cache().end() &&
        texture_artifact_satisfies_demand(effective_demand(textures, key), active->second.size(),
                                          native_maximum_for(textures, key, hash))) {
        textures.end_fetch(key);
        textures.failures.erase(key);
        state.view_state_dirty = true;
        return 2;
    }
    state.view_state_dirty = true;
    // Its own key is skipped because the recipe was recorded for it just above and would otherwise
    // match itself.
    for (const auto& [other, other_hash] : textures.pending_fetches) {
        if (other == key || other.semantic != semantic || other_hash != hash) continue;
        const auto other_recipe = textures.inflight_recipe_keys.find(other);
        if (other_recipe != textures.inflight_recipe_keys.end() && other_recipe->second == recipe_key) return 1;
    }
    // The workers may still hold this artifact although no other pending request names it.
    return textures.workers().has_texture_identity({hash, semantic, recipe_key}) ? 1 : 0;
}

// Parses and copies the host's data before locking, so a large copy does not keep the state mutex
// held. The copy is also needed because decoding continues after the host's pointer may have gone.
void varev_renderer_complete_texture_blob_fetch(const char* asset_id, const char* content_hash,
                                                std::uint64_t content_size, const std::uint8_t* bytes,
                                                std::size_t byte_count) {
    const StableAssetId asset{parse_host_decimal(asset_id)};
    const std::uint64_t hash = parse_host_decimal(content_hash);
    performance_trace_flow_end("assets", "Texture fetch", asset.value);
    // A null pointer is a failed fetch whatever the count says.
    std::vector<std::byte> copy = copy_host_bytes(bytes, byte_count).value_or(std::vector<std::byte>{});
    performance_trace_counter("assets", "Texture fetch bytes", static_cast<double>(copy.size()));
    TimedStateLock lock("complete-texture-blob-fetch");
    complete_texture_blob_fetch_locked(renderer_state(), texture_residency(), asset, hash, content_size,
                                       std::move(copy));
}

std::uint8_t varev_renderer_note_texture_artifact_metadata(const char* asset_id, const char* content_hash,
                                                           const char* semantic, float red, float green, float blue,
                                                           float alpha, std::uint32_t dimension, bool final) {
    TextureArtifactMetadataNote note;
    note.asset = StableAssetId{parse_host_decimal(asset_id)};
    note.content_hash = parse_host_decimal(content_hash);
    note.semantic = texture_artifact_semantic_from_name(semantic);
    note.average_rgba = {red, green, blue, alpha};
    note.dimension = dimension;
    note.final = final;
    // Notes that cannot be accepted return before the lock, sparing the frame a needless wait.
    if (!note.asset.is_set() || note.content_hash == 0) return 0;
    TimedStateLock lock("note-texture-artifact-metadata");
    return note_texture_artifact_metadata_locked(renderer_state(), texture_residency(), note);
}

void varev_renderer_complete_texture_artifact_fetch(const char* asset_id, const char* content_hash,
                                                    const char* semantic, const char* recipe_key, bool final,
                                                    const std::uint8_t* bytes, std::size_t byte_count) {
    TextureArtifactBytes artifact;
    artifact.asset = StableAssetId{parse_host_decimal(asset_id)};
    artifact.content_hash = parse_host_decimal(content_hash);
    artifact.semantic = texture_artifact_semantic_from_name(semantic);
    artifact.recipe_key = host_text(recipe_key);
    artifact.final = final;
    performance_trace_flow_end("assets", "Texture fetch", artifact.asset.value);
    // A null pointer is a failed fetch whatever the count says.
    const std::size_t count = bytes == nullptr ? 0 : byte_count;
    performance_trace_counter("assets", "Texture artifact download bytes", static_cast<double>(count));
    // The pool is fixed before any host call; its own mutex guards the staging buffers.
    DecodeWorkerPool& workers = texture_residency().workers();
    if (count != 0) {
        // A recycled buffer is filled before the state lock is taken. With no bytes the staging
        // stays empty, which the locked function treats as a failed fetch.
        artifact.staging = workers.take_texture_staging(count);
        artifact.staging.assign(reinterpret_cast<const std::byte*>(bytes),
                                reinterpret_cast<const std::byte*>(bytes) + count);
    }
    TimedStateLock lock("complete-texture-artifact-fetch");
    complete_texture_artifact_fetch_locked(renderer_state(), texture_residency(), std::move(artifact));
}

std::uint8_t varev_renderer_coalesce_texture_artifact_fetch(const char* asset_id, const char* content_hash,
                                                            const char* semantic, const char* recipe_key) {
    const StableAssetId asset{parse_host_decimal(asset_id)};
    const std::uint64_t hash = parse_host_decimal(content_hash);
    // Refused before the semantic and recipe are converted and before the lock is taken, with the
    // same answer the locked version would give.
    if (!asset.is_set() || hash == 0) return 0;
    const std::uint32_t semantic_value = texture_artifact_semantic_from_name(semantic);
    const std::string recipe = host_text(recipe_key);
    TimedStateLock lock("coalesce-texture-artifact-fetch");
    return coalesce_texture_artifact_fetch_locked(renderer_state(), texture_residency(), asset, hash, semantic_value,
                                                  recipe);
}

} // namespace tovel::runtime
