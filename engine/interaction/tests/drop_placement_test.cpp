/*
 * Checks the pure placement arithmetic of a drop: which parent path a dropped object gets beside
 * the entity it hit, and how far along the surface normal its origin must move for its box to
 * touch the surface.
 */
#include "engine/interaction/drop_placement.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovel::runtime {
namespace {

TEST(DropPlacement, SiblingParentPaths) {
    struct Case {
        const char* path;
        const char* parent;
    };
    // Only the last segment is cut off, so a trailing slash costs just itself. A path with no
    // parent left falls back to `/World`.
    for (const Case& c : {Case{"/World/Props/Crate", "/World/Props"}, Case{"/Crate", "/World"}, Case{"", "/World"},
                          Case{"Crate", "/World"}, Case{"/World/Props/", "/World/Props"}, Case{"/World", "/World"}}) {
        EXPECT_EQ(drop_sibling_parent_path(c.path), c.parent) << c.path;
    }
}

TEST(DropPlacement, OffsetRestsTheBoxOnTheSurface) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vec3 normal;
        VarevDropBounds bounds;
        float offset;
    };
    // The offset is the box's half extent along the normal minus the centre along it: 4 / 2 - 0.5
    // = 1.5 in the third case, and 0.6 * 0.5 + 0.8 * 0.5 = 0.7 for the oblique one.
    const Case cases[] = {
        {{0, 1, 0}, {{0, 0, 0}, {1, 2, 3}}, 1.0f},          // half the height
        {{0, 1, 0}, {{0, 1, 0}, {1, 2, 3}}, 0.0f},          // box already above its origin
        {{1, 0, 0}, {{0.5f, 0, 0}, {4, 2, 3}}, 1.5f},
        {{0, 0, -1}, {{0, 0, 0.25f}, {1, 1, 3}}, 1.75f},    // facing -Z: the centre pushes it further out
        {{0, 1, 0}, {{nan, inf, 0}, {0, nan, -1}}, 0.375f}, // unusable bounds: 0.75 box at the origin
        {{0.6f, 0.8f, 0}, {{0, 0, 0}, {1, 1, 1}}, 0.7f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(drop_placement_offset(c.normal, c.bounds), c.offset, 1e-5f)
            << c.normal[0] << "," << c.normal[1] << "," << c.normal[2];
    }
    // Pins the smallest usable size per axis: 0.0001 is replaced by 0.75, while 0.00011 is kept.
    const VarevDropBounds tiny = effective_drop_bounds({{1, 2, 3}, {0.0001f, 0.00011f, 5}});
    EXPECT_EQ(tiny.dimensions, (Vec3{0.75f, 0.00011f, 5.0f}));
    EXPECT_EQ(tiny.centre, (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace tovel::runtime
