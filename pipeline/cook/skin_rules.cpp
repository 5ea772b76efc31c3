/*
 * Scores joint names against each other, turns animation key times into frame times, and keeps the
 * strongest joint weights of a vertex. The matching is layered: pair scores feed a greedy
 * one-to-one count, and that count feeds the animation score. The clip timing expects ascending
 * samples, as the sampler returns them. Influences go in one at a time and are normalised after
 * the last one. Nothing here keeps state between calls.
 */
#include "pipeline/cook/skin_rules.hpp"

#include <algorithm>
#include <cmath>

namespace tovel {

namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Replaces byte by byte, the slash included, so "a:b", "a/b" and "a_b" all compare equal. Case
// still counts.
std::string normalized_joint_name(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (!is_alnum(c)) c = '_';
    return out;
}

bool same_joint_component(std::string_view a, std::string_view b) {
    return a == b || normalized_joint_name(a) == normalized_joint_name(b);
}

// The cap is INT32_MAX less the bonus, so adding the bonus afterwards cannot overflow.
std::int32_t with_bonus(std::size_t length, std::int32_t bonus) {
    // Joint names are short; a length past the int range still ranks as a match.
    return static_cast<std::int32_t>(std::min<std::size_t>(length, INT32_MAX - bonus)) + bonus;
}

}  // namespace

std::vector<std::string> split_joint_path(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t begin = 0;
    // The bound is inclusive so that an empty path or a trailing '/' gets one last pass, which
    // finds an empty component and drops it; begin then passes the size and the loop ends.
    while (begin <= path.size()) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) end = path.size();
        if (end > begin) parts.emplace_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

std::int32_t joint_name_match_score(std::string_view candidate, std::string_view wanted) {
    if (candidate == wanted) return with_bonus(wanted.size(), 100000);
    if (normalized_joint_name(candidate) == normalized_joint_name(wanted)) return with_bonus(wanted.size(), 100000);
    const auto candidate_parts = split_joint_path(candidate);
    const auto wanted_parts = split_joint_path(wanted);
    // A wanted name of one component gets no tail match: "c" does not match "a/c", since many
    // branches may end in the same leaf name.
    if (wanted_parts.size() < 2 || candidate_parts.size() < wanted_parts.size()) return -1;
    // Lines up the two tails: candidate a/b/c against wanted b/c gives offset 1, compares b with b
    // and c with c, and scores 50003.
    const std::size_t offset = candidate_parts.size() - wanted_parts.size();
    for (std::size_t i = 0; i < wanted_parts.size(); ++i)
        if (!same_joint_component(candidate_parts[offset + i], wanted_parts[i])) return -1;
    return with_bonus(wanted.size(), 50000);
}

std::uint32_t count_matching_joint_names(std::span<const std::string> candidates, std::span<const std::string> wanted) {
    // Each candidate serves one wanted name only. The choice is greedy in the order of the wanted
    // names and is not revisited, so that order can change the count.
    std::vector<bool> taken(candidates.size(), false);
    std::uint32_t count = 0;
    for (const std::string& name : wanted) {
        std::int32_t best_score = -1;
        std::size_t best = candidates.size();
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (taken[i]) continue;
            const std::int32_t score = joint_name_match_score(candidates[i], name);
            if (score > best_score) {
                best_score = score;
                best = i;
            }
        }
        if (best_score > 0) {
            taken[best] = true;
            ++count;
        }
    }
    return count;
}

std::uint32_t required_joint_name_matches(std::uint64_t joint_count) {
    if (joint_count <= 2) return 1;
    if (joint_count <= 11) return 2;
    // Whole division joins up with the steps on both sides: 12 joints need 3, 47 need 11, and 48
    // reach the fixed 12.
    if (joint_count <= 47) return static_cast<std::uint32_t>(joint_count / 4);
    return 12;
}

std::int64_t skeleton_animation_score(std::span<const std::string> skeleton_joints,
                                      std::span<const std::string> animation_joints, bool same_parent) {
    if (skeleton_joints.empty() || animation_joints.empty()) return -1;
    // Both bonuses together are 300, so one more matched joint outweighs them. Twenty matches with
    // equal counts and a shared parent score 20300.
    std::int64_t score = 1000 * std::int64_t{count_matching_joint_names(skeleton_joints, animation_joints)};
    if (skeleton_joints.size() == animation_joints.size()) score += 250;
    if (same_parent) score += 50;
    return score;
}

std::vector<double> make_animation_sample_times(std::vector<double> times, double time_codes_per_second) {
    std::sort(times.begin(), times.end());
    std::vector<double> kept;
    for (double t : times) {
        if (!std::isfinite(t)) continue;
        // Compares with the last time kept, not the previous one read, so a long run of tiny steps
        // still yields a new time once it has moved more than 1e-6.
        if (kept.empty() || std::abs(t - kept.back()) > 1e-6) kept.push_back(t);
    }
    if (kept.size() < 2) return {};
    if (kept.size() == 2) {
        const double a = kept[0];
        const double b = kept[1];
        const double seconds = (b - a) / std::max(time_codes_per_second, 0.001);
        if (!(seconds > 0)) return {};
        const double c = std::ceil(seconds * 30.0);
        // Counts intervals, one fewer than samples. Keys 0 and 24 at 24 time codes per second last
        // 1 second, giving 30 intervals and 31 samples.
        const auto d = static_cast<std::uint32_t>(std::clamp(c, 1.0, 239.0));
        std::vector<double> out(d + 1);
        for (std::uint32_t i = 0; i <= d; ++i) out[i] = std::fma(b - a, static_cast<double>(i) / d, a);
        return out;
    }
    if (kept.size() > 240) {
        const std::size_t n = kept.size();
        std::vector<double> out(240);
        for (std::size_t i = 0; i < 240; ++i) {
            // Spreads 240 picks evenly with the first and last time included: of 479 times, pick 1
            // is index 2 and pick 239 is index 478.
            const auto index = static_cast<std::size_t>(std::llround(static_cast<double>(i) / 239.0 * (n - 1)));
            out[i] = kept[std::min(index, n - 1)];
        }
        return out;
    }
    return kept;
}

AnimationClipTiming animation_clip_timing(std::span<const double> samples, double time_codes_per_second) {
    AnimationClipTiming timing;
    if (samples.size() < 2) return timing;
    const double span = samples.back() - samples.front();
    const std::size_t n = samples.size();
    double duration = span / std::max(time_codes_per_second, 0.001);
    if (n >= 3) {
        const double step = span / static_cast<double>(n - 1);
        // Samples 0 to 1 in 30 steps are 1/30 apart, so the clip lasts 30 / 30 = 1 second whatever
        // the time code rate.
        if (step > 0 && step < 0.5) duration = static_cast<double>(n - 1) / 30.0;
    }
    timing.duration = static_cast<float>(duration);
    timing.sample_rate = duration > 0 ? static_cast<float>(static_cast<double>(n - 1) / duration) : 0.0f;
    return timing;
}

void add_skin_influence(VertexSkinInfluence& io, std::uint32_t joint, float weight) {
    // Written as a negated test so that NaN is refused along with zero and negative weights.
    if (!(weight > 0.0f)) return;
    for (std::size_t slot = 0; slot < 4; ++slot) {
        if (weight > io.joint_weights[slot]) {
            // Shifts from the back so no entry is overwritten before it is copied; the lightest
            // falls out. Adding 0.2 to 0.5, 0.3, 0.1, 0.1 leaves 0.5, 0.3, 0.2, 0.1. The slots
            // must already be in descending order.
            for (std::size_t k = 3; k > slot; --k) {
                io.joint_weights[k] = io.joint_weights[k - 1];
                io.joint_indices[k] = io.joint_indices[k - 1];
            }
            io.joint_weights[slot] = weight;
            io.joint_indices[slot] = joint;
            return;
        }
    }
}

void normalize_skin_influence(VertexSkinInfluence& io) {
    float sum = 0;
    for (float w : io.joint_weights) sum += w;
    if (sum > 1e-6f)
        for (float& w : io.joint_weights) w /= sum;
}

}  // namespace tovel
