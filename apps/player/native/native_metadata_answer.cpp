/*
 * Turns the JSON text of a metadata answer into one outcome and the fields that go with it;
 * malformed JSON is an outcome too, not an exception. The small readers share one lookup that
 * accepts a null or non-object parent, so a missing nested object flows through as defaults
 * without a check at each level. The decoder tests its conditions in a fixed order and returns at
 * the first that applies. Fields of an accepted answer are filled last, and the sound record
 * copies some of them.
 */
#include "apps/player/native/native_metadata_answer.hpp"

#include "apps/player/native/native_request_support.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tovel::runtime {
namespace {

using nlohmann::json;

// A missing key or a value of another type reads as the default.
const json* member(const json* object, const char* key) {
    if (object == nullptr || !object->is_object()) return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}
bool read_bool(const json* object, const char* key) {
    const json* value = member(object, key);
    return value != nullptr && value->is_boolean() && value->get<bool>();
}
// Takes a number in whichever form the parser stored it. Fractions are cut off, so 12.9 reads as
// 12, while a negative number gives no value rather than a wrapped one.
std::optional<std::uint64_t> read_u64(const json* object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer()) {
        const auto signed_value = value->get<std::int64_t>();
        return signed_value < 0 ? std::nullopt : std::optional<std::uint64_t>(signed_value);
    }
    if (value->is_number_float()) {
        const double real = value->get<double>();
        // The upper bound is 2^64 itself: converting a double that large to a 64-bit integer is
        // undefined, so the range is tested before the cast.
        if (!std::isfinite(real) || real < 0 || real >= 18446744073709551616.0) return std::nullopt;
        return static_cast<std::uint64_t>(real);
    }
    return std::nullopt;
}
std::uint64_t read_u64_or(const json* object, const char* key, std::uint64_t fallback) {
    return read_u64(object, key).value_or(fallback);
}
std::uint32_t read_u32(const json* object, const char* key) {
    return static_cast<std::uint32_t>(read_u64_or(object, key, 0));
}
std::string read_string(const json* object, const char* key) {
    const json* value = member(object, key);
    return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Flattens the index to "offset:granule" pairs joined by commas, such as "0:0,4096:48000". An
// entry that is no object is skipped without leaving a comma behind; a number missing inside an
// entry becomes 0.
std::string seek_index_text(const json* audio) {
    const json* entries = member(audio, "seekIndex");
    if (entries == nullptr || !entries->is_array()) return {};
    std::string text;
    for (const auto& entry : *entries) {
        if (!entry.is_object()) continue;
        if (!text.empty()) text += ",";
        text += std::to_string(read_u64_or(&entry, "byteOffset", 0)) + ":" +
                std::to_string(read_u64_or(&entry, "granulePosition", 0));
    }
    return text;
}

// Reads hash_text, uncompressed_size and content_url from the answer, so the decoder has to fill
// those before it calls this. Without an "audio" object the audio fields come out as 0, false or
// empty.
NativeSoundArtifact sound_of(const json* selected, const NativeMetadataAnswer& answer) {
    const json* audio = member(selected, "audio");
    NativeSoundArtifact sound;
    sound.content_hash = answer.hash_text;
    sound.content_size = answer.uncompressed_size;
    sound.content_url = answer.content_url;
    sound.content_key = read_string(selected, "contentKey");
    sound.download_size = read_u64_or(selected, "downloadSize", 0);
    sound.sample_rate = read_u32(audio, "sampleRate");
    sound.channels = read_u32(audio, "channels");
    sound.frame_count = read_u64_or(audio, "frameCount", 0);
    sound.packet_duration_frames = read_u32(audio, "packetDurationFrames");
    sound.pre_skip_frames = read_u32(audio, "preSkipFrames");
    sound.end_trim_frames = read_u32(audio, "endTrimFrames");
    sound.seek_preroll_frames = read_u32(audio, "seekPrerollFrames");
    sound.has_loop = read_bool(audio, "hasLoop");
    sound.loop_start_frame = read_u64_or(audio, "loopStartFrame", 0);
    sound.loop_end_frame = read_u64_or(audio, "loopEndFrame", 0);
    sound.seek_index = seek_index_text(audio);
    return sound;
}

// All or nothing: one channel that is not a number or lies outside 0..1 drops the whole colour.
std::optional<std::array<float, 4>> average_rgba_of(const json* texture) {
    const json* average = member(texture, "averageRgba");
    if (average == nullptr || !average->is_array() || average->size() != 4) return std::nullopt;
    std::array<float, 4> rgba{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& value = (*average)[i];
        if (!value.is_number()) return std::nullopt;
        const double channel = value.get<double>();
        if (!std::isfinite(channel) || channel < 0.0 || channel > 1.0) return std::nullopt;
        rgba[i] = static_cast<float>(channel);
    }
    return rgba;
}

}  // namespace

NativeMetadataAnswer decode_native_metadata_answer(std::string_view body, AssetFetchKind kind,
                                                   std::uint64_t requested_hash, const std::string& base,
                                                   const tovel::VornRequestScope& scope) {
    NativeMetadataAnswer answer;
    const json document = json::parse(body.begin(), body.end(), nullptr, false);
    if (document.is_discarded() || !document.is_object()) return answer;
    // Tested before "accepted", so an answer that is still processing is reported as such whatever
    // else it says.
    if (read_bool(&document, "processing")) {
        answer.outcome = NativeMetadataOutcome::processing;
        answer.retry_after_ms = read_u64_or(&document, "retryAfterMs", 100);
        return answer;
    }
    if (!read_bool(&document, "accepted")) {
        answer.outcome = NativeMetadataOutcome::rejected;
        return answer;
    }
    const json* selected = member(&document, "selected");
    if (selected != nullptr && !selected->is_object()) selected = nullptr;

    answer.texture_artifact = kind == AssetFetchKind::cooked_texture && selected != nullptr;
    std::string content_url;
    // A font answer names its blob at the top level only.
    const json* in_selected = kind != AssetFetchKind::cooked_font ? member(selected, "contentUrl") : nullptr;
    // A string in the selected artifact wins even when it is empty; the top-level URL is read only
    // when the selected one is absent or no string.
    if (in_selected != nullptr && in_selected->is_string()) {
        content_url = in_selected->get<std::string>();
    } else {
        content_url = read_string(&document, "contentUrl");
    }
    answer.content_url = tovel::vorn_scoped_api_url(base, content_url, scope);
    if (!native_url_parses(answer.content_url)) {
        answer.outcome = NativeMetadataOutcome::invalid_url;
        return answer;
    }
    answer.resolved_hash = read_u64(&document, "contentHash");
    // Comparing an empty optional with a number counts as unequal, so an answer without a readable
    // hash also fails a request for a specific one. A requested hash of 0 skips the test, and the
    // hash text may then be "0".
    if (requested_hash != 0 && answer.resolved_hash != requested_hash) {
        answer.outcome = NativeMetadataOutcome::hash_mismatch;
        return answer;
    }
    answer.outcome = NativeMetadataOutcome::accepted;
    answer.hash_text = std::to_string(answer.resolved_hash.value_or(0));
    answer.uncompressed_size = read_u64_or(&document, "uncompressedSize", 0);
    answer.compressed_size = read_u64_or(&document, "compressedSize", 0);
    if (answer.texture_artifact) {
        answer.usage = read_string(&document, "usage");
        answer.recipe_key = read_string(selected, "recipeKey");
        answer.final = read_bool(&document, "final");
        const json* texture = member(selected, "texture");
        answer.average_rgba = average_rgba_of(texture);
        // The longer side counts: 1024 by 512 gives 1024, and a missing texture object gives 0.
        answer.max_dimension = std::max(read_u32(texture, "width"), read_u32(texture, "height"));
    }
    if (kind == AssetFetchKind::sound_artifact && selected != nullptr) answer.sound = sound_of(selected, answer);
    return answer;
}

}  // namespace tovel::runtime
