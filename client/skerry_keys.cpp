/*
 * Derives the 16-byte ids of the skerry store, joins them with a digest into a key, and lays out a
 * parsed key as a mirror path or URL. The ids are hashes of prefixed text, so the same project
 * root and context give the same ids in every run.
 */
#include "client/skerry_keys.hpp"

#include "client/content_key.hpp"
#include "libs/base/sha256.hpp"

namespace tovel {
namespace fs = std::filesystem;

SkerryId deterministic_id_128(std::string_view text) {
    // The hash gives 64 hex digits; the first 32 fill the 16 bytes exactly, so the conversion
    // below cannot fail on length.
    const auto hex = sha256_hex({reinterpret_cast<const std::byte*>(text.data()), text.size()});
    SkerryId id{};
    (void)hex_to_bytes(std::string_view(hex).substr(0, 32), id);
    return id;
}

SkerryId skerry_partition_id(const fs::path& project_root) {
    return deterministic_id_128("tovel:skerry:partition:" + project_root.string());
}

SkerryId skerry_context_id(std::string_view context) {
    // The empty context has its own text, not the longer prefix with nothing after it.
    if (context.empty()) return deterministic_id_128("tovel:skerry:content");
    return deterministic_id_128("tovel:skerry:content-context:" + std::string(context));
}

std::string bytes_to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (auto b : bytes) {
        // High half first: 0x3f becomes "3f".
        out += kHex[b >> 4];
        out += kHex[b & 0xf];
    }
    return out;
}

bool hex_to_bytes(std::string_view text, std::span<std::uint8_t> out) {
    if (text.size() != out.size() * 2) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = hex_digit_value(text[2 * i]);
        const int low = hex_digit_value(text[2 * i + 1]);
        // Bytes before a bad digit are already written, so out is not to be used after false.
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

std::string skerry_content_key(std::string_view partition_hex, std::string_view digest_hex,
                               std::string_view context_hex) {
    std::string key(kSkerryKeyPrefix);
    key += partition_hex;
    key += ':';
    key += digest_hex;
    key += ':';
    key += context_hex;
    return key;
}

fs::path skerry_mirror_relative_path(const ParsedContentKey& key) {
    // A digest starting "ab12" goes under ab/ab12.../, and the context names the file, so equal
    // bytes put under two contexts are two files.
    const std::string digest(key.digest);
    return fs::path(std::string(key.partition)) / digest.substr(0, 2) / digest / (std::string(key.context) + ".blob");
}

std::string skerry_url(std::string_view base_url, const ParsedContentKey& key) {
    std::string url(base_url);
    url += "/skerry/v1/";
    url += key.partition;
    url += '/';
    url += key.digest;
    url += '/';
    url += key.context;
    return url;
}

fs::path skerry_mirror_root(const fs::path& project_root) { return project_root / "Content" / "skerry_mirror"; }

}  // namespace tovel
