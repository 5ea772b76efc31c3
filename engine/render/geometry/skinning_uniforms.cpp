/*
 * Works out which palette frames a skinned item blends this frame and packs them into
 * SkinUniforms. The item's clip is looked up in the mesh metadata, its range limited by
 * clamp_range and its time turned into two neighbouring frames and a fraction by frames_at; a
 * previous clip goes through the same steps for a transition. Without a clip id, the item's own
 * frame range over the whole palette is used.
 */
#include "engine/render/geometry/skinning_uniforms.hpp"

#include "engine/assets/mesh_draw_metadata.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <unordered_set>

namespace tovel::runtime {

namespace {

struct FramePair {
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    float fraction = 0.0f;
};

// Frames a and b (relative to `start`) of a range of `span` frames played
// for `elapsed` seconds at `fps`.
FramePair frames_at(float elapsed, float fps, std::uint32_t start, std::uint32_t last, bool looping,
                    bool zero_fraction_at_end) {
    // Needs last >= start, which the callers ensure by clamping first. Example with start 10, last
    // 13, 2 fps and 2.75 s: t is 5.5, so the fraction is 0.5; looping gives frames 1 and 2 (5 % 4
    // = 1), otherwise both stop at 3.
    const std::uint32_t span = last - start + 1;
    // Negative time counts as zero, and a zero or negative rate is raised to 0.001 frames per
    // second.
    const double t = static_cast<double>(std::max(elapsed, 0.0f)) * std::max(fps, 0.001f);
    const double k = std::floor(t);
    FramePair pair;
    pair.fraction = static_cast<float>(t - k);
    // NaN became 0 above via max; a huge time is clamped before the conversion.
    const std::uint64_t whole = static_cast<std::uint64_t>(std::min(k, 1.0e18));
    if (looping) {
        pair.a = static_cast<std::uint32_t>(whole % span);
        pair.b = (pair.a + 1) % span;
    } else {
        pair.a = static_cast<std::uint32_t>(std::min<std::uint64_t>(whole, last - start));
        pair.b = std::min(last - start, pair.a + 1);
        if (zero_fraction_at_end) pair.fraction = 0.0f;
    }
    return pair;
}

// Remembers a hash of each mesh and clip pair for the life of the process, so a clip missing on
// every frame prints one line. The mutex guards the shared set.
void report_missing_clip_once(std::uint64_t mesh, std::uint64_t clip, std::size_t available) {
    static std::mutex mutex;
    static std::unordered_set<std::uint64_t> reported;
    std::uint64_t seed = mesh;
    seed ^= clip + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    std::lock_guard lock(mutex);
    if (!reported.insert(seed).second) return;
    std::fprintf(stderr, "[vorn-animation-clip-missing] mesh=%llu clip=%llu available=%zu\n",
                 static_cast<unsigned long long>(mesh), static_cast<unsigned long long>(clip), available);
}

// Start and last frame of a clip range: the range first collapses onto the
// last frame when it lies past it.
void clamp_range(std::uint32_t& start, std::uint32_t& last, bool range_enabled, std::uint32_t first,
                 std::uint32_t end) {
    // On entry `last` is the clip's final frame. With last 9, a range of 4..20 becomes 4..9,
    // 15..20 becomes 9..9, and a reversed 6..2 becomes 6..6, so start never exceeds last.
    start = 0;
    if (range_enabled) {
        start = std::min(last, first);
        last = std::min(last, std::max(start, end));
    }
}

} // namespace

SkinUniforms gpu_skinning_uniforms_for_item(const RenderItem& item, const RetainedMeshBuffer& buffer) {
    SkinUniforms u;
    u.frames_and_joint_count[2] = buffer.joint_count;
    if (buffer.joint_count == 0 || buffer.frame_count == 0 || !item.has_animation) return u;
    const MeshDrawMetadata* metadata = item.mesh_draw_metadata.get();
    const MeshAnimationClip* clip = nullptr;
    if (item.clip_id != 0) {
        if (metadata != nullptr) {
            for (const MeshAnimationClip& c : metadata->animation_clips) {
                // The search does not stop at a match, so the last clip wins if ids repeat.
                if (c.clip_id == item.clip_id) clip = &c;
            }
        }
        if (clip == nullptr) {
            report_missing_clip_once(item.mesh_asset_id.value, item.clip_id,
                                     metadata != nullptr ? metadata->animation_clips.size() : 0);
            // An unknown clip id falls back to the mesh's first clip; only a mesh without clips
            // leaves `clip` null.
            if (metadata != nullptr && !metadata->animation_clips.empty()) clip = &metadata->animation_clips.front();
        }
    }
    if (clip != nullptr) {
        std::uint32_t last = clip->frame_count == 0 ? 0 : clip->frame_count - 1;
        std::uint32_t start = 0;
        clamp_range(start, last, item.clip_range_enabled, item.clip_start_frame, item.clip_end_frame);
        const std::uint32_t span = last - start + 1;
        FramePair pair = frames_at(item.elapsed_seconds, clip->frames_per_second, start, last, item.loop, false);
        // A clip that does not loop holds its final frame: with a span of 4, reaching a = 3 clears
        // the fraction.
        if (!item.loop && pair.a + 1 >= span) pair.fraction = 0.0f;
        // Frames become absolute palette indices: first_frame 100, start 4 and a = 2 give 106.
        u.frames_and_joint_count = {clip->first_frame + start + pair.a, clip->first_frame + start + pair.b,
                                    buffer.joint_count, 1};
        u.blend[0] = pair.fraction;
        if (item.previous_clip_id != 0 && metadata != nullptr && item.transition_duration_seconds > 0.0f) {
            const MeshAnimationClip* previous = nullptr;
            for (const MeshAnimationClip& c : metadata->animation_clips) {
                if (c.clip_id == item.previous_clip_id) previous = &c;
            }
            if (previous != nullptr) {
                std::uint32_t plast = previous->frame_count == 0 ? 0 : previous->frame_count - 1;
                std::uint32_t pstart = 0;
                clamp_range(pstart, plast, item.previous_clip_range_enabled, item.previous_clip_start_frame,
                            item.previous_clip_end_frame);
                // The outgoing clip is always played looping, whatever the item's loop flag says,
                // so it keeps moving while it fades.
                const FramePair p =
                    frames_at(item.previous_elapsed_seconds, previous->frames_per_second, pstart, plast, true, false);
                u.transition_frames = {previous->first_frame + pstart + p.a, previous->first_frame + pstart + p.b, 1, 0};
                u.blend[1] = p.fraction;
                // The transition's progress: 0.1 s of 0.4 s gives 0.25, and it stays at 1 once the
                // duration has passed. The check above for a positive duration rules out a
                // division by zero.
                u.blend[2] = std::clamp(item.transition_elapsed_seconds / item.transition_duration_seconds, 0.0f, 1.0f);
            }
        }
        return u;
    }
    if (item.clip_id != 0) return u; // a clip was asked for and the mesh has none: bind pose
    // No clip: the item's own frame range over the whole palette.
    std::uint32_t last = buffer.frame_count - 1;
    // Limits the range to the palette, so a start beyond the end plays the last frame alone.
    const std::uint32_t start = std::min(last, item.start_frame);
    last = std::min(last, std::max(start, item.end_frame));
    const FramePair pair = frames_at(item.elapsed_seconds, item.frames_per_second, start, last, item.loop, false);
    FramePair result = pair;
    if (!item.loop && start + pair.a == last) result.fraction = 0.0f;
    u.frames_and_joint_count = {start + result.a, start + result.b, buffer.joint_count, 1};
    u.blend[0] = result.fraction;
    return u;
}

} // namespace tovel::runtime
