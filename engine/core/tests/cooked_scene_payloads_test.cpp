/*
 * Exercises the binary codecs for scene snapshots, live edit patches and authoring previews from
 * both sides. Shared sample records are encoded and decoded for round trips, and small hand-filled
 * records are compared with fixed hex strings. Other tests shorten a good encoding with prefix or
 * overwrite a field in place, then decode it and compare the filled-in defaults or the exception
 * text that error_of returns. The global allocation operators are replaced here, so an
 * AllocationMeter can measure what a decoder requests, through one thread-local pointer that both
 * share.
 */
#include "engine/core/binary/binary_reader.hpp"
#include "engine/core/binary/binary_writer.hpp"
#include "engine/core/scene/component_payloads.hpp"
#include "engine/core/scene/cooked_scene_payloads.hpp"
#include "engine/core/artifacts/derived_artifact_manifest.hpp"
#include "engine/core/tests/cooked_scene_samples.hpp"
#include "engine/core/tests/test_support.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <new>

// Counts the bytes the test thread allocates inside an AllocationMeter's
// scope, so a test can show that a hostile count costs almost nothing. Every
// other allocation of the program passes straight through to malloc.
namespace {
// Null means that nothing is counted. Otherwise it points at the byte total of a live
// AllocationMeter on this thread, so allocations made by other threads are not added.
thread_local std::size_t* g_allocated = nullptr;
}  // namespace

// The replacements below pair malloc with free; GCC cannot see that they replace each other.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    // The request is added before malloc runs, so a huge one is counted even if it then fails.
    // Frees are not subtracted: the total is the sum of all requests, not the peak.
    if (g_allocated != nullptr) *g_allocated += size;
    // malloc(0) may return null, which would be mistaken for exhausted memory, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// free accepts null, as operator delete must. The default array and nothrow forms forward to these
// replacements, so they need no versions of their own.
void operator delete(void* p) noexcept { std::free(p); }
// The sized form must be replaced together with the plain one, because the compiler may call
// either for a block that came from malloc. The size is not needed.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tovel {
namespace {

using test::bytes_of;
using test::error_of;
using test::put_u32;
// A using-declaration cannot give a function a new name, so a constant does it. prefix(bytes, n)
// stands for the first n bytes of an encoding.
constexpr auto prefix = test::prefix_of;

// These texts are compared whole with the message of the thrown exception, so rewording a message
// in the codec breaks the tests here.
constexpr const char* kOverrun = "cooked binary read exceeded buffer";
constexpr const char* kBadMagic = "unexpected cooked binary magic";
constexpr const char* kBadVersion = "unsupported cooked binary version";

using test::kNanPayload;
using test::sample_descriptor;
using test::sample_entity;
using test::sample_patch;
using test::sample_preview;
using test::sample_settings;
using test::sample_snapshot;

// Counting runs from construction to destruction. Meters must not overlap on one thread: the inner
// one would take over the pointer, and its destructor would stop the count for the outer one too.
struct AllocationMeter {
    std::size_t bytes = 0;
    AllocationMeter() { g_allocated = &bytes; }
    // Without this reset the next allocation on the thread would write through a pointer to a dead
    // object.
    ~AllocationMeter() { g_allocated = nullptr; }
};

// Two digits stand for one byte, so byte n starts at character 2 * n. The tests that cut or search
// the hex text rely on this.
std::string hex(const std::vector<std::byte>& bytes) { return test::to_hex(bytes); }

// The samples hold NaNs, and a NaN is unequal to itself, so comparing a decoded record with its
// source would fail even when every bit survived. Encoding the decoded record again and comparing
// bytes avoids that, and also notices a lost sign on -0, which float equality would miss.
TEST(CookedScenePayloads, RoundTripsBitExact) {
    const auto snapshot_bytes = encode_snapshot(sample_snapshot());
    EXPECT_EQ(encode_snapshot(decode_snapshot(snapshot_bytes)), snapshot_bytes);
    const auto patch_bytes = encode_patch(sample_patch());
    EXPECT_EQ(encode_patch(decode_patch(patch_bytes)), patch_bytes);
    const auto preview_bytes = encode_authoring_preview(sample_preview());
    EXPECT_EQ(encode_authoring_preview(decode_authoring_preview(preview_bytes)), preview_bytes);

    // Field by field too, where NaN does not defeat equality.
    auto snapshot = sample_snapshot();
    // These two fields are the NaNs that the snapshot holds as floats. With ordinary numbers in
    // their place the records can be compared with ==. The NaN in the transform payload may stay,
    // because it is held as bytes.
    snapshot.world_settings.background_color[1] = 0.2f;
    snapshot.assets[0].mesh_bounds_center[0] = 0.7f;
    EXPECT_EQ(decode_snapshot(encode_snapshot(snapshot)), snapshot);
    const auto decoded = decode_snapshot(snapshot_bytes);
    EXPECT_FALSE(decoded.entities[0].parent_id.has_value());
    EXPECT_EQ(decoded.entities[1].parent_id, StableEntityId{1});
    EXPECT_EQ(decoded.assets[0].representations, std::vector{sample_descriptor()});
    // Compared by bits, since an equality check on the float itself would fail for any NaN.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded.assets[0].mesh_bounds_center[0]), 0x7fc05a5au);
    EXPECT_EQ(decoded.assets[0].dependencies, (std::vector{StableAssetId{5}, StableAssetId{6}}));

    auto preview = sample_preview();
    preview.replace_components.clear();
    preview.phase = static_cast<AuthoringPreviewPhase>(7);
    const auto odd = decode_authoring_preview(encode_authoring_preview(preview));
    EXPECT_EQ(odd, preview) << "a phase outside the four survives";
}

// A round trip cannot notice a layout change made to encoder and decoder alike, but fixed bytes
// can. Adjacent literals join into one string, so the grouping is for the reader. Numbers are
// little-endian: 1.0f has the bits 3f800000 and appears as 0000803f, and the strength 2.0f as
// 00000040.
TEST(CookedScenePayloads, GoldenSnapshotBytes) {
    CookedSceneSnapshot snapshot;
    snapshot.revision = 2;
    CookedEntity entity;
    entity.entity_id = StableEntityId{5};
    entity.entity_path = "/A";
    entity.components = {{StableComponentTypeId{0x10}, bytes_of({0xaa})}};
    snapshot.entities = {entity};
    snapshot.world_settings.background_color = {0, 0, 1};
    snapshot.world_settings.ambient_color = {0.5f, 0.5f, 0.5f};
    snapshot.world_settings.ambient_occlusion_enabled = true;
    snapshot.world_settings.ambient_occlusion_strength = 2.0f;
    snapshot.world_settings.shadows_enabled = false;
    EXPECT_EQ(hex(encode_snapshot(snapshot)),
              "5456534e0c000000"                  // "TVSN", 12
              "0200000000000000"                  // revision
              "01000000"                          // one entity
              "0500000000000000" "00" "0000000000000000"  // id, no parent, parent bytes zero
              "020000002f41"                      // "/A"
              "01000000" "1000000000000000" "01000000aa"  // one component
              "00000000"                          // no assets
              "00000000" "00000000" "0000803f"    // background
              "0000003f" "0000003f" "0000003f"    // ambient
              "01" "00"                           // occlusion on, shadows off
              "00000040");                        // strength 2
}

// Fixes the order of the six patch lists and of the asset fields; asset fields that are not set
// here show their defaults. The embedded manifest is preceded by its length in bytes, 0c000000 for
// 12. With no world settings, the zero flag is followed at once by the preserve byte, and no
// strength is written.
TEST(CookedScenePayloads, GoldenPatchBytesWithAnAsset) {
    LiveEditPatch patch;
    patch.base_revision = 1;
    patch.revision = 2;
    CookedAssetBlob asset;
    asset.asset_id = StableAssetId{3};
    asset.kind = AssetKind::texture;
    asset.dependencies = {StableAssetId{4}};
    patch.replace_assets = {asset};
    patch.delete_entities = {StableEntityId{6}};
    patch.preserve_simulation_state = true;
    EXPECT_EQ(hex(encode_patch(patch)),
              "545650540c000000"                   // "TVPT", 12
              "0100000000000000" "0200000000000000"  // base revision, revision
              "00000000" "00000000" "00000000"     // no entities, components, deletions
              "01000000" "0600000000000000"        // delete entity 6
              "01000000"                           // one asset
              "0300000000000000" "01000000"        // id, kind texture
              "00000000" "00000000"                // name, source
              "0000000000000000" "0000000000000000" "0000000000000000"  // hashes, size
              "00000000" "0000000000000000"        // payload, compressed size
              "00000000" "00000000"                // key, url
              "0c000000" "44414654" "09000000" "00000000"  // embedded empty manifest
              "000000000000000000000000" "000000000000000000000000"  // bounds
              "01000000" "0400000000000000"        // dependency 4
              "01" "0000000000000000"              // complete, generation
              "00000000"                           // no deleted assets
              "00"                                 // no world settings
              "01");                               // preserve
}

// A string is a four-byte length and then its characters with no terminator, so "s" becomes
// 0100000073 and an empty string is four zero bytes. The scene uri and the workspace come last,
// which is what lets a shorter payload leave them out.
TEST(CookedScenePayloads, GoldenPreviewBytes) {
    AuthoringPreviewPatch preview;
    preview.session_id = "s";
    preview.base_revision = 9;
    preview.sequence = 1;
    preview.phase = AuthoringPreviewPhase::begin;
    preview.entity_paths = {"/B"};
    preview.workspace = "w";
    EXPECT_EQ(hex(encode_authoring_preview(preview)),
              "545650560c000000"           // "TVPV", 12
              "0100000073" "00000000"      // session "s", client ""
              "0900000000000000" "0100000000000000" "00000000"  // base, sequence, phase begin
              "00000000"                   // no components
              "01000000" "020000002f42"    // one path
              "00000000" "0100000077");    // scene uri "", workspace "w"
}

// The header is judged step by step. Four bytes with a wrong magic give the magic error although
// no version follows, while four bytes with the right magic run out of input at the version.
TEST(CookedScenePayloads, WrongMagicOrVersionIsRefusedFirst) {
    const auto snapshot = encode_snapshot(sample_snapshot());
    const auto patch = encode_patch(sample_patch());
    const auto preview = encode_authoring_preview(sample_preview());
    // Takes the bytes by value, so the shared encoding stays intact for the other cases. The
    // version is the u32 at offset 4, right after the magic.
    auto version = [](std::vector<std::byte> bytes, std::uint32_t v) {
        put_u32(bytes, 4, v);
        return bytes;
    };
    struct Case {
        const char* name;
        // Captures the encodings above by reference, which works because the cases are run inside
        // this test while those locals still exist.
        std::function<void()> decode;
        const char* error;
    };
    // Versions 11 and 13 are the direct neighbours of the current 12, so both an older and a newer
    // payload are refused.
    const std::vector<Case> cases = {
        {"patch as snapshot", [&] { (void)decode_snapshot(patch); }, kBadMagic},
        {"snapshot as patch", [&] { (void)decode_patch(snapshot); }, kBadMagic},
        {"snapshot as preview", [&] { (void)decode_authoring_preview(snapshot); }, kBadMagic},
        {"magic alone, wrong", [&] { (void)decode_snapshot(prefix(patch, 4)); }, kBadMagic},
        {"snapshot version 11", [&] { (void)decode_snapshot(version(snapshot, 11)); }, kBadVersion},
        {"patch version 13", [&] { (void)decode_patch(version(patch, 13)); }, kBadVersion},
        {"preview version 0", [&] { (void)decode_authoring_preview(version(preview, 0)); }, kBadVersion},
        {"empty", [&] { (void)decode_snapshot({}); }, kOverrun},
        {"magic only", [&] { (void)decode_snapshot(prefix(snapshot, 4)); }, kOverrun},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.decode), c.error) << c.name;
}

// Bytes of the world-settings block: six floats and the occlusion flag, then the shadows flag.
constexpr std::size_t kBlockUpToOcclusion = 6 * 4 + 1;

// Shadows flag and strength may be missing at the end of a snapshot. The sample stores shadows off
// and strength 2.5, so reading back true and 1.65 proves that defaults were used and not stored
// values.
TEST(CookedScenePayloads, SnapshotTailIsOptional) {
    CookedSceneSnapshot snapshot;
    snapshot.world_settings = sample_settings();
    const auto bytes = encode_snapshot(snapshot);
    // 24 bytes. The cuts below therefore end at byte 49 after the occlusion flag, and at byte 50
    // after the shadows flag. The complete encoding has 54 bytes.
    const std::size_t block = 8 + 8 + 4 + 4;  // header, revision, two empty lists
    {
        const auto d = decode_snapshot(prefix(bytes, block + kBlockUpToOcclusion));
        EXPECT_TRUE(d.world_settings.ambient_occlusion_enabled);
        EXPECT_TRUE(d.world_settings.shadows_enabled);
        EXPECT_EQ(d.world_settings.ambient_occlusion_strength, 1.65f);
    }
    {
        const auto d = decode_snapshot(prefix(bytes, block + kBlockUpToOcclusion + 1));
        // The shadows byte is now inside the cut, so the stored false is read while the strength
        // still falls back.
        EXPECT_FALSE(d.world_settings.shadows_enabled);
        EXPECT_EQ(d.world_settings.ambient_occlusion_strength, 1.65f);
    }
    // This cut leaves two of the four strength bytes. A missing field gets its default, but a
    // field that has begun must be complete.
    EXPECT_EQ(error_of([&] { (void)decode_snapshot(prefix(bytes, block + kBlockUpToOcclusion + 3)); }), kOverrun);
    auto longer = bytes;
    longer.push_back(std::byte{0x55});
    EXPECT_EQ(decode_snapshot(longer).world_settings.ambient_occlusion_strength, 2.5f) << "trailing bytes ignored";
}

// A finite strength is clamped to 0 to 3 when written: 5 is stored as 3, and -1 as 0. Infinities
// are clamped in the same way, but a NaN is stored with its own bits and turns into 1.65 when
// read.
TEST(CookedScenePayloads, AmbientOcclusionStrengthIsClampedAndNonFiniteReadsAsDefault) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float written;
        std::uint32_t stored_bits;
        float read;
    };
    const std::vector<Case> cases = {
        {5.0f, std::bit_cast<std::uint32_t>(3.0f), 3.0f},
        {-1.0f, std::bit_cast<std::uint32_t>(0.0f), 0.0f},
        {1.25f, std::bit_cast<std::uint32_t>(1.25f), 1.25f},
        {kNanPayload, 0x7fc05a5au, 1.65f},
        {inf, std::bit_cast<std::uint32_t>(3.0f), 3.0f},
        {-inf, std::bit_cast<std::uint32_t>(0.0f), 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        CookedSceneSnapshot snapshot;
        snapshot.world_settings.ambient_occlusion_strength = c.written;
        const auto snapshot_bytes = encode_snapshot(snapshot);
        // The strength is the last field of a snapshot, so the last four bytes are its stored
        // bits.
        BinaryReader tail(std::span<const std::byte>(snapshot_bytes).last(4));
        EXPECT_EQ(tail.read_u32(), c.stored_bits);
        EXPECT_EQ(decode_snapshot(snapshot_bytes).world_settings.ambient_occlusion_strength, c.read);

        LiveEditPatch patch;
        // A patch carries a strength when world settings are present. The preserve byte comes
        // before it, so here too it fills the last four bytes.
        patch.world_settings = snapshot.world_settings;
        const auto patch_bytes = encode_patch(patch);
        BinaryReader patch_tail(std::span<const std::byte>(patch_bytes).last(4));
        EXPECT_EQ(patch_tail.read_u32(), c.stored_bits);
        EXPECT_EQ(decode_patch(patch_bytes).world_settings->ambient_occlusion_strength, c.read);
    }
    // Whatever a foreign writer stored: infinity and NaN read as the default in both payloads.
    for (std::uint32_t raw : {0x7f800000u, 0xff800000u, 0xffffffffu}) {
        // The bits are put in after encoding, because the encoder would turn an infinity into 3 or
        // 0 and the decoder would not get to see it.
        auto snapshot_bytes = encode_snapshot({});
        put_u32(snapshot_bytes, snapshot_bytes.size() - 4, raw);
        EXPECT_EQ(decode_snapshot(snapshot_bytes).world_settings.ambient_occlusion_strength, 1.65f);
        LiveEditPatch patch;
        // The settings must be present, even with default values. Otherwise the patch would end
        // with its flag and preserve byte, and the overwrite would hit other fields.
        patch.world_settings = WorldSettings{};
        auto patch_bytes = encode_patch(patch);
        put_u32(patch_bytes, patch_bytes.size() - 4, raw);
        EXPECT_EQ(decode_patch(patch_bytes).world_settings->ambient_occlusion_strength, 1.65f);
    }
}

// An entity without a parent still takes up the eight id bytes, so the fields after them keep
// their distance from the start of the record.
TEST(CookedScenePayloads, ParentBytesAreAlwaysPresent) {
    CookedSceneSnapshot snapshot;
    snapshot.entities = {sample_entity(1, std::nullopt)};
    snapshot.entities[0].components.clear();
    auto bytes = encode_snapshot(snapshot);
    const std::size_t flag = 8 + 8 + 4 + 8;  // header, revision, count, entity id
    // Skips 2 * 28 digits and compares the next 18, which are the has-parent byte and eight parent
    // id bytes, all zero.
    EXPECT_EQ(hex(prefix(bytes, flag + 9)).substr(2 * flag), "000000000000000000");
    bytes[flag + 1] = std::byte{0x2a};  // a parent id behind a has-parent byte of 0 is ignored
    EXPECT_FALSE(decode_snapshot(bytes).entities[0].parent_id.has_value());
    // Any value other than 0 should count as having a parent, not just 1. The id byte set above
    // now takes effect and reads as 0x2a.
    bytes[flag] = std::byte{2};
    EXPECT_EQ(decode_snapshot(bytes).entities[0].parent_id, StableEntityId{0x2a});
}

// The settings flag decides what follows it. When it is 0, the preserve byte comes next and ends
// the patch. When it is 1, the settings block, the preserve byte and the strength follow in that
// order.
TEST(CookedScenePayloads, PatchTailFollowsTheWorldSettingsFlag) {
    LiveEditPatch without;
    without.preserve_simulation_state = true;
    const auto without_bytes = encode_patch(without);
    // 48 bytes, so a patch without settings has 50: this flag and the preserve byte.
    const std::size_t flag = 8 + 16 + 6 * 4;  // header, revisions, six empty lists
    ASSERT_EQ(without_bytes.size(), flag + 2) << "no block and no strength";
    EXPECT_TRUE(decode_patch(without_bytes).preserve_simulation_state);
    // The encoded patch has preserve set, so reading false shows that a missing byte means false.
    const auto ends_at_flag = decode_patch(prefix(without_bytes, flag + 1));
    EXPECT_FALSE(ends_at_flag.world_settings.has_value());
    EXPECT_FALSE(ends_at_flag.preserve_simulation_state);

    // Copies the preserve flag as well. Where a cut patch below reads it as false, the byte was
    // missing and not stored as zero.
    LiveEditPatch with = without;
    with.world_settings = sample_settings();
    const auto with_bytes = encode_patch(with);
    {
        // Ends after the occlusion flag: no shadows byte, no preserve byte.
        const auto d = decode_patch(prefix(with_bytes, flag + 1 + kBlockUpToOcclusion));
        // Asserted, not just expected, because the lines after it dereference the optional.
        ASSERT_TRUE(d.world_settings.has_value());
        EXPECT_TRUE(d.world_settings->shadows_enabled);
        EXPECT_FALSE(d.preserve_simulation_state);
        EXPECT_EQ(d.world_settings->ambient_occlusion_strength, 1.65f);
    }
    {
        // Ends after the shadows byte.
        const auto d = decode_patch(prefix(with_bytes, flag + 1 + kBlockUpToOcclusion + 1));
        EXPECT_FALSE(d.world_settings->shadows_enabled);
        EXPECT_FALSE(d.preserve_simulation_state);
        EXPECT_EQ(d.world_settings->ambient_occlusion_strength, 1.65f);
    }
    {
        // Ends after the preserve byte.
        const auto d = decode_patch(prefix(with_bytes, flag + 1 + kBlockUpToOcclusion + 2));
        EXPECT_TRUE(d.preserve_simulation_state);
        EXPECT_EQ(d.world_settings->ambient_occlusion_strength, 1.65f);
    }
    EXPECT_EQ(decode_patch(with_bytes).world_settings->ambient_occlusion_strength, 2.5f);
}

// A payload may end before both strings or between them, and a missing string reads as empty. A
// cut inside a string is an error.
TEST(CookedScenePayloads, PreviewStringsAtTheEndAreOptional) {
    auto preview = sample_preview();
    const auto bytes = encode_authoring_preview(preview);
    // The length prefix plus the text: 4 + 16 bytes for the scene uri and 4 + 4 for the workspace.
    // Leaving out both drops 28 bytes, leaving out the workspace drops 8.
    const std::size_t scene = 4 + preview.scene_uri.size();
    const std::size_t workspace = 4 + preview.workspace.size();
    const auto no_strings = decode_authoring_preview(prefix(bytes, bytes.size() - scene - workspace));
    EXPECT_EQ(no_strings.scene_uri, "");
    EXPECT_EQ(no_strings.workspace, "");
    EXPECT_EQ(no_strings.entity_paths, preview.entity_paths);
    const auto scene_only = decode_authoring_preview(prefix(bytes, bytes.size() - workspace));
    EXPECT_EQ(scene_only.scene_uri, preview.scene_uri);
    EXPECT_EQ(scene_only.workspace, "");
    // The workspace length still says 4 but three characters remain, so the read runs past the
    // end.
    EXPECT_EQ(error_of([&] { (void)decode_authoring_preview(prefix(bytes, bytes.size() - 1)); }), kOverrun);
}

TEST(CookedScenePayloads, AssetWithoutRepresentationsEmbedsAnEmptyManifest) {
    CookedSceneSnapshot snapshot;
    snapshot.assets = {CookedAssetBlob{}};
    const auto bytes = encode_snapshot(snapshot);
    // Searches for the length 12 followed by magic, version 9 and a count of zero.
    EXPECT_NE(hex(bytes).find("0c000000" "44414654" "09000000" "00000000"), std::string::npos);
    EXPECT_TRUE(decode_snapshot(bytes).assets[0].representations.empty());
    EXPECT_TRUE(decode_snapshot(bytes).assets[0].dependency_generation_complete);
}

TEST(CookedScenePayloads, MalformedEmbeddedManifestFailsWithItsOwnText) {
    CookedSceneSnapshot snapshot;
    snapshot.assets = {CookedAssetBlob{}};
    auto bytes = encode_snapshot(snapshot);
    // The position in the hex text is halved to get the byte offset of the manifest magic.
    // Changing its first byte leaves the length prefix in front of it valid, so the error comes
    // from the manifest decoder and keeps its text.
    const auto at = hex(bytes).find("44414654") / 2;
    bytes[at] = std::byte{'X'};
    EXPECT_EQ(error_of([&] { (void)decode_snapshot(bytes); }), "invalid derived artifact manifest magic");
}

// Where each list count sits in an encoding of empty records.
struct CountSite {
    // Empty in all sites below; a failing site is found by the index that the loop traces.
    const char* name;
    std::function<std::vector<std::byte>()> encode;
    // Byte offset of a u32 count that is zero in the encoding. The loop checks this before it
    // overwrites the count.
    std::size_t count_at;
    std::function<void(std::span<const std::byte>)> decode;
};

// A count of 4294967295 with few or no bytes behind it must end as an overrun. A decoder that
// reserved room for the declared count before looking at the input would be caught by the meter.
TEST(CookedScenePayloads, HugeCountsFailFastAndAllocateAlmostNothing) {
    auto snapshot_site = [](std::size_t at) {
        return CountSite{"", [] { return encode_snapshot({}); }, at,
                         [](std::span<const std::byte> b) { (void)decode_snapshot(b); }};
    };
    auto patch_site = [](std::size_t at) {
        return CountSite{"", [] { return encode_patch({}); }, at, [](std::span<const std::byte> b) { (void)decode_patch(b); }};
    };
    auto with_entity = [] {
        CookedSceneSnapshot s;
        s.entities = {CookedEntity{}};
        return encode_snapshot(s);
    };
    auto with_asset = [] {
        CookedSceneSnapshot s;
        s.assets = {CookedAssetBlob{}};
        return encode_snapshot(s);
    };
    // The sums follow the layout field by field. The component count is at 41, after header and
    // revision, entity count, id, has-parent byte, parent id and empty path. The dependency count
    // is at 128, after two list counts and all earlier asset fields, including 16 bytes for the
    // length-prefixed empty manifest.
    std::vector<CountSite> sites = {
        snapshot_site(16),  // entities
        snapshot_site(20),  // assets
        {"", with_entity, 16 + 4 + 8 + 1 + 8 + 4, [](std::span<const std::byte> b) { (void)decode_snapshot(b); }},  // components
        {"", with_asset, 24 + 8 + 4 + 4 + 4 + 24 + 4 + 8 + 4 + 4 + 16 + 24,
         [](std::span<const std::byte> b) { (void)decode_snapshot(b); }},  // dependencies
    };
    // The six list counts of an empty patch stand side by side after the header and two revisions,
    // at offsets 24 to 44.
    for (std::size_t list = 0; list < 6; ++list) sites.push_back(patch_site(24 + 4 * list));
    // With empty strings the component count sits at 36; the entity path count follows it at 40.
    sites.push_back({"", [] { return encode_authoring_preview({}); }, 8 + 4 + 4 + 8 + 8 + 4,
                     [](std::span<const std::byte> b) { (void)decode_authoring_preview(b); }});
    sites.push_back({"", [] { return encode_authoring_preview({}); }, 8 + 4 + 4 + 8 + 8 + 4 + 4,
                     [](std::span<const std::byte> b) { (void)decode_authoring_preview(b); }});

    for (std::size_t i = 0; i < sites.size(); ++i) {
        SCOPED_TRACE(i);
        auto bytes = sites[i].encode();
        ASSERT_LE(sites[i].count_at + 4, bytes.size());
        // Proves that the offset still points at a zero count. After a layout change this stops
        // the test before it overwrites some other field.
        ASSERT_EQ(hex(prefix(bytes, sites[i].count_at + 4)).substr(2 * sites[i].count_at), "00000000");
        put_u32(bytes, sites[i].count_at, 0xffffffffu);
        // Created after the input, so the input's own memory is not counted. Error strings built
        // while decoding are counted if they use operator new, which is why the limit is small but
        // not zero.
        AllocationMeter meter;
        EXPECT_EQ(error_of([&] { sites[i].decode(bytes); }), kOverrun);
        EXPECT_LT(meter.bytes, 4096u);
    }
}

// A changed byte can land inside the embedded manifest, so the manifest decoder's texts are
// allowed here along with the three of the scene codecs. A new error text that damaged input can
// reach has to be added to this list.
TEST(CookedScenePayloads, CutAndFlippedPayloadsFailWithDocumentedTexts) {
    const std::vector<std::string> allowed = {
        kOverrun,
        kBadMagic,
        kBadVersion,
        "invalid derived artifact manifest magic",
        "unsupported derived artifact manifest version",
        "invalid texture average in derived artifact manifest",
        "invalid texture metadata in derived artifact manifest",
        "invalid audio metadata in derived artifact manifest",
        "GPU mesh metadata requires manifest version 4",
        "invalid GPU mesh metadata in derived artifact manifest",
        "physics mesh metadata requires manifest version 8",
        "invalid physics mesh metadata in derived artifact manifest",
        "unknown derived artifact metadata kind",
        "derived artifact manifest contains trailing bytes",
        "derived artifact manifest contains too many artifacts",
        "derived artifact manifest contains too many compatibility requirements",
        "derived artifact manifest contains too many dependencies",
        "derived artifact manifest contains too many texture levels",
        "derived artifact manifest contains too many audio seek points",
        "derived artifact manifest contains too many GPU mesh chunks",
    };
    test::sweep_truncations_and_flips(encode_snapshot(sample_snapshot()),
                                      [](std::span<const std::byte> b) { (void)decode_snapshot(b); }, allowed);
    test::sweep_truncations_and_flips(encode_patch(sample_patch()),
                                      [](std::span<const std::byte> b) { (void)decode_patch(b); }, allowed);
    test::sweep_truncations_and_flips(encode_authoring_preview(sample_preview()),
                                      [](std::span<const std::byte> b) { (void)decode_authoring_preview(b); }, allowed);
}

}  // namespace
}  // namespace tovel
