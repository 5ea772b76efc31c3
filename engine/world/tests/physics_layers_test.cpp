/*
 * Tests the rules that decide which bodies may touch and how their surfaces behave when they do.
 * Body types map to layers, and the layers are compared through pair filters and through group and
 * mask bits, which must agree. Contact materials are then combined from two surfaces, or
 * overridden for walking characters according to the contact normal.
 */
#include "engine/world/physics_layers.hpp"

#include <gtest/gtest.h>

namespace tovel::physics {
namespace {

TEST(PhysicsLayers, StaticNeverMeetsStaticAndMovingMeetsBoth) {
    struct Case {
        std::uint16_t a, b;
        bool collide;
    };
    const Case cases[] = {
        {0, 0, false}, {0, 1, true}, {1, 0, true}, {1, 1, true},
        // Unknown layers meet nothing, from either side.
        {2, 0, false}, {2, 1, false}, {0, 2, false}, {1, 2, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(object_layers_collide(c.a, c.b), c.collide) << c.a << " vs " << c.b;
        // The broad phase index runs through the same table, so both filters must give the same
        // answer for a pair.
        EXPECT_EQ(object_collides_with_broad_phase(c.a, c.b), c.collide) << c.a << " vs broad phase " << c.b;
    }
}

// If the bits and the filter disagreed, the engine would drop pairs that the filter allows, or the
// reverse. The loops cover both orders of a pair.
TEST(PhysicsLayers, GroupAndMaskBitsGiveTheSamePairsAsTheFilter) {
    for (std::uint16_t a = 0; a < kObjectLayerCount; ++a) {
        for (std::uint16_t b = 0; b < kObjectLayerCount; ++b) {
            const auto la = static_cast<ObjectLayer>(a);
            const auto lb = static_cast<ObjectLayer>(b);
            // The engine's own test: each group in the other's mask.
            const bool engine = (layer_group(la) & layer_mask(lb)) != 0 && (layer_group(lb) & layer_mask(la)) != 0;
            EXPECT_EQ(engine, object_layers_collide(a, b)) << a << " vs " << b;
        }
    }
}

TEST(PhysicsLayers, BodyTypesMapToLayers) {
    EXPECT_EQ(object_layer_for_body_type(0), ObjectLayer::non_moving);
    EXPECT_EQ(object_layer_for_body_type(1), ObjectLayer::moving);
    EXPECT_EQ(object_layer_for_body_type(2), ObjectLayer::moving);
    // An unknown body type falls back to the layer that does not move.
    EXPECT_EQ(object_layer_for_body_type(7), ObjectLayer::non_moving);
}

TEST(PhysicsLayers, MaterialsCombineAsRootOfFrictionsAndLargerRestitution) {
    // The root of the product: sqrt(0.25 * 1) = 0.5. A negative product is treated as zero before
    // the root.
    EXPECT_FLOAT_EQ(combine_friction(0.25f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(combine_friction(0.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(combine_friction(-1.0f, 1.0f), 0.0f);  // never NaN
    EXPECT_FLOAT_EQ(combine_restitution(0.2f, 0.7f), 0.7f);
    EXPECT_FLOAT_EQ(combine_restitution(0.7f, 0.2f), 0.7f);
}

TEST(PhysicsLayers, WalkingContactsNeverBounceAndSlideAlongWalls) {
    struct Case {
        float friction, normal_y, expected_friction;
    };
    // The size of normal_y decides, not its sign: below 0.5 the contact is a wall and friction is
    // capped at 0.05. The cap is a minimum, so 0.01 is not raised.
    const Case cases[] = {
        {0.8f, 0.0f, 0.05f},    // wall
        {0.8f, 0.49f, 0.05f},   // still a wall
        {0.8f, -0.3f, 0.05f},   // overhanging wall
        {0.8f, 0.5f, 0.8f},     // floor-like from here on
        {0.8f, 1.0f, 0.8f},
        {0.8f, -1.0f, 0.8f},    // ceiling
        {0.01f, 0.0f, 0.01f},   // already below the cap
    };
    for (const Case& c : cases) {
        const ContactMaterial out = stable_motion_contact({c.friction, 0.9f}, c.normal_y);
        EXPECT_FLOAT_EQ(out.friction, c.expected_friction) << "normal y " << c.normal_y;
        // The input restitution is 0.9, so an exact zero shows that it was overwritten for walls,
        // floors and ceilings alike.
        EXPECT_EQ(out.restitution, 0.0f);
    }
}

}  // namespace
}  // namespace tovel::physics
