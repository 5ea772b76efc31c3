/*
 * Checks how an item's playback state becomes the numbers the skinning shader reads: two palette
 * frames and their blend, the same for a previous clip during a crossfade, and the crossfade
 * weight. A table edits one basic item per case and compares the resulting uniforms. A second test
 * covers inputs that must leave skinning off.
 */
#include "engine/assets/mesh_draw_metadata.hpp"
#include "engine/render/geometry/skinning_uniforms.hpp"

#include <gtest/gtest.h>

namespace tovel::runtime {
namespace {

MeshAnimationClip clip(std::uint64_t id, std::uint32_t first, std::uint32_t count, float fps) {
    MeshAnimationClip c;
    c.name = "clip" + std::to_string(id);
    c.clip_id = id;
    c.first_frame = first;
    c.frame_count = count;
    c.frames_per_second = fps;
    return c;
}

// In frames_and_joint_count the slots are the current frame, the next frame, the joint count and
// an on flag. The transition slots are the previous clip's two frames and a flag, and blend holds
// the fraction within the clip, the fraction within the previous clip and the crossfade weight.
TEST(SkinningUniforms, FramesBlendAndTransitionsTable) {
    auto metadata = std::make_shared<MeshDrawMetadata>();
    // Both clips lie in one palette of 15 frames: clip 11 uses frames 0 to 9 and clip 22 uses 10
    // to 14. Results are palette frames, so 0.25 s of clip 22 at 10 fps is 2.5 frames in, giving
    // 12 and 13 with blend 0.5.
    metadata->animation_clips = {clip(11, 0, 10, 30.0f), clip(22, 10, 5, 10.0f)};
    RetainedMeshBuffer buffer;
    buffer.joint_count = 3;
    buffer.frame_count = 15;

    struct Case {
        const char* name;
        void (*edit)(RenderItem&);
        std::array<std::uint32_t, 4> frames;
        std::array<std::uint32_t, 4> transition;
        std::array<float, 3> blend;
    };
    const Case cases[] = {
        {"no animation playback: bind pose", [](RenderItem& i) { i.has_animation = false; }, {0, 0, 3, 0}, {0, 0, 0, 0}, {0, 0, 0}},
        {"looping 10 frames at 30 fps after 0.35 s", [](RenderItem& i) { i.elapsed_seconds = 0.35f; }, {0, 1, 3, 1}, {0, 0, 0, 0}, {0.5f, 0, 0}},
        {"second clip starts at its first palette frame", [](RenderItem& i) { i.clip_id = 22; i.elapsed_seconds = 0.25f; }, {12, 13, 3, 1}, {0, 0, 0, 0}, {0.5f, 0, 0}},
        {"not looping holds the last frame", [](RenderItem& i) { i.loop = false; i.elapsed_seconds = 5.0f; }, {9, 9, 3, 1}, {0, 0, 0, 0}, {0, 0, 0}},
        {"range past the clip collapses to its last frame",
         [](RenderItem& i) { i.clip_range_enabled = true; i.clip_start_frame = 40; i.clip_end_frame = 50; i.elapsed_seconds = 0.1f; },
         {9, 9, 3, 1}, {0, 0, 0, 0}, {0, 0, 0}},
        {"missing clip falls back to the first", [](RenderItem& i) { i.clip_id = 99; i.elapsed_seconds = 0.35f; }, {0, 1, 3, 1}, {0, 0, 0, 0}, {0.5f, 0, 0}},
        {"crossfade from the previous clip",
         [](RenderItem& i) {
             // The previous clip loops too: 6.5 frames wrap to 1.5, hence palette frames 11 and 12
             // with blend 0.5. The weight is 0.25 / 0.5 = 0.5.
             i.previous_clip_id = 22;
             i.previous_elapsed_seconds = 0.65f;
             i.transition_duration_seconds = 0.5f;
             i.transition_elapsed_seconds = 0.25f;
         },
         {0, 1, 3, 1}, {11, 12, 1, 0}, {0, 0.5f, 0.5f}}, // 6.5 frames into 5: frame 1
        {"no clip: the item's own range over the palette",
         [](RenderItem& i) { i.clip_id = 0; i.start_frame = 2; i.end_frame = 4; i.frames_per_second = 10.0f; i.elapsed_seconds = 0.45f; },
         {3, 4, 3, 1}, {0, 0, 0, 0}, {0.5f, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderItem item;
        item.skinned = true;
        item.has_animation = true;
        item.clip_id = 11;
        item.mesh_draw_metadata = metadata;
        // The edit runs last so that a case can override these settings, such as the clip id or
        // the playback flag.
        c.edit(item);
        const SkinUniforms u = gpu_skinning_uniforms_for_item(item, buffer);
        EXPECT_EQ(u.frames_and_joint_count, c.frames);
        EXPECT_EQ(u.transition_frames, c.transition);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(u.blend[k], c.blend[k], 1e-4f) << k;
    }
}

TEST(SkinningUniforms, NoJointsOrFramesOrClipsLeavesSkinningOff) {
    RenderItem item;
    item.has_animation = true;
    item.clip_id = 5;
    RetainedMeshBuffer no_frames;
    no_frames.joint_count = 2;
    // The joint count is still reported when there are no frames; the last slot, 0, is what says
    // skinning is off.
    EXPECT_EQ(gpu_skinning_uniforms_for_item(item, no_frames).frames_and_joint_count, (std::array<std::uint32_t, 4>{0, 0, 2, 0}));
    RetainedMeshBuffer buffer;
    buffer.joint_count = 2;
    buffer.frame_count = 4;
    // A missing clip normally falls back to the first one, but this list is empty, so there is
    // nothing to play even though the buffer has frames.
    item.mesh_draw_metadata = std::make_shared<MeshDrawMetadata>();
    EXPECT_EQ(gpu_skinning_uniforms_for_item(item, buffer).frames_and_joint_count[3], 0u);
}

} // namespace
} // namespace tovel::runtime
