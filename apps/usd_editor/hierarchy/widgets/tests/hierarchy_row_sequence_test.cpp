/*
 * Applies one random series of edits to a HierarchyRowSequence and to a plain vector, and compares
 * the two after each edit. The vector yields the expected size, rows, path lookups and depth
 * searches by straight scans. The generator has a fixed seed, so a failing round, printed with the
 * failure, can be run again.
 */
#include "apps/usd_editor/hierarchy/widgets/hierarchy_row_sequence.hpp"

#include <gtest/gtest.h>

#include <random>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"

namespace tovel::editor {
namespace {

// Random insertions, removals and replacements, each checked against a plain
// vector of the same rows: every index, every path's index and every search
// by depth must be the vector's.
TEST(HierarchyRowSequence, AnswersAsAPlainListOfTheSameRowsWould) {
    std::vector<UsdPrimNode> nodes;
    // The 400 nodes share 300 paths: nodes 0 and 300 are both /World/P0, so different nodes can
    // repeat a path. Rows point into this vector, so it must not grow after this loop.
    for (int i = 0; i < 400; ++i) nodes.push_back(testing::primNode("/World/P" + std::to_string(i % 300)));
    std::mt19937 random(5);
    HierarchyRowSequence sequence;
    std::vector<HierarchyRow> plain;
    const auto rowOf = [&](std::size_t node) {
        HierarchyRow row;
        row.node = &nodes[node];
        row.depth = static_cast<int>(random() % 6);
        return row;
    };
    for (int round = 0; round < 600; ++round) {
        const int what = static_cast<int>(random() % 4);
        if (what <= 1 || plain.empty()) {
            const std::size_t at = random() % (plain.size() + 1);
            std::vector<HierarchyRow> run;
            for (std::size_t count = 1 + random() % (what == 0 ? 40 : 3); count > 0; --count) {
                run.push_back(rowOf(random() % nodes.size()));
            }
            plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(at), run.begin(), run.end());
            sequence.insert(at, run, 0, run.size());
        } else if (what == 2) {
            const std::size_t from = random() % plain.size();
            // The end is exclusive and cut to the size: with 10 rows, from 8 and a draw of 29, 38
            // becomes 10.
            const std::size_t to = std::min(plain.size(), from + 1 + random() % 30);
            plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(from), plain.begin() + static_cast<std::ptrdiff_t>(to));
            sequence.erase(from, to);
        } else {
            const std::size_t at = random() % plain.size();
            plain[at] = rowOf(random() % nodes.size());
            sequence.assign(at, plain[at]);
        }
        ASSERT_EQ(sequence.size(), plain.size()) << round;
        std::unordered_map<std::string, std::size_t> first;
        for (std::size_t at = 0; at < plain.size(); ++at) {
            ASSERT_EQ(sequence[at].node, plain[at].node) << round << " at " << at;
            ASSERT_EQ(sequence[at].depth, plain[at].depth) << round << " at " << at;
            // try_emplace keeps the first index given for a path, so find must return the lowest
            // row of a repeated one.
            first.try_emplace(plain[at].node->path, at);
        }
        ASSERT_EQ(sequence.repeatsPaths(), first.size() != plain.size()) << round;
        for (const auto& [path, at] : first) ASSERT_EQ(sequence.find(path), at) << round << " " << path;
        ASSERT_EQ(sequence.find("/World/Nowhere"), HierarchyRowSequence::npos);
        for (int probe = 0; probe < 20; ++probe) {
            const std::size_t from = random() % (plain.size() + 1);
            const int depth = static_cast<int>(random() % 6);
            std::size_t next = from;
            while (next < plain.size() && plain[next].depth > depth) ++next;
            // With depths 2, 3, 1, a search from 0 for depth 1 gives 2. When no row qualifies the
            // answer is the size, not npos.
            ASSERT_EQ(sequence.nextAtOrAbove(from, depth), next) << round;
            if (plain.empty()) continue;
            const std::size_t upTo = std::min(from, plain.size() - 1);
            // One past the candidate row, so 0 can mean nothing found without the unsigned index
            // wrapping below zero.
            std::size_t last = upTo + 1;
            while (last > 0 && plain[last - 1].depth > depth) --last;
            ASSERT_EQ(sequence.lastAtOrAbove(upTo, depth), last == 0 ? HierarchyRowSequence::npos : last - 1) << round;
        }
    }
}

}  // namespace
}  // namespace tovel::editor
