/*
 * Pins the numbers behind joint matching, animation sampling, clip timing and vertex weights,
 * mostly as tables of inputs with exact results. The tests build on one another: name scores
 * decide which joints match, the count of matches is held against a minimum set by skeleton size,
 * and the skeleton score ranks the outcome. They share no state, so each can run alone. A changed
 * rule should be met by working its table rows out again.
 */
#include "pipeline/cook/skin_rules.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

using Names = std::vector<std::string>;

// A full match scores 100000 plus the name's length, a match on trailing path components 50000
// plus the length of the wanted name. "Left_Arm" has 8 characters, giving 100008, and "Hips/Spine"
// has 10, giving 50010. Space, hyphen and underscore count as the same character.
TEST(SkinRules, JointNameScores) {
    struct {
        const char* candidate;
        const char* wanted;
        std::int32_t score;
    } cases[] = {
        {"Hips", "Hips", 100004},
        {"Left Arm", "Left_Arm", 100008},
        {"Root/Hips/Spine", "Hips/Spine", 50010},
        {"Root/Hips/Spine", "Spine", -1},  // one component never matches by suffix
        {"Root/Hips-Spine/Neck", "Hips_Spine/Neck", 50015},
        {"Hips/Spine", "Root/Hips/Spine", -1},
        {"Root/Chest/Spine", "Hips/Spine", -1},
        {"", "", 100000},
    };
    for (const auto& c : cases) EXPECT_EQ(joint_name_match_score(c.candidate, c.wanted), c.score) << c.candidate << " " << c.wanted;
    EXPECT_EQ(split_joint_path("/a//b/"), (Names{"a", "b"}));
    EXPECT_TRUE(split_joint_path("//").empty());
}

TEST(SkinRules, CountingMatchesTakesEachCandidateOnce) {
    const Names candidates{"Root/Hips", "Hips"};
    // Both wanted names prefer "Hips"; the second takes the next best free candidate.
    EXPECT_EQ(count_matching_joint_names(candidates, Names{"Hips", "Hips"}), 1u);
    // "B/Hips" is no match for "A/Hips", so the second wanted name finds nothing once the first
    // has taken its candidate.
    EXPECT_EQ(count_matching_joint_names(Names{"A/Hips", "B/Hips"}, Names{"A/Hips", "A/Hips"}), 1u);
    // The first name takes the exact match, which leaves the second the longer path that ends in
    // "Root/Hips".
    EXPECT_EQ(count_matching_joint_names(Names{"Root/Hips", "Other/Root/Hips"}, Names{"Root/Hips", "Root/Hips"}), 2u);
    EXPECT_EQ(count_matching_joint_names(Names{}, Names{"Hips"}), 0u);

    // From three joints up the rows fit a quarter of the count, rounded down and held between 2
    // and 12: 47 gives 11 and 48 gives 12.
    struct {
        std::uint64_t n;
        std::uint32_t required;
    } r[] = {{0, 1}, {2, 1}, {3, 2}, {11, 2}, {12, 3}, {40, 10}, {47, 11}, {48, 12}, {1000, 12}};
    for (const auto& c : r) EXPECT_EQ(required_joint_name_matches(c.n), c.required) << c.n;

    Names skeleton;
    for (int i = 0; i < 40; ++i) skeleton.push_back("J" + std::to_string(i));
    Names nine(skeleton.begin(), skeleton.begin() + 9);
    Names ten(skeleton.begin(), skeleton.begin() + 10);
    // Forty joints need ten matches, so nine fall one short and ten just reach the bar.
    EXPECT_LT(count_matching_joint_names(skeleton, nine), required_joint_name_matches(skeleton.size()));
    EXPECT_GE(count_matching_joint_names(skeleton, ten), required_joint_name_matches(skeleton.size()));
    EXPECT_EQ(skeleton_animation_score(skeleton, ten, true), 10050);
    EXPECT_EQ(skeleton_animation_score(ten, ten, false), 10250);
    EXPECT_EQ(skeleton_animation_score(Names{}, ten, true), -1);
}

TEST(SkinRules, SampleTimesFromJointSamples) {
    struct Case {
        std::vector<double> in;
        double tcps;
        std::size_t count;
        double first, last;
    } cases[] = {
        {{0, 0.0000005, 10, 20}, 24, 3, 0, 20},
        {{24, 0}, 24, 31, 0, 24},
        {{0, 240}, 24, 240, 0, 240},
        {{0, 0.01}, 24, 2, 0, 0.01},
        {{5, 5.0000001}, 24, 0, 0, 0},
        {{3}, 24, 0, 0, 0},
        {{0, 1}, 0, 31, 0, 1},  // rate raised to 0.001: far over a second, capped
    };
    // Replaces the 31 in the last row: one unit at 0.001 a second lasts 1000 seconds, far more
    // than 240 samples cover.
    cases[6].count = 240;
    for (const auto& c : cases) {
        const auto out = make_animation_sample_times(c.in, c.tcps);
        ASSERT_EQ(out.size(), c.count) << c.in.size() << " " << c.tcps;
        if (out.empty()) continue;
        EXPECT_DOUBLE_EQ(out.front(), c.first);
        EXPECT_DOUBLE_EQ(out.back(), c.last);
    }
    std::vector<double> thousand;
    for (int i = 0; i < 1000; ++i) thousand.push_back(i);
    const auto thinned = make_animation_sample_times(thousand, 24);
    ASSERT_EQ(thinned.size(), 240u);
    EXPECT_EQ(thinned.front(), 0);
    EXPECT_EQ(thinned.back(), 999);
    EXPECT_EQ(thinned[1], 4);  // 1/239 of 999, rounded
}

TEST(SkinRules, ClipTimings) {
    const std::vector<double> quarter{0, 0.25, 0.5, 0.75};
    auto t = animation_clip_timing(quarter, 24);
    // 0.75 units at 24 a second last only 0.03125 seconds, so the duration is raised to 0.1. The
    // rate of 30 equals three intervals over that 0.1.
    EXPECT_FLOAT_EQ(t.duration, 0.1f);
    EXPECT_FLOAT_EQ(t.sample_rate, 30.0f);
    const std::vector<double> keys{0, 12, 24};
    t = animation_clip_timing(keys, 24);
    EXPECT_FLOAT_EQ(t.duration, 1.0f);
    EXPECT_FLOAT_EQ(t.sample_rate, 2.0f);
    const std::vector<double> flat{5, 5};
    t = animation_clip_timing(flat, 24);
    EXPECT_FLOAT_EQ(t.duration, 0.0f);
    EXPECT_FLOAT_EQ(t.sample_rate, 0.0f);
}

TEST(SkinRules, InfluencesKeepTheFourHeaviest) {
    VertexSkinInfluence influence;
    const std::pair<std::uint32_t, float> inputs[] = {{1, 0.4f}, {2, 0.3f}, {3, 0.1f}, {4, 0.1f}, {5, 0.1f}, {6, 0.0f}, {7, -1.0f}};
    for (auto [joint, weight] : inputs) add_skin_influence(influence, joint, weight);
    normalize_skin_influence(influence);
    // Joint 5 ties with 3 and 4 but comes later, so it displaces neither. The kept weights add up
    // to 0.9, the divisor below.
    EXPECT_EQ(influence.joint_indices, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_FLOAT_EQ(influence.joint_weights[0], 0.4f / 0.9f);
    EXPECT_FLOAT_EQ(influence.joint_weights[3], 0.1f / 0.9f);

    VertexSkinInfluence empty;
    normalize_skin_influence(empty);
    EXPECT_EQ(empty.joint_weights, (std::array<float, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace tovel
