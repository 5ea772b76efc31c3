#pragma once

// The road from "a slot needs this texture" to a queued decode: per-request
// bookkeeping keyed by {asset, semantic}, the request itself with its
// coalescing and failure backoff, and the four host entries textures complete
// through (whole legacy blob, artifact metadata, artifact bytes, and the
// coalescing question the host asks before downloading).
//
// `_locked` functions run on the main thread with the state mutex held. The
// host entries may run on any thread: they copy the bytes, then take the
// state mutex, and the decode worker mutex only for the queue and the pool.

#include "engine/assets/decode_workers.hpp"
#include "engine/assets/material_textures.hpp"
#include "engine/assets/texture_tiers.hpp"
#include "engine/core/artifacts/runtime_capabilities.hpp"
#include "engine/render/state/runtime_app_state.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tovel::runtime {

// "color" for 0 and for any value outside 1 to 8.
[[nodiscard]] std::string_view texture_artifact_semantic_name(std::uint32_t semantic);
// Exact, case-sensitive; unknown, empty or null names give 0 ("color").
[[nodiscard]] std::uint32_t texture_artifact_semantic_from_name(const char* name);

struct TextureFetchFailure {
    std::uint64_t content_hash = 0;
    std::uint32_t attempts = 0; // 1 to 8
    std::int64_t retry_not_before_ms = 0;
};

// Valid only while its hash matches the content being asked for.
struct TextureNativeMaximumDimension {
    std::uint64_t content_hash = 0;
    std::uint32_t dimension = 0;
};

// Decoded and waiting for its GPU upload.
struct PendingTextureUpload {
    std::uint64_t content_hash = 0;
    std::uint32_t semantic = 0;
    std::string recipe_key;
    bool final = false;
    PreparedTextureArtifact artifact;
};

struct PendingTextureAverageFallback {
    TextureRequestKey request;
    TextureGpuKey cache_key;
    std::array<float, 4> rgba{};
};

inline constexpr std::size_t kTextureFetchLimit = 16;

struct TextureResidency {
    std::map<TextureRequestKey, std::uint64_t> pending_fetches; // expected hash, 0 while unknown
    std::map<TextureRequestKey, std::string> inflight_recipe_keys;
    std::map<TextureRequestKey, std::uint32_t> inflight_dimensions;
    std::map<TextureRequestKey, TextureDemandState> demand;
    std::map<TextureRequestKey, std::uint32_t> alpha_modes; // TextureArtifactAlphaMode values
    std::map<TextureRequestKey, TextureFetchFailure> failures;
    std::map<TextureRequestKey, TextureNativeMaximumDimension> native_maximums;
    std::map<TextureRequestKey, std::uint64_t> known_content_hashes;
    std::map<TextureRequestKey, PendingTextureUpload> pending_uploads;
    std::map<TextureRequestKey, std::int64_t> upgrade_retry_ms;
    TextureDimensionCap cap;
    std::vector<PendingTextureAverageFallback> pending_texture_average_fallbacks;
    // The draw path reads a copy of the known hashes that only the frame
    // writes; host entries mark it stale here.
    bool known_hashes_changed = false;
    // Start-up mark, once per connect (the stream restart clears it).
    std::optional<std::chrono::steady_clock::time_point> first_textured_geometry_at;

    RuntimeCapabilities capabilities;    // stated when choosing a representation
    std::function<std::int64_t()> clock; // steady ms; tests advance their own
    DecodeWorkerPool* pool = nullptr;    // the renderer's pool when null
    std::uint64_t current_frame = 0;     // the frame of the last residency step
    std::ostream* log_stream = nullptr;  // where the log lines go; standard error when logs are on if null

    // Null while runtime logs are off and no stream was given.
    [[nodiscard]] std::ostream* log() const;

    [[nodiscard]] std::int64_t now_ms() const;
    [[nodiscard]] DecodeWorkerPool& workers() const;
    // Erases the pending fetch, its recipe key and dimension.
    void end_fetch(const TextureRequestKey& key);
};

// The renderer's texture bookkeeping (guarded by the state mutex).
[[nodiscard]] TextureResidency& texture_residency();

// The asset record's hash when the world holds the asset as a texture and
// the hash is set, else the known hash of (asset, semantic), else 0.
[[nodiscard]] std::uint64_t texture_content_hash_locked(const RuntimeAppState& state, const TextureResidency& textures,
                                                        StableAssetId asset, std::uint32_t semantic);

// Asks for a texture at a dimension (0 asks for 1 pixel); starts at most one
// fetch or inline decode per key, and nothing while another asset's fetch of
// the same content will serve it, a backoff runs, or 16 fetches are pending.
void request_texture_asset_locked(RuntimeAppState& state, TextureResidency& textures, StableAssetId asset,
                                  std::uint32_t semantic, std::uint32_t dimension, std::uint32_t alpha_mode);

// Backoff of 100 ms x 2^min(attempts - 1, 5); another hash starts again at 1.
void mark_texture_fetch_failed_locked(TextureResidency& textures, const TextureRequestKey& key,
                                      std::uint64_t content_hash);
// Ends every pending request of that content (only those fetching `recipe_key`
// when it is not empty) and forgets the decode identity.
void finish_texture_artifact_requests_locked(TextureResidency& textures, std::uint64_t content_hash,
                                             std::uint32_t semantic, const std::string& recipe_key, bool success);

void complete_texture_blob_fetch_locked(RuntimeAppState& state, TextureResidency& textures, StableAssetId asset,
                                        std::uint64_t content_hash, std::uint64_t content_size,
                                        std::vector<std::byte> bytes);

struct TextureArtifactMetadataNote {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
    std::uint32_t semantic = 0;
    std::array<float, 4> average_rgba{};
    std::uint32_t dimension = 0;
    bool final = false;
};
// 0 ignored, 1 noted, 2 noted and the resident texture already suffices.
[[nodiscard]] std::uint8_t note_texture_artifact_metadata_locked(RuntimeAppState& state, TextureResidency& textures,
                                                                 const TextureArtifactMetadataNote& note);

struct TextureArtifactBytes {
    StableAssetId asset;
    std::uint64_t content_hash = 0;
    std::uint32_t semantic = 0;
    std::string recipe_key;
    bool final = false;
    std::vector<std::byte> staging; // taken from the pool and filled
};
void complete_texture_artifact_fetch_locked(RuntimeAppState& state, TextureResidency& textures,
                                            TextureArtifactBytes artifact);

// 0 fetch it, 1 an identical artifact is in flight or decoding, 2 resident
// and sufficient (the request is finished).
[[nodiscard]] std::uint8_t coalesce_texture_artifact_fetch_locked(RuntimeAppState& state, TextureResidency& textures,
                                                                  StableAssetId asset, std::uint64_t content_hash,
                                                                  std::uint32_t semantic,
                                                                  const std::string& recipe_key);

// Host entries: any thread; ids and hashes are decimal texts (null reads 0).
void varev_renderer_complete_texture_blob_fetch(const char* asset_id, const char* content_hash,
                                                std::uint64_t content_size, const std::uint8_t* bytes,
                                                std::size_t byte_count);
std::uint8_t varev_renderer_note_texture_artifact_metadata(const char* asset_id, const char* content_hash,
                                                           const char* semantic, float red, float green, float blue,
                                                           float alpha, std::uint32_t dimension, bool final);
void varev_renderer_complete_texture_artifact_fetch(const char* asset_id, const char* content_hash,
                                                    const char* semantic, const char* recipe_key, bool final,
                                                    const std::uint8_t* bytes, std::size_t byte_count);
std::uint8_t varev_renderer_coalesce_texture_artifact_fetch(const char* asset_id, const char* content_hash,
                                                            const char* semantic, const char* recipe_key);

} // namespace tovel::runtime
