/*
 * Pins the 64-bit FNV-1a hash behind the stable ids to known values, and checks their decimal
 * text, their ordering and that the id kinds do not convert into one another.
 */
#include "engine/core/ids/stable_id.hpp"
#include <gtest/gtest.h>

#include <unordered_map>

namespace tovel {
namespace {

TEST(StableId, KnownValues) {
    EXPECT_EQ(make_stable_entity_id("").value, 0xcbf29ce484222325ull);
    EXPECT_EQ(to_string(make_stable_entity_id("")), "14695981039346656037");
    EXPECT_EQ(make_stable_asset_id("a").value, 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(make_component_type_id("Transform").value, 0xc1fff4f356dfb2fbull);
}

TEST(StableId, HighBytesMixAsUnsigned) {
    // FNV-1a of the single byte 0x80, computed by hand with the byte as 128.
    const std::uint64_t expected = (0xcbf29ce484222325ull ^ 0x80ull) * 0x100000001b3ull;
    EXPECT_EQ(make_stable_asset_id(std::string_view("\x80", 1)).value, expected);
}

TEST(StableId, ToStringOfExtremes) {
    EXPECT_EQ(to_string(StableEntityId{1}), "1");
    EXPECT_EQ(to_string(StableEntityId{~0ull}), "18446744073709551615");
}

TEST(StableId, HashIsTheValueAndKindsStayApart) {
    EXPECT_EQ(std::hash<StableAssetId>{}(StableAssetId{42}), 42u);
    std::unordered_map<StableEntityId, int> map{{make_stable_entity_id("/a"), 1}};
    EXPECT_EQ(map.at(make_stable_entity_id("/a")), 1);
    static_assert(!std::is_convertible_v<StableEntityId, StableAssetId>);
    static_assert(!std::is_convertible_v<std::uint64_t, StableEntityId>);
    // As signed numbers ~0 would be -1 and sort before 1.
    EXPECT_LT(StableEntityId{1}, StableEntityId{~0ull});
}

}  // namespace
}  // namespace tovel
