/*
 * Checks the order, depth and identity of the rows that the prim tree flattens into. Trees are
 * built by path, walked, and mostly compared as "depth path" texts from rowTexts(), so a wrong
 * order and a wrong depth both show as a text mismatch. Separate tests cover node addresses, ties
 * between names, a very deep chain, and the rows that expanding one prim inserts.
 */
#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"

#include <gtest/gtest.h>

#include <pthread.h>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"

namespace tovel::editor {
namespace {

using testing::primTree;

std::vector<std::string> rowTexts(const std::vector<VisibleHierarchyNode>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(std::to_string(row.depth) + " " + row.node->path);
    return texts;
}

struct OrderCase {
    const char* name;
    std::vector<std::string> tree;
    std::unordered_set<std::string> collapsed;
    HierarchyOrder order;
    std::vector<std::string> rows;
};

class VisibleRowsTable : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VisibleRowsTable, ListsRowsInOrderWithCollapsedSubtreesLeftOut) {
    const OrderCase& c = GetParam();
    const auto tree = primTree(c.tree);
    EXPECT_EQ(rowTexts(visibleHierarchyNodes(tree, c.collapsed, c.order)), c.rows);
}

// B stands before A in the stage, so the two orders give different rows. In kCubes a byte-wise
// sort would give Cube10, Cube3, cube2; the expected order is cube2, Cube3, Cube10, by number and
// without regard to case.
const std::vector<std::string> kWorldBA{"/World", "/World/B", "/World/B/Child", "/World/A"};
const std::vector<std::string> kCubes{"/World", "/World/Cube10", "/World/cube2", "/World/Cube3"};

INSTANTIATE_TEST_SUITE_P(
    Cases, VisibleRowsTable,
    ::testing::Values(
        OrderCase{"scene_first_display", kWorldBA, {"/World/B"}, HierarchyOrder::scene,
                  {"0 /World", "1 /World/B", "1 /World/A"}},
        OrderCase{"alphabetical_first_display", kWorldBA, {"/World/B"}, HierarchyOrder::alphabetical,
                  {"0 /World", "1 /World/A", "1 /World/B"}},
        OrderCase{"expanded_shows_child", kWorldBA, {}, HierarchyOrder::scene,
                  {"0 /World", "1 /World/B", "2 /World/B/Child", "1 /World/A"}},
        OrderCase{"roots_keep_stage_order", {"/Zeta", "/Alpha"}, {}, HierarchyOrder::alphabetical,
                  {"0 /Zeta", "0 /Alpha"}},
        OrderCase{"digits_by_value_any_case", kCubes, {}, HierarchyOrder::alphabetical,
                  {"0 /World", "1 /World/cube2", "1 /World/Cube3", "1 /World/Cube10"}},
        OrderCase{"scene_order_kept", kCubes, {}, HierarchyOrder::scene,
                  {"0 /World", "1 /World/Cube10", "1 /World/cube2", "1 /World/Cube3"}},
        OrderCase{"hidden_under_collapsed_ancestor", {"/World", "/World/B", "/World/B/C", "/World/B/C/D"},
                  {"/World"}, HierarchyOrder::scene, {"0 /World"}},
        OrderCase{"collapsing_leaf_changes_nothing", {"/World", "/World/A"}, {"/World/A"}, HierarchyOrder::scene,
                  {"0 /World", "1 /World/A"}},
        OrderCase{"no_document", {}, {}, HierarchyOrder::alphabetical, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VisibleRows, PointIntoTheTreeWithoutCopies) {
    const auto tree = primTree({"/World", "/World/A"});
    const auto rows = visibleHierarchyNodes(tree, {}, HierarchyOrder::scene);
    ASSERT_EQ(rows.size(), 2u);
    // Addresses, not values, are compared: a walk that copied nodes would give equal paths and
    // still fail here.
    EXPECT_EQ(rows[0].node, &tree[0]);
    EXPECT_EQ(rows[1].node, &tree[0].children[0]);
}

// The stage lists b before a, so a stable sort by name alone would leave b first; only the
// comparison by path brings a to the front.
TEST(VisibleRows, EqualNamesFallBackToPathOrder) {
    SharedList<UsdPrimNode> tree = primTree({"/World", "/World/b", "/World/a"});
    tree.edit(0).children.edit(0).name = "Same";
    tree.edit(0).children.edit(1).name = "Same";
    const auto rows = visibleHierarchyNodes(tree, {}, HierarchyOrder::alphabetical);
    EXPECT_EQ(rowTexts(rows), (std::vector<std::string>{"0 /World", "1 /World/a", "1 /World/b"}));
}

// A chain of 4,096 levels flattens on a thread with a 256 KiB stack: the
// walk must not recurse. (Destroying the nested tree recurses in the node's
// destructor, so the chain is built and torn down on the main thread.)
TEST(VisibleRows, DeepChainFlattensOnASmallStack) {
    // Grown through `tip` rather than by primTree, whose lookup descends from the roots again for
    // each path. `tip` moves to the new child before the next push, so each push goes one level
    // deeper.
    SharedList<UsdPrimNode> tree{testing::primNode("/P")};
    UsdPrimNode* tip = &tree.edit(0);
    for (int level = 1; level < 4096; ++level) {
        tip->children.push_back(testing::primNode(tip->path + "/P"));
        tip = &tip->children.edit(0);
    }
    // Carries the tree into the thread and the results out of it. It lives on this stack, so the
    // join must come before the results are read.
    struct Work {
        const SharedList<UsdPrimNode>* tree;
        std::size_t rows = 0;
        int lastDepth = 0;
    } work{&tree};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      auto& w = *static_cast<Work*>(argument);
                      // The rows are destroyed on the small stack too; they hold only pointers, so
                      // no node's destructor runs there.
                      const auto rows = visibleHierarchyNodes(*w.tree, {}, HierarchyOrder::alphabetical);
                      w.rows = rows.size();
                      w.lastDepth = rows.back().depth;
                      return nullptr;
                  },
                  &work),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    // The root has depth 0, so 4,096 rows end at depth 4,095.
    EXPECT_EQ(work.rows, 4096u);
    EXPECT_EQ(work.lastDepth, 4095);
}

}  // namespace
}  // namespace tovel::editor

namespace tovel::editor {
namespace {

// What expanding a node inserts is exactly the rows the whole walk lists
// below it.
TEST(VisibleRows, DescendantsMatchTheWholeWalk) {
    const auto tree = testing::primTree({"/World", "/World/Zed", "/World/Zed/b", "/World/Zed/a", "/World/Zed/a/x",
                                         "/World/Alpha", "/World/Zed/c"});
    for (const auto order : {HierarchyOrder::alphabetical, HierarchyOrder::scene}) {
        const std::unordered_set<std::string> collapsed{"/World/Zed/a"};
        const auto all = visibleHierarchyNodes(tree, collapsed, order);
        const auto zed = std::find_if(all.begin(), all.end(), [](const auto& row) { return row.node->path == "/World/Zed"; });
        std::vector<std::string> expected;
        // Zed's subtree is the run of deeper rows after it: in scene order Alpha, at Zed's own
        // depth, ends it; alphabetically Zed comes last and the end of the list does.
        for (auto row = zed + 1; row != all.end() && row->depth > zed->depth; ++row) expected.push_back(rowTexts({*row})[0]);
        EXPECT_EQ(rowTexts(visibleHierarchyDescendants(*zed->node, zed->depth, collapsed, order)), expected);
        // These are b, a and c: x is hidden under the collapsed a. The count keeps two empty lists
        // from passing as equal.
        EXPECT_EQ(expected.size(), 3u);
    }
}

}  // namespace
}  // namespace tovel::editor
