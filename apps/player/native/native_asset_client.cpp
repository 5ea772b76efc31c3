/*
 * Answers a renderer's request for an asset with a metadata request, then, where needed, a content
 * request or cache read, and hands the bytes to the installed renderer callbacks. A fetcher fills
 * a CookedFetch and calls run_attempt; the answer passes through handle_metadata_answer,
 * fetch_content and handle_content_answer and ends in deliver or fail_fetch. The CookedFetch is
 * copied or moved from step to step, so steps share no mutable fetch state, and a retry enters
 * run_attempt again with a raised counter. Answers that succeed after the request scope has
 * changed are dropped. The renderer table sits behind a mutex; the cache counters are atomic.
 */
#include "apps/player/native/native_asset_client.hpp"

#include "apps/player/native/native_asset_renderer.hpp"
#include "apps/player/native/native_http_session.hpp"
#include "apps/player/native/native_metadata_answer.hpp"
#include "apps/player/native/native_request_support.hpp"
#include "apps/player/native/native_utility_queue.hpp"
#include "client/content_cache.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tovel::runtime {
namespace {

using Clock = std::chrono::steady_clock;

// One nanosecond short of 120 s, because deadline_passed compares with a strict greater-than: an
// age of exactly 120 s already counts as passed.
constexpr auto kFetchDeadline = std::chrono::nanoseconds(119'999'999'999);

// Each counter is atomic on its own, but the set is not read as one unit: during traffic a reader
// can see a download counted whose bytes are not yet added.
struct Counters {
    std::atomic<std::uint64_t> downloads{0};
    std::atomic<std::uint64_t> download_bytes{0};
    std::atomic<std::uint64_t> hits{0};
    std::atomic<std::uint64_t> hit_bytes{0};
    std::atomic<std::uint64_t> misses{0};
    // Steady-clock time at which the last window was closed; 0 means none has been closed yet, and
    // the summary then prints windowMs=0.
    std::atomic<std::uint64_t> window_start_ms{0};
} content_cache_counters;

std::mutex renderer_mutex;
// Starts as an empty table rather than a null pointer, so callers may dereference renderer()
// unchecked and only have to test the single entry they call.
std::shared_ptr<const NativeAssetRenderer> installed_renderer = std::make_shared<NativeAssetRenderer>();

// Hands out a counted reference, so callbacks run without the lock and the table stays alive even
// when another thread installs a new one during the call.
std::shared_ptr<const NativeAssetRenderer> renderer() {
    std::lock_guard lock(renderer_mutex);
    return installed_renderer;
}

// Unset and empty both mean on. The variable is read at the first call only; later changes to the
// environment have no effect.
bool content_cache_enabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VORN_CONTENT_CACHE");
        // The user-defaults key of other platforms has no counterpart here.
        return value == nullptr || *value == '\0' || native_switch_on(value);
    }();
    return enabled;
}
bool content_cache_timing_enabled() {
    static const bool enabled = native_switch_on(std::getenv("TOVEL_CONTENT_CACHE_TIMING"));
    return enabled;
}
bool asset_client_logs_enabled() {
    static const bool enabled = native_switch_on(std::getenv("TOVEL_RUNTIME_LOGS"));
    return enabled;
}

// The lock spans the text, the newline and the flush, so lines written by different threads do not
// mix.
void write_line(const std::string& line) {
    static std::mutex output_mutex;
    std::lock_guard lock(output_mutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::uint64_t steady_ms() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// Held through a shared_ptr so that copying a fetch does not copy the provider function. A missing
// provider gives an empty address instead of a throwing call.
struct SharedProvider {
    NativeAddressProvider provider;
    std::string address() const { return provider ? provider() : std::string(); }
};

// One cooked fetch, copied into every step.
struct CookedFetch {
    std::shared_ptr<const SharedProvider> provider;
    std::uint64_t asset_id = 0;
    std::uint64_t requested_hash = 0;
    std::string path;
    AssetFetchKind kind = AssetFetchKind::cooked_mesh;
    // The scope at the moment of the request; later steps compare the current scope with it.
    tovel::VornRequestScope scope;
    // Set once by the fetcher and kept across retries, so the deadline covers the whole fetch;
    // sent is renewed for every attempt.
    Clock::time_point start{};
    // Transport retries made so far, 0 to 2, shared by the metadata and content requests.
    std::uint32_t transport_attempt = 0;
    // Processing answers since the last transport retry; it lengthens the polling delay.
    std::uint32_t processing_attempt = 0;

    // Of the current attempt.
    Clock::time_point sent{};
    std::string id_text;
    std::string requested_hash_text;
    std::string base;
    std::string metadata_url;
};

// What an accepted metadata answer says.
struct Accepted {
    std::string content_url;
    std::string hash_text;
    std::uint64_t uncompressed_size = 0;
    bool texture_artifact = false;
    std::string usage;
    std::string recipe_key;
    bool final = false;
    // Filled in by fetch_content when the cache is on and the URL yields a key. While it is empty,
    // a downloaded body is not stored.
    std::optional<std::string> cache_key;
};

// Names the request that failed. It matters only for meshes, whose two phases end in different
// completions.
enum class Phase { metadata, content };

// Counts from the current attempt's sending, so a content line includes the metadata round trip
// but not earlier attempts.
std::uint64_t elapsed_ms(const CookedFetch& fetch) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - fetch.sent).count());
}

// The fields text is appended directly after the asset id, so a non-empty one must begin with a
// space.
void asset_line(const CookedFetch& fetch, const char* event, const std::string& fields) {
    if (!asset_client_logs_enabled()) return;
    write_line(std::string("Tovel asset e2e ") + event + " assetId=" + fetch.id_text + fields +
               " elapsedMs=" + std::to_string(elapsed_ms(fetch)));
}

// An unset start counts as passed, so a fetch that was never given a start time cannot retry
// forever.
bool deadline_passed(Clock::time_point start) {
    return start == Clock::time_point{} || Clock::now() - start > kFetchDeadline;
}

bool scope_unchanged(const CookedFetch& fetch) { return same_scope(native_current_scope(), fetch.scope); }

// Failure travels through the same kind of completion as success, with null bytes and size 0. It
// carries the requested hash, since a failed fetch may have no resolved one, and builds its texts
// from the numbers, so it does not depend on run_attempt having filled them.
void fail_fetch(const CookedFetch& fetch, Phase phase) {
    const auto entries = renderer();
    const std::string id = std::to_string(fetch.asset_id);
    const std::string hash = std::to_string(fetch.requested_hash);
    switch (fetch.kind) {
    case AssetFetchKind::cooked_mesh:
        if (phase == Phase::metadata) {
            if (entries->complete_mesh_fetch) entries->complete_mesh_fetch(id, hash, nullptr, 0);
        } else if (entries->complete_mesh_blob_fetch) {
            entries->complete_mesh_blob_fetch(id, hash, 0, nullptr, 0);
        }
        break;
    case AssetFetchKind::collision_artifact:
        if (entries->complete_collision_artifact_fetch) entries->complete_collision_artifact_fetch(id, hash, nullptr, 0);
        break;
    case AssetFetchKind::sound_artifact:
        if (entries->complete_sound_artifact_fetch) {
            // Only the id and hash are set; the other fields keep their defaults, so the content
            // URL stays empty.
            NativeSoundArtifact failed;
            failed.asset_id = id;
            failed.content_hash = hash;
            entries->complete_sound_artifact_fetch(failed);
        }
        break;
    case AssetFetchKind::cooked_texture:
        // A failed fetch has no accepted answer to tell an artifact from a plain blob, so the
        // request path decides here, whereas deliver goes by the answer's flag.
        if (fetch.path.find("/api/asset-representations") != std::string::npos) {
            if (entries->complete_texture_artifact_fetch) {
                entries->complete_texture_artifact_fetch(id, hash, texture_usage_from_path(fetch.path), "", false,
                                                         nullptr, 0);
            }
        } else if (entries->complete_texture_blob_fetch) {
            entries->complete_texture_blob_fetch(id, hash, 0, nullptr, 0);
        }
        break;
    case AssetFetchKind::cooked_font:
        if (entries->complete_font_blob_fetch) entries->complete_font_blob_fetch(id, hash, 0, nullptr, 0);
        break;
    }
}

// Reports the hash the metadata resolved to, not the requested one. The announced uncompressed
// size and the length of the bytes are passed separately because the two can differ.
void deliver(const CookedFetch& fetch, const Accepted& accepted, const std::vector<std::uint8_t>& bytes) {
    const auto entries = renderer();
    const std::string id = std::to_string(fetch.asset_id);
    const auto* data = bytes.data();
    const auto size = bytes.size();
    switch (fetch.kind) {
    case AssetFetchKind::cooked_mesh:
        if (entries->complete_mesh_blob_fetch) {
            entries->complete_mesh_blob_fetch(id, accepted.hash_text, accepted.uncompressed_size, data, size);
        }
        break;
    case AssetFetchKind::collision_artifact:
        if (entries->complete_collision_artifact_fetch) {
            entries->complete_collision_artifact_fetch(id, accepted.hash_text, data, size);
        }
        break;
    case AssetFetchKind::sound_artifact:
        // Reached only when an accepted sound answer came without a sound record; one with a
        // record is completed in handle_metadata_answer without a download.
        if (entries->complete_sound_artifact_fetch) {
            NativeSoundArtifact sound;
            sound.asset_id = id;
            sound.content_hash = accepted.hash_text;
            sound.content_size = accepted.uncompressed_size;
            entries->complete_sound_artifact_fetch(sound);
        }
        break;
    case AssetFetchKind::cooked_texture:
        if (accepted.texture_artifact) {
            if (entries->complete_texture_artifact_fetch) {
                entries->complete_texture_artifact_fetch(id, accepted.hash_text,
                                                         accepted.usage.empty() ? "color" : accepted.usage,
                                                         accepted.recipe_key, accepted.final, data, size);
            }
        } else if (entries->complete_texture_blob_fetch) {
            entries->complete_texture_blob_fetch(id, accepted.hash_text, accepted.uncompressed_size, data, size);
        }
        break;
    case AssetFetchKind::cooked_font:
        if (entries->complete_font_blob_fetch) {
            entries->complete_font_blob_fetch(id, accepted.hash_text, accepted.uncompressed_size, data, size);
        }
        break;
    }
}

bool retryable(const NativeHttpResponse& response) {
    // Tested first because a body cut off at the limit is also marked as a transport error, and
    // asking again would only hit the limit again.
    if (response.too_large) return false;
    // An empty body is enough on its own: a bare 404 is retried, while a 404 with an error text is
    // not.
    return response.transport_error || response.body.empty() || response.status == 0 || response.status == 408 ||
           response.status == 425 || response.status == 429 || response.status >= 500;
}

void run_attempt(CookedFetch fetch);

// Allows three tries in all: the first retry runs without delay, the second after 200 ms, and a
// third failure gives next == 3 and ends the fetch. Even a failed content download starts over at
// the metadata, so the content URL is asked for afresh.
void retry_or_fail(CookedFetch fetch, const NativeHttpResponse& response, Phase phase) {
    const std::uint32_t next = fetch.transport_attempt + 1;
    if (retryable(response) && next <= 2 && !deadline_passed(fetch.start)) {
        fetch.transport_attempt = next;
        fetch.processing_attempt = 0;
        // The delay is computed from next, a separate local, so it does not depend on the fetch
        // that the capture moves away.
        run_on_utility_queue([fetch = std::move(fetch)] { run_attempt(fetch); },
                             std::chrono::milliseconds(next == 1 ? 0 : 200));
        return;
    }
    fail_fetch(fetch, phase);
}

// A 2xx status without a body, such as 204, counts as failure; retryable treats an empty body the
// same way.
bool http_success(const NativeHttpResponse& response) {
    return !response.transport_error && response.status >= 200 && response.status <= 299 && !response.body.empty();
}

void note_download(const CookedFetch& fetch, std::size_t bytes) {
    // fetch_add returns the old value, so adding the amount again gives the total including this
    // download without a second read that could pick up other threads' work.
    const auto downloads = content_cache_counters.downloads.fetch_add(1) + 1;
    const auto total = content_cache_counters.download_bytes.fetch_add(bytes) + bytes;
    if (content_cache_timing_enabled()) {
        write_line("Tovel content-cache download assetId=" + fetch.id_text + " bytes=" + std::to_string(bytes) +
                   " connectDownloads=" + std::to_string(downloads) +
                   " connectDownloadBytes=" + std::to_string(total));
    }
}

void handle_content_answer(const CookedFetch& fetch, const Accepted& accepted, NativeHttpResponse response) {
    if (!http_success(response)) {
        asset_line(fetch, "blob-failed", " status=" + std::to_string(response.status));
        retry_or_fail(fetch, response, Phase::content);
        return;
    }
    // The bytes belong to a scope that is no longer current, so neither the renderer nor the cache
    // gets them.
    if (!scope_unchanged(fetch)) return;
    asset_line(fetch, "blob",
               " hash=" + fetch.requested_hash_text + " bytes=" + std::to_string(response.body.size()));
    note_download(fetch, response.body.size());
    // Delivery comes before storing, so the renderer does not wait for the cache, and the body is
    // still intact: the job below moves it away.
    deliver(fetch, accepted, response.body);
    if (accepted.cache_key && content_cache_enabled()) {
        auto* cache = VornClientContentCache::shared_instance();
        if (cache == nullptr) return;
        run_on_utility_queue([cache, key = *accepted.cache_key, bytes = std::move(response.body)] {
            // The janitor runs only after a successful put, and only when the cache asks for it.
            if (cache->put(key, std::as_bytes(std::span(bytes))) && cache->should_run_janitor_after_put()) {
                cache->run_janitor();
            }
        });
    }
}

// An accepted answer's content: from the local cache when it holds the key,
// else downloaded (and then stored in the cache off the caller's thread).
void fetch_content(const CookedFetch& fetch, Accepted accepted) {
    // With the cache off or unavailable this is null; the key then stays empty and the content is
    // simply downloaded.
    auto* cache = content_cache_enabled() ? VornClientContentCache::shared_instance() : nullptr;
    if (cache != nullptr) {
        accepted.cache_key = VornClientContentCache::content_key_for_url(accepted.content_url);
        // A URL without a key counts neither as a hit nor as a miss.
        if (accepted.cache_key) {
            if (auto stored = cache->get(*accepted.cache_key)) {
                // The scope may have changed during the lookup; the hit is then dropped before it
                // is counted or delivered.
                if (!scope_unchanged(fetch)) return;
                const std::uint64_t size = stored->size();
                const auto hits = content_cache_counters.hits.fetch_add(1) + 1;
                const auto hit_bytes = content_cache_counters.hit_bytes.fetch_add(size) + size;
                if (content_cache_timing_enabled()) {
                    write_line("Tovel content-cache hit assetId=" + fetch.id_text + " bytes=" + std::to_string(size) +
                               " connectHits=" + std::to_string(hits) +
                               " connectHitBytes=" + std::to_string(hit_bytes));
                }
                asset_line(fetch, "blob-cache-hit", " hash=" + accepted.hash_text + " bytes=" + std::to_string(size));
                const auto* begin = reinterpret_cast<const std::uint8_t*>(stored->data());
                deliver(fetch, accepted, std::vector<std::uint8_t>(begin, begin + size));
                return;
            }
            const auto misses = content_cache_counters.misses.fetch_add(1) + 1;
            if (content_cache_timing_enabled()) {
                write_line("Tovel content-cache miss assetId=" + fetch.id_text +
                           " connectMisses=" + std::to_string(misses));
            }
        }
    }
    NativeHttpRequest request;
    request.url = accepted.content_url;
    // The session is read again here, so a token replaced since the metadata request is the one
    // used.
    request.headers = authorization_headers(native_auth_state(), fetch.base, accepted.content_url);
    request.body_limit = kNativeContentBodyLimit;
    request.total_timeout_ms = native_fetch_time_left_ms(fetch.start);
    // The callback keeps its own copies because this function returns before the answer arrives.
    send_native_http_request(std::move(request), [fetch, accepted](NativeHttpResponse response) {
        handle_content_answer(fetch, accepted, std::move(response));
    });
}

// Tells metadata from an asset sent inline. These endpoints count as JSON whatever content type
// they declare, so a mislabelled answer goes to the decoder and is not handed to the renderer as
// asset bytes.
bool metadata_body_is_json(const CookedFetch& fetch, const NativeHttpResponse& response) {
    if (response.content_type.find("json") != std::string::npos) return true;
    for (const char* endpoint : {"/api/mesh-blob", "/api/texture-blob", "/api/asset-representations", "/api/font-blob"}) {
        if (fetch.metadata_url.find(endpoint) != std::string::npos) return true;
    }
    return false;
}

// Works from cheap to costly: failed and inline answers first, then the decoded outcome, then the
// questions that let the renderer do without a download, and the content request last. The paths
// where the renderer needs nothing more return without a completion.
void handle_metadata_answer(CookedFetch fetch, NativeHttpResponse response) {
    if (!scope_unchanged(fetch)) return;
    if (!http_success(response)) {
        asset_line(fetch, "metadata-failed", " status=" + std::to_string(response.status));
        retry_or_fail(std::move(fetch), response, Phase::metadata);
        return;
    }
    if (!metadata_body_is_json(fetch, response)) {
        asset_line(fetch, "inline", " bytes=" + std::to_string(response.body.size()));
        const auto entries = renderer();
        if (entries->complete_mesh_fetch) {
            // An inline body names no hash of its own, so the requested one is reported.
            entries->complete_mesh_fetch(fetch.id_text, fetch.requested_hash_text, response.body.data(),
                                         response.body.size());
        }
        return;
    }
    const std::string_view body(reinterpret_cast<const char*>(response.body.data()), response.body.size());
    NativeMetadataAnswer answer =
        decode_native_metadata_answer(body, fetch.kind, fetch.requested_hash, fetch.base, fetch.scope);
    switch (answer.outcome) {
    case NativeMetadataOutcome::not_json:
        asset_line(fetch, "metadata-json-failed", " bytes=" + std::to_string(response.body.size()));
        fail_fetch(fetch, Phase::metadata);
        return;
    case NativeMetadataOutcome::processing: {
        asset_line(fetch, "processing", "");
        // Polling is bounded by the deadline and not by a number of tries, so a slow asset can be
        // asked about many times.
        if (deadline_passed(fetch.start)) {
            fail_fetch(fetch, Phase::metadata);
            return;
        }
        // Uses the counter before it is raised, so the first wait is unshifted: by the header's
        // rule, a retryAfterMs of 100 gives 100, 200, 400 ms and so on, until 6400 is cut to 5000.
        // Both lines must come before the fetch is moved into the job.
        const auto delay = processing_retry_delay(answer.retry_after_ms, fetch.processing_attempt);
        fetch.processing_attempt += 1;
        run_on_utility_queue([fetch = std::move(fetch)] { run_attempt(fetch); }, delay);
        return;
    }
    case NativeMetadataOutcome::rejected:
        asset_line(fetch, "metadata-rejected", "");
        fail_fetch(fetch, Phase::metadata);
        return;
    case NativeMetadataOutcome::invalid_url:
        asset_line(fetch, "blob-invalid-url", "");
        fail_fetch(fetch, Phase::metadata);
        return;
    // A resolvedHash of 0 in the log can also mean that the answer held no hash.
    case NativeMetadataOutcome::hash_mismatch:
        asset_line(fetch, "metadata-hash-mismatch",
                   " requestedHash=" + fetch.requested_hash_text +
                       " resolvedHash=" + std::to_string(answer.resolved_hash.value_or(0)));
        fail_fetch(fetch, Phase::metadata);
        return;
    case NativeMetadataOutcome::accepted: break;
    }
    Accepted accepted;
    accepted.content_url = answer.content_url;
    accepted.hash_text = answer.hash_text;
    accepted.uncompressed_size = answer.uncompressed_size;
    accepted.texture_artifact = answer.texture_artifact;
    accepted.usage = answer.usage;
    accepted.recipe_key = answer.recipe_key;
    accepted.final = answer.final;
    asset_line(fetch, "metadata",
               " hash=" + accepted.hash_text + " compressedBytes=" + std::to_string(answer.compressed_size) +
                   " uncompressedBytes=" + std::to_string(accepted.uncompressed_size));

    const auto entries = renderer();
    // True means the renderer can already use this mesh, so the fetch ends here and saves the
    // download.
    if (fetch.kind == AssetFetchKind::cooked_mesh && entries->resolve_mesh_artifact &&
        entries->resolve_mesh_artifact(fetch.id_text, accepted.hash_text, accepted.uncompressed_size)) {
        asset_line(fetch, "resident-reuse", " hash=" + accepted.hash_text);
        return;
    }
    // A sound is complete with its metadata record; its content is not downloaded here. The
    // decoder is not given the asset id, so it is filled in before the call.
    if (answer.sound) {
        answer.sound->asset_id = fetch.id_text;
        if (entries->complete_sound_artifact_fetch) entries->complete_sound_artifact_fetch(*answer.sound);
        return;
    }
    if (accepted.texture_artifact) {
        const std::string usage = accepted.usage.empty() ? std::string("color") : accepted.usage;
        // Asked only when the answer carries an average colour. A result of 2 ends the fetch; any
        // other value goes on to the coalescing question.
        if (answer.average_rgba && entries->note_texture_artifact_metadata) {
            const auto& rgba = *answer.average_rgba;
            if (entries->note_texture_artifact_metadata(fetch.id_text, accepted.hash_text, usage, rgba[0], rgba[1],
                                                        rgba[2], rgba[3], answer.max_dimension, accepted.final) == 2) {
                return;
            }
        }
        // A positive result ends this fetch without a completion; zero, or an entry left empty,
        // leads to the download.
        if (entries->coalesce_texture_artifact_fetch &&
            entries->coalesce_texture_artifact_fetch(fetch.id_text, accepted.hash_text, usage, accepted.recipe_key) > 0) {
            return;
        }
    }
    fetch_content(fetch, std::move(accepted));
}

// Entry point of the first try and of every retry. It takes the fetch by value because it refills
// the per-attempt fields.
void run_attempt(CookedFetch fetch) {
    // One snapshot serves both the scope check and the headers, so the token sent belongs to the
    // scope that was checked.
    const auto state = native_auth_state();
    if (!same_scope(state.scope, fetch.scope)) return;
    // Filled before the first asset_line call, which reads the id text and the sending time.
    fetch.id_text = std::to_string(fetch.asset_id);
    fetch.requested_hash_text = std::to_string(fetch.requested_hash);
    fetch.sent = Clock::now();
    if (deadline_passed(fetch.start)) {
        // Queued because this may be the caller's own thread, as explained for the invalid URL
        // below.
        run_on_utility_queue([fetch] { fail_fetch(fetch, Phase::metadata); });
        return;
    }
    fetch.base = fetch.provider->address();
    fetch.metadata_url = tovel::vorn_scoped_api_url(fetch.base, fetch.path, fetch.scope);
    if (asset_client_logs_enabled()) {
        write_line("Tovel asset e2e request assetId=" + fetch.id_text + " hash=" + fetch.requested_hash_text +
                   " url=" + fetch.metadata_url);
    }
    if (!native_url_parses(fetch.metadata_url)) {
        asset_line(fetch, "invalid-url", "");
        // Reported from the utility queue: the first attempt runs on the
        // renderer's thread under its state lock, which the completion takes.
        run_on_utility_queue([fetch] { fail_fetch(fetch, Phase::metadata); });
        return;
    }
    NativeHttpRequest request;
    request.url = fetch.metadata_url;
    request.headers = authorization_headers(state, fetch.base, fetch.metadata_url);
    // Without this, an HTTP cache on the way could keep replaying an old processing answer to the
    // polls.
    request.headers.emplace_back("Cache-Control: no-cache");
    request.body_limit = kNativeJsonBodyLimit;
    request.total_timeout_ms = native_fetch_time_left_ms(fetch.start);
    // Mutable lets the handler move its captured fetch onward instead of copying it again.
    send_native_http_request(std::move(request), [fetch](NativeHttpResponse response) mutable {
        handle_metadata_answer(std::move(fetch), std::move(response));
    });
}

void schedule_content_cache_launch_janitor();

// A new scope is a new connection: the counts start again.
void close_counting_window() {
    // Read once, so this window ends at the very instant the next one starts.
    const std::uint64_t now = steady_ms();
    // Exchange reads and clears in one step, so a count added at the same moment falls into this
    // window or the next and is not lost.
    const auto downloads = content_cache_counters.downloads.exchange(0);
    const auto download_bytes = content_cache_counters.download_bytes.exchange(0);
    const auto hits = content_cache_counters.hits.exchange(0);
    const auto hit_bytes = content_cache_counters.hit_bytes.exchange(0);
    const auto misses = content_cache_counters.misses.exchange(0);
    const auto window_start = content_cache_counters.window_start_ms.exchange(now);
    if (content_cache_timing_enabled() && (downloads != 0 || hits != 0 || misses != 0)) {
        write_line("Tovel content-cache connect-summary downloads=" + std::to_string(downloads) +
                   " downloadBytes=" + std::to_string(download_bytes) + " hits=" + std::to_string(hits) +
                   " hitBytes=" + std::to_string(hit_bytes) + " misses=" + std::to_string(misses) +
                   " cacheEnabled=" + (content_cache_enabled() ? "1" : "0") +
                   " windowMs=" + std::to_string(window_start == 0 ? 0 : now - window_start));
    }
    // Called at every scope change, but only the first call has an effect.
    schedule_content_cache_launch_janitor();
}

// The once flag is used up even when the cache is off or unavailable, so this is not tried again
// later in the process.
void schedule_content_cache_launch_janitor() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (!content_cache_enabled()) return;
        auto* cache = VornClientContentCache::shared_instance();
        if (cache == nullptr) return;
        run_on_utility_queue([cache] { cache->run_janitor(); });
    });
}

// The returned function shares ownership of the provider, so it and its copies stay usable after
// this call. Registering the scope listener first makes sure the counting window follows scope
// changes before any fetch runs.
NativeCookedAssetFetcher make_cooked_fetcher(NativeAddressProvider provider, AssetFetchKind kind) {
    listen_for_scope_changes();
    auto shared = std::make_shared<const SharedProvider>(SharedProvider{std::move(provider)});
    return [shared, kind](std::uint64_t asset_id, std::uint64_t content_hash, const std::string& path) {
        CookedFetch fetch;
        fetch.provider = shared;
        fetch.asset_id = asset_id;
        fetch.requested_hash = content_hash;
        fetch.path = path;
        fetch.kind = kind;
        fetch.scope = native_current_scope();
        fetch.start = Clock::now();
        // The first attempt runs on the caller's thread, including the call to the address
        // provider; only the answer is handled elsewhere.
        run_attempt(std::move(fetch));
    };
}

}  // namespace

NativeAuthState native_auth_state() {
    // Token, token base and scope come from a single snapshot, so they cannot mix two sessions.
    // The braces fill the result by position, so their order matters.
    auto snapshot = native_asset_session_snapshot();
    return {std::move(snapshot.token), std::move(snapshot.token_base), std::move(snapshot.scope)};
}

tovel::VornRequestScope native_current_scope() { return native_asset_request_scope(); }

void set_native_asset_renderer(NativeAssetRenderer entries) {
    // Built before the lock is taken. Threads that already hold the old table finish their calls
    // with it.
    auto shared = std::make_shared<const NativeAssetRenderer>(std::move(entries));
    std::lock_guard lock(renderer_mutex);
    installed_renderer = std::move(shared);
}

void listen_for_scope_changes() {
    static std::once_flag once;
    // However many fetchers are made, the listener is registered once.
    std::call_once(once, [] { set_native_asset_scope_change_listener(close_counting_window); });
}

ContentCacheCounters native_content_cache_counters() {
    return {content_cache_counters.downloads.load(), content_cache_counters.download_bytes.load(),
            content_cache_counters.hits.load(), content_cache_counters.hit_bytes.load(),
            content_cache_counters.misses.load()};
}

// This factory and the four below differ only in the kind they pass, which later selects the
// decoding and the renderer completion.
NativeCookedAssetFetcher make_native_cooked_mesh_asset_fetcher(NativeAddressProvider provider) {
    return make_cooked_fetcher(std::move(provider), AssetFetchKind::cooked_mesh);
}
NativeCookedAssetFetcher make_native_cooked_collision_asset_fetcher(NativeAddressProvider provider) {
    return make_cooked_fetcher(std::move(provider), AssetFetchKind::collision_artifact);
}
NativeCookedAssetFetcher make_native_sound_artifact_fetcher(NativeAddressProvider provider) {
    return make_cooked_fetcher(std::move(provider), AssetFetchKind::sound_artifact);
}
NativeCookedAssetFetcher make_native_cooked_texture_asset_fetcher(NativeAddressProvider provider) {
    return make_cooked_fetcher(std::move(provider), AssetFetchKind::cooked_texture);
}
NativeCookedAssetFetcher make_native_cooked_font_asset_fetcher(NativeAddressProvider provider) {
    return make_cooked_fetcher(std::move(provider), AssetFetchKind::cooked_font);
}

}  // namespace tovel::runtime
