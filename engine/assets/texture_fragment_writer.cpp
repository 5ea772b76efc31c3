/*
 * Packs chosen mip levels of a range-addressable texture into one "TXFR" byte stream: a 32-byte
 * header, a 16-byte table entry per level, then the level bytes back to back. The ranges are
 * matched to the manifest and sorted by level number before anything is written, so the header's
 * width and height are those of the lowest level given. prepare_texture_artifact reads this layout
 * back, so field order and widths must change on both sides together.
 */
#include <algorithm>
#include <stdexcept>

#include "engine/assets/texture_preparation.hpp"
#include "engine/core/binary/binary_writer.hpp"

namespace tovel::runtime {

std::vector<std::byte> encode_texture_artifact_fragment(const TextureArtifactMetadata& metadata,
                                                        std::span<const TextureArtifactRange> ranges) {
    if (!metadata.range_addressable || metadata.supercompression_scheme != 0 || ranges.empty()) {
        throw std::runtime_error("texture artifact does not support native range fragments");
    }
    // Borrows from `ranges` and `metadata`, which both outlive the call, so sorting moves two
    // pointers and no pixel bytes.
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
    BinaryWriter out;
    // Two levels take 32 + 2 x 16 = 64 bytes ahead of their pixels, so one reservation covers the
    // whole stream.
    out.reserve(32 + 16 * placed.size() + payload);
    out.write_raw(std::as_bytes(std::span<const char>("TXFR", 4)));
    out.write_u32(1);
    out.write_u32(static_cast<std::uint32_t>(metadata.encoding));
    out.write_u32(metadata.color_space);
    out.write_u32(static_cast<std::uint32_t>(metadata.semantic));
    out.write_u32(placed.front().level->width);
    out.write_u32(placed.front().level->height);
    out.write_u32(static_cast<std::uint32_t>(placed.size()));
    for (const Placed& p : placed) {
        out.write_u32(p.level->width);
        out.write_u32(p.level->height);
        out.write_u64(p.range->bytes.size());
    }
    for (const Placed& p : placed) out.write_raw(p.range->bytes);
    return std::move(out).take();
}

}  // namespace tovel::runtime
