// Snapshot, patch and preview bytes from the host, cut at every length and with flipped
// bytes: each entry answers true or false and never crashes or leaks.

#include "engine/interaction/authoring_previews.hpp"
#include "engine/interaction/live_edit_patches.hpp"
#include "engine/interaction/snapshot_loading.hpp"
#include "engine/interaction/tests/interaction_fixture.hpp"

namespace tovel::runtime::testing {
namespace {

using HostBytes = InteractionTest;

// Runs in two passes: first each prefix from nothing to the whole buffer, then the full length
// with one byte inverted at a time, so n bytes give 2n + 1 calls. Answers are discarded, because a
// damaged buffer may still decode.
template <class Entry>
void sweep(const std::vector<std::byte>& bytes, Entry entry) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The bound is inclusive, so the intact buffer goes in last and may really be applied before
    // the flipped ones follow.
    for (std::size_t length = 0; length <= bytes.size(); ++length) (void)entry(data, length);
    std::vector<std::uint8_t> flipped(data, data + bytes.size());
    for (std::size_t at = 0; at < flipped.size(); ++at) {
        // Inverting all eight bits means the byte always differs, as 0x0a becomes 0xf5; the same
        // XOR after the call restores it, so damage never adds up.
        flipped[at] ^= 0xff;
        (void)entry(flipped.data(), flipped.size());
        flipped[at] ^= 0xff;
    }
}

TEST_F(HostBytes, TruncatedAndFlippedPatchesAndPreviewsAreHarmless) {
    // The scene's revision equals the patch's base, and it holds both entities the patch names, so
    // the intact patch fits.
    load(parent_and_child(9));
    LiveEditPatch patch;
    patch.base_revision = 9;
    patch.revision = 10;
    patch.replace_components.push_back({StableEntityId{1}, transform_record(2.0f)});
    patch.delete_entities.push_back(StableEntityId{2});
    sweep(encode_patch(patch), [](const std::uint8_t* data, std::size_t size) {
        return varev_renderer_apply_patch_bytes(data, size);
    });
    AuthoringPreviewPatch preview;
    preview.session_id = "s";
    preview.base_revision = 1;
    preview.sequence = 1;
    preview.entity_paths = {"/World/Parent"};
    preview.replace_components.push_back({StableEntityId{1}, transform_record(3.0f)});
    sweep(encode_authoring_preview(preview), [](const std::uint8_t* data, std::size_t size) {
        return varev_renderer_apply_authoring_preview_bytes(data, size);
    });
    // No answer is checked above; reaching this line is the result.
    SUCCEED();
}

TEST_F(HostBytes, TruncatedAndFlippedSnapshotsAreHarmless) {
    CookedSceneSnapshot snapshot = parent_and_child(4);
    CookedAssetBlob texture{StableAssetId{60}, AssetKind::texture};
    texture.content_hash = 600;
    texture.source_uri = "textures/60.png";
    snapshot.assets.push_back(texture);
    sweep(encode_snapshot(snapshot), [](const std::uint8_t* data, std::size_t size) {
        return varev_renderer_load_snapshot_bytes(data, size);
    });
    const std::vector<std::byte> whole = encode_snapshot(snapshot);
    // A good load must still work after all the damaged ones, and it sets the status and revision
    // checked below.
    ASSERT_TRUE(varev_renderer_load_snapshot_bytes(reinterpret_cast<const std::uint8_t*>(whole.data()), whole.size()));
    EXPECT_EQ(state().status_text, "Connected");
    EXPECT_EQ(state().applied_revision, 4u);
}

}  // namespace
}  // namespace tovel::runtime::testing
