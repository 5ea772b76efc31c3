// Lists of report pieces made from others by ranges, across the edges of
// runs: they hold the pieces asked for in order, share the runs they take
// whole (a walk of both passes over them), find each path they hold in a
// range and none outside it, and a piece changed in one list is never
// changed in another that shares its run.

#include "tools/usd_inspector/inspector/stage_report_parts.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tovel {
namespace {

using Runs = StageReportRuns<StageReportPrim>;

StageReportPrim piece(const std::string& path, const std::string& text = "a") {
    return {path, std::make_shared<const std::string>(text), nullptr};
}

Runs numbered(std::size_t count) {
    Runs runs;
    for (std::size_t i = 0; i < count; ++i) runs.push_back(piece("/P" + std::to_string(i)));
    return runs;
}

std::vector<std::string> paths(const Runs& runs) {
    std::vector<std::string> out;
    for (const StageReportPrim& prim : runs) out.push_back(prim.path);
    return out;
}

TEST(StageReportRuns, RangesTakenOverHoldTheirPiecesAndShareTheRunsInsideThem) {
    constexpr std::size_t kRun = Runs::kRunSize;
    const Runs held = numbered(4 * kRun + 10);
    const struct {
        const char* name;
        std::vector<std::pair<std::size_t, std::size_t>> ranges;  // taken in order
        std::size_t added_after_first = 0;                        // new pieces after the first range
        std::size_t shared_runs;                                  // runs the result shares with `held`
    } cases[] = {
        {"all", {{0, 4 * kRun + 10}}, 0, 5},
        {"but one piece at a run's edge", {{0, kRun - 1}, {kRun, 4 * kRun + 10}}, 0, 4},
        {"but the first of a run", {{0, kRun}, {kRun + 1, 4 * kRun + 10}}, 0, 4},
        {"a piece added at a run's edge", {{0, 2 * kRun}, {2 * kRun, 4 * kRun + 10}}, 1, 5},
        {"a middle part", {{kRun / 2, 3 * kRun + kRun / 2}}, 0, 2},
        {"nothing", {{7, 7}}, 0, 0},
    };
    for (const auto& c : cases) {
        Runs made;
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.ranges.size(); ++i) {
            const auto [from, to] = c.ranges[i];
            made.append(held, from, to);
            for (std::size_t at = from; at < to; ++at) expected.push_back(held[at].path);
            if (i == 0) {
                for (std::size_t n = 0; n < c.added_after_first; ++n) {
                    made.push_back(piece("/New" + std::to_string(n)));
                    expected.push_back("/New" + std::to_string(n));
                }
            }
        }
        EXPECT_EQ(paths(made), expected) << c.name;
        ASSERT_EQ(made.size(), expected.size()) << c.name;
        for (std::size_t at = 0; at < expected.size(); ++at) ASSERT_EQ(made[at].path, expected[at]) << c.name;
        // The runs both hold, found by a walk that passes over them.
        std::size_t shared = 0;
        for (std::size_t j = 0; j < made.size(); ++j) {
            const std::optional<std::size_t> i = held.find(made[j].path, 0, held.size());
            if (i && Runs::shared_run(held, *i, made, j) != 0) ++shared;
        }
        EXPECT_EQ(shared, c.shared_runs) << c.name;
        // Each path held is found where it stands, and only within range.
        for (std::size_t at = 0; at < made.size(); ++at) {
            EXPECT_EQ(made.find(made[at].path, 0, made.size()), std::optional<std::size_t>(at)) << c.name;
            EXPECT_EQ(made.find(made[at].path, at + 1, made.size()), std::nullopt) << c.name;
            EXPECT_EQ(made.find(made[at].path, 0, at), std::nullopt) << c.name;
        }
        EXPECT_EQ(made.find("/P", 0, made.size()), std::nullopt) << c.name;
    }
}

TEST(StageReportRuns, APieceChangedInOneListIsNotChangedInAnotherSharingItsRun) {
    const Runs held = numbered(3 * Runs::kRunSize);
    Runs made;
    made.append(held, 0, held.size());
    Runs copy = made;
    copy.edit(Runs::kRunSize + 3).record = std::make_shared<const std::string>("b");
    copy.push_back(piece("/Last"));
    EXPECT_EQ(*held[Runs::kRunSize + 3].record, "a");
    EXPECT_EQ(*made[Runs::kRunSize + 3].record, "a");
    EXPECT_EQ(*copy[Runs::kRunSize + 3].record, "b");
    EXPECT_EQ(made.size(), held.size());
    EXPECT_EQ(copy.size(), held.size() + 1);
    // The runs the change did not reach are still shared.
    EXPECT_EQ(Runs::shared_run(held, 0, copy, 0), Runs::kRunSize);
    EXPECT_EQ(Runs::shared_run(held, Runs::kRunSize, copy, Runs::kRunSize), 0u);
    EXPECT_EQ(Runs::shared_run(held, 2 * Runs::kRunSize, copy, 2 * Runs::kRunSize), Runs::kRunSize);
}

TEST(StageReportRuns, FlaggedPiecesAreVisitedInOrder) {
    Runs runs = numbered(2 * Runs::kRunSize + 5);
    Runs flagged;
    std::vector<std::string> expected;
    for (std::size_t at = 0; at < runs.size(); ++at) {
        StageReportPrim prim = runs[at];
        if (at % 97 == 3) {
            prim.cart = std::make_shared<const std::vector<CartUse>>();
            expected.push_back(prim.path);
        }
        flagged.push_back(std::move(prim));
    }
    std::vector<std::string> visited;
    flagged.for_each_flagged([&](const StageReportPrim& prim) { visited.push_back(prim.path); });
    EXPECT_EQ(visited, expected);
}

}  // namespace
}  // namespace tovel
