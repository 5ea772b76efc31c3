#include <algorithm>
#include <stdexcept>

#include "engine/assets/texture_preparation.hpp"

namespace tovel::runtime {

namespace {

void append_u32(std::vector<std::byte>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFF));
}

void append_u64(std::vector<std::byte>& out, std::uint64_t value) {
    append_u32(out, static_cast<std::uint32_t>(value));
    append_u32(out, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

std::vector<std::byte> encode_texture_artifact_fragment(const TextureArtifactMetadata& metadata,
                                                        std::span<const TextureArtifactRange> ranges) {
    if (!metadata.range_addressable || metadata.supercompression_scheme != 0 || ranges.empty()) {
        throw std::runtime_error("texture artifact does not support native range fragments");
    }
    struct Placed {
        const TextureArtifactRange* range;
        const TextureArtifactLevelMetadata* level;
    };
    std::vector<Placed> placed;
    placed.reserve(ranges.size());
    for (const TextureArtifactRange& range : ranges) {
        const auto level = std::find_if(metadata.levels.begin(), metadata.levels.end(),
                                        [&](const TextureArtifactLevelMetadata& l) { return l.level == range.level; });
        if (level == metadata.levels.end() || range.bytes.size() != level->byte_size) {
            throw std::runtime_error("texture artifact range does not match manifest");
        }
        placed.push_back({&range, &*level});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.range->level < b.range->level; });

    std::uint64_t payload = 0;
    for (const Placed& p : placed) payload += p.range->bytes.size();
    std::vector<std::byte> out;
    out.reserve(32 + 16 * placed.size() + payload);
    for (char c : {'T', 'X', 'F', 'R'}) out.push_back(static_cast<std::byte>(c));
    append_u32(out, 1);
    append_u32(out, static_cast<std::uint32_t>(metadata.encoding));
    append_u32(out, metadata.color_space);
    append_u32(out, static_cast<std::uint32_t>(metadata.semantic));
    append_u32(out, placed.front().level->width);
    append_u32(out, placed.front().level->height);
    append_u32(out, static_cast<std::uint32_t>(placed.size()));
    for (const Placed& p : placed) {
        append_u32(out, p.level->width);
        append_u32(out, p.level->height);
        append_u64(out, p.range->bytes.size());
    }
    for (const Placed& p : placed) out.insert(out.end(), p.range->bytes.begin(), p.range->bytes.end());
    return out;
}

}  // namespace tovel::runtime
