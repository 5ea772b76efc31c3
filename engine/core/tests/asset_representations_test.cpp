/*
 * Drives attach_runtime_asset_representations with hand-made descriptors and checks which of them
 * end up on an asset, and in what order. Descriptors start from one that fits, and a case changes
 * the one property it is about, on a copy. Results are compared by artifact_id, which serves
 * purely as a label here. The first test runs a table against a single asset, the second spreads
 * one batch over several.
 */
#include "engine/core/artifacts/asset_representations.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

constexpr std::uint64_t kAsset = 1;
constexpr std::uint64_t kHash = 100;

// A descriptor that fits the asset of kAsset (texture, content hash kHash)
// unless a case changes it. `tag` tells copies with equal keys apart.
DerivedArtifactDescriptor rep(std::string usage, std::string representation, std::string recipe, std::string tag) {
    DerivedArtifactDescriptor d;
    d.logical_asset_id = StableAssetId{kAsset};
    d.asset_kind = AssetKind::texture;
    // This must equal the asset's content hash for the descriptor to fit: 100 against 100 is kept,
    // 99 against 100 is dropped.
    d.source_generation = kHash;
    d.usage_semantic = std::move(usage);
    d.representation = std::move(representation);
    d.recipe_key = std::move(recipe);
    d.artifact_id = std::move(tag);
    d.state = DerivedArtifactState::ready;
    // A ready descriptor needs a URL to be attached, so the helper fills one in and a case that
    // wants it missing clears it.
    d.content_url = "https://cdn.example/" + d.artifact_id;
    return d;
}

// Takes the descriptor by value, so the base descriptor shared by many cases below stays
// unchanged.
template <class Change>
DerivedArtifactDescriptor with(DerivedArtifactDescriptor d, Change change) {
    change(d);
    return d;
}

std::vector<std::string> tags(const CookedAssetBlob& asset) {
    std::vector<std::string> out;
    for (const auto& d : asset.representations) out.push_back(d.artifact_id);
    return out;
}

TEST(AttachRuntimeAssetRepresentations, KeepsOnlyFittingRepresentationsInKeyOrder) {
    struct Case {
        const char* name;
        // Zero empties the asset's list, entries already attached included.
        std::uint64_t content_hash;
        // What the asset holds before the call. These entries pass through the same filter as the
        // batch, so an old one with a stale generation, the wrong kind or the preview usage
        // disappears too.
        std::vector<DerivedArtifactDescriptor> old;
        std::vector<DerivedArtifactDescriptor> batch;
        // Tags in key order: usage, then representation, then recipe. In the empty batch case
        // color sorts before normal, "a" before "z" and "r1" before "r2", which gives ca1, ca2,
        // cz, n.
        std::vector<std::string> expected;
    };
    const auto a = rep("color", "ktx2-bc7", "r1", "a");
    // The last case depends on unsigned bytes: 0xc3 is 195 and sorts after 'z' at 122, while as a
    // signed char it would be -61 and come first. The empty usage and the empty recipe sort ahead
    // of longer strings that share the rest of the key.
    const std::vector<Case> cases = {
        {"content hash 0 keeps nothing", 0, {a}, {rep("normal", "ktx2-bc5", "r1", "b")}, {}},
        {"ready without a URL is left out", kHash, {},
         {with(a, [](auto& d) { d.content_url.clear(); })}, {}},
        {"cooking without a URL is attached", kHash, {},
         {with(a, [](auto& d) {
             // Clearing the URL alone would get this descriptor dropped, as in the case above;
             // moving the state to cooking is what lets it through.
             d.content_url.clear();
             d.state = DerivedArtifactState::cooking;
         })},
         {"a"}},
        {"failed is left out", kHash, {}, {with(a, [](auto& d) { d.state = DerivedArtifactState::failed; })}, {}},
        {"other source generation is left out, old or new", kHash,
         {with(rep("normal", "x", "r", "old"), [](auto& d) { d.source_generation = 99; })},
         {with(a, [](auto& d) { d.source_generation = 99; })}, {}},
        {"source generation 0 is left out", kHash, {}, {with(a, [](auto& d) { d.source_generation = 0; })}, {}},
        {"preview usage is never attached, previews is", kHash, {rep("preview", "x", "r", "old preview")},
         {rep("preview", "y", "r", "p"), rep("previews", "y", "r", "ps")}, {"ps"}},
        {"other kind is left out", kHash, {}, {with(a, [](auto& d) { d.asset_kind = AssetKind::mesh; })}, {}},
        {"other asset is left out", kHash, {}, {with(a, [](auto& d) { d.logical_asset_id = StableAssetId{2}; })}, {}},
        {"later candidate with the same key wins", kHash, {},
         {rep("color", "ktx2-bc7", "r1", "first"), rep("color", "ktx2-bc7", "r1", "second")}, {"second"}},
        {"candidate replaces an old entry with its key", kHash,
         {rep("color", "ktx2-bc7", "r1", "old"), rep("normal", "ktx2-bc5", "r1", "kept")},
         {rep("color", "ktx2-bc7", "r1", "new")}, {"new", "kept"}},
        {"empty batch filters and sorts", kHash,
         {rep("normal", "b", "r", "n"), with(a, [](auto& d) { d.asset_kind = AssetKind::font; }),
          rep("color", "z", "r", "cz"), rep("color", "a", "r2", "ca2"), rep("color", "a", "r1", "ca1")},
         {}, {"ca1", "ca2", "cz", "n"}},
        {"keys compare byte-wise, unsigned, prefix first", kHash, {},
         {rep("\xc3\xa9", "x", "r", "high"), rep("z", "x", "r", "z"), rep("", "x", "r", "any"),
          rep("z", "x", "", "z-empty-recipe")},
         {"any", "z-empty-recipe", "z", "high"}},
    };
    // The call changes the snapshot in place, so each case builds its own.
    for (const auto& c : cases) {
        CookedSceneSnapshot snapshot;
        CookedAssetBlob asset;
        asset.asset_id = StableAssetId{kAsset};
        asset.kind = AssetKind::texture;
        asset.content_hash = c.content_hash;
        asset.representations = c.old;
        snapshot.assets.push_back(asset);
        attach_runtime_asset_representations(snapshot, c.batch);
        EXPECT_EQ(tags(snapshot.assets[0]), c.expected) << c.name;
    }
}

TEST(AttachRuntimeAssetRepresentations, SpreadsOneBatchOverEveryAsset) {
    CookedSceneSnapshot snapshot;
    // Id 1 occurs twice on purpose: a lookup that stopped at the first matching asset would leave
    // the third one empty.
    for (std::uint64_t id : {1, 2, 1}) {
        CookedAssetBlob asset;
        asset.asset_id = StableAssetId{id};
        asset.kind = AssetKind::texture;
        asset.content_hash = kHash;
        snapshot.assets.push_back(asset);
    }
    // The first two share usage, representation and recipe and differ in asset id, so neither may
    // replace the other. The third names an asset that is not in the snapshot and is dropped
    // without an error.
    const std::vector<DerivedArtifactDescriptor> batch = {
        rep("color", "a", "r", "one"),
        with(rep("color", "a", "r", "two"), [](auto& d) { d.logical_asset_id = StableAssetId{2}; }),
        with(rep("color", "a", "r", "nobody"), [](auto& d) { d.logical_asset_id = StableAssetId{3}; }),
    };
    attach_runtime_asset_representations(snapshot, batch);
    EXPECT_EQ(tags(snapshot.assets[0]), std::vector<std::string>{"one"});
    EXPECT_EQ(tags(snapshot.assets[1]), std::vector<std::string>{"two"});
    EXPECT_EQ(tags(snapshot.assets[2]), std::vector<std::string>{"one"}) << "every asset of the id gets the candidate";
    EXPECT_EQ(batch[0].artifact_id, "one") << "the batch is copied, not moved";
}

}  // namespace
}  // namespace tovel
