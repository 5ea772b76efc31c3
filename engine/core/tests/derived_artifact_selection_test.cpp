/*
 * Checks how one artifact is picked from a list of descriptors for an asset. Scoring returns no
 * value for a descriptor that the request or the runtime rules out, and otherwise a signed number.
 * Selection then reports the best score whatever its state as preferred, the best ready one as
 * selected, and a text saying why. Small builders make descriptors and requests that share one
 * asset id, and table rows vary them. Expected scores are exact, so a changed weight, step or cap
 * shows up here. Preference 0 asks for quality, 1 is neutral, 2 favours a small resident size and
 * 3 a small download.
 */
#include "engine/core/artifacts/derived_artifact_selection.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tovel {
namespace {

constexpr StableAssetId kAsset{1234};
constexpr std::uint64_t kMiB = 1048576;

using State = DerivedArtifactState;
using Enc = TextureArtifactEncoding;
using Sem = TextureArtifactSemantic;

// Metadata and usage keep their defaults. Textures and sounds are refused without metadata, but
// kinds such as animation and font are not, so tests of pure ranking can build on this alone.
DerivedArtifactDescriptor plain(AssetKind kind, State state, std::uint64_t download, std::string id) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = kAsset;
    d.asset_kind = kind;
    d.state = state;
    d.download_size = download;
    d.artifact_id = std::move(id);
    return d;
}

DerivedArtifactDescriptor texture(Enc encoding, Sem semantic, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t block = 4) {
    // 1000 bytes is under one 256 KiB step, so the default download costs no points.
    // maximum_dimension is not set here, and scoring then falls back to the larger of width and
    // height.
    auto d = plain(AssetKind::texture, State::ready, 1000, "texture");
    TextureArtifactMetadata m;
    m.encoding = encoding;
    m.semantic = semantic;
    m.width = width;
    m.height = height;
    m.block_width = block;
    m.block_height = block;
    m.bytes_per_block = 16;
    d.metadata = m;
    return d;
}

// Returns a reference into the descriptor, so callers edit it in place. std::get throws
// std::bad_variant_access if the metadata holds another type.
TextureArtifactMetadata& texture_of(DerivedArtifactDescriptor& d) { return std::get<TextureArtifactMetadata>(d.metadata); }

DerivedArtifactDescriptor sound(std::uint32_t sample_rate, std::uint32_t channels) {
    auto d = plain(AssetKind::sound, State::ready, 1000, "sound");
    AudioArtifactMetadata m;
    m.encoding = AudioArtifactEncoding::ogg_opus;
    m.sample_rate = sample_rate;
    m.channels = channels;
    m.frame_count = 480;
    d.metadata = m;
    return d;
}

DerivedArtifactSelectionRequest request_for(AssetKind kind, std::string usage = "") {
    DerivedArtifactSelectionRequest r;
    r.logical_asset_id = kAsset;
    r.asset_kind = kind;
    r.usage = std::move(usage);
    return r;
}

std::optional<std::string> id_of(const std::optional<DerivedArtifactDescriptor>& d) {
    if (!d) return std::nullopt;
    return d->artifact_id;
}

TEST(DerivedArtifactSelection, ChoicesAndReasons) {
    using std::nullopt;
    const auto animation = AssetKind::animation;
    // Preferred may be in a state other than ready, selected may not. Where the best is cooking, a
    // scores 1 and b, at 3 MiB, scores 1 - 3 = -2: a is preferred, b is selected, and the reason
    // speaks of a fallback. The value 9, which has no name, counts as not ready. On equal scores
    // the smaller download wins, and after that the earlier entry.
    struct Case {
        const char* what;
        std::vector<DerivedArtifactDescriptor> descriptors;
        std::optional<std::string> selected, preferred;
        const char* reason;
    };
    // With the small-download preference every other kind scores 1 minus one
    // point per whole MiB, which orders these by size.
    const Case cases[] = {
        {"nothing", {}, nullopt, nullopt, "no compatible representation is available"},
        {"best is ready",
         {plain(animation, State::ready, 0, "a"), plain(animation, State::ready, 3 * kMiB, "b")},
         "a", "a", "selected the highest-ranked ready compatible representation"},
        {"best is cooking",
         {plain(animation, State::cooking, 0, "a"), plain(animation, State::ready, 3 * kMiB, "b")},
         "b", "a", "preferred representation is pending; selected the best ready fallback"},
        {"best has failed",
         {plain(animation, State::ready, 3 * kMiB, "b"), plain(animation, State::failed, 0, "a")},
         "b", "a", "preferred representation is pending; selected the best ready fallback"},
        {"only cooking", {plain(animation, State::cooking, 0, "a")}, nullopt, "a",
         "compatible representation is pending and no ready fallback exists"},
        {"equal scores: smaller download",
         {plain(animation, State::ready, 1000, "a"), plain(animation, State::ready, 999, "b")},
         "b", "b", "selected the highest-ranked ready compatible representation"},
        {"equal scores and sizes: earlier stays",
         {plain(animation, State::ready, 1000, "a"), plain(animation, State::ready, 1000, "b")},
         "a", "a", "selected the highest-ranked ready compatible representation"},
        {"other asset and other kind ignored",
         {[] {
              // With no download cost this one would score 1 and beat c, which scores 1 - 5 = -4.
              // It must stay out of both results because its asset id differs, not because of its
              // rank.
              auto d = plain(AssetKind::animation, State::ready, 0, "other-asset");
              d.logical_asset_id = StableAssetId{99};
              return d;
          }(),
          plain(AssetKind::script, State::ready, 0, "other-kind"), plain(animation, State::ready, 5 * kMiB, "c")},
         "c", "c", "selected the highest-ranked ready compatible representation"},
        {"unknown state is not ready",
         {plain(animation, static_cast<State>(9), 0, "a")}, nullopt, "a",
         "compatible representation is pending and no ready fallback exists"},
    };
    auto request = request_for(animation);
    // With preference 0, 1 or 2 these rows would tie at 1 and be settled by download size or
    // position, so the ranking by score would go untested.
    request.preference = 3;
    for (const auto& c : cases) {
        const auto choice = select_derived_artifact(request, c.descriptors);
        EXPECT_EQ(id_of(choice.selected), c.selected) << c.what;
        EXPECT_EQ(id_of(choice.preferred), c.preferred) << c.what;
        EXPECT_EQ(choice.reason, c.reason) << c.what;
    }
}

TEST(DerivedArtifactSelection, SelectedAndPreferredAreFullCopies) {
    auto d = texture(Enc::ktx2_rgba8, Sem::color, 64, 64);
    // The url, recipe key and average colour are set so that a result copied field by field would
    // fail if it dropped one of them.
    d.content_url = "/blob";
    d.recipe_key = "sha256:r";
    texture_of(d).average_rgba = std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f};
    const std::vector<DerivedArtifactDescriptor> list = {d};
    const auto choice = select_derived_artifact(request_for(AssetKind::texture, "color"), list);
    ASSERT_TRUE(choice.selected && choice.preferred);
    EXPECT_EQ(*choice.selected, d);
    EXPECT_EQ(*choice.preferred, d);
}

TEST(DerivedArtifactSelection, UsageMatching) {
    struct Case {
        const char* request_usage;
        const char* descriptor_usage;
        bool candidate;
    };
    // A usage left empty on either side fits; two filled ones must be equal byte for byte, so a
    // capital letter or a trailing space rules the descriptor out.
    const Case cases[] = {
        {"", "", true},          {"", "render", true},         {"render", "", true},
        {"render", "render", true}, {"render", "Render", false}, {"color", "normal", false},
        {"color", "collision", false}, {"sound", "sound ", false},
    };
    for (const auto& c : cases) {
        auto d = plain(AssetKind::animation, State::ready, 0, "a");
        d.usage_semantic = c.descriptor_usage;
        EXPECT_EQ(derived_artifact_candidate_score(request_for(AssetKind::animation, c.request_usage), d).has_value(),
                  c.candidate)
            << '"' << c.request_usage << "\" vs \"" << c.descriptor_usage << '"';
    }
}

TEST(DerivedArtifactSelection, NormalMapPrefersBc5OverBc7) {
    TextureRuntimeCapabilities caps;
    caps.bc5 = caps.bc7 = true;
    auto request = request_for(AssetKind::texture, "normal");
    request.capabilities.texture = caps;
    auto bc7 = texture(Enc::ktx2_bc7, Sem::normal, 256, 256);
    bc7.artifact_id = "bc7";
    auto bc5 = texture(Enc::ktx2_bc5, Sem::normal, 256, 256);
    bc5.artifact_id = "bc5";
    // bc7 stands first and both have the same size and download, so it would win a tie. bc5 is
    // chosen only if its score for a normal map is higher.
    const std::vector<DerivedArtifactDescriptor> list = {bc7, bc5};
    EXPECT_EQ(id_of(select_derived_artifact(request, list).selected), "bc5");
}

TEST(DerivedArtifactSelection, TextureCandidates) {
    struct Case {
        const char* what;
        // The request usage is read in two ways. If it names a semantic, as normal does, the
        // texture's semantic must match; NORMAL and albedo name none, so the semantic is left
        // open. As plain text it must also equal the descriptor's usage if that is set, which is
        // why NORMAL against normal is refused.
        std::string usage;
        std::function<void(TextureRuntimeCapabilities&)> caps;
        DerivedArtifactDescriptor descriptor;
        // Without a value the request leaves the alpha mode open; with one, the texture's mode
        // must be equal.
        std::optional<TextureArtifactAlphaMode> alpha_mode;
        bool candidate;
    };
    // Pointers to members let a row name capability flags as data. rgba8 is a separate argument,
    // on by default, and some rows switch it off to prove that an encoding is allowed by its own
    // flag and not through rgba8.
    auto with = [](std::initializer_list<bool TextureRuntimeCapabilities::*> list, bool rgba8 = true) {
        // The list's array dies with this call; the returned function keeps a copy.
        return [flags = std::vector(list), rgba8](TextureRuntimeCapabilities& t) {
            t.rgba8 = rgba8;
            for (auto flag : flags) t.*flag = true;
        };
    };
    using T = TextureRuntimeCapabilities;
    auto with_usage_semantic = [](DerivedArtifactDescriptor d, const char* usage) {
        d.usage_semantic = usage;
        return d;
    };
    auto with_alpha = [](DerivedArtifactDescriptor d, TextureArtifactAlphaMode mode) {
        texture_of(d).alpha_mode = mode;
        return d;
    };
    auto with_requirement = [](DerivedArtifactDescriptor d, const char* name) {
        // A texture passes with a requirement the runtime doesn't know, whereas a sound or a mesh
        // is refused for one.
        d.runtime_requirements = {name};
        return d;
    };
    auto without_metadata = [](DerivedArtifactDescriptor d) {
        d.metadata = std::monostate{};
        return d;
    };
    // Block-compressed textures need sides that are whole multiples of the block: 66 % 4 = 2
    // refuses bc7, and 64 % 6 = 4 refuses astc 6x6. For uastc the rule depends on the format it is
    // transcoded into, and so on the semantic. Colour can go to bc7 or etc2, normals to eac,
    // roughness to bc4, and then 1002 % 4 = 2 refuses the texture. If the runtime has no 4x4
    // target for the semantic, as for a normal map with bc7 alone, rgba8 takes over and the size
    // no longer matters.
    const Case cases[] = {
        {"semantic named by usage", "normal", with({&T::bc5}), texture(Enc::ktx2_bc5, Sem::normal, 64, 64), {}, true},
        {"semantic differs", "normal", with({&T::bc7}), texture(Enc::ktx2_bc7, Sem::color, 64, 64), {}, false},
        {"usage in capitals names no semantic", "NORMAL", with({&T::bc7}),
         texture(Enc::ktx2_bc7, Sem::color, 64, 64), {}, true},
        {"usage in capitals against a usage semantic", "NORMAL", with({&T::bc7}),
         with_usage_semantic(texture(Enc::ktx2_bc7, Sem::normal, 64, 64), "normal"), {}, false},
        {"other usage names no semantic", "albedo", with({}), texture(Enc::ktx2_rgba8, Sem::mask, 64, 64), {}, true},
        {"alpha mode equal", "", with({}),
         with_alpha(texture(Enc::ktx2_rgba8, Sem::color, 64, 64), TextureArtifactAlphaMode::coverage),
         TextureArtifactAlphaMode::coverage, true},
        {"alpha mode differs", "", with({}), texture(Enc::ktx2_rgba8, Sem::color, 64, 64),
         TextureArtifactAlphaMode::straight, false},
        {"no alpha mode asked", "", with({}),
         with_alpha(texture(Enc::ktx2_rgba8, Sem::color, 64, 64), TextureArtifactAlphaMode::straight), {}, true},
        {"no texture metadata", "", with({}), without_metadata(texture(Enc::ktx2_rgba8, Sem::color, 64, 64)), {},
         false},
        {"unknown requirement is ignored for textures", "", with({}),
         with_requirement(texture(Enc::ktx2_rgba8, Sem::color, 64, 64), "gpu.quantum"), {}, true},
        // Encodings and the flags that allow them.
        {"astc 4x4", "", with({&T::astc_4x4}, false), texture(Enc::ktx2_astc_4x4, Sem::color, 64, 64), {}, true},
        {"astc 4x4 without flag", "", with({&T::astc_6x6}), texture(Enc::ktx2_astc_4x4, Sem::color, 64, 64), {},
         false},
        {"astc 6x6", "", with({&T::astc_6x6}, false), texture(Enc::ktx2_astc_6x6, Sem::color, 60, 66, 6), {}, true},
        {"bc7", "", with({&T::bc7}, false), texture(Enc::ktx2_bc7, Sem::color, 64, 64), {}, true},
        {"bc5 without flag", "", with({&T::bc7, &T::bc4}), texture(Enc::ktx2_bc5, Sem::normal, 64, 64), {}, false},
        {"bc4", "", with({&T::bc4}, false), texture(Enc::ktx2_bc4, Sem::scalar, 64, 64), {}, true},
        {"etc2", "", with({&T::etc2}, false), texture(Enc::ktx2_etc2, Sem::color, 64, 64), {}, true},
        {"eac", "", with({&T::eac}, false), texture(Enc::ktx2_eac, Sem::normal, 64, 64), {}, true},
        {"eac without flag", "", with({&T::etc2}), texture(Enc::ktx2_eac, Sem::normal, 64, 64), {}, false},
        {"rgba8", "", with({}), texture(Enc::ktx2_rgba8, Sem::color, 64, 64, 1), {}, true},
        {"rgba8 without flag", "", with({&T::bc7}, false), texture(Enc::ktx2_rgba8, Sem::color, 64, 64), {}, false},
        {"mip tail", "", with({}), texture(Enc::rgba8_mip_tail, Sem::color, 3, 5, 1), {}, true},
        {"encoding 0", "", with({&T::bc7, &T::basis_uastc_transcode}), texture(Enc::unknown, Sem::color, 64, 64), {},
         false},
        {"encoding 11", "", with({&T::bc7, &T::basis_uastc_transcode}),
         texture(static_cast<Enc>(11), Sem::color, 64, 64), {}, false},
        {"uastc needs the transcoder", "", with({&T::bc7}), texture(Enc::ktx2_uastc, Sem::color, 64, 64), {}, false},
        {"uastc needs a target", "", with({&T::basis_uastc_transcode}, false),
         texture(Enc::ktx2_uastc, Sem::color, 64, 64), {}, false},
        {"uastc into rgba8", "", with({&T::basis_uastc_transcode}), texture(Enc::ktx2_uastc, Sem::color, 64, 64), {},
         true},
        // Whole blocks.
        {"uastc 1002 x 1000 with a 4x4 colour target", "", with({&T::basis_uastc_transcode, &T::bc7}),
         texture(Enc::ktx2_uastc, Sem::color, 1002, 1000), {}, false},
        {"uastc 1002 x 1000 into rgba8", "", with({&T::basis_uastc_transcode}),
         texture(Enc::ktx2_uastc, Sem::color, 1002, 1000), {}, true},
        {"uastc normal with only a colour 4x4 target", "", with({&T::basis_uastc_transcode, &T::bc7}),
         texture(Enc::ktx2_uastc, Sem::normal, 1002, 1000), {}, true},
        {"uastc normal with eac", "", with({&T::basis_uastc_transcode, &T::eac}),
         texture(Enc::ktx2_uastc, Sem::normal, 1002, 1000), {}, false},
        {"uastc roughness with bc4", "", with({&T::basis_uastc_transcode, &T::bc4}),
         texture(Enc::ktx2_uastc, Sem::roughness, 1002, 1000), {}, false},
        {"uastc metallic with bc5 only", "", with({&T::basis_uastc_transcode, &T::bc5}),
         texture(Enc::ktx2_uastc, Sem::metallic, 1002, 1000), {}, true},
        {"uastc mask with astc 4x4", "", with({&T::basis_uastc_transcode, &T::astc_4x4}),
         texture(Enc::ktx2_uastc, Sem::mask, 1002, 1000), {}, false},
        {"uastc unnamed semantic counts as colour", "", with({&T::basis_uastc_transcode, &T::etc2}),
         texture(Enc::ktx2_uastc, static_cast<Sem>(40), 1002, 1000), {}, false},
        {"bc7 width not a multiple of 4", "", with({&T::bc7}), texture(Enc::ktx2_bc7, Sem::color, 66, 64), {}, false},
        {"bc7 height not a multiple of 4", "", with({&T::bc7}), texture(Enc::ktx2_bc7, Sem::color, 64, 6), {}, false},
        {"zero width skips the block check", "", with({&T::bc7}), texture(Enc::ktx2_bc7, Sem::color, 0, 6), {}, true},
        {"zero height skips the block check", "", with({&T::bc7}), texture(Enc::ktx2_bc7, Sem::color, 5, 0), {}, true},
        {"block size 0 counts as 1", "", with({&T::bc7}), texture(Enc::ktx2_bc7, Sem::color, 7, 5, 0), {}, true},
        {"astc 6x6 needs multiples of 6", "", with({&T::astc_6x6}), texture(Enc::ktx2_astc_6x6, Sem::color, 64, 66, 6),
         {}, false},
    };
    for (const auto& c : cases) {
        auto request = request_for(AssetKind::texture, c.usage);
        c.caps(request.capabilities.texture);
        request.alpha_mode = c.alpha_mode;
        EXPECT_EQ(derived_artifact_candidate_score(request, c.descriptor).has_value(), c.candidate) << c.what;
    }
}

TEST(DerivedArtifactSelection, TextureScores) {
    // A score is a base for encoding and semantic, plus a size term, plus terms for the
    // preference. Within the size limit the size term is side / 32, with the side capped at 8192:
    // 1024 gives 32 and 16384 gives 256. Above the limit it is minus side / limit and minus 500:
    // 2048 against 1024 gives 100000 - 2 - 500 = 99498.
    struct Case {
        const char* what;
        DerivedArtifactDescriptor descriptor;
        std::uint32_t preference;
        // The limit is the smaller of this and the runtime maximum, or the runtime maximum alone
        // if this is 0, and it is at least 1. With 8192 wanted and a runtime maximum of 2048, a
        // 4096 texture is judged against 2048.
        std::uint32_t wanted;       // texture_max_dimension
        std::uint32_t runtime_max;  // max_dimension_2d
        std::int64_t score;
    };
    // Sizes cost one point per whole 256 KiB, up to 30, and the preference decides which size
    // counts: resident for 2, download for 3. So 5 * 262144 + 1 bytes cost 5, 262143 bytes cost
    // nothing, and 100 MiB, which is 400 steps, costs 30.
    auto sized = [](DerivedArtifactDescriptor d, std::uint32_t maximum_dimension, std::uint64_t download,
                    std::uint64_t resident) {
        texture_of(d).maximum_dimension = maximum_dimension;
        d.download_size = download;
        d.runtime_resident_size = resident;
        return d;
    };
    // As the largest side against a limit of 1 this gives 100000 - 4294967295 - 500 = -4294867795.
    // In 32 bits that wraps to 99501, which would beat the 99498 of the 2048 texture asked at
    // 1024.
    constexpr auto kU32Max = std::numeric_limits<std::uint32_t>::max();
    // The quality preference adds 8000 to bc7 and astc 4x4 but nothing to bc5: astc 4x4 for colour
    // goes from 98000 to 106000, plus 1 for its 32-pixel side. The later rows use sides of 0,
    // which add nothing, so they show the bases bare. A base of 0, as for bc5 with ui or astc 6x6
    // with mask, ranks low but is still a candidate.
    const Case cases[] = {
        {"2048 bc7 asked at 1024", texture(Enc::ktx2_bc7, Sem::color, 2048, 2048), 1, 1024, 4096, 99498},
        {"1024 bc7 asked at 1024", texture(Enc::ktx2_bc7, Sem::color, 1024, 1024), 1, 1024, 4096, 100032},
        {"maximum dimension wins over sides", sized(texture(Enc::ktx2_bc7, Sem::color, 64, 64), 512, 0, 0), 1, 0,
         4096, 100016},
        {"larger side when maximum is 0", texture(Enc::ktx2_bc7, Sem::color, 64, 320), 1, 0, 4096, 100010},
        {"size bonus capped at 8192", texture(Enc::ktx2_bc7, Sem::color, 16384, 16384), 1, 0, 16384, 100256},
        {"wanted above runtime max uses runtime max", texture(Enc::ktx2_bc7, Sem::color, 4096, 4096), 1, 8192, 2048,
         100000 - 2 - 500},
        {"runtime max 0: step 1", texture(Enc::ktx2_bc7, Sem::color, 4, 4), 1, 0, 0, 100000 - 4 - 500},
        {"wanted 1", texture(Enc::ktx2_bc7, Sem::color, 8, 8), 1, 1, 4096, 100000 - 8 - 500},
        // 64-bit: a 32-bit score would wrap here and rank this texture first.
        {"largest side 2^32-1 asked at 1", sized(texture(Enc::ktx2_bc7, Sem::color, 4, 4), kU32Max, 0, 0), 1, 1, 4096,
         100000 - static_cast<std::int64_t>(kU32Max) - 500},
        {"quality bonus for bc7", texture(Enc::ktx2_bc7, Sem::color, 1024, 1024), 0, 1024, 4096, 108032},
        {"quality bonus for astc 4x4", texture(Enc::ktx2_astc_4x4, Sem::color, 32, 32), 0, 0, 4096, 106001},
        {"no quality bonus for bc5", texture(Enc::ktx2_bc5, Sem::normal, 32, 32), 0, 0, 4096, 100001},
        {"small resident size bonus for astc 6x6",
         sized(texture(Enc::ktx2_astc_6x6, Sem::color, 0, 0), 0, 0, 5 * 262144 + 1), 2, 0, 4096, 104000 - 5},
        {"resident penalty capped at 30", sized(texture(Enc::ktx2_bc7, Sem::color, 0, 0), 0, 0, 100 * kMiB), 2, 0,
         4096, 100000 - 30},
        {"download penalty", sized(texture(Enc::ktx2_bc7, Sem::color, 0, 0), 0, 262143, 100 * kMiB), 3, 0, 4096,
         100000},
        {"download penalty capped at 30", sized(texture(Enc::ktx2_bc7, Sem::color, 0, 0), 0, 31 * 262144, 0), 3, 0,
         4096, 100000 - 30},
        {"neutral ignores sizes", sized(texture(Enc::ktx2_bc7, Sem::color, 0, 0), 0, 100 * kMiB, 100 * kMiB), 1, 0,
         4096, 100000},
        {"normal eac", texture(Enc::ktx2_eac, Sem::normal, 0, 0), 1, 0, 4096, 90000},
        {"scalar eac", texture(Enc::ktx2_eac, Sem::scalar, 0, 0), 1, 0, 4096, 95000},
        {"roughness bc4", texture(Enc::ktx2_bc4, Sem::roughness, 0, 0), 1, 0, 4096, 100000},
        {"mask etc2", texture(Enc::ktx2_etc2, Sem::mask, 0, 0), 1, 0, 4096, 90000},
        {"mask astc 6x6", texture(Enc::ktx2_astc_6x6, Sem::mask, 0, 0, 6), 1, 0, 4096, 0},
        {"colour etc2", texture(Enc::ktx2_etc2, Sem::color, 0, 0), 1, 0, 4096, 88000},
        {"hdr colour astc 6x6", texture(Enc::ktx2_astc_6x6, Sem::hdr_color, 0, 0, 6), 1, 0, 4096, 96000},
        {"ui bc5", texture(Enc::ktx2_bc5, Sem::ui, 0, 0), 1, 0, 4096, 0},
        {"unnamed semantic scores as colour", texture(Enc::ktx2_astc_4x4, static_cast<Sem>(17), 0, 0), 1, 0, 4096,
         98000},
        {"uastc", texture(Enc::ktx2_uastc, Sem::metallic, 0, 0), 1, 0, 4096, 80000},
        {"rgba8", texture(Enc::ktx2_rgba8, Sem::emissive, 0, 0), 1, 0, 4096, 40000},
        {"mip tail", texture(Enc::rgba8_mip_tail, Sem::normal, 0, 0), 1, 0, 4096, 10000},
    };
    for (const auto& c : cases) {
        auto request = request_for(AssetKind::texture);
        auto& t = request.capabilities.texture;
        // Turning on the encoding flags keeps missing support out of these rows. The comparison
        // below also demands a candidate, because an empty optional equals no number.
        t.rgba8 = t.basis_uastc_transcode = t.astc_4x4 = t.astc_6x6 = t.bc7 = t.bc5 = t.bc4 = t.etc2 = t.eac = true;
        t.max_dimension_2d = c.runtime_max;
        request.preference = c.preference;
        request.texture_max_dimension = c.wanted;
        EXPECT_EQ(derived_artifact_candidate_score(request, c.descriptor), c.score) << c.what;
    }
}

TEST(DerivedArtifactSelection, SmallerTextureWinsWhenTheLargerExceedsTheWantedSize) {
    auto request = request_for(AssetKind::texture, "color");
    request.capabilities.texture.bc7 = true;
    request.texture_max_dimension = 1024;
    auto large = texture(Enc::ktx2_bc7, Sem::color, 2048, 2048);
    large.artifact_id = "2048";
    auto small = texture(Enc::ktx2_bc7, Sem::color, 1024, 1024);
    small.artifact_id = "1024";
    auto huge = texture(Enc::ktx2_bc7, Sem::color, 4, 4);
    // The sides are 4, yet this field takes precedence over them, so the texture is scored as if
    // its side were 2^32-1.
    texture_of(huge).maximum_dimension = std::numeric_limits<std::uint32_t>::max();
    huge.artifact_id = "huge";
    const std::vector<DerivedArtifactDescriptor> list = {huge, large, small};
    EXPECT_EQ(id_of(select_derived_artifact(request, list).selected), "1024");
    // With a limit of 1 the scores are 100000 - 1024 - 500 = 98476 for the 1024 texture, 97452 for
    // the 2048 one, and far below zero for huge.
    request.texture_max_dimension = 1;
    // Both exceed 1 pixel; the one that exceeds it least wins, not a wrapped score.
    EXPECT_EQ(id_of(select_derived_artifact(request, list).selected), "1024");
}

TEST(DerivedArtifactSelection, Sounds) {
    // A sound starts at 90 and gains 10 if its rate is the preferred one. Preference 3 takes one
    // point per whole 256 KiB of download, up to 40 where textures stop at 30, and preference 2
    // does the same count on the resident size. So 3 * 262144 + 5 bytes cost 3, and a 100 MiB
    // download leaves 60.
    struct Case {
        const char* what;
        DerivedArtifactDescriptor descriptor;
        std::uint32_t preference;
        std::uint32_t preferred_rate;
        // No value means the sound is ruled out: by too many channels, a rate above the maximum,
        // an unknown encoding, missing metadata or an unmet requirement. The rate limit is
        // inclusive, so 48000 passes and 48001 does not.
        std::optional<std::int64_t> score;
    };
    auto sized = [](DerivedArtifactDescriptor d, std::uint64_t download, std::uint64_t resident) {
        d.download_size = download;
        d.runtime_resident_size = resident;
        return d;
    };
    auto requiring = [](DerivedArtifactDescriptor d, std::vector<std::string> names) {
        d.runtime_requirements = std::move(names);
        return d;
    };
    auto spoiled = [](DerivedArtifactDescriptor d, auto change) {
        change(std::get<AudioArtifactMetadata>(d.metadata));
        return d;
    };
    auto no_metadata = sound(48000, 2);
    no_metadata.metadata = std::monostate{};
    const Case cases[] = {
        {"preferred rate", sound(48000, 2), 1, 48000, 100},
        {"other rate", sound(48000, 2), 1, 44100, 90},
        {"three channels", sound(48000, 3), 1, 48000, std::nullopt},
        {"rate above the maximum", sound(48001, 1), 1, 48000, std::nullopt},
        {"rate at the maximum", sound(48000, 0), 1, 44100, 90},
        {"encoding 0", spoiled(sound(48000, 2), [](auto& a) { a.encoding = AudioArtifactEncoding::unknown; }), 1, 48000,
         std::nullopt},
        {"no audio metadata", no_metadata, 1, 48000, std::nullopt},
        {"codec requirement satisfied", requiring(sound(48000, 2), {"audio.codec.ogg-opus"}), 1, 48000, 100},
        {"unknown requirement", requiring(sound(48000, 2), {"audio.codec.ogg-opus", "audio.spatial"}), 1, 48000,
         std::nullopt},
        {"download penalty", sized(sound(48000, 2), 3 * 262144 + 5, 100 * kMiB), 3, 48000, 97},
        {"download penalty capped at 40", sized(sound(48000, 2), 100 * kMiB, 0), 3, 48000, 60},
        {"resident penalty", sized(sound(48000, 2), 100 * kMiB, 262144), 2, 44100, 89},
        {"quality ignores sizes", sized(sound(48000, 2), 100 * kMiB, 100 * kMiB), 0, 48000, 100},
    };
    for (const auto& c : cases) {
        auto request = request_for(AssetKind::sound, "sound");
        // The runtime lists codecs by name while the metadata holds an enum value, so ogg_opus has
        // to map to this text. The requirement audio.codec.ogg-opus is met through the same list.
        request.capabilities.audio.codecs = {"ogg-opus"};
        request.capabilities.audio.max_channels = 2;
        request.capabilities.audio.max_sample_rate = 48000;
        request.capabilities.audio.preferred_sample_rate = c.preferred_rate;
        request.preference = c.preference;
        EXPECT_EQ(derived_artifact_candidate_score(request, c.descriptor), c.score) << c.what;
    }
}

TEST(DerivedArtifactSelection, RequirementNames) {
    struct Case {
        const char* name;
        std::function<void(RuntimeCapabilities&)> grant;  // makes the name satisfied
    };
    // The vertex layouts are limits and not flags: both need 6 attributes, the packed one a stride
    // of 32 bytes and the other 80. For the shader, codec and cpu names, the part after the prefix
    // is compared with what the runtime reports. The graphics names stand for the numbers 1 to 5.
    const Case cases[] = {
        {"mesh.index-u32", [](auto& c) { c.mesh.uint32_indices = true; }},
        {"mesh.mesh-shaders", [](auto& c) { c.mesh.mesh_shaders = true; }},
        {"mesh.normalized-vertex-formats", [](auto& c) { c.mesh.normalized_vertex_formats = true; }},
        {"mesh.half-float-vertex-formats", [](auto& c) { c.mesh.half_float_vertices = true; }},
        {"mesh.vertex-layout.world-lit-v1", [](auto& c) { c.mesh.max_vertex_attributes = 6, c.mesh.max_vertex_stride = 80; }},
        {"mesh.vertex-layout.packed-world-lit-v2",
         [](auto& c) { c.mesh.max_vertex_attributes = 6, c.mesh.max_vertex_stride = 32; }},
        {"shader.format.msl", [](auto& c) { c.shader.formats = {"spirv", "msl"}; }},
        {"shader.format.", [](auto& c) { c.shader.formats = {""}; }},
        {"shader.feature.tessellation", [](auto& c) { c.shader.features = {"tessellation"}; }},
        {"audio.codec.ogg-opus", [](auto& c) { c.audio.codecs = {"ogg-opus"}; }},
        {"cpu.x86_64", [](auto& c) { c.cpu_architecture = "x86_64"; }},
        {"cpu.", [](auto& c) { c.cpu_architecture = ""; }},
        {"graphics.metal", [](auto& c) { c.graphics_api = 1; }},
        {"graphics.webgpu", [](auto& c) { c.graphics_api = 2; }},
        {"graphics.d3d11", [](auto& c) { c.graphics_api = 3; }},
        {"graphics.opengl", [](auto& c) { c.graphics_api = 4; }},
        {"graphics.gles3", [](auto& c) { c.graphics_api = 5; }},
    };
    // A runtime that satisfies nothing: every flag off, every limit too small.
    RuntimeCapabilities nothing;
    // Filled by position, so the order of the fields matters. 5 and 31 sit one below the smallest
    // limits granted in the table, 6 attributes and a stride of 32.
    nothing.mesh = {false, false, false, false, 5, 31};
    nothing.cpu_architecture = "arm64";
    nothing.graphics_api = 0;
    for (const auto& c : cases) {
        // Three checks per name: refused without the capability, met once it is granted, and
        // refused again beside a name that isn't met. The last shows that the whole list must
        // hold, not just one entry.
        EXPECT_FALSE(runtime_requirements_satisfied({c.name}, nothing)) << c.name;
        auto granted = nothing;
        c.grant(granted);
        EXPECT_TRUE(runtime_requirements_satisfied({c.name}, granted)) << c.name;
        EXPECT_FALSE(runtime_requirements_satisfied({c.name, "graphics.vulkan"}, granted)) << c.name;
    }
    RuntimeCapabilities stride_31;
    stride_31.mesh.max_vertex_attributes = 16;
    // 31 is one short of the packed stride. The 79 set below is enough for that layout but one
    // short of the 80 that world-lit-v1 needs, so both bounds are pinned.
    stride_31.mesh.max_vertex_stride = 31;
    EXPECT_FALSE(runtime_requirements_satisfied({"mesh.vertex-layout.packed-world-lit-v2"}, stride_31));
    stride_31.mesh.max_vertex_stride = 79;
    EXPECT_TRUE(runtime_requirements_satisfied({"mesh.vertex-layout.packed-world-lit-v2"}, stride_31));
    EXPECT_FALSE(runtime_requirements_satisfied({"mesh.vertex-layout.world-lit-v1"}, stride_31));

    for (const char* never : {"", "MESH.INDEX-U32", "mesh.index-u32 ", "graphics.vulkan", "graphics.unknown",
                              "shader.formats.msl", "audio.codecs.ogg-opus"}) {
        RuntimeCapabilities everything;
        // The entries beginning with "s." are bait. If the prefix were tested without its final
        // dot, shader.formats.msl would leave s.msl, which is in this list, and the name would
        // pass by mistake. The codec entry does the same for audio.codecs.ogg-opus.
        everything.shader.formats = {"msl", "s.msl"};
        everything.audio.codecs = {"ogg-opus", "s.ogg-opus"};
        everything.graphics_api = 1;
        EXPECT_FALSE(runtime_requirements_satisfied({never}, everything)) << never;
    }
    EXPECT_TRUE(runtime_requirements_satisfied({}, RuntimeCapabilities{}));
    EXPECT_FALSE(runtime_requirements_satisfied({"audio.codec.ogg-opus"}, RuntimeCapabilities{}));
}

TEST(DerivedArtifactSelection, MeshesNeedTheirRequirementsAndADecodableEncoding) {
    auto mesh = [](std::string usage, DerivedArtifactMetadata metadata, std::vector<std::string> requirements) {
        // 3 MiB would cost points if downloads mattered. The request below keeps its default
        // preference, and the expected score of 1 shows that nothing is charged.
        auto d = plain(AssetKind::mesh, State::ready, 3 * kMiB, "mesh");
        d.usage_semantic = std::move(usage);
        d.metadata = std::move(metadata);
        d.runtime_requirements = std::move(requirements);
        return d;
    };
    auto gpu = [](GpuMeshArtifactEncoding encoding) {
        GpuMeshArtifactMetadata m;
        m.encoding = encoding;
        return m;
    };
    auto physics = [](PhysicsMeshArtifactEncoding encoding) {
        PhysicsMeshArtifactMetadata m;
        m.encoding = encoding;
        return m;
    };
    using G = GpuMeshArtifactEncoding;
    using P = PhysicsMeshArtifactEncoding;
    // The request usage decides which metadata fits. For render that is a GPU mesh with a known
    // encoding, or no metadata; for collision it is a portable physics mesh, and missing metadata
    // is refused. With no usage asked either type fits, but a backend-native physics mesh is still
    // refused. A descriptor that leaves its own usage open gets past the usage comparison, not
    // past this check.
    struct Case {
        const char* what;
        std::string request_usage;
        DerivedArtifactDescriptor descriptor;
        std::uint32_t attributes;
        bool candidate;
    };
    const std::vector<std::string> packed = {"mesh.vertex-layout.packed-world-lit-v2"};
    const Case cases[] = {
        {"packed layout, 6 attributes", "render", mesh("render", gpu(G::packed_world_lit_v2), packed), 6, true},
        {"packed layout, 5 attributes", "render", mesh("render", gpu(G::packed_world_lit_v2), packed), 5, false},
        {"unknown requirement", "render", mesh("render", gpu(G::packed_world_lit_v2), {"mesh.meshlets"}), 16, false},
        {"gpu encoding 0", "render", mesh("render", gpu(G::unknown), {}), 16, false},
        {"gpu encoding 2", "render", mesh("render", gpu(static_cast<G>(2)), {}), 16, false},
        {"no metadata to draw", "render", mesh("", std::monostate{}, {}), 16, true},
        {"texture metadata on a mesh", "render", mesh("", TextureArtifactMetadata{}, {}), 16, false},
        {"portable collision", "collision", mesh("collision", physics(P::portable_static_mesh_v1), {}), 16, true},
        {"backend-native collision", "collision", mesh("collision", physics(P::jolt_static_mesh_v1), {}), 16, false},
        {"collision encoding 0", "collision", mesh("collision", physics(P::unknown), {}), 16, false},
        {"collision from a GPU mesh of any usage", "collision", mesh("", gpu(G::packed_world_lit_v2), {}), 16, false},
        {"collision without metadata", "collision", mesh("", std::monostate{}, {}), 16, false},
        {"drawing a physics mesh of any usage", "render", mesh("", physics(P::portable_static_mesh_v1), {}), 16,
         false},
        {"any usage takes a GPU mesh", "", mesh("render", gpu(G::packed_world_lit_v2), {}), 16, true},
        {"any usage takes a portable physics mesh", "", mesh("collision", physics(P::portable_static_mesh_v1), {}),
         16, true},
        {"any usage refuses backend-native", "", mesh("collision", physics(P::jolt_static_mesh_v1), {}), 16, false},
    };
    for (const auto& c : cases) {
        auto request = request_for(AssetKind::mesh, c.request_usage);
        request.capabilities.mesh.max_vertex_attributes = c.attributes;
        // 80 is well above the 32 bytes the packed layout needs, so in its rows the attribute
        // count alone decides: 6 passes and 5 does not.
        request.capabilities.mesh.max_vertex_stride = 80;
        const auto score = derived_artifact_candidate_score(request, c.descriptor);
        EXPECT_EQ(score.has_value(), c.candidate) << c.what;
        if (score) {
            EXPECT_EQ(*score, 1) << c.what;
        }
    }
}

TEST(DerivedArtifactSelection, OtherKindsScoreOneLessAPointPerMiBWhenDownloadsMatter) {
    struct Case {
        std::uint32_t preference;
        std::uint64_t download;
        std::int64_t score;
    };
    // The unit is a whole MiB here, not the 256 KiB used for textures and sounds, and the charge
    // stops at 100: 5 MiB gives 1 - 5 = -4, while 100 MiB and 1000 MiB both give -99. One byte
    // less than a MiB costs nothing. Under the other three preferences the size is ignored.
    const Case cases[] = {
        {3, 0, 1}, {3, kMiB - 1, 1}, {3, kMiB, 0}, {3, 5 * kMiB, -4}, {3, 100 * kMiB, -99}, {3, 1000 * kMiB, -99},
        {1, 1000 * kMiB, 1}, {2, 1000 * kMiB, 1}, {0, 1000 * kMiB, 1},
    };
    for (const auto& c : cases) {
        auto request = request_for(AssetKind::font);
        request.preference = c.preference;
        const auto d = plain(AssetKind::font, State::ready, c.download, "font");
        // The optional is compared with a plain number, so a refused descriptor fails too; zero
        // and negative scores still belong to candidates.
        EXPECT_EQ(derived_artifact_candidate_score(request, d), c.score) << c.preference << "/" << c.download;
    }
}

}  // namespace
}  // namespace tovel
