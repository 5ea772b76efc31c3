#include "apps/usd_editor/hierarchy/hierarchy_sibling_orders.hpp"

#include <gtest/gtest.h>

#include <random>

#include "apps/usd_editor/hierarchy/tests/hierarchy_test_trees.hpp"
#include "apps/usd_editor/hierarchy/visible_hierarchy_nodes.hpp"

namespace tovel::editor {
namespace {

std::vector<std::string> rowTexts(const std::vector<VisibleHierarchyNode>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) texts.push_back(std::to_string(row.depth) + " " + row.node->path);
    return texts;
}

UsdPrimNode child(const std::string& parent, const std::string& name) {
    return testing::primNode(parent + "/" + name);
}

// One random edit among the children of `parent` in `tree`, a copy that
// shares its records with the document before: a run of children inserted
// or erased anywhere (some longer than the walk looks ahead), a child
// renamed or changed where it stands, or one given a child of its own.
void editChildren(SharedList<UsdPrimNode>& tree, const std::string& parent, std::mt19937& random) {
    SharedList<UsdPrimNode>& children = testing::findNode(tree, parent)->children;
    const std::size_t at = children.empty() ? 0 : random() % children.size();
    switch (random() % 6) {
        case 0:
            for (unsigned run = 1 + random() % 12; run > 0; --run) {
                children.insert(at, child(parent, testing::collatingName(random)));
            }
            break;
        case 1: {
            const std::size_t run = std::min<std::size_t>(1 + random() % 12, children.size() - at);
            if (children.size() > run + 2) children.erase(children.begin() + at, children.begin() + at + run);
            break;
        }
        case 2: {
            if (children.empty()) break;
            UsdPrimNode& renamed = children.edit(at);
            renamed.name = testing::collatingName(random);
            renamed.path = parent + "/" + renamed.name;
            break;
        }
        case 3:
            if (!children.empty()) children.edit(at).typeName = "Mesh";
            break;
        case 4:
            if (!children.empty() && children[at].path != "/World/Group") {
                UsdPrimNode& grown = children.edit(at);
                grown.children.push_back(child(grown.path, testing::collatingName(random)));
            }
            break;
        default:
            children.push_back(child(parent, testing::collatingName(random)));
            break;
    }
}

// Documents after edits to two wide prims' children, each sharing what its
// edit left with the one before, walked alphabetically with the orders kept
// from the walks before (sometimes an older document again, as when rows of
// the document shown are expanded after a newer one was walked): the rows
// are always those a walk that sorts every prim's children gives, whatever
// the limit on what is kept.
TEST(HierarchySiblingOrders, KeptOrdersAgreeWithASortAcrossDocuments) {
    for (const std::size_t limit : {std::size_t{1} << 17, std::size_t{200}, std::size_t{3}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        std::mt19937 random(5);
        std::vector<std::string> paths{"/World", "/World/Group"};
        for (int i = 0; i < 150; ++i) {
            paths.push_back("/World/" + testing::collatingName(random) + std::to_string(i % 7));
        }
        for (int i = 0; i < 40; ++i) paths.push_back("/World/Group/" + testing::collatingName(random));
        std::vector<SharedList<UsdPrimNode>> documents{testing::primTree(paths)};
        HierarchySiblingOrders orders(limit);
        const auto sameRows = [&](const SharedList<UsdPrimNode>& tree, int step) {
            ASSERT_EQ(rowTexts(visibleHierarchyNodes(tree, {}, HierarchyOrder::alphabetical, &orders)),
                      rowTexts(visibleHierarchyNodes(tree, {}, HierarchyOrder::alphabetical)))
                << "step " << step;
            const UsdPrimNode& world = tree[0];
            ASSERT_EQ(rowTexts(visibleHierarchyDescendants(world, 0, {}, HierarchyOrder::alphabetical, &orders)),
                      rowTexts(visibleHierarchyDescendants(world, 0, {}, HierarchyOrder::alphabetical)))
                << "step " << step << ", below World";
        };
        sameRows(documents.back(), -1);
        for (int step = 0; step < 300; ++step) {
            SharedList<UsdPrimNode> next = documents.back();
            for (unsigned edits = 1 + random() % 3; edits > 0; --edits) {
                editChildren(next, random() % 3 == 0 ? "/World/Group" : "/World", random);
            }
            documents.push_back(std::move(next));
            if (documents.size() > 6) documents.erase(documents.begin());
            sameRows(random() % 5 == 0 ? documents[random() % documents.size()] : documents.back(), step);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// Once no document holds a prim the orders were kept for (removed by a
// later document), dropping what nothing holds lets it go, subtree and all,
// and the orders still agree with a sort.
TEST(HierarchySiblingOrders, DropsOrdersOfPrimsNoDocumentHolds) {
    SharedList<UsdPrimNode> tree = testing::primTree({"/World", "/World/Group", "/World/Group/b", "/World/Group/a",
                                                      "/World/Zed", "/World/Zed/y", "/World/Zed/x", "/World/Alpha"});
    HierarchySiblingOrders orders;
    visibleHierarchyNodes(tree, {}, HierarchyOrder::alphabetical, &orders);
    const std::weak_ptr<const UsdPrimNode> group = tree[0].children.record(0);
    const std::weak_ptr<const UsdPrimNode> groupChild = tree[0].children[0].children.record(0);
    {
        SharedList<UsdPrimNode> later = tree;
        SharedList<UsdPrimNode>& children = later.edit(0).children;
        children.erase(children.begin(), children.begin() + 1);
        tree = std::move(later);
    }
    const auto sorted = rowTexts(visibleHierarchyNodes(tree, {}, HierarchyOrder::alphabetical));
    EXPECT_EQ(rowTexts(visibleHierarchyNodes(tree, {}, HierarchyOrder::alphabetical, &orders)), sorted);
    orders.dropUnheld();
    EXPECT_TRUE(group.expired());
    EXPECT_TRUE(groupChild.expired());
    EXPECT_EQ(rowTexts(visibleHierarchyNodes(tree, {}, HierarchyOrder::alphabetical, &orders)), sorted);
}

}  // namespace
}  // namespace tovel::editor
