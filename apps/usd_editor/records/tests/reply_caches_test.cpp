// The two reply caches: capacity, least recently used out, and the entry
// just stored never evicted.

#include <gtest/gtest.h>

#include "apps/usd_editor/records/reply_caches.hpp"

namespace tovel::editor {
namespace {

// Fills each cache past its limit and then checks which keys remain, what a hit returns and how
// far the use counter has moved. The response helper builds a record with just a label, since the
// tests tell entries apart by key, label or tag. Every test makes its own cache, so the counts
// start from zero.
ProjectResponse response(std::string label) {
  ProjectResponse r;
  r.label = std::move(label);
  return r;
}

TEST(ProjectResponseCache, ThirteenStoresLeaveTwelveAndEvictTheLeastRecentlyUsed) {
  ProjectResponseCache cache;
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(cache.remember(response("p"), "tag", "url" + std::to_string(i)));
  ASSERT_TRUE(cache.cached("url0").has_value());  // url0 becomes the most recently used
  ASSERT_TRUE(cache.remember(response("p"), "tag", "url12"));
  EXPECT_EQ(cache.size(), 12u);
  EXPECT_TRUE(cache.contains("url0"));
  EXPECT_FALSE(cache.contains("url1"));
  EXPECT_TRUE(cache.contains("url12"));
  // Thirteen stores and one hit make 14. The contains calls above add nothing, so looking for a
  // key does not refresh it.
  EXPECT_EQ(cache.clock(), 14u);
}

TEST(ProjectResponseCache, EmptyTagOrKeyChangesNothing) {
  ProjectResponseCache cache;
  EXPECT_FALSE(cache.remember(response("p"), "", "url"));
  EXPECT_FALSE(cache.remember(response("p"), "tag", ""));
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.clock(), 0u);
  EXPECT_FALSE(cache.cached("url").has_value());
  EXPECT_EQ(cache.clock(), 0u);  // a miss does not advance the clock
}

TEST(ProjectResponseCache, StoreReplacesAndHitsStamp) {
  ProjectResponseCache cache;
  cache.remember(response("old"), "t1", "url");
  cache.remember(response("new"), "t2", "url");
  const auto hit = cache.cached("url");
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->project.label, "new");
  EXPECT_EQ(hit->etag, "t2");
  // Two stores took stamps 1 and 2, and this hit took 3; the returned entry already carries its
  // new stamp.
  EXPECT_EQ(hit->lastUsed, 3u);
  EXPECT_EQ(cache.size(), 1u);
}

TEST(RemoteStageCache, SixteenEntriesAndNoUntaggedEnvelope) {
  RemoteStageCache cache;
  for (int i = 0; i < 20; ++i) {
    RemoteStageResponse envelope;
    envelope.revision = static_cast<std::uint64_t>(i);
    cache.store("scope" + std::to_string(i), CachedRemoteStage{envelope, "etag", 0});
    // Without this hit scope0 would be the first to go. With it, the four stores past the limit,
    // 16 to 19, push out scope1 to scope4.
    if (i == 10) {
        ASSERT_TRUE(cache.lookup("scope0"));
    }
  }
  EXPECT_EQ(cache.size(), 16u);
  EXPECT_TRUE(cache.contains("scope0"));
  EXPECT_FALSE(cache.contains("scope1"));
  EXPECT_FALSE(cache.contains("scope4"));
  EXPECT_TRUE(cache.contains("scope5"));
  EXPECT_FALSE(cache.store("scopeX", CachedRemoteStage{RemoteStageResponse{}, "", 0}));
  EXPECT_FALSE(cache.contains("scopeX"));
  EXPECT_EQ(cache.lookup("scope19")->envelope.revision, 19u);
}

}  // namespace
}  // namespace tovel::editor
