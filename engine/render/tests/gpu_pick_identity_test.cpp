/*
 * Checks, without drawing anything, how render items are given pick tokens and how a normal is
 * packed into two numbers. The build step hands out tokens from 1 upwards and lets items that
 * share an entity or a path share a token, and a lookup answers 0 when it finds no match. Token n
 * stands for entry n - 1 of the target list, which is why the order of that list is checked as
 * well.
 */
#include "engine/render/passes/gpu_pick_identity.hpp"
#include "engine/render/pipelines/pick_shader.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tovel::runtime {
namespace {

RenderItem item(std::uint64_t entity, std::string path) {
    RenderItem i;
    i.entity_id = StableEntityId{entity};
    i.entity_path = std::move(path);
    return i;
}

TEST(GpuGpuPickTargetMap, TokensFollowEntityThenPath) {
    const std::vector<RenderItem> items = {
        item(7, "/World/A"),     // token 1
        item(7, "/World/A/Sub"), // same entity: token 1, and its path now maps to 1
        item(0, "/World/A/Sub"), // no id, path known: token 1
        item(9, ""),             // token 2
        item(0, ""),             // an identity of its own, token 3, never answered
        item(0, "/World/B"),     // token 4
        item(0, ""),             // token 5
    };
    GpuGpuPickTargetMap map = GpuGpuPickTargetMap::build(items);
    // Items with neither id nor path have nothing to be looked up by, so both read 0 although the
    // build reserved tokens 3 and 5 for them.
    const std::vector<float> expected = {1, 1, 1, 2, 0, 4, 0};
    for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(map.token_for(items[i]), expected[i]) << "item " << i;
    EXPECT_EQ(map.token_for(item(0, "/World/Missing")), 0.0f);
    EXPECT_EQ(map.token_for(item(7, "/World/Other")), 1.0f);
    const std::vector<GpuPickTarget> targets = map.take_targets();
    ASSERT_EQ(targets.size(), 5u);
    // The first item to claim a token fixes its target, so /World/A/Sub does not replace this
    // path.
    EXPECT_EQ(targets[0], (GpuPickTarget{StableEntityId{7}, "/World/A"}));
    EXPECT_EQ(targets[1], (GpuPickTarget{StableEntityId{9}, ""}));
    EXPECT_EQ(targets[2], (GpuPickTarget{}));
    EXPECT_EQ(targets[3], (GpuPickTarget{StableEntityId{0}, "/World/B"}));
    // Taking the list forgets the maps.
    EXPECT_EQ(map.token_for(items[0]), 0.0f);
}

TEST(GpuGpuPickTargetMap, NewEntityOnAKnownPathJoinsThePathToken) {
    const std::vector<RenderItem> items = {item(0, "/World/P"), item(4, "/World/Q"), item(5, "/World/P")};
    const GpuGpuPickTargetMap map = GpuGpuPickTargetMap::build(items);
    EXPECT_EQ(map.token_for(items[2]), 1.0f);
    EXPECT_EQ(map.token_for(item(5, "")), 1.0f); // entity 5 is now mapped to the path's token
    EXPECT_EQ(map.targets().size(), 2u);
}

TEST(OctahedralEncode, FoldsTheLowerHemisphere) {
    struct Case {
        std::array<float, 3> n;
        std::array<float, 2> expected;
    };
    const Case cases[] = {
        {{0, 0, 1}, {0.5f, 0.5f}},
        {{1, 0, 0}, {1.0f, 0.5f}},
        {{0, -1, 0}, {0.5f, 0.0f}},
        {{0, 0, -1}, {1.0f, 1.0f}}, // zero counts as positive
        {{-1, 0, -1}, {0.0f, 0.75f}},
        {{0, 0, 0}, {0.5f, 0.5f}},
    };
    // For (-1, 0, -1), dividing by |x| + |y| + |z| = 2 gives x = -0.5, y = 0. As z is negative,
    // the fold makes x = -(1 - 0) = -1 and y = 1 - 0.5 = 0.5, and mapping -1..1 to 0..1 yields (0,
    // 0.75).
    for (const Case& c : cases) {
        const auto e = octahedral_encode(c.n);
        EXPECT_NEAR(e[0], c.expected[0], 1e-6f) << c.n[0] << " " << c.n[1] << " " << c.n[2];
        EXPECT_NEAR(e[1], c.expected[1], 1e-6f) << c.n[0] << " " << c.n[1] << " " << c.n[2];
    }
}

} // namespace
} // namespace tovel::runtime
