#pragma once

// The content fetchers a renderer's host installs: each turns a renderer's
// request for a cooked mesh, collision artifact, sound, texture or font into
// a metadata request against the project server's asset API, follows the
// answer to the content bytes (through the content cache when the URL names
// its digest), retries within a 120-second deadline, and ends in exactly one
// renderer completion, or in none when the renderer needs nothing more or
// the request scope changed meanwhile.
//
// Every completion runs on a worker thread of the client, never on the
// thread that called the fetcher (which holds the renderer's state lock).

#include "client/native_asset_session.hpp"
#include "client/server_urls.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovel::runtime {

enum class AssetFetchKind : std::uint8_t {
    cooked_mesh = 0,
    collision_artifact = 1,
    sound_artifact = 2,
    cooked_texture = 3,
    cooked_font = 4,
};

// Returns the runtime's authoring address, in any form vorn_http_base_url
// takes; asked once per attempt so a changed address applies to the next.
using NativeAddressProvider = std::function<std::string()>;
using NativeCookedAssetFetcher =
    std::function<void(std::uint64_t asset_id, std::uint64_t content_hash, const std::string& path)>;
using NativeRangeCompletion = std::function<void(std::vector<std::uint8_t> bytes)>;
using NativeContentRangeFetcher = std::function<void(const std::string& path, std::uint64_t offset,
                                                     std::uint64_t length, NativeRangeCompletion done)>;

// The token and scope every request carries are the process's native asset
// session (client/native_asset_session.hpp); a scope change there closes the
// content cache's counting window here once a fetcher exists.

[[nodiscard]] NativeCookedAssetFetcher make_native_cooked_mesh_asset_fetcher(NativeAddressProvider provider);
[[nodiscard]] NativeCookedAssetFetcher make_native_cooked_collision_asset_fetcher(NativeAddressProvider provider);
[[nodiscard]] NativeCookedAssetFetcher make_native_sound_artifact_fetcher(NativeAddressProvider provider);
[[nodiscard]] NativeCookedAssetFetcher make_native_cooked_texture_asset_fetcher(NativeAddressProvider provider);
[[nodiscard]] NativeCookedAssetFetcher make_native_cooked_font_asset_fetcher(NativeAddressProvider provider);

// Byte ranges of a content URL for streamed sounds: `done` gets exactly the
// requested bytes, or nothing on any failure; it is called exactly once.
[[nodiscard]] NativeContentRangeFetcher make_native_content_range_fetcher(NativeAddressProvider provider);

// Helpers for hosts; the same rules as the client's own requests.
[[nodiscard]] std::string content_base_url_for_authoring_address(const std::string& address);
[[nodiscard]] std::string absolute_content_url_for_authoring_address(const std::string& address,
                                                                     const std::string& url);
[[nodiscard]] std::string scoped_content_url_for_authoring_address(const std::string& address,
                                                                   const std::string& url,
                                                                   const tovel::VornRequestScope& scope);

// Counts since the last scope change.
struct ContentCacheCounters {
    std::uint64_t downloads = 0;
    std::uint64_t download_bytes = 0;
    std::uint64_t hits = 0;
    std::uint64_t hit_bytes = 0;
    std::uint64_t misses = 0;
};
[[nodiscard]] ContentCacheCounters native_content_cache_counters();

// The pieces of the rules that stand on their own.
// Delay before asking again about a representation still being produced:
// retryAfterMs shifted by min(attempt, 6), kept within 40..5000 ms.
[[nodiscard]] std::chrono::milliseconds processing_retry_delay(std::uint64_t retry_after_ms,
                                                               std::uint32_t processing_attempt);
// The "usage" item of a texture request path; "color" when absent or empty.
[[nodiscard]] std::string texture_usage_from_path(const std::string& path);
// Whether the bearer token may travel with a request: the request goes to
// the base address's own origin, and over TLS or to a loopback host.
[[nodiscard]] bool native_request_may_carry_token(const std::string& base, const std::string& url);
// VORN_CONTENT_CACHE / TOVEL_CONTENT_CACHE_TIMING style switch values.
[[nodiscard]] bool native_switch_on(const char* value);

}  // namespace tovel::runtime
