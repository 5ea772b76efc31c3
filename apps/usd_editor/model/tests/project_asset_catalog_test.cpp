// Merging the project asset catalog from its sources and the per-scope memory.

#include <gtest/gtest.h>

#include "apps/usd_editor/model/catalog/project_asset_catalog.hpp"

namespace tovel::editor {
namespace {

// Checks how pages of project assets are merged into one remembered list per scope, and how single
// items are reconciled with what was known before. ProjectAssetCatalogStore.reconcile takes a
// scope, a head, a page and whether that page is complete; head and completeness decide between
// replacing, refreshing and only filling in. The free functions tested after it carry a source
// identity over from earlier items and lay pending creations over a listing. Items are matched by
// path throughout, so the tests build them from little more than a path.
ProjectAssetItem asset(const std::string& path, const std::string& name = "") {
    ProjectAssetItem item;
    item.path = path;
    item.name = name.empty() ? path : name;
    return item;
}

// Keeps the order of the items, so comparing its result checks the order as well as the content.
std::vector<std::string> paths(const std::vector<ProjectAssetItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.path);
    return out;
}

TEST(ProjectAssetCatalog, CompletePagesOfOneHeadRefreshInPlace) {
    ProjectAssetCatalogStore store;
    store.reconcile("s", "h1", {asset("a"), asset("b")}, true);
    // The head is unchanged, so a stays though this page lacks it, b takes the newer name and c is
    // added at the end.
    const auto same = store.reconcile("s", "h1", {asset("b", "B2"), asset("c")}, true).assets;
    EXPECT_EQ(paths(same), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(same[1].name, "B2");
    // A new head starts the list over: a and b are gone because this page does not name them. An
    // empty head does the same on the next line.
    EXPECT_EQ(paths(store.reconcile("s", "h2", {asset("c")}, true).assets), std::vector<std::string>{"c"});
    EXPECT_EQ(paths(store.reconcile("s", "", {asset("d")}, true).assets), std::vector<std::string>{"d"});
}

TEST(ProjectAssetCatalog, IncompletePagesOnlyAddAndFill) {
    ProjectAssetCatalogStore store;
    // An incomplete first page is remembered without a head: the next complete page replaces it.
    store.reconcile("s", "h1", {asset("a")}, false);
    EXPECT_EQ(paths(store.reconcile("s", "h1", {asset("b")}, true).assets), std::vector<std::string>{"b"});
    auto known = asset("b", "Known");
    known.kind = "Mesh";
    store.reconcile("s", "h1", {known}, true);
    // Name and kind are already known for b and must stay. The bounds and the runtime id are still
    // missing there, so even an incomplete page may fill them in.
    auto partial = asset("b", "Other");
    partial.boundsCenter = std::vector<double>{1, 2, 3};
    partial.runtimeAssetId = 9;
    const auto merged = store.reconcile("s", "h1", {partial, asset("z")}, false).assets;
    ASSERT_EQ(paths(merged), (std::vector<std::string>{"b", "z"}));
    EXPECT_EQ(merged[0].name, "Known");
    EXPECT_EQ(merged[0].kind, "Mesh");
    EXPECT_EQ(merged[0].runtimeAssetId, 9u);
    EXPECT_EQ(merged[0].boundsCenter, (std::vector<double>{1, 2, 3}));
}

TEST(ProjectAssetCatalog, SourceIdentityCarriedOver) {
    auto withGeneration = asset("g");
    withGeneration.sourceGeneration = " 7 ";
    auto withHash = asset("h");
    withHash.contentHash = 42;
    auto both = asset("b");
    both.sourceGeneration = "5";
    both.contentHash = 3;
    // The generation and the hash are treated as one identity: an item that brings either keeps
    // its own, and otherwise the previous generation is preferred to the previous hash.
    std::vector<ProjectAssetItem> incoming = {asset("g"), asset("h"), asset("b"), asset("abc")};
    // A generation of 0 counts as none even with spaces around it.
    incoming[0].sourceGeneration = " 0 ";
    incoming[2].contentHash = 0;
    // Any other text counts as a generation, also one that is no number, so the previous hash 11
    // must not be added to it.
    incoming[3].sourceGeneration = "abc";
    auto previousAbc = asset("abc");
    previousAbc.contentHash = 11;
    const auto out = projectAssetsPreservingKnownSourceIdentity(incoming, {withGeneration, withHash, both, previousAbc});
    EXPECT_EQ(out[0].sourceGeneration, "7");   // " 0 " is no generation: the previous one, trimmed
    EXPECT_EQ(out[1].contentHash, 42u);
    EXPECT_EQ(out[2].sourceGeneration, "5");   // a known generation wins; the hash stays 0
    EXPECT_EQ(out[2].contentHash, 0u);
    EXPECT_EQ(out[3].sourceGeneration, "abc");  // its own generation: nothing taken
    EXPECT_FALSE(out[3].contentHash);
    auto nested = asset("Assets/Trees/oak.usda");
    // The folder is worked out again from the path, even when there is no previous item to compare
    // with.
    nested.folder = "wrong";
    EXPECT_EQ(projectAssetsPreservingKnownSourceIdentity({nested}, {})[0].folder, "Assets/Trees");
}

TEST(ProjectAssetCatalog, TwelveScopesAreRemembered) {
    ProjectAssetCatalogStore store;
    // Thirteen scopes, s0 to s12, go into a memory of twelve, so s0, the oldest, is dropped and s1
    // becomes the front.
    for (int i = 0; i < 13; ++i) store.reconcile("s" + std::to_string(i), "h", {asset("a")}, true);
    ASSERT_EQ(store.recentScopeKeys().size(), 12u);
    EXPECT_EQ(store.recentScopeKeys().front(), "s1");
    // Using a remembered scope again moves it to the back and drops none, so s5 would now be
    // forgotten last.
    store.reconcile("s5", "h", {asset("a")}, true);
    EXPECT_EQ(store.recentScopeKeys().size(), 12u);
    EXPECT_EQ(store.recentScopeKeys().back(), "s5");
    EXPECT_EQ(store.recentScopeKeys().front(), "s1");
    store.removeAll();
    EXPECT_TRUE(store.recentScopeKeys().empty());
}

TEST(ProjectAssetCatalog, PendingCreations) {
    auto withDescriptor = asset("b", "pending");
    withDescriptor.descriptor = ProjectAssetDescriptorInfo{};
    // The listed item wins for a, where neither side has a descriptor. The pending b stays because
    // the listing lacks its descriptor, and new stays because it is not listed at all.
    const auto overlaid = projectAssetsOverlayingPendingCreations({asset("new"), withDescriptor, asset("a", "pending")},
                                                                  {asset("a", "listed"), asset("b", "listed")});
    ASSERT_EQ(paths(overlaid), (std::vector<std::string>{"a", "b", "new"}));
    EXPECT_EQ(overlaid[0].name, "listed");
    EXPECT_EQ(overlaid[1].name, "pending");  // only the pending one carries a descriptor
    EXPECT_TRUE(projectAssetAuthoritativelyConfirmsPendingCreation(asset("a"), asset("a")));
    EXPECT_FALSE(projectAssetAuthoritativelyConfirmsPendingCreation(asset("a"), asset("x")));
    // The same path is not enough when the pending item has a descriptor: the listed one must
    // carry a descriptor too before it confirms the creation.
    EXPECT_FALSE(projectAssetAuthoritativelyConfirmsPendingCreation(withDescriptor, asset("b")));
    EXPECT_TRUE(projectAssetAuthoritativelyConfirmsPendingCreation(withDescriptor, withDescriptor));
}

}  // namespace
}  // namespace tovel::editor
