/*
 * Pins make_animation_clip_id to the value make_stable_asset_id gives for "animation-clip:" plus
 * the name with A-Z lowered, so a change to the prefix or the case folding shows up here.
 */
#include "engine/core/ids/animation_clip_id.hpp"
#include "engine/core/ids/stable_id.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

TEST(AnimationClipId, IsTheAssetIdOfThePrefixedLoweredName) {
    EXPECT_EQ(make_animation_clip_id("walk"), make_stable_asset_id("animation-clip:walk").value);
    EXPECT_EQ(make_animation_clip_id("Walk"), make_stable_asset_id("animation-clip:walk").value);
    EXPECT_EQ(make_animation_clip_id("RUN_2"), make_stable_asset_id("animation-clip:run_2").value);
    // An empty name is accepted and gives the id of the bare prefix.
    EXPECT_EQ(make_animation_clip_id(""), make_stable_asset_id("animation-clip:").value);
}

TEST(AnimationClipId, LeavesNonAsciiBytesAlone) {
    // "Ä" in UTF-8 is C3 84; lowering anything but A-Z would corrupt it.
    EXPECT_EQ(make_animation_clip_id("\xC3\x84X"), make_stable_asset_id("animation-clip:\xC3\x84x").value);
    EXPECT_NE(make_animation_clip_id("a"), make_animation_clip_id("b"));
}

}  // namespace
}  // namespace tovel
