/*
 * Drops the descriptors a runtime cannot use, scores the others and returns the best in any state
 * and the best that is ready. select_derived_artifact runs rank twice over the same list, and rank
 * gets its scores from derived_artifact_candidate_score, which checks asset, kind and usage and
 * then branches by asset kind. Each branch runs a candidate test before its score function; the
 * texture and sound scores rely on that test having proved the metadata type. No state is kept
 * between calls.
 */
#include "engine/core/artifacts/derived_artifact_selection.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tovel {
namespace {

// Scores are 64-bit: a texture's size term divides its largest side by the
// wanted size, which for a 1-pixel request and a 2^32-pixel side is far
// outside 32 bits.
using Score = std::int64_t;

// Penalty units: a quarter MiB for textures and sounds, a whole MiB for the other kinds.
constexpr std::uint64_t kQuarterMiB = 262144;
constexpr std::uint64_t kMiB = 1048576;

bool has_preference(const DerivedArtifactSelectionRequest& request, DerivedArtifactPreference preference) {
    // The request holds a plain number, so a value outside the enum, such as 7, matches no
    // preference and brings no bonus or penalty.
    return request.preference == static_cast<std::uint32_t>(preference);
}

// One point per whole `unit`, at most `cap`.
Score penalty(std::uint64_t bytes, std::uint64_t unit, std::uint64_t cap) {
    // With a quarter MiB unit and a cap of 30, 700,000 bytes cost 2 points and 10 MiB costs 30
    // rather than 40. The cap is applied before the cast, which keeps the value small enough for
    // Score.
    return static_cast<Score>(std::min(bytes / unit, cap));
}

bool contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool requirement_satisfied(std::string_view name, const RuntimeCapabilities& caps) {
    const auto& mesh = caps.mesh;
    // Whole names are tried first, then prefixes, then graphics APIs.
    if (name == "mesh.index-u32") return mesh.uint32_indices;
    if (name == "mesh.mesh-shaders") return mesh.mesh_shaders;
    if (name == "mesh.normalized-vertex-formats") return mesh.normalized_vertex_formats;
    if (name == "mesh.half-float-vertex-formats") return mesh.half_float_vertices;
    // The two layouts differ only in stride: a runtime with 6 attributes and a 64-byte stride
    // limit satisfies the packed layout below but not this one.
    if (name == "mesh.vertex-layout.world-lit-v1") return mesh.max_vertex_attributes >= 6 && mesh.max_vertex_stride >= 80;
    if (name == "mesh.vertex-layout.packed-world-lit-v2") {
        return mesh.max_vertex_attributes >= 6 && mesh.max_vertex_stride >= 32;
    }
    struct Prefixed {
        std::string_view prefix;
        bool (*satisfied)(std::string_view rest, const RuntimeCapabilities& caps);
    };
    // The first matching prefix decides, and the text after it is looked up in the capabilities.
    // No prefix here begins with another, so their order does not matter; a new entry should keep
    // that true.
    static constexpr std::array<Prefixed, 4> kPrefixed = {{
        {"shader.format.", [](std::string_view rest, const RuntimeCapabilities& c) { return contains(c.shader.formats, rest); }},
        {"shader.feature.", [](std::string_view rest, const RuntimeCapabilities& c) { return contains(c.shader.features, rest); }},
        {"audio.codec.", [](std::string_view rest, const RuntimeCapabilities& c) { return contains(c.audio.codecs, rest); }},
        {"cpu.", [](std::string_view rest, const RuntimeCapabilities& c) { return rest == c.cpu_architecture; }},
    }};
    for (const auto& entry : kPrefixed) {
        if (name.starts_with(entry.prefix)) return entry.satisfied(name.substr(entry.prefix.size()), caps);
    }
    static constexpr std::array<std::string_view, 5> kGraphicsApis = {
        "graphics.metal", "graphics.webgpu", "graphics.d3d11", "graphics.opengl", "graphics.gles3",
    };
    for (std::size_t i = 0; i < kGraphicsApis.size(); ++i) {
        // The position in the array is the API number less one: Metal is 1, GLES3 is 5, and 0
        // matches none. Reordering the array would change which runtimes qualify.
        if (name == kGraphicsApis[i]) return caps.graphics_api == i + 1;
    }
    // An unknown name counts as unmet, so a descriptor asking for something this code has not
    // learned is passed over instead of loaded.
    return false;
}

// --- Textures ----------------------------------------------------------------

enum class SemanticGroup { normal, single_channel, mask, color };

// The group picks the row of the points table and the formats that count as transcode targets. Its
// enumerators must stay in the table's row order.
SemanticGroup group_of(TextureArtifactSemantic semantic) {
    switch (semantic) {
        case TextureArtifactSemantic::normal:
            return SemanticGroup::normal;
        case TextureArtifactSemantic::roughness:
        case TextureArtifactSemantic::metallic:
        case TextureArtifactSemantic::scalar:
            return SemanticGroup::single_channel;
        case TextureArtifactSemantic::mask:
            return SemanticGroup::mask;
        // Semantics not named above rank as color.
        default:
            return SemanticGroup::color;
    }
}

bool encoding_usable(TextureArtifactEncoding encoding, const TextureRuntimeCapabilities& t) {
    using E = TextureArtifactEncoding;
    switch (encoding) {
        case E::ktx2_uastc:
            // Transcoding needs somewhere to transcode to.
            return t.basis_uastc_transcode &&
                   (t.rgba8 || t.astc_4x4 || t.astc_6x6 || t.bc7 || t.bc5 || t.bc4 || t.etc2 || t.eac);
        case E::ktx2_astc_4x4:
            return t.astc_4x4;
        case E::ktx2_astc_6x6:
            return t.astc_6x6;
        case E::ktx2_bc7:
            return t.bc7;
        case E::ktx2_bc5:
            return t.bc5;
        case E::ktx2_bc4:
            return t.bc4;
        case E::ktx2_etc2:
            return t.etc2;
        case E::ktx2_eac:
            return t.eac;
        case E::ktx2_rgba8:
        case E::rgba8_mip_tail:
            return t.rgba8;
        // A new encoding stays unusable until it gets a case here.
        default:
            return false;
    }
}

// Whether the runtime would transcode a UASTC texture of this semantic into
// a 4 x 4 block format (and so needs whole 4 x 4 blocks).
bool has_four_by_four_target(TextureArtifactSemantic semantic, const TextureRuntimeCapabilities& t) {
    // A runtime offering only rgba8 yields false for each group, so a 30 x 30 UASTC texture
    // remains usable there.
    switch (group_of(semantic)) {
        case SemanticGroup::normal:
            return t.bc5 || t.eac || t.astc_4x4;
        case SemanticGroup::single_channel:
            return t.bc4 || t.eac || t.astc_4x4;
        default:
            return t.bc7 || t.etc2 || t.astc_4x4;
    }
}

bool fits_whole_blocks(const TextureArtifactMetadata& m, const TextureRuntimeCapabilities& t) {
    // With one side zero the other is not tested either, so 0 x 30 passes.
    if (m.width == 0 || m.height == 0) return true;
    std::uint32_t block_width = 1;
    std::uint32_t block_height = 1;
    if (m.encoding == TextureArtifactEncoding::ktx2_uastc) {
        // For UASTC the block comes from the likely target, not from the metadata: 30 x 32 fails
        // here because 30 % 4 is 2.
        if (has_four_by_four_target(m.semantic, t)) block_width = block_height = 4;
    } else {
        // Stored block sizes of 0 and 1 both become 1, which keeps the modulo below from dividing
        // by zero.
        block_width = m.block_width < 2 ? 1 : m.block_width;
        block_height = m.block_height < 2 ? 1 : m.block_height;
    }
    return m.width % block_width == 0 && m.height % block_height == 0;
}

Score base_points(TextureArtifactSemantic semantic, TextureArtifactEncoding encoding) {
    // Columns: uastc, astc-4x4, astc-6x6, bc7, bc5, bc4, etc2, eac, rgba8, mip-tail.
    static constexpr std::array<std::array<Score, 10>, 4> kPoints = {{
        {80, 95, 0, 0, 100, 0, 0, 90, 40, 10},   // normal
        {80, 90, 0, 0, 0, 100, 0, 95, 40, 10},   // roughness, metallic, scalar
        {80, 98, 0, 100, 0, 0, 90, 0, 40, 10},   // mask
        {80, 98, 96, 100, 0, 0, 88, 0, 40, 10},  // color, ui, emissive, hdr-color
    }};
    // Encodings 1 to 10 map to columns 0 to 9; other values return before the table is indexed. A
    // zero in the table does not exclude an encoding, it only gives it the lowest base.
    const auto column = static_cast<std::uint32_t>(encoding);
    if (column < 1 || column > 10) return 0;
    return kPoints[static_cast<std::size_t>(group_of(semantic))][column - 1];
}

bool texture_candidate(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    const auto* m = std::get_if<TextureArtifactMetadata>(&d.metadata);
    // The metadata type is proved here, which texture_score depends on for its std::get.
    if (m == nullptr) return false;
    // A usage that names no known semantic sets no limit at this point; usage_matches has already
    // compared the texts.
    if (const auto wanted = texture_semantic_from_usage(request.usage); wanted && m->semantic != *wanted) return false;
    if (request.alpha_mode && m->alpha_mode != *request.alpha_mode) return false;
    const auto& t = request.capabilities.texture;
    return encoding_usable(m->encoding, t) && fits_whole_blocks(*m, t);
}

Score texture_score(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    using E = TextureArtifactEncoding;
    const auto& m = std::get<TextureArtifactMetadata>(d.metadata);
    Score base = base_points(m.semantic, m.encoding);
    // Enough to reorder close encodings: for color, BC7 goes from 100 to 108 and ASTC 4x4 from 98
    // to 106.
    if (has_preference(request, DerivedArtifactPreference::quality) &&
        (m.encoding == E::ktx2_bc7 || m.encoding == E::ktx2_astc_4x4)) {
        base += 8;
    }
    // For color this lifts ASTC 6x6 from 96 to 104, past BC7 at 100.
    if (has_preference(request, DerivedArtifactPreference::small_resident_size) && m.encoding == E::ktx2_astc_6x6) {
        base += 8;
    }

    // A stored maximum of 0 falls back to the longer of width and height.
    const std::uint64_t largest = m.maximum_dimension != 0 ? m.maximum_dimension : std::max(m.width, m.height);
    const std::uint32_t runtime_max = request.capabilities.texture.max_dimension_2d;
    // A request of 0, or one above the runtime's limit, becomes the runtime's limit.
    const std::uint64_t wanted = request.texture_max_dimension >= 1 && request.texture_max_dimension <= runtime_max
                                     ? request.texture_max_dimension
                                     : runtime_max;
    // Keeps the division below defined when the wanted size is 0.
    const std::uint64_t step = wanted < 2 ? 1 : wanted;

    // One base point is worth 1000, so encoding normally outweighs size. With 1024 wanted, a 4096
    // BC7 color texture scores 100000 - 504 = 99496 and still beats a 1024 ASTC 4x4 one at 98000 +
    // 32.
    Score score = base * 1000;
    if (largest > wanted) {
        // The fixed 500 exceeds the largest size bonus of 256, so with equal base and no size
        // preference a texture that fits beats one that is too large. The ratio then favours the
        // least oversized.
        score -= static_cast<Score>(largest / step) + 500;
    } else {
        // Among textures that fit, larger is better: 2048 adds 64 and 512 adds 16. The bonus stops
        // growing at 8192.
        score += static_cast<Score>(std::min<std::uint64_t>(largest, 8192) / 32);
    }
    if (has_preference(request, DerivedArtifactPreference::small_download)) {
        // At most 30 points, so size in bytes decides only between close scores. Going from 1024
        // to 512 pixels loses 16 points, which a saving of 16 quarter MiB, or 4 MiB, evens out.
        score -= penalty(d.download_size, kQuarterMiB, 30);
    } else if (has_preference(request, DerivedArtifactPreference::small_resident_size)) {
        score -= penalty(d.runtime_resident_size, kQuarterMiB, 30);
    }
    return score;
}

// --- Sounds and everything else ------------------------------------------------

bool sound_candidate(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    if (!runtime_requirements_satisfied(d.runtime_requirements, request.capabilities)) return false;
    const auto* m = std::get_if<AudioArtifactMetadata>(&d.metadata);
    const auto& audio = request.capabilities.audio;
    // The null test must come first, since the later terms read through the pointer. Both limits
    // are inclusive, and Ogg Opus is the only encoding accepted.
    return m != nullptr && m->encoding == AudioArtifactEncoding::ogg_opus && m->channels <= audio.max_channels &&
           m->sample_rate <= audio.max_sample_rate;
}

Score sound_score(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    const auto& m = std::get<AudioArtifactMetadata>(d.metadata);
    // The preferred rate is worth 10 points, the same as 10 quarter MiB. Under a size preference a
    // file with another rate wins once it is more than that much smaller, as long as neither
    // penalty reaches the cap.
    Score score = m.sample_rate == request.capabilities.audio.preferred_sample_rate ? 100 : 90;
    if (has_preference(request, DerivedArtifactPreference::small_download)) {
        score -= penalty(d.download_size, kQuarterMiB, 40);
    } else if (has_preference(request, DerivedArtifactPreference::small_resident_size)) {
        score -= penalty(d.runtime_resident_size, kQuarterMiB, 40);
    }
    return score;
}

// A mesh representation the runtime could fetch but not decode would stall
// the asset instead of falling back, so only what the runtime reads
// qualifies: packed GPU meshes for drawing, and for collision only the
// portable static mesh (the runtime has no reader for backend-native ones).
// A descriptor without metadata declares no encoding and stays eligible for
// drawing; the runtime tells its payload apart by magic.
bool mesh_decodable(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    // A usage that is neither of these, including an empty one, leaves both flags false, so packed
    // GPU meshes and portable physics meshes both qualify.
    const bool collision = request.usage == "collision";
    const bool render = request.usage == "render";
    if (const auto* gpu = std::get_if<GpuMeshArtifactMetadata>(&d.metadata)) {
        return !collision && gpu->encoding == GpuMeshArtifactEncoding::packed_world_lit_v2;
    }
    if (const auto* physics = std::get_if<PhysicsMeshArtifactMetadata>(&d.metadata)) {
        return !render && physics->encoding == PhysicsMeshArtifactEncoding::portable_static_mesh_v1;
    }
    if (std::holds_alternative<std::monostate>(d.metadata)) return !collision;
    return false;  // texture or audio metadata on a mesh
}

bool other_candidate(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    if (!runtime_requirements_satisfied(d.runtime_requirements, request.capabilities)) return false;
    // Kinds other than mesh need only their runtime requirements met.
    return request.asset_kind != AssetKind::mesh || mesh_decodable(request, d);
}

Score other_score(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    // Without the download preference every candidate scores 1, and rank then decides by download
    // size. With it the score can fall to 1 - 100 = -99.
    Score score = 1;
    if (has_preference(request, DerivedArtifactPreference::small_download)) score -= penalty(d.download_size, kMiB, 100);
    return score;
}

bool usage_matches(const DerivedArtifactSelectionRequest& request, const DerivedArtifactDescriptor& d) {
    // An empty text on either side matches, so a descriptor without a usage serves any request
    // that passes the other tests.
    return request.usage.empty() || d.usage_semantic.empty() || request.usage == d.usage_semantic;
}

const DerivedArtifactDescriptor* rank(const DerivedArtifactSelectionRequest& request,
                                      std::span<const DerivedArtifactDescriptor> descriptors, bool ready_only) {
    const DerivedArtifactDescriptor* best = nullptr;
    Score best_score = 0;
    for (const auto& d : descriptors) {
        if (ready_only && d.state != DerivedArtifactState::ready) continue;
        const auto score = derived_artifact_candidate_score(request, d);
        if (!score) continue;
        // The null test is needed because scores can be negative: a first candidate at -2 would
        // otherwise lose to the initial 0. Both comparisons are strict, so a full tie keeps the
        // earlier descriptor.
        if (best == nullptr || *score > best_score ||
            (*score == best_score && d.download_size < best->download_size)) {
            // Points into the caller's span, so it is valid only as long as that list is.
            best = &d;
            best_score = *score;
        }
    }
    return best;
}

}  // namespace

std::optional<std::int64_t> derived_artifact_candidate_score(const DerivedArtifactSelectionRequest& request,
                                                             const DerivedArtifactDescriptor& d) {
    if (d.logical_asset_id != request.logical_asset_id || d.asset_kind != request.asset_kind) return std::nullopt;
    if (!usage_matches(request, d)) return std::nullopt;
    // Each candidate test has to run before its score: std::get throws when the variant holds
    // another metadata type.
    switch (request.asset_kind) {
        case AssetKind::texture:
            if (!texture_candidate(request, d)) return std::nullopt;
            return texture_score(request, d);
        case AssetKind::sound:
            if (!sound_candidate(request, d)) return std::nullopt;
            return sound_score(request, d);
        default:
            if (!other_candidate(request, d)) return std::nullopt;
            return other_score(request, d);
    }
}

bool runtime_requirements_satisfied(const std::vector<std::string>& requirements,
                                    const RuntimeCapabilities& capabilities) {
    return std::all_of(requirements.begin(), requirements.end(),
                       [&](const std::string& name) { return requirement_satisfied(name, capabilities); });
}

DerivedArtifactSelection select_derived_artifact(const DerivedArtifactSelectionRequest& request,
                                                 std::span<const DerivedArtifactDescriptor> descriptors) {
    DerivedArtifactSelection result;
    // The descriptors are copied into the result, so it does not depend on the span afterwards.
    if (const auto* preferred = rank(request, descriptors, false)) result.preferred = *preferred;
    if (const auto* selected = rank(request, descriptors, true)) result.selected = *selected;

    // Every ready candidate also takes part in the first pass, so no preferred means no selected
    // either. When the preferred one is ready, the second pass picks the same descriptor, because
    // both use the same order.
    if (!result.preferred) {
        result.reason = "no compatible representation is available";
    } else if (result.preferred->state == DerivedArtifactState::ready) {
        result.reason = "selected the highest-ranked ready compatible representation";
    } else if (result.selected) {
        result.reason = "preferred representation is pending; selected the best ready fallback";
    } else {
        result.reason = "compatible representation is pending and no ready fallback exists";
    }
    return result;
}

}  // namespace tovel
