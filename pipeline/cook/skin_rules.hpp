#pragma once

// The skinning rules that need no stage: matching joints by name, how many
// matches a joint list needs, how animation time samples become frames, and
// how per-point influences are kept. The skin bindings and palettes built
// over a composed stage use these, as does the FBX and OBJ route.

#include "pipeline/cook/mesh_geometry_builder.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovel {

// The non-empty components between '/' characters ("/a//b/" -> a, b).
[[nodiscard]] std::vector<std::string> split_joint_path(std::string_view path);

// How well a candidate joint name stands for a wanted one: length(wanted) +
// 100000 for an exact or normalised match (every character other than an
// ASCII letter or digit read as '_'), length(wanted) + 50000 when the last
// components of a candidate path match every component of a wanted path of
// at least two components, -1 otherwise.
[[nodiscard]] std::int32_t joint_name_match_score(std::string_view candidate, std::string_view wanted);

// Wanted names that found a distinct candidate, each taking its best-scoring
// free candidate (the first of equal scores).
[[nodiscard]] std::uint32_t count_matching_joint_names(std::span<const std::string> candidates,
                                                       std::span<const std::string> wanted);

// Matches required between a list of n joints and another list: 1 up to 2
// joints, 2 up to 11, n / 4 up to 47, 12 from 48.
[[nodiscard]] std::uint32_t required_joint_name_matches(std::uint64_t joint_count);

// The score of an animation for a skeleton when no animation is named after
// it: 1000 per matched joint, 250 for equal joint counts, 50 for a shared
// parent prim. -1 when either joint list is empty.
[[nodiscard]] std::int64_t skeleton_animation_score(std::span<const std::string> skeleton_joints,
                                                    std::span<const std::string> animation_joints,
                                                    bool same_parent);

// Frame times from joint time samples (time codes): sorted, near-equal runs
// collapsed; two keys become 30 samples per second (2 to 240 samples); more
// than 240 are thinned to 240; none for fewer than 2.
[[nodiscard]] std::vector<double> make_animation_sample_times(std::vector<double> times,
                                                              double time_codes_per_second);

struct AnimationClipTiming {
    float duration = 0.0f;     // seconds
    float sample_rate = 0.0f;  // frames per second; 0 when the duration is not positive
};

// Timing of n >= 2 ascending samples: their span in seconds, except that
// three or more samples closer than half a time code play at 30 per second.
[[nodiscard]] AnimationClipTiming animation_clip_timing(std::span<const double> samples,
                                                        double time_codes_per_second);

// Keeps the four heaviest positive weights, heaviest first; equal weights
// keep the earlier influence first.
void add_skin_influence(VertexSkinInfluence& io_influence, std::uint32_t joint, float weight);
// Divides the weights by their sum when it is above 1e-6.
void normalize_skin_influence(VertexSkinInfluence& io_influence);

}  // namespace tovel
