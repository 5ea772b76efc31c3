/*
 * Checks which entities a change reaches in a dependency graph: the changed ids themselves and
 * whatever depends on them, directly or through others. Edges are added either straight to the
 * graph or through an export context, and whole vectors are compared, so the ascending order and
 * the absence of repeats are checked along with the members.
 */
#include "pipeline/export/dependency_graph.hpp"

#include <gtest/gtest.h>

namespace tovel {
namespace {

std::vector<StableEntityId> ids(std::initializer_list<std::uint64_t> values) {
    std::vector<StableEntityId> out;
    for (auto v : values) out.push_back(StableEntityId{v});
    return out;
}

TEST(DependencyGraph, AffectedByCases) {
    DependencyGraph cycle;
    cycle.add_dependency(StableEntityId{1}, StableEntityId{2});
    cycle.add_dependency(StableEntityId{2}, StableEntityId{3});
    cycle.add_dependency(StableEntityId{3}, StableEntityId{1});
    cycle.add_dependency(StableEntityId{3}, StableEntityId{1});
    const DependencyGraph empty;
    struct Case {
        const char* name;
        const DependencyGraph& graph;
        std::vector<StableEntityId> changed;
        std::vector<StableEntityId> expected;
    };
    // From 2, a walk along the cycle's edges meets the other two ids and returns to 2, so the
    // search must stop at ids it has already seen.
    const Case cases[] = {
        {"nothing changed", cycle, {}, {}},
        {"a cycle is closed once", cycle, ids({2}), ids({1, 2, 3})},
        {"unknown ids stay", empty, ids({7}), ids({7})},
        {"duplicates and order do not matter", empty, ids({9, 4, 9, 1}), ids({1, 4, 9})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.graph.affected_by(c.changed), c.expected);
    }
}

TEST(DependencyGraph, ContextRecordsSelfAndDependencies) {
    DependencyGraph graph;
    ExportContext context(StableEntityId{5}, graph);
    EXPECT_EQ(graph.affected_by(ids({5})), ids({5}));
    // The context was made for entity 5, so a change of 9 now reaches 5 too.
    context.depends_on(StableEntityId{9});
    EXPECT_EQ(graph.affected_by(ids({9})), ids({5, 9}));
    graph.clear();
    EXPECT_EQ(graph.affected_by(ids({9, 5})), ids({5, 9}));
}

}  // namespace
}  // namespace tovel
