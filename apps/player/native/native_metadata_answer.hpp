#pragma once

// What a cooked-asset metadata answer of the project server says, read
// without acting on it: the fetch decides what to do with each outcome. The
// body is outside input; nothing in it can make the reading fail other than
// by one of the outcomes below.

#include "apps/player/native/native_asset_client.hpp"
#include "apps/player/native/native_asset_renderer.hpp"
#include "client/server_urls.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovel::runtime {

enum class NativeMetadataOutcome {
    not_json,       // not a JSON object
    processing,     // the server is still cooking: ask again later
    rejected,       // "accepted" is not true
    invalid_url,    // the content URL does not make a request
    hash_mismatch,  // another content hash than the one asked for
    accepted,
};

struct NativeMetadataAnswer {
    NativeMetadataOutcome outcome = NativeMetadataOutcome::not_json;
    std::uint64_t retry_after_ms = 100;          // processing
    std::optional<std::uint64_t> resolved_hash;  // "contentHash" when it reads as one
    std::uint64_t compressed_size = 0;
    // Accepted:
    std::string content_url;  // absolute, with the request scope
    std::string hash_text;
    std::uint64_t uncompressed_size = 0;
    bool texture_artifact = false;  // a texture fetch whose answer selected an artifact
    std::string usage;
    std::string recipe_key;
    bool final = false;
    // A sound fetch's selected artifact, every field but the asset id.
    std::optional<NativeSoundArtifact> sound;
    // A texture artifact's average colour, when four numbers in 0..1.
    std::optional<std::array<float, 4>> average_rgba;
    std::uint32_t max_dimension = 0;
};

// `base` is the server the content URL is resolved against; a non-zero
// `requested_hash` must match the answer's "contentHash".
[[nodiscard]] NativeMetadataAnswer decode_native_metadata_answer(std::string_view body, AssetFetchKind kind,
                                                                 std::uint64_t requested_hash, const std::string& base,
                                                                 const tovel::VornRequestScope& scope);

}  // namespace tovel::runtime
